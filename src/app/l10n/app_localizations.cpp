#include "l10n/app_localizations.h"

#include "core/errors.h"
#include "l10n/locale_controller.h"

#include <QObject>
#include <QVariant>

namespace {
constexpr const char* scopeProperty = "quorvi.appLocalizationsScope";
} // namespace

const AppLocalizations* AppLocalizations::of(const QObject* context)
{
    // A widget's parent object is its parent widget, so this walks the widget tree.
    for (const QObject* w = context; w; w = w->parent()) {
        if (w->property(scopeProperty).toBool()) {
            // The toolkit resolves an unsupported system language to English, as isZh does.
            static const AppLocalizationsZh zh;
            static const AppLocalizationsEn en;
            return LocaleController::isZh() ? static_cast<const AppLocalizations*>(&zh) : &en;
        }
    }
    return nullptr;
}

void AppLocalizations::installScope(QObject* root)
{
    if (root)
        root->setProperty(scopeProperty, true);
}

bool AppLocalizations::isSupported(const QLocale& locale)
{
    const QString code = LocaleController::languageCode(locale);
    return code == u"zh" || code == u"en";
}

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale)
{
    const QString code = LocaleController::languageCode(locale);
    if (code == u"en")
        return std::make_unique<AppLocalizationsEn>();
    if (code == u"zh")
        return std::make_unique<AppLocalizationsZh>();
    throw Error(
        QStringLiteral("AppLocalizations has no set for the locale \"%1\"; supported: en, zh").arg(locale.name()));
}

#include "l10n/locale_controller.h"

#include "platform/preferences.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

std::optional<QLocale>& systemLocaleOverride()
{
    static std::optional<QLocale> locale;
    return locale;
}

// Only the two interface languages are ever chosen; any other code follows the system.
std::optional<QLocale> localeForCode(const QString& code)
{
    if (code == u"zh")
        return QLocale(QLocale::Chinese);
    if (code == u"en")
        return QLocale(QLocale::English);
    return std::nullopt;
}

QString storedKey()
{
    return QString::fromLatin1(LocaleController::preferenceKey);
}

} // namespace

LocaleNotifier& LocaleController::notifier()
{
    static LocaleNotifier* notifier = new LocaleNotifier; // lives as long as the process
    return *notifier;
}

QLocale LocaleController::systemLocale()
{
    if (const auto& forced = systemLocaleOverride())
        return *forced;
    const QLocale system = QLocale::system();
    const QStringList preferred = system.uiLanguages();
    return preferred.isEmpty() ? system : QLocale(preferred.first());
}

QString LocaleController::languageCode(const QLocale& locale)
{
    return QLocale::languageToCode(locale.language());
}

bool LocaleController::isZh()
{
    const auto chosen = notifier().value();
    return languageCode(chosen ? *chosen : systemLocale()) == u"zh";
}

QString LocaleController::code()
{
    const auto chosen = notifier().value();
    return chosen ? languageCode(*chosen) : QString();
}

QLocale LocaleController::uiLocale()
{
    return isZh() ? QLocale(QLocale::Chinese) : QLocale(QLocale::English);
}

QCoro::Task<> LocaleController::setCode(QString code)
{
    notifier().setValue(localeForCode(code));
    try {
        Preferences& prefs = Preferences::instance();
        if (code.isEmpty())
            prefs.remove(storedKey());
        else
            prefs.setString(storedKey(), code);
    } catch (...) {
        // The choice is then only not kept for the next start.
    }
    rebuildAll();
    co_return;
}

QCoro::Task<> LocaleController::load()
{
    std::optional<QLocale> chosen;
    try {
        if (const auto stored = Preferences::instance().getString(storedKey()))
            chosen = localeForCode(*stored);
    } catch (...) {
        chosen.reset();
    }
    notifier().setValue(chosen);
    co_return;
}

void LocaleController::rebuildAll()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QApplication::topLevelWidgets().isEmpty())
        return;
    QTimer::singleShot(0, app, [] {
        // A window with a parent gets the event through its parent.
        const QWidgetList windows = QApplication::topLevelWidgets();
        QList<QPointer<QWidget>> roots;
        for (QWidget* w : windows) {
            if (!w->parentWidget())
                roots.append(w);
        }
        for (const QPointer<QWidget>& w : roots) {
            if (!w)
                continue;
            QEvent event(QEvent::LanguageChange);
            QCoreApplication::sendEvent(w, &event);
        }
    });
}

void LocaleController::setSystemLocaleForTesting(std::optional<QLocale> locale)
{
    systemLocaleOverride() = std::move(locale);
}

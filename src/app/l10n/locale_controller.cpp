#include "l10n/locale_controller.h"

#include "platform/preferences.h"

#include "core/service_slot.h"

namespace {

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
    if (const ForcedSystemLocale* forced = ServiceSlot<const ForcedSystemLocale>::find(); forced && forced->locale)
        return *forced->locale;
    // The preferred languages come from the environment or the platform at thousands of
    // instructions a call, and tr asks for every text; they are read again whenever Qt's system
    // locale changes. Per thread, so that no lock is needed.
    struct Cache {
        QLocale system;
        QLocale preferred;
    };
    thread_local std::optional<Cache> cache;
    const QLocale system = QLocale::system();
    if (!cache || cache->system != system) {
        const QStringList preferred = system.uiLanguages();
        cache = Cache {system, preferred.isEmpty() ? system : QLocale(preferred.first())};
    }
    return cache->preferred;
}

QString LocaleController::languageCode(const QLocale& locale)
{
    return QLocale::languageToCode(locale.language());
}

bool LocaleController::isZh()
{
    // The language whose code is "zh", compared without making its code.
    const auto chosen = notifier().value();
    return (chosen ? *chosen : systemLocale()).language() == QLocale::Chinese;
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
    emit notifier().rebuildRequested();
}

#pragma once

#include "l10n/locale_notifier.h"

#include <QCoroTask>
#include <QLocale>
#include <QString>

#include <optional>

// The interface language: Chinese, English, or the system's language. The choice is kept in the
// preference "app_locale_code". A change rebuilds every screen: each widget that shows text
// sets it again in changeEvent(QEvent::LanguageChange), e.g.
//
//   void changeEvent(QEvent* e) override
//   {
//       if (e->type() == QEvent::LanguageChange)
//           retranslate();          // label_->setText(l10n::tr(u"保存")); ...
//       Base::changeEvent(e);
//   }
class LocaleController final {
public:
    LocaleController() = delete;

    static constexpr const char* preferenceKey = "app_locale_code";

    // The chosen locale; created on first use with no value (follow the system).
    static LocaleNotifier& notifier();

    // The platform's current locale: the first of the system's preferred languages (or the
    // ForcedSystemLocale the root was given).
    static QLocale systemLocale();
    // True when the interface language is Chinese: the chosen locale's language, else the
    // system's, is "zh" (any script or region). Every other language shows English.
    static bool isZh();
    // "zh" or "en" for a chosen locale, "" when the system's language is followed.
    static QString code();
    // The locale to give the toolkit (QLocale::setDefault, widgets' locale): Chinese or English,
    // as isZh() decides.
    static QLocale uiLocale();

    // The language code of a locale ("zh", "en", "fr", ...), as QLocale names its language.
    static QString languageCode(const QLocale& locale);

    // Chooses the language: "zh", "en", or anything else (also "") to follow the system. The
    // notifier changes at once; a non-empty code is stored as given, "" removes the stored one
    // (a failing store is ignored); then every screen is rebuilt. Runs to its end without
    // suspending.
    static QCoro::Task<> setCode(QString code);
    // Reads the stored choice into the notifier (no choice, another code or any failure: follow
    // the system). Called once at start-up before the first window; rebuilds nothing. Runs to
    // its end without suspending.
    static QCoro::Task<> load();
    // Asks every window to build its texts again: emits notifier().rebuildRequested(), on which the
    // UI side sends QEvent::LanguageChange to every window after the current event.
    static void rebuildAll();
};

// Stands in for the system's language when the composition root is given one (tests); no locale
// means the real one.
struct ForcedSystemLocale {
    std::optional<QLocale> locale;
};

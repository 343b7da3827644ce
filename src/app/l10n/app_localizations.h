#pragma once

#include "l10n/app_localizations_messages.h" // generated from app_localizations.json

#include <QLocale>

#include <memory>
#include <type_traits>
#include <utility>

class QObject;

// The message set: texts that come as a fixed Chinese/English pair instead of through the
// translation table. A message is a row of app_localizations.json (getter name, Chinese,
// English); its getter is generated into AppLocalizationsMessages. A screen reads a message
// through msg(), with its own text for when there is no set:
//
//   title_->setText(msg(this, &AppLocalizations::someMessage, l10n::tr(u"正在初始化…")));
class AppLocalizations : public AppLocalizationsMessages {
public:
    ~AppLocalizations() override = default;

    // The set for a widget inside the application's scope (a widget of the tree under the root
    // view that installed it), in the interface language; null outside it or for no widget.
    static const AppLocalizations* of(const QObject* context);

    // Called by the root view once: its widget tree, dialogs parented to it included, is where
    // the message set is available.
    static void installScope(QObject* root);

    // The languages that have a set: "zh" and "en", any script or region.
    static bool isSupported(const QLocale& locale);

    // "zh" or "en": the language of this set.
    virtual QString localeName() const = 0;
};

class AppLocalizationsZh final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("zh"); }

protected:
    bool isChinese() const override { return true; }
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("en"); }

protected:
    bool isChinese() const override { return false; }
};

// A new set for a supported locale; throws Error naming the locale for any other language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QLocale& locale);

// A message of `set`, else `fallback` (there is no set outside the application's scope).
template <typename Text>
Text msg(
    const AppLocalizations* set, Text (AppLocalizationsMessages::*message)() const, std::type_identity_t<Text> fallback)
{
    return set ? (set->*message)() : std::move(fallback);
}

// A message of the set for `context` (AppLocalizations::of), else `fallback`.
template <typename Text>
Text msg(const QObject* context, Text (AppLocalizationsMessages::*message)() const, std::type_identity_t<Text> fallback)
{
    return msg(AppLocalizations::of(context), message, std::move(fallback));
}

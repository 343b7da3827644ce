#pragma once

#include <QLocale>
#include <QObject>

#include <optional>

// The interface language the user chose: a Chinese or English locale, or none for "follow the
// system's language". Only LocaleController writes it; screens and models read it and listen to
// changed() (texts already built through l10n::tr are refreshed by the LanguageChange event, see
// LocaleController::rebuildAll).
class LocaleNotifier final : public QObject {
    Q_OBJECT

public:
    std::optional<QLocale> value() const { return value_; }

signals:
    // Emitted whenever the value becomes a different one.
    void changed();
    // LocaleController::rebuildAll was called: every window is to build its texts again (the UI
    // side listens; see main/window_rebuild.h).
    void rebuildRequested();

private:
    friend class LocaleController;
    LocaleNotifier() = default;
    void setValue(std::optional<QLocale> value);

    std::optional<QLocale> value_;
};

#pragma once

#include "ui/kit/tv_tap.h"

#include <QCoroTask>

class QLabel;

// The interface-language choice. LanguageRow shows the current choice ("语言 / Language" and the
// chosen language, or "跟随系统") and opens the dialog; the dialog ("language-dialog") lists
// "跟随系统", "简体中文" and "English" ("language-option-system", "-zh", "-en"), marks the current
// one and starts with the focus on it. A choice goes to LocaleController::setCode (which stores it
// and retranslates every screen) and closes the dialog; a tap beside the dialog changes nothing.
class LanguageRow : public TvTap {
    Q_OBJECT

public:
    explicit LanguageRow(QWidget* parent = nullptr);

    // "zh" → "简体中文", "en" → "English", anything else → "跟随系统" (translated).
    static QString labelFor(const QString& code);

    QString currentLabel() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QLabel* value_;
};

// Opens the language dialog over the window of `position`; completes when it closes.
QCoro::Task<> showLanguagePicker(QWidget* position);

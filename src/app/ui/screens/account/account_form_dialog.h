#pragma once

#include "ui/widgets/dialog_frame.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ActionButton;
class QLineEdit;
class StyledLabel;
class TextButton;
class TvField;

// One input of the account form: its label, whether what is typed is hidden, and the keyboard
// it asks for (none: plain text).
struct AccountFormField {
    enum class Keyboard { email, digits, password };

    QString label;
    bool obscured = false;
    std::optional<Keyboard> keyboard;
};

// The input dialog of the account security page: one line per field, an optional element under
// them, a message line, and "取消" / "确定". "确定" hands the texts to the submit action, trimmed
// except those of hidden fields (a password is kept as typed); the dialog stays open with the
// action's text as its message, or closes with the texts (open<QStringList>()) when the action
// gives none. Closing it while the action runs leaves the action running.
class AccountFormDialog final : public DialogFrame {
    Q_OBJECT

public:
    // Gives the message to show, or none when the change went through.
    using Submit = std::function<QCoro::Task<std::optional<QString>>(QStringList texts)>;
    using SetMessage = std::function<void(const QString& text, const QColor& colour)>;
    // Builds the element under the fields from their inputs; setMessage shows a text in the
    // message line for as long as the dialog is open.
    using Extra = std::function<QWidget*(const QList<QLineEdit*>& inputs, SetMessage setMessage)>;

    AccountFormDialog(QList<AccountFormField> fields, Submit submit, const QString& title, Extra extra = {},
        QStringList initial = {}, QWidget* parent = nullptr);

    // The texts as "确定" sends them.
    QStringList texts() const;
    TvField* field(int index) const { return fields_.value(index); }
    QString formMessage() const;
    void setFormMessage(const QString& text, const QColor& colour = Theme::error);
    void submit();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    QList<AccountFormField> fieldDefs_;
    QList<TvField*> fields_;
    Submit submit_;
    StyledLabel* message_;
    TextButton* cancel_;
    ActionButton* ok_;
};

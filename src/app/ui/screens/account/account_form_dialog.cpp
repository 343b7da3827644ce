/*
 * Builds a column of labelled inputs from a list of field definitions and runs an asynchronous
 * action on what was typed. The constructor lays out the inputs, the optional extra element, the
 * message line and the two buttons. The primary button leads to submit(), which collects texts(),
 * marks the dialog busy and awaits the action; the answer either lands in the message line or
 * closes the dialog. fieldDefs_ and fields_ run in parallel by index, and both submitting and
 * setting up the inputs rely on that.
 */
#include "ui/screens/account/account_form_dialog.h"

#include "core/async.h"
#include "l10n/tr.h"
#include "ui/kit/accessible_text.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/tv_field.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Hidden input shows as bullets whatever the platform style draws.
class BulletEchoStyle final : public QProxyStyle {
public:
    // Over the application's own style, not the platform's default one.
    BulletEchoStyle()
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
    }

    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const override
    {
        // The style hint is a Unicode code point, and 0x2022 is the bullet.
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The keyboard choice and the obscured flag add up rather than exclude each other: an obscured
// field with the digits keyboard asks for digits only and is still marked hidden, sensitive and
// without predictive text.
Qt::InputMethodHints hintsFor(const AccountFormField& field)
{
    Qt::InputMethodHints hints = Qt::ImhNone;
    if (field.keyboard) {
        switch (*field.keyboard) {
        case AccountFormField::Keyboard::email:
            hints = Qt::ImhEmailCharactersOnly;
            break;
        case AccountFormField::Keyboard::digits:
            hints = Qt::ImhDigitsOnly;
            break;
        case AccountFormField::Keyboard::password:
            hints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
            break;
        }
    }
    if (field.obscured)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    return hints;
}

} // namespace

AccountFormDialog::AccountFormDialog(QList<AccountFormField> fields, Submit submit, const QString& title, Extra extra,
    QStringList initial, QWidget* parent)
    : DialogFrame(title, parent)
    , fieldDefs_(std::move(fields))
    , submit_(std::move(submit))
{
    setObjectName(QStringLiteral("acct-form"));
    setMaxWidth(400);
    auto* content = new QWidget;
    // The full width from the start: a field's hint is as long as its label and must not be cut.
    content->setMinimumWidth(400 - 2 * Spacing::xxl);
    auto* column = kit::flushColumn(content, 0);
    QList<QLineEdit*> inputs;
    QProxyStyle* bullets = nullptr;
    for (int i = 0; i < fieldDefs_.size(); ++i) {
        const AccountFormField& def = fieldDefs_.at(i);
        auto* field = new TvField;
        field->setObjectName(QStringLiteral("acct-field-%1").arg(i));
        field->setLabel(def.label);
        QLineEdit* input = field->input();
        input->setInputMethodHints(hintsFor(def));
        if (def.obscured) {
            // One style serves all hidden inputs of the dialog and is made only when the first of
            // them turns up.
            if (!bullets) {
                bullets = new BulletEchoStyle;
                // QWidget::setStyle() takes no ownership, so the dialog has to own the style or it
                // would leak.
                bullets->setParent(this);
            }
            input->setStyle(bullets);
            input->setEchoMode(QLineEdit::Password);
        }
        // A list of initial texts shorter than the fields is fine; the remaining inputs stay
        // empty.
        if (i < initial.size())
            input->setText(initial.at(i));
        column->addWidget(field);
        column->addSpacing(8);
        fields_.append(field);
        inputs.append(input);
    }
    if (extra) {
        // The setter handed out here can be kept by the caller's element or its callbacks, so it
        // checks that the dialog still exists before it writes.
        QPointer<AccountFormDialog> self(this);
        QWidget* element = extra(inputs, [self](const QString& text, const QColor& colour) {
            if (self)
                self->setFormMessage(text, colour);
        });
        if (element)
            column->addWidget(element);
    }
    message_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, {}, Theme::error, content);
    message_->setObjectName(QStringLiteral("acct-form-msg"));
    message_->setWordWrap(true);
    reserveLine(message_);
    message_->hide();
    column->addSpacing(4);
    column->addWidget(message_);
    setContent(content);

    // Closing leaves a running change running: its profile still reaches the page.
    cancel_ = addTextAction(
        QString(), ActionKind::text, [this] { close(); }, true);
    cancel_->setObjectName(QStringLiteral("acct-form-cancel"));
    // The explicit this-> is needed: the constructor's parameter of the same name hides the method
    // here, and it has already been moved from.
    ok_ = addPrimaryAction(QString(), [this] { this->submit(); });
    ok_->setObjectName(QStringLiteral("acct-form-ok"));
    // The buttons are made with empty labels; this gives them their first texts by the same path a
    // language change takes.
    retranslate();
}

QStringList AccountFormDialog::texts() const
{
    QStringList out;
    for (int i = 0; i < fields_.size(); ++i) {
        const QString text = fields_.at(i)->input()->text();
        out.append(fieldDefs_.at(i).obscured ? text : text.trimmed());
    }
    return out;
}

QString AccountFormDialog::formMessage() const
{
    return message_->text();
}

void AccountFormDialog::setFormMessage(const QString& text, const QColor& colour)
{
    message_->setColour(colour);
    kit::setMessageLine(message_, text);
}

void AccountFormDialog::submit()
{
    // A second press while the action runs is ignored, so one dialog never has two runs at once.
    if (busy() || !submit_)
        return;
    const QStringList values = texts();
    setBusy(true);
    QPointer<AccountFormDialog> self(this);
    // The lambda captures nothing and takes all it needs as parameters: these are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    async::fireAndForget(
        [](QPointer<AccountFormDialog> self, Submit run, QStringList values) -> QCoro::Task<> {
            const std::optional<QString> refusal = co_await run(values);
            // While the action ran, the dialog may have been deleted, or closed and not yet
            // deleted. In both cases its answer has nowhere to go.
            if (!self || !OverlayHost::of(self) || !OverlayHost::of(self)->isOpen(self))
                co_return;
            self->setBusy(false);
            if (refusal)
                self->setFormMessage(*refusal);
            else
                self->close(values);
        }(self, submit_, values),
        QStringLiteral("[Account]"));
}

// Only the buttons are renewed; the title and the field labels came in as finished texts and are
// not touched here.
void AccountFormDialog::retranslate()
{
    cancel_->setLabel(l10n::tr(u"取消"));
    ok_->setLabel(l10n::tr(u"确定"));
}

void AccountFormDialog::showEvent(QShowEvent* event)
{
    DialogFrame::showEvent(event);
    if (!fields_.isEmpty()) {
        QPointer<QLineEdit> first(fields_.first()->input());
        // The focus waits for the next turn of the event loop, after the show event has been
        // handled, and the input may be gone by then.
        QTimer::singleShot(0, this, [first] {
            if (first)
                first->setFocus(Qt::OtherFocusReason);
        });
    }
}

void AccountFormDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    DialogFrame::changeEvent(event);
}

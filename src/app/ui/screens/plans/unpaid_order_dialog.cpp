/*
 * Shows a blocking unpaid order and closes with the user's choice as a string, which the opener
 * has to act on; nothing is cancelled or paid here. The constructor lays out a row for each detail
 * the order has and leaves the texts that depend on the language empty. retranslate() fills them
 * then, on show and on a change of language, and a caption pointer that is still null tells it
 * that the row was left out.
 */
#include "ui/screens/plans/unpaid_order_dialog.h"

#include "core/formatters.h"
#include "l10n/app_localizations.h"
#include "ui/kit/flush_layout.h"
#include "ui/screens/plans/orders_screen.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"

#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>

UnpaidOrderDialog::UnpaidOrderDialog(UnpaidOrder unpaid, QWidget* parent)
    : DialogFrame(QString(), parent)
    , unpaid_(std::move(unpaid))
{
    setObjectName(QStringLiteral("orders-unpaid-dialog"));
    setMaxWidth(420);
    setTitleIcon(AppIcon::receiptLong);
    auto* content = new QWidget;
    auto* column = kit::flushColumn(content, Spacing::md);
    text_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, QString(), Theme::muted, content);
    text_->setWordWrap(true);
    column->addWidget(text_);

    // Read from the member, because the parameter was moved from in the initializer list. Without
    // an order the dialog has just its text and buttons.
    if (const std::optional<PanelOrder>& order = unpaid_.order) {
        auto* rows = new QWidget(content);
        auto* grid = new QGridLayout(rows);
        grid->setContentsMargins(0, Spacing::xs, 0, 0);
        grid->setHorizontalSpacing(Spacing::lg);
        grid->setVerticalSpacing(Spacing::sm);
        grid->setColumnStretch(1, 1);
        // Takes the label pointers by reference, so that each call sets the members retranslate()
        // later looks at.
        auto row = [&](StyledLabel*& caption, StyledLabel*& value, const QString& key, const QString& shown) {
            // rowCount() grows with every row added, so a detail that is left out leaves no gap
            // between the others.
            const int r = grid->rowCount();
            caption = new StyledLabel(AppTheme::TextStyle::bodyMedium, QString(), Theme::muted, rows);
            value = new StyledLabel(AppTheme::TextStyle::titleSmall, shown, Theme::text, rows);
            value->setObjectName(key);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setWordWrap(true);
            grid->addWidget(caption, r, 0, Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(value, r, 1);
        };
        if (order->planName())
            row(planCaption_, planValue_, QStringLiteral("orders-unpaid-plan"), *order->planName());
        // The value starts empty because the period's name depends on the language; retranslate()
        // sets it from the order. The plan name and the amount are shown as they are and need no
        // second pass.
        if (!order->period().isEmpty())
            row(periodCaption_, periodValue_, QStringLiteral("orders-unpaid-period"), QString());
        row(amountCaption_, amountValue_, QStringLiteral("orders-unpaid-amount"),
            QStringLiteral("¥") + Formatters::formatCurrency(order->totalAmount()));
        amountValue_->setColour(Theme::lightGold);
        column->addWidget(rows);
    }
    setContent(content);

    // These strings are the dialog's result, so they must not be translated or changed without the
    // code that reads them.
    cancel_ = addTextAction(QString(), ActionKind::danger, [this] { close(QStringLiteral("cancel")); });
    cancel_->setObjectName(QStringLiteral("orders-unpaid-cancel"));
    continue_ = addPrimaryAction(QString(), [this] { close(QStringLiteral("continue")); });
    continue_->setObjectName(QStringLiteral("orders-unpaid-continue"));
    retranslate();
}

OverlayOptions UnpaidOrderDialog::options()
{
    return DialogFrame::options(false);
}

void UnpaidOrderDialog::showEvent(QShowEvent* event)
{
    // The message set is known once the dialog sits in the window.
    retranslate();
    DialogFrame::showEvent(event);
}

void UnpaidOrderDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    DialogFrame::changeEvent(event);
}

void UnpaidOrderDialog::retranslate()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    setTitle(msg(loc, &AppLocalizations::ordersUnpaidTitle, QStringLiteral("Unpaid Order")));
    text_->setText(msg(loc, &AppLocalizations::ordersUnpaidText,
        QStringLiteral("You have an unpaid order. Please continue to pay or cancel.")));
    if (planCaption_)
        planCaption_->setText(msg(loc, &AppLocalizations::ordersUnpaidPlan, QStringLiteral("Plan")));
    // This caption exists just when unpaid_.order holds a value with a period, so the order is
    // read here without a test of its own.
    if (periodCaption_) {
        periodCaption_->setText(msg(loc, &AppLocalizations::ordersPeriod, QStringLiteral("Subscription Period")));
        periodValue_->setText(OrdersScreen::periodLabel(loc, unpaid_.order->period()));
    }
    if (amountCaption_)
        amountCaption_->setText(msg(loc, &AppLocalizations::ordersUnpaidAmount, QStringLiteral("Amount")));
    cancel_->setLabel(msg(loc, &AppLocalizations::ordersCancelOrder, QStringLiteral("Cancel Order")));
    continue_->setLabel(msg(loc, &AppLocalizations::ordersContinuePayment, QStringLiteral("Continue Payment")));
}

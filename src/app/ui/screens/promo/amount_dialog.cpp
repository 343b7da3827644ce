/*
 * Asks for one amount and closes with the text as typed; checking and converting it is left to the
 * opener.
 */
#include "ui/screens/promo/amount_dialog.h"

#include "l10n/tr.h"
#include "ui/kit/tv_tap.h"
#include "ui/widgets/ledger/fin_field.h"

AmountDialog::AmountDialog(const QString& title, const QString& hint, const QString& confirmLabel, QWidget* parent)
    : DialogFrame(title, parent)
    , field_(new FinField(hint, true))
{
    // 380 + 2 * 24 = 428: the field's fixed width and 24 on either side.
    setMaxWidth(380 + 2 * 24);
    field_->setObjectName(QStringLiteral("amount-field"));
    field_->setFixedWidth(380);
    setContent(field_);
    addAction(l10n::tr(u"取消"), ActionKind::text, [this] { close(); })->setObjectName(QStringLiteral("amount-cancel"));
    addAction(confirmLabel, ActionKind::primary, [this] {
        close(field_->text());
    })->setObjectName(QStringLiteral("amount-confirm"));
}

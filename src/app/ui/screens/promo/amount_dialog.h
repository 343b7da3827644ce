#pragma once

#include "ui/widgets/dialog_frame.h"

class FinField;

// A title, one amount field in yuan and a confirming button; closes with the text typed when
// confirmed. Element keys: "amount-field", "amount-cancel", "amount-confirm".
class AmountDialog final : public DialogFrame {
    Q_OBJECT

public:
    AmountDialog(const QString& title, const QString& hint, const QString& confirmLabel, QWidget* parent = nullptr);

    FinField* field() const { return field_; }

private:
    FinField* field_;
};

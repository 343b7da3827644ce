#pragma once

#include "panel/finance_records.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>

class ActionButton;
class ColumnsLayout;
class FinanceCenterController;
class FinField;
class FinPageStack;
class FinRecordList;
class FinScaffold;
class FinStat;
class QLabel;
class QScrollArea;

// The finance centre: the balance, the USDT top-up (or, on a panel without the finance module,
// its notice) and the records of top-ups, spending and the ledger. The page of
// FinanceCenterController. Element keys: "fin-refresh", "fin-retry", "fin-segment-<i>",
// "fin-preset-<fen>", "fin-amount", "fin-pay", "fin-continue".
class FinanceCenterScreen final : public QWidget {
    Q_OBJECT

public:
    // `balance`: the balance the opener knows, in fen.
    explicit FinanceCenterScreen(qint64 balance, QWidget* parent = nullptr);

    FinanceCenterController* controller() const { return controller_; }
    ColumnsLayout* columns() const { return columns_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Sets a text now and again at each change of language.
    void retext(std::function<void()> apply);
    QWidget* buildContent();
    QWidget* buildBalanceCard();
    QWidget* buildTopUpCard();
    void refresh();
    void refreshTopUp();
    void refreshRecords();
    void rebuildPresets();
    QCoro::Task<bool> showDeposit(DepositOrder order);

    FinanceCenterController* controller_;
    FinScaffold* scaffold_;
    FinPageStack* stack_;
    QScrollArea* scroll_;
    ColumnsLayout* columns_;
    FinStat* balance_;
    QWidget* commissionRow_;
    FinStat* commission_;
    FinStat* frozen_;
    QWidget* topUp_;
    QWidget* unavailable_;
    QWidget* presetGrid_;
    QList<qint64> shownPresets_;
    FinField* amount_;
    QLabel* limits_;
    ActionButton* pay_;
    FinRecordList* records_;
    QList<std::function<void()>> retexts_;
};

#pragma once

#include "panel/finance_api.h"
#include "panel/finance_overview.h"
#include "panel/finance_records.h"
#include "ui/support/list_tab_loader.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The finance centre without its widgets: the overview and the record list of the chosen segment,
// the reduced view of a panel without the finance module, the top-up amount and the top-up itself.
// A later answer of an earlier load changes nothing; answers after the controller is gone are
// dropped.
class FinanceCenterController final : public QObject {
    Q_OBJECT

public:
    enum Tab { deposits = 0, consumes = 1, ledger = 2 };
    // Shows the payment dialog for an order; gives true when the order was credited.
    using DepositDialog = std::function<QCoro::Task<bool>(DepositOrder)>;

    // `balance`: the balance the opener knows, shown until an overview arrives.
    explicit FinanceCenterController(qint64 balance, FinanceApi api = FinanceApi(), QObject* parent = nullptr);

    bool loading() const { return loading_; }
    bool native() const { return native_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<FinanceOverview>& overview() const { return overview_; }
    qint64 balance() const { return overview_ ? overview_->balance() : balance_; }
    int tab() const { return tab_; }
    bool listLoading() const { return lists_.loading(); }
    const std::optional<QString>& listError() const { return lists_.error(); }
    const QList<DepositOrder>& depositList() const { return deposits_; }
    const QList<ConsumeRecord>& consumeList() const { return consumes_; }
    const QList<LedgerRecord>& ledgerList() const { return ledger_; }
    const FinanceApi& api() const { return api_; }

    // The page load: the overview, then the list of the chosen segment.
    QCoro::Task<> reload();
    QCoro::Task<> loadList();
    // A tap on a segment (also the chosen one) loads its list; the reduced view has one segment.
    void selectTab(int tab);

    // ---- top-up ----
    // The preset amounts in fen: the panel's, or 50, 100, 200, 500 and 1000 yuan.
    QList<qint64> presets() const;
    const std::optional<qint64>& preset() const { return preset_; }
    QString amountText() const { return amountText_; }
    // A preset chosen: it is marked and its yuan go into the field.
    void choosePreset(qint64 amount);
    // The field as typed: kept to its valid start; a typed change unmarks the preset. Gives the text kept.
    QString typeAmount(const QString& text);
    bool paying() const { return paying_; }
    bool depositEnabled() const { return overview_ && overview_->depositEnabled(); }
    bool dialogOpen() const { return dialogOpen_; }
    void setDepositDialog(DepositDialog dialog) { dialog_ = std::move(dialog); }
    // Checks the amount, creates the order and shows its payment dialog; then the top-ups again.
    QCoro::Task<> pay();
    // The first waiting top-up with a payment page that has not expired; the button that pays it.
    std::optional<DepositOrder> continuable() const;
    QCoro::Task<> continuePaying();

signals:
    void changed();
    // A short message for the person, an error or not.
    void toast(const QString& text, bool error);

private:
    QCoro::Task<bool> showDialog(DepositOrder order);

    FinanceApi api_;
    qint64 balance_;
    bool loading_ = true;
    bool native_ = false;
    std::optional<QString> error_;
    std::optional<FinanceOverview> overview_;
    int tab_ = deposits;
    // Each list keeps the newest answer of its own.
    ListTabLoader lists_;
    QList<DepositOrder> deposits_;
    QList<ConsumeRecord> consumes_;
    QList<LedgerRecord> ledger_;
    quint64 reloadGeneration_ = 0;

    std::optional<qint64> preset_;
    QString amountText_;
    bool paying_ = false;
    bool dialogOpen_ = false;
    DepositDialog dialog_;
};

#pragma once

#include "core/json.h"
#include "panel/finance_overview.h"
#include "panel/finance_records.h"
#include "panel/page_result.h"
#include "panel/promo_overview.h"
#include "panel/promo_records.h"
#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The client of the panel's finance-centre routes ("/user/finance/…"), all sent with the sign-in.
// A 404 from one of them whose body does not contain "不存在" means the panel has no finance module
// and becomes FinanceUnavailable. Only the first page of each list is asked for. Keeps no state.
class FinanceApi final {
public:
    explicit FinanceApi(V2BoardApi api = V2BoardApi());

    V2BoardApi api;

    QCoro::Task<FinanceOverview> overview() const;
    QCoro::Task<PromoOverview> promoOverview() const;
    QCoro::Task<PageResult<LedgerRecord>> ledger() const;
    QCoro::Task<PageResult<ConsumeRecord>> consumes() const;
    QCoro::Task<PageResult<DepositOrder>> deposits() const;
    QCoro::Task<PageResult<WithdrawRecord>> withdrawals() const;
    QCoro::Task<PageResult<PromoRecord>> promoRecords() const;
    // `level`: 1, 2 or 3.
    QCoro::Task<PageResult<Invitee>> invitees(int level) const;
    QCoro::Task<DepositOrder> checkDeposit(QString tradeNo) const;
    // `amount`: yuan as the user entered it (trimmed), sent as a JSON string.
    QCoro::Task<DepositOrder> createDeposit(QString amount) const;
    QCoro::Task<> applyWithdraw(QString account, QString amount, QString method) const;
    // `amount` in fen, sent as a JSON number; "/user/transfer" passes every panel error on.
    QCoro::Task<> transferCommission(qint64 amount) const;
    // The paid orders (status 1, 3 or 4) of the panel's own order list, for panels without the module.
    QCoro::Task<QList<ConsumeRecord>> nativeConsumes() const;

    // The label of a billing period key, long ("quarter_price") or short ("quarterly"); any other
    // key unchanged.
    static QString periodLabel(const QString& key);

private:
    QCoro::Task<Json> getJson(QString path, std::optional<V2BoardApi::Query> query = std::nullopt) const;
    QCoro::Task<Json> postJson(QString path, Json body) const;
    static Json data(const Json& answer);
    // The answer's "data" object as a T.
    template <typename T>
    static QCoro::Task<T> record(QCoro::Task<Json> request);
    // The answer's "data.list" objects as T, others skipped.
    template <typename T>
    static QCoro::Task<PageResult<T>> page(QCoro::Task<Json> request);
};

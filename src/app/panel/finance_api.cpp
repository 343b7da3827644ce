#include "panel/finance_api.h"

#include "core/errors.h"
#include "core/json_readers.h"
#include "l10n/tr.h"
#include "panel/finance_unavailable.h"
#include "panel/v2board_api_exception.h"

namespace {

const QString prefix = QStringLiteral("/user/finance");

// The panel without its finance module answers its routes with a 404 page; a 404 that carries a
// panel message ("…不存在") is a real answer of the module.
bool moduleMissing(const V2BoardApiException& e)
{
    return e.statusCode() == 404 && !e.body().value_or(QString()).contains(QStringLiteral("不存在"));
}

V2BoardApi::Query firstPage()
{
    return {{QStringLiteral("current"), QStringLiteral("1")}};
}

// The module's 404 becomes FinanceUnavailable; any other failure passes on.
QCoro::Task<Json> financeAnswer(QCoro::Task<Json> request)
{
    bool missing = false;
    try {
        co_return co_await std::move(request);
    } catch (const V2BoardApiException& e) {
        if (!moduleMissing(e))
            throw;
        missing = true;
    }
    Q_ASSERT(missing);
    throw FinanceUnavailable();
}

} // namespace

FinanceApi::FinanceApi(V2BoardApi api)
    : api(std::move(api))
{
}

QCoro::Task<Json> FinanceApi::getJson(QString path, std::optional<V2BoardApi::Query> query) const
{
    const V2BoardApi client = api;
    auto request = client.get(prefix + path, std::move(query));
    co_return co_await financeAnswer(std::move(request));
}

QCoro::Task<Json> FinanceApi::postJson(QString path, Json body) const
{
    const V2BoardApi client = api;
    auto request = client.post(prefix + path, std::move(body));
    co_return co_await financeAnswer(std::move(request));
}

Json FinanceApi::data(const Json& answer)
{
    const Json* d = json::member(answer, "data");
    return d && d->is_object() ? *d : Json::object();
}

template <typename T>
QCoro::Task<T> FinanceApi::record(QCoro::Task<Json> request)
{
    const Json answer = co_await std::move(request);
    co_return T::fromJson(data(answer));
}

template <typename T>
QCoro::Task<PageResult<T>> FinanceApi::page(QCoro::Task<Json> request)
{
    const Json answer = co_await std::move(request);
    const Json d = data(answer);
    const Json* list = json::member(d, "list");
    QList<T> items;
    if (list && !list->is_null()) {
        if (!list->is_array())
            throw TypeError(QStringLiteral("the page's list is not a list"));
        for (const Json& element : *list)
            if (element.is_object())
                items.append(T::fromJson(element));
    }
    co_return PageResult<T>(std::move(items));
}

QCoro::Task<FinanceOverview> FinanceApi::overview() const
{
    return record<FinanceOverview>(getJson(QStringLiteral("/overview")));
}

QCoro::Task<PromoOverview> FinanceApi::promoOverview() const
{
    return record<PromoOverview>(getJson(QStringLiteral("/promo/overview")));
}

QCoro::Task<PageResult<LedgerRecord>> FinanceApi::ledger() const
{
    return page<LedgerRecord>(getJson(QStringLiteral("/ledger/fetch"), firstPage()));
}

QCoro::Task<PageResult<ConsumeRecord>> FinanceApi::consumes() const
{
    return page<ConsumeRecord>(getJson(QStringLiteral("/consume/fetch"), firstPage()));
}

QCoro::Task<PageResult<DepositOrder>> FinanceApi::deposits() const
{
    return page<DepositOrder>(getJson(QStringLiteral("/deposit/fetch"), firstPage()));
}

QCoro::Task<PageResult<WithdrawRecord>> FinanceApi::withdrawals() const
{
    return page<WithdrawRecord>(getJson(QStringLiteral("/withdraw/fetch"), firstPage()));
}

QCoro::Task<PageResult<PromoRecord>> FinanceApi::promoRecords() const
{
    return page<PromoRecord>(getJson(QStringLiteral("/promo/records"), firstPage()));
}

QCoro::Task<PageResult<Invitee>> FinanceApi::invitees(int level) const
{
    V2BoardApi::Query query {
        {QStringLiteral("level"), QString::number(level)}, {QStringLiteral("current"), QStringLiteral("1")}};
    return page<Invitee>(getJson(QStringLiteral("/promo/invitees"), std::move(query)));
}

QCoro::Task<DepositOrder> FinanceApi::checkDeposit(QString tradeNo) const
{
    V2BoardApi::Query query {{QStringLiteral("trade_no"), tradeNo}};
    return record<DepositOrder>(getJson(QStringLiteral("/deposit/check"), std::move(query)));
}

QCoro::Task<DepositOrder> FinanceApi::createDeposit(QString amount) const
{
    Json body = Json::object();
    body["amount"] = amount.toStdString();
    return record<DepositOrder>(postJson(QStringLiteral("/deposit/create"), std::move(body)));
}

QCoro::Task<> FinanceApi::applyWithdraw(QString account, QString amount, QString method) const
{
    Json body = Json::object();
    body["amount"] = amount.toStdString();
    body["method"] = method.toStdString();
    body["account"] = account.toStdString();
    co_await postJson(QStringLiteral("/withdraw/apply"), std::move(body));
}

QCoro::Task<> FinanceApi::transferCommission(qint64 amount) const
{
    Json body = Json::object();
    body["transfer_amount"] = amount;
    co_await api.post(QStringLiteral("/user/transfer"), std::move(body));
}

QString FinanceApi::periodLabel(const QString& key)
{
    return billingPeriodLabel(key);
}

QCoro::Task<QList<ConsumeRecord>> FinanceApi::nativeConsumes() const
{
    const QList<PanelOrder> orders = co_await api.fetchOrders();
    QList<ConsumeRecord> out;
    for (const PanelOrder& order : orders) {
        if (!order.isPaid())
            continue;
        if (order.planMalformed())
            throw TypeError(QStringLiteral("an order's plan is not an object"));
        out.append(ConsumeRecord::fromOrder(order));
    }
    co_return out;
}

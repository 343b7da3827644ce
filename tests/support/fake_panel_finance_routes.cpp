/*
 * Moves money between the account's balances and answers the finance centre from the panel's
 * ledger, purchases and deposits. Handlers under /user/finance pass through withAuth() and then
 * financeRoute(); the commission transfer needs only the sign-in. Creating a deposit merely
 * records it as waiting, and creditDeposit() later adds it to the balance and writes the ledger
 * entry. Stored amounts are integer fen, and new records go to the front so the lists stay newest
 * first.
 */
#include "support/fake_panel.h"

// Commission transfer and the finance centre (FinanceApi).

namespace tst {

void FakePanel::installFinanceRoutes()
{
    auto text = [](const PanelRequest& r, const char* key) { return r.text(key); };

    // ---- commission transfer and the finance centre ----
    on(QStringLiteral("POST"), QStringLiteral("/user/transfer"), withAuth([=, this](const PanelRequest& r) {
        const auto amount = r.input("transfer_amount");
        // The value must be a JSON integer of at least 1: the string "500" and the real 5.0 are
        // both refused. The presence test has to come first, because the later ones dereference
        // the optional.
        if (!amount || !amount->is_number_integer() || amount->get<qint64>() < 1)
            return validation("transfer_amount", QStringLiteral("划转金额格式有误"));
        // Transferring exactly the whole commission balance is allowed.
        if (amount->get<qint64>() > account.commissionBalance)
            return fail(QStringLiteral("推广佣金余额不足"));
        // Both balances and the ledger move together. From the default 3000 commission and 1250
        // balance, a transfer of 1000 leaves 2000 and 2250, with a ledger entry of -1000 on the
        // commission side.
        account.commissionBalance -= amount->get<qint64>();
        account.balance += amount->get<qint64>();
        ledger.prepend({QStringLiteral("commission_transfer"), QStringLiteral("commission"), -amount->get<qint64>(),
            QStringLiteral("划转到余额"), now()});
        return ok(true);
    }));
    // Registers a route below /user/finance. The sign-in is checked outermost, then financeRoute()
    // gets the handler as a callback. That callback refers to the request by reference, so it must
    // be run before financeRoute() returns and not be kept.
    auto finance
        = [this](const QString& method, const QString& route, std::function<PanelReply(const PanelRequest&)> f) {
              on(method, QStringLiteral("/user/finance") + route,
                  withAuth([this, f](const PanelRequest& r) { return financeRoute(r, [&] { return f(r); }); }));
          };
    auto page = [this](Json list) {
        // The size must be read before the list is moved from. It is the full row count, since the
        // handlers send all their rows at once and read no paging parameters.
        const auto total = list.size();
        return ok(Json {{"list", std::move(list)}, {"total", total}});
    };
    finance(QStringLiteral("GET"), QStringLiteral("/overview"), [this](const PanelRequest&) {
        // The limits are in fen, so the deposit minimum of 1000 is the 10 yuan that
        // /deposit/create checks.
        return ok(Json {{"balance", account.balance}, {"commission_balance", account.commissionBalance},
            {"withdraw_frozen", 0},
            {"deposit",
                {{"enable", flag(true)}, {"min", 1000}, {"max", 500000},
                    {"presets", Json::array({5000, 10000, 20000})}}},
            {"withdraw", {{"enable", flag(true)}, {"min", 10000}, {"methods", Json::array({"USDT-TRC20"})}}}});
    });
    finance(QStringLiteral("GET"), QStringLiteral("/promo/overview"), [this](const PanelRequest&) {
        return ok(Json {{"counts", {{"l1", 3}, {"l2", 1}, {"l3", 0}}}, {"earned", {{"total", 4500}}},
            {"pending_commission", 1200}, {"commission_balance", account.commissionBalance}, {"user_rate", nullptr},
            {"rates",
                {{"total_rate", 10}, {"distribution_enable", flag(false)}, {"split", Json::array({100, 0, 0})},
                    {"first_time_only", flag(true)}, {"confirm_days", 3}}}});
    });
    finance(QStringLiteral("GET"), QStringLiteral("/ledger/fetch"), [=, this](const PanelRequest&) {
        Json list = Json::array();
        // Rows keep the stored order, so whatever adds to the ledger must prepend. An empty remark
        // is sent as null.
        for (const LedgerEntry& e : ledger)
            list.push_back(Json {{"type", e.type.toStdString()}, {"account", e.account.toStdString()},
                {"amount", e.amount}, {"remark", e.remark.isEmpty() ? Json(nullptr) : Json(e.remark.toStdString())},
                {"created_at", e.createdAt}});
        return page(list);
    });
    finance(QStringLiteral("GET"), QStringLiteral("/consume/fetch"), [=, this](const PanelRequest&) {
        Json list = Json::array();
        for (const Purchase& p : purchases)
            list.push_back(Json {{"plan_name", p.planName.toStdString()}, {"period", p.period.toStdString()},
                {"type", p.type.toStdString()}, {"paid_amount", p.paidAmount}, {"balance_amount", p.balanceAmount},
                {"created_at", p.createdAt}});
        return page(list);
    });
    auto deposit = [this](const Deposit& d) {
        const Json payment = depositPaymentPage.isEmpty()
            ? Json(nullptr)
            : Json((depositPaymentPage + QStringLiteral("?trade_no=") + d.tradeNo).toStdString());
        // Fen become yuan, then USDT with two decimals: 5000 / 100 / 7.0922 gives "7.05". The rate
        // is read at each answer, so changing usdtRate also changes what existing deposits show.
        const QString usdt = QString::number(double(d.amount) / 100.0 / usdtRate, 'f', 2);
        return Json {{"trade_no", d.tradeNo.toStdString()}, {"amount", d.amount}, {"usdt_amount", usdt.toStdString()},
            {"receive_address", "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"}, {"payment_url", payment}, {"status", d.status},
            {"expire_at", d.expireAt}, {"created_at", d.createdAt}};
    };
    finance(QStringLiteral("GET"), QStringLiteral("/deposit/fetch"), [=, this](const PanelRequest&) {
        Json list = Json::array();
        for (const Deposit& d : deposits)
            list.push_back(deposit(d));
        return page(list);
    });
    finance(QStringLiteral("GET"), QStringLiteral("/deposit/check"), [=, this](const PanelRequest& r) {
        const QString tradeNo = r.queryValue(QStringLiteral("trade_no"));
        for (const Deposit& d : deposits)
            if (d.tradeNo == tradeNo)
                return ok(deposit(d));
        // Reached only when no stored deposit matches. An empty number does not start with D
        // either, so it gets this 404 too.
        if (!tradeNo.startsWith(u'D'))
            return PanelReply::json(404, Json {{"message", "充值订单不存在"}});
        // A top-up the panel did not make here (a test's own): still waiting.
        return ok(deposit(Deposit {tradeNo, 5000, 0, now(), now() + depositLifetime}));
    });
    finance(QStringLiteral("POST"), QStringLiteral("/deposit/create"), [=, this](const PanelRequest& r) {
        const auto amount = r.input("amount");
        // The amount comes as text in yuan, so a JSON number is refused. Text that is not a number
        // converts to 0 and falls under the minimum; "9.99" is refused and "10" passes.
        if (!amount || !amount->is_string() || QString::fromStdString(amount->get<std::string>()).toDouble() < 10)
            return validation("amount", QStringLiteral("充值金额不能低于最小金额"));
        // Rounding matters because decimals are inexact in binary: "19.99" times 100 is slightly
        // below 1999, and plain truncation would store 1998.
        const qint64 fen = qRound64(QString::fromStdString(amount->get<std::string>()).toDouble() * 100);
        // The counter is padded to two digits and starts at 2, so the first deposit made is
        // D202311150002. The leading D is also what /deposit/check looks for.
        const Deposit made {QStringLiteral("D2023111500%1").arg(nextDeposit_++, 2, 10, QLatin1Char('0')), fen, 0, now(),
            now() + depositLifetime};
        deposits.prepend(made);
        return ok(deposit(made));
    });
    finance(QStringLiteral("GET"), QStringLiteral("/withdraw/fetch"), [=](const PanelRequest&) {
        // A fixed record; /withdraw/apply adds nothing to it.
        return page(Json::array(
            {Json {{"amount", 10000}, {"method", "USDT-TRC20"}, {"account", "TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE"},
                {"status", 0}, {"remark", nullptr}, {"created_at", 1700000000}}}));
    });
    finance(QStringLiteral("POST"), QStringLiteral("/withdraw/apply"), [=, this](const PanelRequest& r) {
        // Only the account is checked. An accepted request leaves the balances and the ledger
        // untouched.
        if (text(r, "account").isEmpty())
            return validation("account", QStringLiteral("提现账号不能为空"));
        return ok(true);
    });
    finance(QStringLiteral("GET"), QStringLiteral("/promo/records"), [=](const PanelRequest&) {
        // The 150 is 10 percent of the 1500 order, in line with the total_rate in /promo/overview.
        return page(Json::array({Json {{"level", 1}, {"from", "a***@example.com"}, {"order_amount", 1500},
            {"amount", 150}, {"status", 1}, {"created_at", 1700000000}}}));
    });
    finance(QStringLiteral("GET"), QStringLiteral("/promo/invitees"), [=](const PanelRequest& r) {
        // The requested level is echoed into the row; a missing one reads as 0.
        return page(Json::array({Json {{"email", "b***@example.com"},
            {"level", r.queryValue(QStringLiteral("level")).toInt()}, {"created_at", 1700000000}}}));
    });
}

// Called directly by a test or demo in place of a payment callback. An unknown number changes
// nothing.
void FakePanel::creditDeposit(const QString& tradeNo)
{
    for (Deposit& d : deposits) {
        // Skipping deposits that are no longer waiting makes a repeated call harmless to the
        // balance: the amount is added once.
        if (d.tradeNo != tradeNo || d.status != 0)
            continue;
        // The loop variable is a reference, so the new status lands in the stored deposit and
        // later /deposit/fetch and /deposit/check answers show it.
        d.status = 1;
        account.balance += d.amount;
        ledger.prepend({QStringLiteral("deposit"), QStringLiteral("balance"), d.amount, QString(), now()});
    }
}

} // namespace tst

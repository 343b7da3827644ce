/*
 * Answers the signed-in user's requests from the panel's shared account record. Each handler is
 * wrapped by withAuth(), so its body runs with a valid sign-in, and it reads the account when the
 * request arrives, not when the route is installed. The management handlers write password,
 * e-mail, username or Telegram binding back into that record, so a later profile, user or
 * subscription answer shows the change. Plans come from planJson(), and the flavour decides the
 * shape of truth values, links and a few extra fields.
 */
#include "support/fake_panel.h"

// The signed-in account: profile, user information, subscription information, plans and notices
// (V2BoardApi's account and user calls, UserDataService).

namespace tst {

void FakePanel::installAccountRoutes()
{
    // The handlers outlive this function, so they must capture this helper and the profile one by
    // value, as [=, this] does. A reference capture would dangle once installation returns.
    auto text = [](const PanelRequest& r, const char* key) { return r.text(key); };
    // Builds its answer from the account at each call, so a handler that changes the account first
    // and then returns profile() sends the new values.
    auto profile = [this] {
        // Accounts made through Telegram get an address at the placeholder domain.
        const bool placeholder = account.email.endsWith(QStringLiteral("@telegram.invalid"), Qt::CaseInsensitive);
        // With no Telegram binding, telegramId is 0, which gives a false telegram_bound and a null
        // telegram_id rather than the number 0. Truth values go through flag() because the
        // flavours send them differently.
        return Json {{"account_id", "100017"}, {"username", account.username.toStdString()},
            {"email", account.email.toStdString()}, {"is_placeholder_email", flag(placeholder)},
            {"has_password", flag(!account.password.isEmpty())}, {"telegram_bound", flag(account.telegramId > 0)},
            {"telegram_id", account.telegramId > 0 ? Json(account.telegramId) : Json(nullptr)}};
    };

    // ---- account management (sent with the sign-in) ----
    on(QStringLiteral("GET"), QStringLiteral("/guest/miniapp/account/profile"),
        withAuth([=, this](const PanelRequest&) { return ok(profile()); }));
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/password"),
        withAuth([=, this](const PanelRequest& r) {
            // An absent new_password reads as empty text and therefore fails the length check.
            // Seven characters are refused and eight pass. Length is tested before the old
            // password, so a request wrong in both gets the validation answer.
            const QString next = text(r, "new_password");
            if (next.size() < 8)
                return validation("new_password", QStringLiteral("密码必须大于8个字符"));
            // The old password is compared only when the request carries one; without it the
            // change goes ahead.
            if (r.input("old_password") && text(r, "old_password") != account.password)
                return fail(QStringLiteral("旧密码有误"));
            // The next change that sends old_password is compared with this new value.
            account.password = next;
            return ok(profile());
        }));
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/email/bind"),
        withAuth([=, this](const PanelRequest& r) {
            // The code is a fixed value, not one made by the send-code route, so a test can bind
            // an address without calling that route first. A wrong code leaves the stored address
            // as it was.
            if (text(r, "code") != u"123456")
                return fail(QStringLiteral("邮箱验证码有误"));
            account.email = text(r, "new_email");
            return ok(profile());
        }));
    // Answers success without sending or storing anything.
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/email/send-code"),
        withAuth([this](const PanelRequest&) { return ok(true); }));
    // The name is taken as sent, with no length or uniqueness check.
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/account/username"),
        withAuth([=, this](const PanelRequest& r) {
            account.username = text(r, "username");
            return ok(profile());
        }));
    on(QStringLiteral("POST"), QStringLiteral("/guest/miniapp/tg/unbind"), withAuth([this](const PanelRequest&) {
        // Zero is the unbound state, so the next profile has telegram_bound false. Unlike the
        // password, e-mail and username changes, this answers a plain true and not the new
        // profile.
        account.telegramId = 0;
        return ok(true);
    }));

    // ---- user, subscription, plans, notices ----
    on(QStringLiteral("GET"), QStringLiteral("/user/info"), withAuth([this](const PanelRequest&) {
        // The balances go out as the stored integers on both flavours; price() is not applied
        // here.
        return ok(Json {{"email", account.email.toStdString()}, {"transfer_enable", account.transferEnable},
            {"last_login_at", 1700000000}, {"created_at", 1690000000}, {"banned", flag(false)},
            {"remind_expire", flag(true)}, {"remind_traffic", flag(true)}, {"expired_at", account.expiredAt},
            {"balance", account.balance}, {"commission_balance", account.commissionBalance},
            {"plan_id", account.planId}, {"discount", nullptr}, {"commission_rate", nullptr}, {"telegram_id", nullptr},
            {"uuid", "3b1f2c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d"}, {"avatar_url", account.avatarUrl.toStdString()}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/getSubscribe"), withAuth([this](const PanelRequest&) {
        // planJson() gives null for a plan it does not know, as the plan route below relies on.
        Json plan = planJson(account.planId);
        if (flavour_ == Flavour::Xboard) {
            // Xboard embeds the raw plan model: prices in yuan under "prices".
            plan = Json {{"id", account.planId}, {"name", plan["name"]},
                {"prices", {{"monthly", 15.0}, {"quarterly", 40.0}, {"yearly", 150.0}}}, {"show", true},
                {"renew", true}};
        }
        const std::string url = flavour_ == Flavour::Xboard
            ? (origin() + QStringLiteral("/s/") + account.token).toStdString()
            : (apiUrl(QStringLiteral("/client/subscribe?token=")) + account.token).toStdString();
        Json data = Json {{"plan_id", account.planId}, {"token", account.token.toStdString()},
            {"expired_at", account.expiredAt}, {"u", account.u}, {"d", account.d},
            {"transfer_enable", account.transferEnable}, {"email", account.email.toStdString()},
            {"uuid", "3b1f2c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d"}, {"plan", plan}, {"subscribe_url", url},
            {"reset_day", 12}};
        // These keys exist only in the Xboard answer; on V2Board they are absent, not null.
        if (flavour_ == Flavour::Xboard) {
            data["device_limit"] = nullptr;
            data["speed_limit"] = nullptr;
            data["next_reset_at"] = 1701000000;
        }
        return ok(data);
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/comm/config"), withAuth([this](const PanelRequest&) {
        return ok(Json {{"is_telegram", flag(false)}, {"telegram_discuss_link", nullptr}, {"stripe_pk", nullptr},
            {"withdraw_methods", Json::array({"USDT-TRC20", "支付宝"})}, {"withdraw_close", flag(false)},
            {"currency", "CNY"}, {"currency_symbol", "¥"}, {"commission_distribution_enable", flag(false)},
            {"commission_distribution_l1", nullptr}, {"commission_distribution_l2", nullptr},
            {"commission_distribution_l3", nullptr}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/notice/fetch"), withAuth([this](const PanelRequest&) {
        Json list = Json::array();
        list.push_back(Json {{"id", 2}, {"title", "维护通知"}, {"content", "<p>本周六 02:00 维护。</p>"},
            {"show", flag(true)}, {"img_url", nullptr}, {"tags", Json::array({"弹窗"})}, {"created_at", 1700000000},
            {"updated_at", 1700000000}});
        // The two notices differ on purpose in tags, an array in one and null in the other, so a
        // client meets both shapes. The total below is a literal and must be changed along with
        // this list.
        list.push_back(Json {{"id", 1}, {"title", "欢迎"}, {"content", "<p>欢迎使用。</p>"}, {"show", flag(true)},
            {"img_url", nullptr}, {"tags", nullptr}, {"created_at", 1690000000}, {"updated_at", 1690000000}});
        if (flavour_ == Flavour::Xboard)
            for (auto& n : list)
                n["sort"] = nullptr;
        // Not wrapped in the envelope on either panel.
        return PanelReply::json(200, Json {{"data", list}, {"total", 2}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/plan/fetch"), withAuth([this](const PanelRequest& r) {
        const QString id = r.queryValue(QStringLiteral("id"));
        // An id selects one plan and gives a business error when it is unknown; without an id the
        // whole list is sent. An id that is not a number becomes 0 in toInt() and takes the same
        // lookup.
        if (!id.isEmpty()) {
            Json p = planJson(id.toInt());
            return p.is_null() ? fail(QStringLiteral("订阅计划不存在")) : ok(p);
        }
        Json list = Json::array({planJson(1), planJson(2)});
        // Plan 3 is listed on Xboard only, so the list has three entries there and two on V2Board.
        if (flavour_ == Flavour::Xboard)
            list.push_back(planJson(3));
        return ok(list);
    }));
}

} // namespace tst

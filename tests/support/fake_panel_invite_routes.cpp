#include "support/fake_panel.h"

// Invites and gift cards (V2BoardApi's invite and gift-card calls).

namespace tst {

void FakePanel::installInviteRoutes()
{
    auto text = [](const PanelRequest& r, const char* key) { return r.text(key); };

    // ---- invites and gift cards ----
    on(QStringLiteral("GET"), QStringLiteral("/user/invite/fetch"), withAuth([this](const PanelRequest&) {
        Json codes = Json::array();
        for (int i = 1; i <= inviteCodes_; ++i) {
            Json c = Json::object();
            if (flavour_ == Flavour::V2Board)
                c["id"] = i;
            c["user_id"] = 17;
            c["code"] = QStringLiteral("Ab3dE%1fG").arg(i).toStdString();
            c["pv"] = 3 * i;
            c["status"] = flag(false);
            c["created_at"] = 1690000000 + i;
            c["updated_at"] = 1690000000 + i;
            codes.push_back(c);
        }
        // Registered users, valid commission, pending commission, rate (%), available commission:
        // the figures the finance module's promotion overview gives too.
        return ok(Json {{"codes", codes}, {"stat", Json::array({3, 4500, 1200, 10, account.commissionBalance})}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/invite/details"), withAuth([](const PanelRequest&) {
        // Not wrapped in the envelope on either panel.
        return PanelReply::json(200,
            Json {{"data",
                      Json::array({Json {{"id", 9}, {"trade_no", "2023111512000000000009"}, {"order_amount", 1500},
                          {"get_amount", 150}, {"created_at", 1700000000}}})},
                {"total", 1}});
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/invite/save"), withAuth([this](const PanelRequest&) {
        if (inviteCodes_ >= 5)
            return fail(QStringLiteral("已达到创建数量上限"));
        ++inviteCodes_;
        return ok(true);
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/gift-card/redeem"), withAuth([=, this](const PanelRequest& r) {
        if (flavour_ != Flavour::Xboard)
            return notFound();
        if (text(r, "code").size() < 8)
            return validation("code", QStringLiteral("兑换码格式不正确"));
        if (text(r, "code") == u"INVALIDCODE")
            return fail(QStringLiteral("兑换码无效"));
        return ok(Json {{"message", "兑换成功！"}, {"rewards", {{"balance", 1000}}}, {"invite_rewards", nullptr},
            {"template_name", "充值卡"}});
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/redeemgiftcard"), withAuth([=, this](const PanelRequest& r) {
        if (flavour_ != Flavour::V2Board)
            return notFound();
        if (text(r, "giftcard") == u"INVALIDCODE")
            return fail(QStringLiteral("兑换码无效"));
        account.balance += 1000;
        return PanelReply::json(200, Json {{"data", true}, {"type", 1}, {"value", 1000}});
    }));
}

} // namespace tst

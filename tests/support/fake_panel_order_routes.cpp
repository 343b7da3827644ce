#include "support/fake_panel.h"

// Orders and payment (V2BoardApi's order calls).

namespace tst {

void FakePanel::installOrderRoutes()
{
    auto text = [](const PanelRequest& r, const char* key) { return r.text(key); };

    // ---- orders and payment ----
    on(QStringLiteral("GET"), QStringLiteral("/user/order/getPaymentMethod"), withAuth([this](const PanelRequest&) {
        return ok(Json::array({Json {{"id", 1}, {"name", "支付宝"}, {"payment", "AlipayF2F"}, {"icon", nullptr},
                                   {"handling_fee_fixed", nullptr}, {"handling_fee_percent", "1.50"}},
            Json {{"id", 2}, {"name", "USDT"}, {"payment", "EPay"}, {"icon", nullptr}, {"handling_fee_fixed", 100},
                {"handling_fee_percent", nullptr}}}));
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/order/save"), withAuth([=, this](const PanelRequest& r) {
        const QString planId = text(r, "plan_id");
        const QString period = text(r, "period");
        if (planId.isEmpty())
            return validation("plan_id", QStringLiteral("套餐ID不能为空"));
        static const QStringList periods = {"month_price", "quarter_price", "half_year_price", "year_price",
            "two_year_price", "three_year_price", "onetime_price", "reset_price"};
        if (!periods.contains(period))
            return validation("period", QStringLiteral("周期格式有误"));
        for (const Order& o : orders)
            if (o.status == 0 || o.status == 1)
                return fail(QStringLiteral("您有未付款或开通中的订单，请稍后再试或将其取消"));
        const Json plan = planJson(planId.toInt());
        if (plan.is_null())
            return fail(QStringLiteral("该订阅不存在"));
        const Json& p = plan[period.toStdString()];
        if (p.is_null())
            return fail(QStringLiteral("该订阅周期无法进行购买，请选择其他周期"));
        Order o;
        o.tradeNo = QStringLiteral("20240615120615123456%1").arg(nextTradeNo_++, 5, 10, QLatin1Char('0'));
        o.planId = planId.toInt();
        o.period = period;
        o.totalAmount = p.is_number_float() ? qint64(p.get<double>()) : p.get<qint64>();
        if (const QString coupon = text(r, "coupon_code"); !coupon.isEmpty()) {
            if (!coupons.contains(coupon))
                return fail(QStringLiteral("优惠券无效"));
            o.totalAmount -= o.totalAmount * coupons.value(coupon) / 100;
        }
        o.status = 0;
        o.createdAt = now() + nextTradeNo_;
        orders.prepend(o);
        return ok(o.tradeNo.toStdString());
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/order/checkout"), withAuth([=, this](const PanelRequest& r) {
        const QString tradeNo = text(r, "trade_no");
        Order* order = nullptr;
        for (Order& o : orders)
            if (o.tradeNo == tradeNo)
                order = &o;
        if (!order || order->status != 0)
            return fail(QStringLiteral("订单不存在或已支付"));
        // The checkout answer is not wrapped in the envelope on either panel.
        if (order->totalAmount == 0) {
            completeOrder(*order);
            return PanelReply::json(200, Json {{"type", -1}, {"data", true}});
        }
        const QString method = text(r, "method");
        if (method == u"1")
            return PanelReply::json(
                200, Json {{"type", 0}, {"data", "https://qr.alipay.example/bax0" + tradeNo.toStdString()}});
        if (method == u"2")
            return PanelReply::json(
                200, Json {{"type", 1}, {"data", "https://pay.example.invalid/submit?trade=" + tradeNo.toStdString()}});
        return fail(QStringLiteral("支付方式不可用"));
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/order/check"), withAuth([this](const PanelRequest& r) {
        const QString tradeNo = r.queryValue(QStringLiteral("trade_no"));
        for (const Order& o : orders)
            if (o.tradeNo == tradeNo)
                return ok(o.status);
        return fail(QStringLiteral("订单不存在"));
    }));
    on(QStringLiteral("POST"), QStringLiteral("/user/order/cancel"), withAuth([=, this](const PanelRequest& r) {
        const QString tradeNo = text(r, "trade_no");
        if (tradeNo.isEmpty())
            return fail(QStringLiteral("参数有误"), 422);
        for (Order& o : orders) {
            if (o.tradeNo != tradeNo)
                continue;
            if (o.status != 0)
                return fail(QStringLiteral("只可以取消待支付订单"));
            o.status = 2;
            return ok(true);
        }
        return fail(QStringLiteral("订单不存在"));
    }));
    on(QStringLiteral("GET"), QStringLiteral("/user/order/fetch"), withAuth([this](const PanelRequest&) {
        Json list = Json::array();
        for (const Order& o : orders)
            list.push_back(orderJson(o));
        return ok(list);
    }));
}

} // namespace tst

#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// What the panel answered to paying an order, read from its "data": a page to open for the payment
// (a text beginning "http", "alipays://" or "weixin://", case-sensitive), an order already paid
// (true or the number 1: free, or paid from the balance), or neither (a refusal).
class CheckoutResult final {
public:
    static CheckoutResult fromAnswer(const Json& answer);

    const std::optional<QString>& paymentUrl() const { return paymentUrl_; }
    bool completed() const { return completed_; }

private:
    std::optional<QString> paymentUrl_;
    bool completed_ = false;
};

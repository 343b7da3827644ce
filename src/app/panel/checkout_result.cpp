#include "panel/checkout_result.h"

#include "core/json_readers.h"

CheckoutResult CheckoutResult::fromAnswer(const Json& answer)
{
    CheckoutResult result;
    const Json* data = json::member(answer, "data");
    if (!data)
        return result;
    if (data->is_string()) {
        const QString text = json::asString(*data);
        if (text.startsWith(u"http") || text.startsWith(u"alipays://") || text.startsWith(u"weixin://"))
            result.paymentUrl_ = text;
        return result;
    }
    result.completed_ = (data->is_boolean() && data->get<bool>())
        || (data->is_number_integer() && json::asInt(*data) == 1)
        || (data->is_number_float() && data->get<double>() == 1.0);
    return result;
}

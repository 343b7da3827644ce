#include "panel/payment_method.h"

#include "core/json_readers.h"

PaymentMethod PaymentMethod::fromJson(const Json& map)
{
    PaymentMethod method;
    method.id_ = json::asInt(json::member(map, "id"));
    method.name_ = json::asString(json::member(map, "name"));
    return method;
}

#include "panel/order_check.h"

#include "core/json_readers.h"

OrderCheck OrderCheck::fromAnswer(const Json& answer)
{
    OrderCheck check;
    const Json* data = json::member(answer, "data");
    if (!data || data->is_null()) {
        check.describe_ = QStringLiteral("null (none)");
        return check;
    }
    const QString text = data->is_string() ? json::asString(*data) : QString::fromStdString(data->dump());
    const char* kind = data->is_number() ? "number"
        : data->is_string()              ? "text"
        : data->is_boolean()             ? "truth value"
                                         : "other";
    check.describe_ = text + QStringLiteral(" (") + QLatin1String(kind) + u')';
    if (data->is_boolean()) {
        check.paid_ = data->get<bool>();
    } else if (data->is_number()) {
        check.paid_ = data->get<double>() == 1.0 || data->get<double>() == 3.0;
        check.cancelled_ = data->get<double>() == 2.0;
    } else if (data->is_string()) {
        check.paid_ = text == u"1" || text == u"3";
        check.cancelled_ = text == u"2";
    }
    return check;
}

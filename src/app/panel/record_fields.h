#pragma once

// Short forms of the lenient readers for one member of a record's JSON object.

#include "core/json_readers.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace fields {

inline qint64 integer(const Json& map, std::string_view key, qint64 fallback = 0)
{
    return json::asInt(json::member(map, key), fallback);
}

inline Number number(const Json& map, std::string_view key, Number fallback = Number())
{
    return json::asNum(json::member(map, key), fallback);
}

// An amount in fen. One panel flavour sends amounts as reals computed from yuan
// (19.99 * 100 = 1998.9999999999998); those round to the nearest fen instead of losing one.
inline std::optional<qint64> moneyOrNull(const Json* value)
{
    const auto number = json::asNumOrNull(value);
    if (number && number->isReal())
        return json::truncateToInt(std::round(number->toDouble()));
    return json::asIntOrNull(value);
}

inline qint64 money(const Json& map, std::string_view key, qint64 fallback = 0)
{
    return moneyOrNull(json::member(map, key)).value_or(fallback);
}

inline bool flag(const Json& map, std::string_view key, bool fallback = false)
{
    return json::asBool(json::member(map, key), fallback);
}

inline QString text(const Json& map, std::string_view key, const QString& fallback = QString())
{
    return json::asString(json::member(map, key), fallback);
}

inline std::optional<QString> optionalText(const Json& map, std::string_view key)
{
    return json::asStringOrNull(json::member(map, key));
}

// A nested object that must be an object or missing; missing reads as an empty object.
inline const Json& object(const Json& map, std::string_view key)
{
    static const Json empty = Json::object();
    const Json* value = json::objectOrNull(map, key);
    return value ? *value : empty;
}

} // namespace fields

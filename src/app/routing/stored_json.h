#pragma once

#include "core/json.h"

#include <QtGlobal>

#include <cmath>
#include <limits>
#include <string_view>

// Readers shared by the stored forms of the routing settings.
namespace routing::stored {

// A JSON number as whole milliseconds: reals are truncated toward zero; values beyond the 64-bit
// range are clamped (a cast would be undefined).
template <typename J>
qint64 truncatedInt(const J& number)
{
    if (number.is_number_integer() && !number.is_number_unsigned())
        return number.template get<qint64>();
    if (number.is_number_unsigned()) {
        const auto u = number.template get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    const double d = std::trunc(number.template get<double>());
    if (!(d < 9.2e18))
        return d > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    if (!(d > -9.2e18))
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

// A member of an object; null when it is missing.
template <typename J>
const J* member(const J& object, std::string_view key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Reading a stored value needs no key order: the unordered type parses several times faster, since
// an ordered object copies its members whenever it grows.
using ReadJson = nlohmann::json;

} // namespace routing::stored

#pragma once

#include "core/json.h"

#include <QtGlobal>

#include <cmath>
#include <limits>
#include <string_view>

// Readers shared by the stored forms of the routing settings.
namespace routing::stored {

// JSON numbers as whole milliseconds: reals are truncated toward zero; values beyond the 64-bit
// range are clamped (a cast would be undefined).
inline qint64 truncatedInt(quint64 u)
{
    return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
}

inline qint64 truncatedInt(double real)
{
    const double d = std::trunc(real);
    if (!(d < 9.2e18))
        return d > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    if (!(d > -9.2e18))
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

template <typename J>
qint64 truncatedInt(const J& number)
{
    if (number.is_number_integer() && !number.is_number_unsigned())
        return number.template get<qint64>();
    if (number.is_number_unsigned())
        return truncatedInt(number.template get<quint64>());
    return truncatedInt(number.template get<double>());
}

// A member of an object; null when it is missing.
template <typename J>
const J* member(const J& object, std::string_view key)
{
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace routing::stored

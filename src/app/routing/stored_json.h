#pragma once

#include "core/json.h"

#include <QtGlobal>

#include <cmath>
#include <limits>

// Readers shared by the stored forms of the routing settings.
namespace routing::stored {

// A JSON number as whole milliseconds: reals are truncated toward zero; values beyond the 64-bit
// range are clamped (a cast would be undefined).
inline qint64 truncatedInt(const Json& number)
{
    if (number.is_number_integer() && !number.is_number_unsigned())
        return number.get<qint64>();
    if (number.is_number_unsigned()) {
        const auto u = number.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    const double d = std::trunc(number.get<double>());
    if (!(d < 9.2e18))
        return d > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    if (!(d > -9.2e18))
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

} // namespace routing::stored

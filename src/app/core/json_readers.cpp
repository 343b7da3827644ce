#include "core/json_readers.h"

#include "core/errors.h"
#include "core/hex_digit.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr qint64 kIntMax = std::numeric_limits<qint64>::max();
constexpr qint64 kIntMin = std::numeric_limits<qint64>::min();

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text form of a real: shortest round-trip digits, ".0" appended to a whole number written
// without an exponent.
QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, qsizetype(result.ptr - buffer));
    bool plain = true;
    for (QChar c : text) {
        if (c == u'.' || c == u'e') {
            plain = false;
            break;
        }
    }
    if (plain)
        text += QStringLiteral(".0");
    return text;
}

// Magnitudes of unsigned integers above the signed range arrive as number_unsigned.
std::optional<Number> numberOf(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(kIntMax))
            return Number(double(u));
        return Number(qint64(u));
    }
    if (value.is_number_integer())
        return Number(qint64(value.get<std::int64_t>()));
    if (value.is_number_float())
        return Number(value.get<double>());
    return std::nullopt;
}

QString textOf(const Json& value)
{
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// A trimmed text read as an integer when it is one, else as a finite real.
std::optional<Number> numberInText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (auto i = json::parseIntLiteral(text))
        return Number(*i);
    if (auto r = json::parseRealLiteral(text))
        return Number(*r);
    return std::nullopt;
}

// A member that must be of one kind, or none when missing or null.
const Json* memberOfKind(const Json& map, std::string_view key, bool (Json::*isKind)() const noexcept, const char* kind)
{
    const Json* value = json::member(map, key);
    if (!value || value->is_null())
        return nullptr;
    if (!(value->*isKind)())
        throw TypeError(QStringLiteral("\"%1\" is not %2").arg(json::fromStd(key), QString::fromLatin1(kind)));
    return value;
}

} // namespace

qint64 Number::toInt() const
{
    if (!isReal_)
        return int_;
    return json::truncateToInt(real_).value_or(std::isnan(real_) ? 0 : real_ > 0 ? kIntMax : kIntMin);
}

QString Number::toString() const
{
    return isReal_ ? realText(real_) : QString::number(int_);
}

Json Number::toJson() const
{
    return isReal_ ? Json(real_) : Json(std::int64_t(int_));
}

namespace json {

std::optional<qint64> truncateToInt(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit)
        return kIntMax;
    if (value <= -limit)
        return kIntMin;
    return qint64(value); // truncates toward zero
}

std::optional<qint64> parseIntLiteral(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == u'0' && text[i + 1] == u'x') {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return std::nullopt;
    // The magnitude may reach 2^63 for the most negative value.
    const std::uint64_t limit = negative ? std::uint64_t(kIntMax) + 1 : std::uint64_t(kIntMax);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit
            = base == 16 ? hexDigitValue(text[i].unicode()) : (isDigit(text[i]) ? text[i].unicode() - u'0' : -1);
        if (digit < 0)
            return std::nullopt;
        if (magnitude > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
    }
    if (negative)
        return magnitude == std::uint64_t(kIntMax) + 1 ? kIntMin : -qint64(magnitude);
    return qint64(magnitude);
}

std::optional<double> parseRealLiteral(QStringView text)
{
    // Check the grammar ourselves: the standard parsers also take "inf", "nan" and hexadecimal.
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype mantissaStart = i;
    qsizetype intDigits = 0, fracDigits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++intDigits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    const qsizetype mantissaEnd = i;
    qint64 exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        if (i >= n || !isDigit(text[i]))
            return std::nullopt;
        while (i < n && isDigit(text[i])) {
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    const std::string ascii = text.mid(mantissaStart).toLatin1().toStdString();
    double value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the position of the first significant digit.
        qint64 magnitude = exponent;
        qsizetype leadingZeros = 0;
        bool seenDigit = false;
        for (qsizetype k = mantissaStart; k < mantissaEnd; ++k) {
            if (text[k] == u'.')
                continue;
            if (text[k] != u'0') {
                seenDigit = true;
                break;
            }
            ++leadingZeros;
        }
        if (!seenDigit)
            return negative ? -0.0 : 0.0;
        magnitude += qint64(intDigits) - qint64(leadingZeros);
        if (magnitude > 0)
            return std::nullopt;
        return negative ? -0.0 : 0.0;
    }
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size())
        return std::nullopt;
    if (!std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

const Json* objectOrNull(const Json& map, std::string_view key)
{
    return memberOfKind(map, key, &Json::is_object, "an object");
}

const Json* arrayOrNull(const Json& map, std::string_view key)
{
    return memberOfKind(map, key, &Json::is_array, "a list");
}

std::optional<QString> asStringOrNull(const Json* value)
{
    return value ? asStringOrNull(*value) : std::nullopt;
}

std::optional<QString> asStringOrNull(const Json& value)
{
    if (value.is_string())
        return textOf(value);
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_number_unsigned())
        return QString::number(quint64(value.get<std::uint64_t>()));
    if (value.is_number_integer())
        return QString::number(qint64(value.get<std::int64_t>()));
    if (value.is_number_float())
        return realText(value.get<double>());
    return std::nullopt; // null, object, list, binary
}

QString asString(const Json* value, const QString& fallback)
{
    return asStringOrNull(value).value_or(fallback);
}
QString asString(const Json& value, const QString& fallback)
{
    return asStringOrNull(value).value_or(fallback);
}

std::optional<qint64> asIntOrNull(const Json* value)
{
    return value ? asIntOrNull(*value) : std::nullopt;
}

std::optional<qint64> asIntOrNull(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > std::uint64_t(kIntMax) ? kIntMax : qint64(u);
    }
    if (value.is_number_integer())
        return qint64(value.get<std::int64_t>());
    if (value.is_number_float())
        return truncateToInt(value.get<double>());
    if (!value.is_string())
        return std::nullopt;

    const QString text = textOf(value).trimmed();
    if (const std::optional<Number> number = numberInText(text))
        return number->toInt();
    const QString lower = text.toLower();
    if (lower == u"true")
        return 1;
    if (lower == u"false")
        return 0;
    return std::nullopt;
}

qint64 asInt(const Json* value, qint64 fallback)
{
    return asIntOrNull(value).value_or(fallback);
}
qint64 asInt(const Json& value, qint64 fallback)
{
    return asIntOrNull(value).value_or(fallback);
}

std::optional<Number> asNumOrNull(const Json* value)
{
    return value ? asNumOrNull(*value) : std::nullopt;
}

std::optional<Number> asNumOrNull(const Json& value)
{
    if (value.is_number())
        return numberOf(value);
    if (value.is_boolean())
        return Number(value.get<bool>() ? 1 : 0);
    if (!value.is_string())
        return std::nullopt;
    return numberInText(textOf(value).trimmed());
}

Number asNum(const Json* value, Number fallback)
{
    return asNumOrNull(value).value_or(fallback);
}
Number asNum(const Json& value, Number fallback)
{
    return asNumOrNull(value).value_or(fallback);
}

bool asBool(const Json* value, bool fallback)
{
    return value ? asBool(*value, fallback) : fallback;
}

bool asBool(const Json& value, bool fallback)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_float())
        return value.get<double>() != 0;
    if (value.is_number())
        return value.get<std::int64_t>() != 0; // unsigned values above the range are not 0 either
    if (!value.is_string())
        return fallback;
    const QString text = textOf(value).trimmed().toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no" || text.isEmpty())
        return false;
    return fallback;
}

} // namespace json

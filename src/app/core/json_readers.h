#pragma once

#include "core/json.h"

#include <QString>
#include <QtGlobal>

#include <concepts>
#include <optional>
#include <string_view>

// Lenient readers for the loosely typed JSON that panels send: a number may come as a text, a truth
// value as 0 or 1, a key may be missing. "None" is a null pointer or a JSON null; read members with
// json::member(object, "key"), never with a const operator[] (undefined for a missing key).

// A JSON number that remembers whether it was an integer or a real.
class Number final {
public:
    constexpr Number() = default;
    // Any integer type is an integer (unsigned values above the 64-bit signed range are not expected).
    template <std::integral T>
    constexpr Number(T value)
        : int_(qint64(value))
    {
    }
    constexpr Number(double value)
        : real_(value)
        , isReal_(true)
    {
    }

    constexpr bool isInt() const { return !isReal_; }
    constexpr bool isReal() const { return isReal_; }

    // A real gives its integer part, clamped to the 64-bit range; NaN gives 0.
    qint64 toInt() const;
    double toDouble() const { return isReal_ ? real_ : double(int_); }

    // "5" for the integer 5, "5.0" for the real 5.0 (shortest round-trip digits).
    QString toString() const;
    Json toJson() const;

    // Same kind and same value: Number(5) != Number(5.0).
    friend constexpr bool operator==(const Number& a, const Number& b)
    {
        return a.isReal_ == b.isReal_ && (a.isReal_ ? a.real_ == b.real_ : a.int_ == b.int_);
    }

private:
    qint64 int_ = 0;
    double real_ = 0;
    bool isReal_ = false;
};

namespace json {

// None for none, an object or a list; a text unchanged; a number or truth value as its text
// ("5", "5.0", "true").
std::optional<QString> asStringOrNull(const Json* value);
std::optional<QString> asStringOrNull(const Json& value);
QString asString(const Json* value, const QString& fallback = QString());
QString asString(const Json& value, const QString& fallback = QString());

// Integers as they are (clamped to 64 bits), truth values as 1/0, finite reals truncated toward
// zero (clamped), texts parsed leniently ("0x1F", " 3.9 ", "true"); anything else none.
std::optional<qint64> asIntOrNull(const Json* value);
std::optional<qint64> asIntOrNull(const Json& value);
qint64 asInt(const Json* value, qint64 fallback = 0);
qint64 asInt(const Json& value, qint64 fallback = 0);

// Numbers unchanged (integer or real), truth values as 1/0, texts parsed as an integer when they
// read as one, else as a finite real; anything else none.
std::optional<Number> asNumOrNull(const Json* value);
std::optional<Number> asNumOrNull(const Json& value);
Number asNum(const Json* value, Number fallback = Number());
Number asNum(const Json& value, Number fallback = Number());

// Truth values as they are, numbers true unless 0, texts "true"/"1"/"yes" and "false"/"0"/"no"/""
// (trimmed, any case); anything else the fallback.
bool asBool(const Json* value, bool fallback = false);
bool asBool(const Json& value, bool fallback = false);

// A nested member that must be of one kind: none when missing or null; TypeError (naming the key)
// when it is of any other kind.
const Json* objectOrNull(const Json& map, std::string_view key);
const Json* arrayOrNull(const Json& map, std::string_view key);

// Parsers of a trimmed text, shared with records that have their own text rules.
// An integer literal: optional sign, then decimal digits or "0x" and hexadecimal digits; none when
// it does not fit 64 bits.
std::optional<qint64> parseIntLiteral(QStringView text);
// A real literal (digits, optional fraction and exponent, optional sign); none when it is not one
// or its value is not finite.
std::optional<double> parseRealLiteral(QStringView text);
// The integer part of a real, clamped to the 64-bit range; none for NaN and the infinities.
std::optional<qint64> truncateToInt(double value);

} // namespace json

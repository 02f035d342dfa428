#pragma once

// Text forms shared by the data packet and parameter code: integers, fixed
// decimals, doubles, fixed-width date and time digits and Base64. Each parser
// is strict and answers "no" rather than guessing; callers add the field or
// parameter name to the message.

#include "value.h"

#include <cstdint>
#include <optional>
#include <QByteArrayView>
#include <QStringView>

namespace wire::lexical {

// Optional '-', then decimal digits only; nullopt outside [min, max].
std::optional<std::int64_t> parseInteger(QStringView text, std::int64_t min, std::int64_t max);

enum class DecimalVerdict { Ok, BadForm, TooManyDecimals, BeyondPrecision };

// Optional '-', digits, and optionally '.' followed by at least one digit.
// With maxScale >= 0 the result has exactly that scale and more fraction digits
// are refused; with maxScale < 0 the scale is the number of fraction digits
// written. precision <= 0 means "whatever fits in 18 digits".
DecimalVerdict parseDecimal(QStringView text, int maxScale, int precision, Decimal& out);

// Decimal moved to `scale` digits, rounding half away from zero when digits
// are dropped; nullopt when the result leaves the signed 64-bit range.
std::optional<Decimal> rescale(Decimal value, int scale);

// True when |scaled| has at most `precision` digits.
bool fitsPrecision(const Decimal& value, int precision);

// '.' as separator, optional exponent (E or e); finite values only. A comma
// never parses.
std::optional<double> parseDouble(QStringView text);
// The shortest text that reads back to the same double, exponent as 'E'.
QString formatDouble(double value);

// True when `text` is exactly `count` ASCII digits.
bool isDigits(QStringView text, qsizetype count);
int digitsValue(QStringView text);

// Base64 with the standard alphabet; '=' padding is optional. With
// skipWhitespace, ASCII blanks and line breaks anywhere are ignored.
std::optional<QByteArray> decodeBase64(QByteArrayView text, bool skipWhitespace);
std::optional<QByteArray> decodeBase64(QStringView text, bool skipWhitespace);

} // namespace wire::lexical

#pragma once

#include <QByteArray>

namespace reportengine {

// The 10-byte x87 extended float of the stream: 64-bit significand with an
// explicit integer bit, then sign and a 15-bit exponent biased by 16383.
// Conversions are exact where long double is the x87 format (x86-64 Linux)
// and round to the nearest double elsewhere.
constexpr int extendedSize = 10;

long double extendedToLongDouble(const QByteArray& tenBytes);
QByteArray longDoubleToExtended(long double value);

} // namespace reportengine

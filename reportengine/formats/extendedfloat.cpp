/*
 * Converts between the stream's ten-byte floats and long double by splitting a number into sign,
 * exponent and significand. Both directions use the same bias and treat exponent 0x7FFF as
 * infinity or NaN. For 1.0, frexp gives 0.5 and exponent 1, so the stored significand is 2^63 and
 * the biased exponent 16383; reading scales 2^63 by 2^-63 and gets 1.0 back.
 */
#include "reportengine/formats/extendedfloat.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <QtEndian>

namespace reportengine {

namespace {

constexpr int exponentBias = 16383;
constexpr int significandBits = 64;
constexpr std::uint16_t maxExponent = 0x7FFF;
constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;

QByteArray pack(std::uint64_t significand, bool negative, std::uint16_t exponent) {
    QByteArray bytes(extendedSize, Qt::Uninitialized);
    qToLittleEndian<quint64>(significand, bytes.data());
    const auto signAndExponent = static_cast<quint16>((negative ? 0x8000 : 0) | exponent);
    qToLittleEndian<quint16>(signAndExponent, bytes.data() + 8);
    return bytes;
}

} // namespace

// Needs all ten bytes to be present: eight of significand, then two of sign and exponent.
long double extendedToLongDouble(const QByteArray& tenBytes) {
    const auto significand = qFromLittleEndian<quint64>(tenBytes.constData());
    const auto signAndExponent = qFromLittleEndian<quint16>(tenBytes.constData() + 8);
    const bool negative = signAndExponent & 0x8000;
    const int exponent = signAndExponent & maxExponent;
    long double magnitude;
    if (exponent == maxExponent) {
        // The shift drops the explicit integer bit, so only the fraction bits decide between
        // infinity and NaN.
        magnitude = (significand << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                            : std::numeric_limits<long double>::quiet_NaN();
    } else {
        // Exponent 0 is a denormal, which scales like exponent 1.
        const int unbiased = (exponent == 0 ? 1 : exponent) - exponentBias - (significandBits - 1);
        magnitude = std::ldexp(static_cast<long double>(significand), unbiased);
    }
    return negative ? -magnitude : magnitude;
}

QByteArray longDoubleToExtended(long double value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value))
        return pack(integerBit | (integerBit >> 1), negative, maxExponent);
    if (std::isinf(value))
        return pack(integerBit, negative, maxExponent);
    if (value == 0)
        return pack(0, negative, 0);
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &exponent); // [0.5, 1)
    auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, significandBits));
    int biased = exponent - 1 + exponentBias;
    // Too large for the format, so it becomes an infinity of the same sign.
    if (biased >= maxExponent)
        return pack(integerBit, negative, maxExponent);
    if (biased <= 0) {
        // Below the normal range: shift into a denormal with exponent 0.
        const int shift = 1 - biased;
        // A biased exponent of 0 shifts by 1, since exponent 0 scales like 1. Shifting a 64-bit
        // value by 64 or more is undefined, hence the explicit zero.
        significand = shift >= significandBits ? 0 : significand >> shift;
        biased = 0;
    }
    return pack(significand, negative, static_cast<std::uint16_t>(biased));
}

} // namespace reportengine

/*
 * Converts the text forms of numbers and Base64, and keeps no state between calls. The number
 * parsers check the shape of the text before converting it and report a refusal through an empty
 * optional or a verdict instead of throwing. Decimals are a 64-bit integer plus a scale, and the
 * 18-digit cap keeps parsing within that range. Both Base64 overloads end in one strict decoder.
 */
#include "lexical.h"

#include "base64.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <QLocale>
#include <QtNumeric>

namespace wire::lexical {

namespace {

constexpr int kMaxDigits = 18; // every 18-digit number fits in a signed 64-bit integer

// Narrower than QChar::isDigit(), which also accepts the digits of other scripts.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool allDigits(QStringView text) {
    for (QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

std::int64_t powerOfTen(int exponent) {
    std::int64_t result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= 10;
    return result;
}

QStringView withoutLeadingZeros(QStringView digits) {
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0')
        ++first;
    return digits.mid(first);
}

bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::optional<std::int64_t> parseInteger(QStringView text, std::int64_t min, std::int64_t max) {
    const QStringView digits = text.startsWith(u'-') ? text.mid(1) : text;
    // Refuses a lone '-', and also the leading '+' and blanks that toLongLong() would accept.
    // Leading zeros pass, so "007" is 7.
    if (digits.isEmpty() || !allDigits(digits))
        return std::nullopt;
    bool ok = false;
    const std::int64_t value = text.toLongLong(&ok);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

DecimalVerdict parseDecimal(QStringView text, int maxScale, int precision, Decimal& out) {
    const bool negative = text.startsWith(u'-');
    const QStringView unsignedText = negative ? text.mid(1) : text;
    const qsizetype point = unsignedText.indexOf(u'.');
    const QStringView integerPart = point < 0 ? unsignedText : unsignedText.left(point);
    const QStringView fraction = point < 0 ? QStringView() : unsignedText.mid(point + 1);
    // A point needs digits on both sides, so ".5" and "5." are refused here although parseDouble()
    // lets them through its shape check. `out` is written only when the verdict is Ok.
    if (integerPart.isEmpty() || !allDigits(integerPart) || !allDigits(fraction) ||
        (point >= 0 && fraction.isEmpty()))
        return DecimalVerdict::BadForm;
    // Counts digits as written, so "1.500" is refused at scale 2 even though the extra digit is a
    // zero.
    if (maxScale >= 0 && fraction.size() > maxScale)
        return DecimalVerdict::TooManyDecimals;

    const int scale = maxScale >= 0 ? maxScale : int(fraction.size());
    // Leading zeros use up no precision; for "0.5" the integer part counts as no digits at all.
    const QStringView significant = withoutLeadingZeros(integerPart);
    const int limit = precision > 0 ? std::min(precision, kMaxDigits) : kMaxDigits;
    // The full scale is counted, not just the digits written: "12.5" at scale 2 needs four digits
    // and is refused at precision 3.
    if (significant.size() + scale > limit)
        return DecimalVerdict::BeyondPrecision;

    std::int64_t scaled = 0;
    for (QChar c : significant)
        scaled = scaled * 10 + (c.unicode() - u'0');
    // Missing fraction digits are filled with zeros. "-12.5" at scale 2 goes 12, 125, 1250 and is
    // stored as -1250.
    for (int i = 0; i < scale; ++i)
        scaled = scaled * 10 + (i < fraction.size() ? fraction[i].unicode() - u'0' : 0);
    out = Decimal{negative ? -scaled : scaled, scale};
    return DecimalVerdict::Ok;
}

std::optional<Decimal> rescale(Decimal value, int scale) {
    if (value.scale == scale)
        return value;
    if (value.scale < scale) {
        const std::int64_t factor = powerOfTen(scale - value.scale);
        std::int64_t scaled = 0;
        if (scale - value.scale > kMaxDigits || qMulOverflow(value.scaled, factor, &scaled))
            return std::nullopt;
        return Decimal{scaled, scale};
    }
    if (value.scale - scale > kMaxDigits)
        return Decimal{0, scale};
    const std::int64_t divisor = powerOfTen(value.scale - scale);
    // Division truncates toward zero and the remainder takes the sign of the value. Moving -1.25
    // to scale 1 divides -125 by 10, giving -12 and remainder -5; 5 reaches the half, so the
    // result is -13, which is -1.3.
    std::int64_t quotient = value.scaled / divisor;
    const std::int64_t remainder = value.scaled % divisor;
    // Half away from zero, as the database rounds when it stores a NUMERIC.
    if (remainder != 0 && std::abs(remainder) >= (divisor + 1) / 2)
        quotient += value.scaled < 0 ? -1 : 1;
    return Decimal{quotient, scale};
}

bool fitsPrecision(const Decimal& value, int precision) {
    // Such a precision sets no limit. Leaving here also keeps powerOfTen() in range, as ten to the
    // 19th exceeds 64 signed bits.
    if (precision <= 0 || precision > kMaxDigits)
        return true;
    const std::int64_t bound = powerOfTen(precision);
    return value.scaled > -bound && value.scaled < bound;
}

std::optional<double> parseDouble(QStringView text) {
    // Shape first: QLocale::c() alone would also take "inf", "nan" and
    // leading '+' or blanks.
    qsizetype at = text.startsWith(u'-') ? 1 : 0;
    qsizetype mantissaDigits = 0;
    while (at < text.size() && isAsciiDigit(text[at])) {
        ++at;
        ++mantissaDigits;
    }
    if (at < text.size() && text[at] == u'.') {
        ++at;
        while (at < text.size() && isAsciiDigit(text[at])) {
            ++at;
            ++mantissaDigits;
        }
    }
    // Digits on both sides of the point are counted together, so "." alone fails while ".5" goes
    // on.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (at < text.size() && (text[at] == u'E' || text[at] == u'e')) {
        ++at;
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            ++at;
        const qsizetype exponentStart = at;
        while (at < text.size() && isAsciiDigit(text[at]))
            ++at;
        // An 'E' must be followed by at least one digit, so "1E" and "1E+" are refused.
        if (at == exponentStart)
            return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatDouble(double value) {
    return QString::number(value, 'G', QLocale::FloatingPointShortest);
}

bool isDigits(QStringView text, qsizetype count) {
    return text.size() == count && allDigits(text);
}

// Expects text already checked with isDigits(): characters are not tested here and overflow is not
// detected. Up to nine digits fit in an int, and empty text gives 0.
int digitsValue(QStringView text) {
    int value = 0;
    for (QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

namespace {

std::optional<QByteArray> decodeCompactBase64(QByteArrayView text) {
    // Each whole quartet gives three bytes, and an unpadded rest of two or three characters at
    // most two more: 7 characters need 5 bytes, and 7 / 4 * 3 + 2 is 5.
    QByteArray bytes(text.size() / 4 * 3 + 2, Qt::Uninitialized);
    const std::optional<qsizetype> length = base64::decode(text, bytes.data());
    if (!length)
        return std::nullopt;
    bytes.truncate(*length);
    return bytes;
}

} // namespace

std::optional<QByteArray> decodeBase64(QByteArrayView text, bool skipWhitespace) {
    // The strict decoder refuses blanks; the text without them is built only
    // when a first attempt fails, which our own writers never make it do.
    if (auto decoded = decodeCompactBase64(text); decoded || !skipWhitespace)
        return decoded;
    // Without blanks the second attempt would see the same text and fail again, so the copy is
    // spared.
    if (std::none_of(text.begin(), text.end(), isAsciiBlank))
        return std::nullopt;
    QByteArray compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (!isAsciiBlank(c))
            compact.append(c);
    }
    return decodeCompactBase64(compact);
}

std::optional<QByteArray> decodeBase64(QStringView text, bool skipWhitespace) {
    // Checked before the conversion, because toLatin1() replaces characters it cannot represent.
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    // The temporary Latin-1 array lives until the call returns, and the result owns its bytes, so
    // the view does not dangle.
    return decodeBase64(QByteArrayView(text.toLatin1()), skipWhitespace);
}

} // namespace wire::lexical

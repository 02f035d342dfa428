/*
 * Converts stored bytes to and from QString and tests which encoding they fit, keeping no state
 * between calls.
 */
#include "reportengine/formats/textcodecs.h"

#include <array>
#include <QStringDecoder>
#include <QtEndian>

namespace reportengine {

namespace {

// Code points of bytes 0x80..0x9F; the five bytes Windows leaves undefined
// map to the C1 control of the same value, as the system converter does.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString decodeWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        // Only this range needs the table; elsewhere the byte value is the code point. So 0xE9
        // becomes U+00E9, while 0x80 picks entry 0, U+20AC.
        if (code >= 0x80 && code <= 0x9F)
            text += QChar(windows1252High[code - 0x80]);
        else
            text += QChar(char16_t{code});
    }
    return text;
}

bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The assignment to QString is what runs the decoder, so hasError means something only after
    // it. Stateless makes a sequence cut off at the end an error instead of a pending state.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

bool isAscii(const QByteArray& bytes) {
    for (char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    return true;
}

QString decodeUtf16Le(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() / 2);
    // The bound leaves out an odd last byte: five bytes give two units.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(qFromLittleEndian<quint16>(bytes.constData() + i));
    return text;
}

QByteArray encodeUtf16Le(const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

} // namespace reportengine

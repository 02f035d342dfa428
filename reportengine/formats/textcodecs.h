#pragma once

#include <QByteArray>
#include <QString>

namespace reportengine {

// Windows-1252, the ANSI code page of the machines that write our templates.
// Qt's own converters cover only the Unicode encodings and Latin-1, so the
// 32 code points that differ from Latin-1 are mapped here.
QString decodeWindows1252(const QByteArray& bytes);

bool isValidUtf8(const QByteArray& bytes);
bool isAscii(const QByteArray& bytes);

// UTF-16LE code units as stored in a stream, unpaired surrogates included.
QString decodeUtf16Le(const QByteArray& bytes);
QByteArray encodeUtf16Le(const QString& text);

} // namespace reportengine

#pragma once

// Byte-level XML output for packets and envelopes.
//
// Written by hand rather than with QXmlStreamWriter because Qt 6.4's writer
// takes every value as a UTF-16 QString (a 100 KB blob would be copied
// twice more), leaves CR raw in element text (a reader turns it into LF) and
// drops characters XML cannot carry with only an error flag. Here values are
// escaped straight into UTF-8 and Base64 is encoded straight into the output.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace wire::xml {

// Appends `text` escaped for an attribute value: & < > " and CR, LF, TAB as
// character references, so that they survive attribute normalisation.
// Throws wire::Error for a character XML 1.0 cannot carry at all.
void appendAttributeText(QByteArray& out, QStringView text);

// Appends `text` escaped for element content; CR becomes &#13; so that it is
// not read back as LF.
void appendElementText(QByteArray& out, QStringView text);

// Appends name="value" with a leading blank.
void appendAttribute(QByteArray& out, QByteArrayView name, QStringView value);
void appendAttribute(QByteArray& out, QStringView name, QStringView value);

// Appends the Base64 form of `bytes`, encoded straight into `out`.
void appendBase64(QByteArray& out, QByteArrayView bytes);
qsizetype base64Length(qsizetype byteCount);

// `text` with every character XML 1.0 cannot carry (control characters, lone
// surrogates, U+FFFE, U+FFFF) replaced by U+FFFD: for diagnostics, such as a
// fault quoting the bad input it refuses, which must always be writable.
QString carriable(QStringView text);

// <name>text</name>, or <name/> for an empty text.
void appendTextElement(QByteArray& out, QByteArrayView name, QStringView text);

} // namespace wire::xml

/*
 * Turns UTF-16 text into escaped UTF-8 bytes, appended to a buffer the caller owns. The text
 * functions share one scanning loop, appendEscaped, and a flag tells it whether quotes, tabs and
 * line feeds need references too. Text that XML cannot carry ends in an Error, and whatever was
 * appended before the bad character stays in the buffer. carriable() is the lenient counterpart,
 * replacing such characters instead of throwing.
 */
#include "xmlwriting.h"

#include "base64.h"
#include "error.h"

#include <algorithm>

namespace wire::xml {

namespace {

// Characters XML 1.0 allows: TAB, LF, CR, U+0020..U+D7FF, U+E000..U+FFFD
// and, as surrogate pairs, U+10000 and above.
bool isForbiddenUnit(char16_t unit) {
    return (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r') || unit == 0xFFFE ||
           unit == 0xFFFF;
}

[[noreturn]] void throwForbidden(char16_t unit) {
    const QString code = QString::number(unit, 16).toUpper().rightJustified(4, u'0');
    throw Error(
        QStringLiteral("the text holds the character U+%1, which XML cannot carry").arg(code));
}

// A high surrogate needs a low one right after it, and a low one needs a high one right before it;
// at either end of the text that neighbour is absent.
bool isLoneSurrogateAt(QStringView text, qsizetype i) {
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit))
        return i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(unit))
        return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
    return false;
}

// Gives nullptr when the character can be written as it stands.
const char* referenceFor(char16_t unit, bool attribute) {
    switch (unit) {
    case u'&':
        return "&amp;";
    case u'<':
        return "&lt;";
    case u'>':
        return "&gt;";
    case u'"':
        return attribute ? "&quot;" : nullptr;
    case u'\r':
        return "&#13;";
    case u'\n':
        return attribute ? "&#10;" : nullptr;
    case u'\t':
        return attribute ? "&#9;" : nullptr;
    default:
        return nullptr;
    }
}

// Copies stretches without special characters in one piece. For "a<b" the run "a" is flushed at
// index 1, "&lt;" follows, runStart becomes 2 and the last flush writes "b".
void appendEscaped(QByteArray& out, QStringView text, bool attribute) {
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            out.append(text.mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // Pairs are stepped over first, so the surrogate test below meets only unpaired units.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // a whole pair: an allowed character above U+FFFF
            continue;
        }
        if (QChar::isSurrogate(unit) || isForbiddenUnit(unit))
            throwForbidden(unit);
        if (const char* reference = referenceFor(unit, attribute)) {
            flushRun(i);
            out.append(reference);
            runStart = i + 1;
        }
    }
    flushRun(text.size());
}

} // namespace

void appendAttributeText(QByteArray& out, QStringView text) {
    appendEscaped(out, text, true);
}

void appendElementText(QByteArray& out, QStringView text) {
    appendEscaped(out, text, false);
}

void appendAttribute(QByteArray& out, QByteArrayView name, QStringView value) {
    out.append(' ').append(name).append("=\"");
    appendAttributeText(out, value);
    out.append('"');
}

void appendAttribute(QByteArray& out, QStringView name, QStringView value) {
    // The temporary from toUtf8() lives until the call returns, which keeps the view valid. The
    // name is written unescaped.
    appendAttribute(out, QByteArrayView(name.toUtf8()), value);
}

qsizetype base64Length(qsizetype byteCount) {
    return base64::encodedLength(byteCount);
}

void appendBase64(QByteArray& out, QByteArrayView bytes) {
    base64::append(out, bytes);
}

void appendTextElement(QByteArray& out, QByteArrayView name, QStringView text) {
    if (text.isEmpty()) {
        out.append('<').append(name).append("/>");
        return;
    }
    out.append('<').append(name).append('>');
    appendElementText(out, text);
    out.append("</").append(name).append('>');
}

QString carriable(QStringView text) {
    QString result = text.toString();
    // Replacing in place cannot orphan a low surrogate, since a high one is replaced only when no
    // low one follows it.
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (isForbiddenUnit(result[i].unicode()) || isLoneSurrogateAt(result, i))
            result[i] = QChar::ReplacementCharacter;
    }
    return result;
}

} // namespace wire::xml

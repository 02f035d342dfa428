#include "attributeguard.h"

#include <cstring>

namespace wire {

namespace {

// The position just past `end` at or after `from`, or the size when absent.
qsizetype skipPast(QByteArrayView xml, qsizetype from, QByteArrayView end) {
    const qsizetype at = xml.indexOf(end, from);
    return at < 0 ? xml.size() : at + end.size();
}

// Counts the attributes of the start tag at `from` (just past its name's
// first character) by its `=` signs outside quoted values; answers the
// position past the tag.
qsizetype scanTag(QByteArrayView xml, qsizetype from, int& attributes) {
    char quote = 0;
    for (qsizetype i = from; i < xml.size(); ++i) {
        const char c = xml[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            ++attributes;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return xml.size();
}

} // namespace

bool hasCrowdedElement(QByteArrayView xml) {
    const char* const data = xml.data();
    qsizetype i = 0;
    while (i < xml.size()) {
        const void* found = std::memchr(data + i, '<', static_cast<size_t>(xml.size() - i));
        if (!found)
            return false;
        i = static_cast<const char*>(found) - data + 1;
        const QByteArrayView rest = xml.sliced(i);
        if (rest.startsWith("!--")) {
            i = skipPast(xml, i, "-->");
        } else if (rest.startsWith("![CDATA[")) {
            i = skipPast(xml, i, "]]>");
        } else if (rest.startsWith("?")) {
            i = skipPast(xml, i, "?>");
        } else if (!rest.startsWith("/") && !rest.startsWith("!")) {
            int attributes = 0;
            i = scanTag(xml, i, attributes);
            if (attributes > kMaxAttributesPerElement)
                return true;
        }
    }
    return false;
}

} // namespace wire

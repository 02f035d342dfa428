/*
 * Scans command text once from left to right and collects the colon-prefixed names. At each
 * position quoted text and comments are jumped over first, so a colon inside them is not looked
 * at. What remains is tested for a colon pair, then for a name.
 */
#include "commandmarkers.h"

namespace wire {

namespace {

bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

qsizetype quotedLength(QStringView text, qsizetype pos) {
    const QChar quote = text[pos];
    qsizetype end = pos + 1;
    while (end < text.size()) {
        // In 'a''b' the quotes at 2 and 3 form a pair, so the scan goes on at 4 and closes at 5,
        // giving length 6.
        if (text[end] == quote) {
            if (end + 1 < text.size() && text[end + 1] == quote) {
                end += 2; // a doubled quote stays inside the literal
                continue;
            }
            return end + 1 - pos;
        }
        ++end;
    }
    return text.size() - pos;
}

} // namespace

qsizetype quotedOrCommentLength(QStringView text, qsizetype pos) {
    const QChar c = text[pos];
    const QChar next = pos + 1 < text.size() ? text[pos + 1] : QChar();
    if (c == u'\'' || c == u'"')
        return quotedLength(text, pos);
    if (c == u'-' && next == u'-') {
        const qsizetype end = text.indexOf(u'\n', pos);
        return (end < 0 ? text.size() : end) - pos;
    }
    if (c == u'/' && next == u'*') {
        const qsizetype end = text.indexOf(u"*/", pos + 2);
        return (end < 0 ? text.size() : end + 2) - pos;
    }
    return 0;
}

QList<CommandMarker> commandMarkers(QStringView text) {
    QList<CommandMarker> markers;
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (const qsizetype skip = quotedOrCommentLength(text, pos); skip > 0) {
            pos += skip;
            continue;
        }
        if (text[pos] != u':' || pos + 1 >= text.size()) {
            ++pos;
            continue;
        }
        if (text[pos + 1] == u':') {
            pos += 2;
            continue;
        }
        // A colon as in 12:30 is plain text. Stepping a single character lets a quote right behind
        // the colon still be recognised.
        if (!isNameStart(text[pos + 1])) {
            ++pos;
            continue;
        }
        qsizetype end = pos + 1;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        markers.append({pos, end - pos, text.sliced(pos + 1, end - pos - 1).toString()});
        pos = end;
    }
    return markers;
}

} // namespace wire

#include "commandparams.h"

namespace remotedata {

namespace {

// Marker names are unquoted identifiers: a letter or '_' first.
bool isNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Index of the last character of the quoted text opening at `start`; a doubled
// quote inside closes and reopens it, which comes to the same.
qsizetype endOfQuoted(QStringView text, qsizetype start) {
    const qsizetype close = text.indexOf(text[start], start + 1);
    return close < 0 ? text.size() - 1 : close;
}

qsizetype endOfLineComment(QStringView text, qsizetype start) {
    const qsizetype lineEnd = text.indexOf(u'\n', start);
    return lineEnd < 0 ? text.size() - 1 : lineEnd;
}

qsizetype endOfBlockComment(QStringView text, qsizetype start) {
    const qsizetype close = text.indexOf(u"*/", start + 2);
    return close < 0 ? text.size() - 1 : close + 1;
}

bool startsWith(QStringView text, qsizetype at, QStringView what) {
    return text.mid(at).startsWith(what);
}

} // namespace

QStringList parameterMarkers(QStringView text) {
    QStringList markers;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            i = endOfQuoted(text, i);
        } else if (startsWith(text, i, u"--")) {
            i = endOfLineComment(text, i);
        } else if (startsWith(text, i, u"/*")) {
            i = endOfBlockComment(text, i);
        } else if (startsWith(text, i, u"::")) {
            ++i;
        } else if (c == u':' && i + 1 < text.size() && isNameStart(text[i + 1])) {
            qsizetype end = i + 1;
            while (end < text.size() && isNameCharacter(text[end]))
                ++end;
            markers.append(text.sliced(i + 1, end - i - 1).toString());
            i = end - 1;
        }
    }
    return markers;
}

wire::ParamList paramsForMarkers(const QStringList& markers, const wire::ParamList& previous) {
    wire::ParamList params;
    params.reserve(markers.size());
    for (const QString& name : markers) {
        wire::Param param;
        param.name = name;
        param.kind = wire::ParamKind::Input;
        for (const wire::Param& old : previous) {
            if (old.name.compare(name, Qt::CaseInsensitive) == 0) {
                param.dataType = old.dataType;
                param.value = old.value;
                break;
            }
        }
        params.append(param);
    }
    return params;
}

} // namespace remotedata

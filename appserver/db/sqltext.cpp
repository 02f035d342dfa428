/*
 * Prepares SQL text by scanning characters, without parsing the grammar. One function replaces
 * named markers with positional ones and collects their names in step; the other cuts a script
 * into trimmed statements in one pass from left to right. Neither keeps state between calls.
 */
#include "sqltext.h"

#include "wire/commandmarkers.h"

#include <QRegularExpression>

namespace appserver::db {

namespace {

qsizetype skippableLength(const QString& text, qsizetype pos) {
    return wire::quotedOrCommentLength(text, pos);
}

bool isComment(const QString& text, qsizetype pos) {
    return text.mid(pos, 2) == QStringLiteral("--") || text.mid(pos, 2) == QStringLiteral("/*");
}

} // namespace

PositionalCommand toPositional(const QString& command) {
    PositionalCommand result;
    result.text.reserve(command.size());
    // End of the input already consumed. A marker at 4 with length 2 copies characters 0 to 3,
    // adds the question mark and resumes at 6.
    qsizetype copied = 0;
    for (const wire::CommandMarker& marker : wire::commandMarkers(command)) {
        result.text += QStringView(command).sliced(copied, marker.start - copied);
        result.text += u'?';
        result.markerNames.append(marker.name);
        copied = marker.start + marker.length;
    }
    result.text += QStringView(command).sliced(copied);
    return result;
}

QStringList splitScript(const QString& script) {
    static const QRegularExpression setTerm(QStringLiteral(R"(^\s*SET\s+TERM\s+(\S+)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    qsizetype pos = 0;
    // Empty statements are dropped, so doubled terminators add nothing. After "SET TERM ^ ;" the
    // terminator is "^", until "SET TERM ; ^" restores it.
    const auto finishStatement = [&] {
        const QString statement = current.trimmed();
        current.clear();
        if (statement.isEmpty())
            return;
        // SET TERM is a directive of the script, not a statement; its own
        // end is the terminator in force before it.
        if (const auto match = setTerm.match(statement); match.hasMatch())
            terminator = match.captured(1);
        else
            statements.append(statement);
    };
    while (pos < script.size()) {
        // Must precede the terminator test, or a semicolon inside a literal or comment would end
        // the statement.
        if (const qsizetype skip = skippableLength(script, pos); skip > 0) {
            if (!isComment(script, pos))
                current += QStringView(script).mid(pos, skip);
            pos += skip;
            continue;
        }
        if (QStringView(script).mid(pos).startsWith(terminator)) {
            finishStatement();
            pos += terminator.size();
            continue;
        }
        current += script.at(pos);
        ++pos;
    }
    // The last statement may lack a terminator.
    finishStatement();
    return statements;
}

} // namespace appserver::db

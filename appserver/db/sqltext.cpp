#include "sqltext.h"

#include <QRegularExpression>

namespace appserver::db {

namespace {

bool isIdentifierStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Length of the quoted literal or comment starting at `pos`, 0 when none
// starts there. An unterminated one runs to the end of the text.
qsizetype skippableLength(const QString& text, qsizetype pos) {
    const QChar c = text.at(pos);
    const QChar next = pos + 1 < text.size() ? text.at(pos + 1) : QChar();
    if (c == u'\'' || c == u'"') {
        qsizetype end = pos + 1;
        while (end < text.size()) {
            if (text.at(end) == c) {
                // A doubled quote is an escaped quote inside the literal.
                if (end + 1 < text.size() && text.at(end + 1) == c) {
                    end += 2;
                    continue;
                }
                return end + 1 - pos;
            }
            ++end;
        }
        return text.size() - pos;
    }
    if (c == u'-' && next == u'-') {
        const qsizetype end = text.indexOf(u'\n', pos);
        return (end < 0 ? text.size() : end) - pos;
    }
    if (c == u'/' && next == u'*') {
        const qsizetype end = text.indexOf(QStringLiteral("*/"), pos + 2);
        return (end < 0 ? text.size() : end + 2) - pos;
    }
    return 0;
}

bool isComment(const QString& text, qsizetype pos) {
    return text.mid(pos, 2) == QStringLiteral("--") || text.mid(pos, 2) == QStringLiteral("/*");
}

} // namespace

PositionalCommand toPositional(const QString& command) {
    PositionalCommand result;
    result.text.reserve(command.size());
    qsizetype pos = 0;
    while (pos < command.size()) {
        if (const qsizetype skip = skippableLength(command, pos); skip > 0) {
            result.text += QStringView(command).mid(pos, skip);
            pos += skip;
            continue;
        }
        const QChar c = command.at(pos);
        if (c == u':' && pos + 1 < command.size() && isIdentifierStart(command.at(pos + 1))) {
            qsizetype end = pos + 1;
            while (end < command.size() && isIdentifierPart(command.at(end)))
                ++end;
            result.markerNames.append(command.mid(pos + 1, end - pos - 1));
            result.text += u'?';
            pos = end;
            continue;
        }
        result.text += c;
        ++pos;
    }
    return result;
}

QStringList splitScript(const QString& script) {
    static const QRegularExpression setTerm(QStringLiteral(R"(^\s*SET\s+TERM\s+(\S+)\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    qsizetype pos = 0;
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
    finishStatement();
    return statements;
}

} // namespace appserver::db

/*
 * Reads and changes single INI values by treating the file as a list of raw lines. Both public
 * methods split the file, let locate find the section and key by line index, and work from there.
 * Nothing is cached, so each call sees the file as it is on disk. A write replaces or inserts only
 * the lines it needs and joins the others back as the same bytes.
 */
#include "inifile.h"

#include "apperror.h"

#include <optional>
#include <QFile>
#include <QList>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

// The file as lines without their "\n"; a line keeps its "\r" so lines that
// are not changed go back exactly as they were.
struct IniLines {
    QList<QByteArray> lines;
    bool endsWithNewline = false;
    bool crlf = false;
};

IniLines splitLines(const QByteArray& data) {
    IniLines result;
    if (data.isEmpty())
        return result;
    result.endsWithNewline = data.endsWith('\n');
    result.lines = data.split('\n');
    // A final "\n" makes split add an empty last piece: "a\n" gives "a" and "", and only "a" is a
    // line.
    if (result.endsWithNewline)
        result.lines.removeLast();
    // The first line alone decides the ending that new lines get.
    result.crlf = result.lines.value(0).endsWith('\r');
    return result;
}

QByteArray joinLines(const IniLines& file) {
    QByteArray data = file.lines.join('\n');
    if (file.endsWithNewline)
        data += '\n';
    return data;
}

QString lineText(const QByteArray& line) {
    return QString::fromUtf8(line).trimmed();
}

std::optional<QString> sectionName(const QByteArray& line) {
    const QString text = lineText(line);
    const qsizetype close = text.indexOf(u']');
    if (!text.startsWith(u'[') || close < 0)
        return std::nullopt;
    // Text after the bracket is ignored: in "[Main] x" the bracket is at 5, so four characters
    // from 1 give "Main".
    return text.mid(1, close - 1).trimmed();
}

struct Entry {
    QString key;
    QString value;
};

std::optional<Entry> entry(const QByteArray& line) {
    const QString text = lineText(line);
    // The first "=" separates, so "a=b=c" has the key "a" and the value "b=c".
    const qsizetype equals = text.indexOf(u'=');
    if (text.startsWith(u';') || text.startsWith(u'[') || equals < 0)
        return std::nullopt;
    return Entry{text.left(equals).trimmed(), text.mid(equals + 1).trimmed()};
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a section and one of its keys are: line indexes, -1 when missing.
struct Position {
    int section = -1;
    int key = -1;
    int lastContent = -1; // last non-blank line of the section, header included
};

Position locate(const QList<QByteArray>& lines, const QString& section, const QString& key) {
    Position found;
    for (int i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            // The next header ends the search, so a repeated section of the same name further down
            // is not looked at.
            if (found.section >= 0)
                break;
            if (sameName(*name, section))
                found.section = found.lastContent = i;
            continue;
        }
        if (found.section < 0)
            continue;
        if (!lineText(lines[i]).isEmpty())
            found.lastContent = i;
        const auto item = entry(lines[i]);
        if (found.key < 0 && item && sameName(item->key, key))
            found.key = i;
    }
    return found;
}

QString unquoted(const QString& value) {
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    return quoted ? value.mid(1, value.size() - 2) : value;
}

// A value is one line: a line break in it would split the file's structure.
QString oneLine(QString value) {
    return value.replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key) const {
    QFile file(m_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    const IniLines ini = splitLines(file.readAll());
    const Position at = locate(ini.lines, section, key);
    if (at.key < 0)
        return {};
    // locate sets the key index only for a line that entry could parse, so the optional holds a
    // value here.
    return unquoted(entry(ini.lines[at.key])->value);
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const AppError failure(u"Unable to write to %1"_s.arg(m_path));
    QFile existing(m_path);
    // The owner's write permission stands for the read-only attribute, which
    // refuses writes to every user, the superuser included.
    if (existing.exists() && (!existing.permissions().testFlag(QFileDevice::WriteOwner) ||
                              !existing.open(QIODevice::ReadOnly)))
        throw failure;

    IniLines ini = splitLines(existing.exists() ? existing.readAll() : QByteArray());
    const QByteArray eol = ini.crlf ? "\r" : "";
    const Position at = locate(ini.lines, section, key);
    if (at.key >= 0) {
        // The key keeps its spelling from the file, but the blanks around "=" go: writing y turns
        // "Path = x" into "Path=y".
        const QString keyAsWritten = entry(ini.lines[at.key])->key;
        ini.lines[at.key] = (keyAsWritten + u'=' + oneLine(value)).toUtf8() + eol;
    } else {
        const QByteArray line = (key + u'=' + oneLine(value)).toUtf8() + eol;
        if (at.section >= 0) {
            // Goes after the last non-blank line: with "[A]", "x=1", "" and "[B]" the new key
            // lands at index 2, above the blank line.
            ini.lines.insert(at.lastContent + 1, line);
        } else {
            ini.lines.append((u'[' + section + u']').toUtf8() + eol);
            ini.lines.append(line);
        }
        // A line added at the end of the file gets a final "\n" even if the file had none.
        if (at.section < 0 || at.lastContent + 1 == ini.lines.size() - 1)
            ini.endsWithNewline = true;
    }

    QSaveFile file(m_path);
    // QSaveFile writes a temporary file and replaces the target on commit; the fallback writes
    // directly when the folder does not allow a temporary file.
    file.setDirectWriteFallback(true);
    const QByteArray data = joinLines(ini);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw failure;
}

} // namespace folhastro

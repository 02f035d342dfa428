#include "exports.h"

#include "reportengine/error.h"
#include "reportengine/layout/displayformat.h"

#include <QFile>
#include <QHash>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace reportengine {

namespace {

// What lands in one cell; texts that share a cell are joined.
struct Cell {
    QString text;
    std::optional<double> number; // a date or time as its day count
    bool isDateTime = false;
    QString displayFormat;
    bool bold = false;
};

// Cells of one page by (row within the page, column).
using PageCells = std::map<std::pair<int, int>, Cell>;

bool isText(const DrawCommand& command) {
    return command.kind == DrawCommand::Kind::Text;
}

std::vector<int> textLefts(const std::vector<Page>& pages) {
    std::set<int> lefts;
    for (const Page& page : pages) {
        for (const DrawCommand& command : page.commands) {
            if (isText(command))
                lefts.insert(command.rect.left());
        }
    }
    return {lefts.begin(), lefts.end()};
}

int indexOf(const std::vector<int>& sorted, int value) {
    return int(std::lower_bound(sorted.begin(), sorted.end(), value) - sorted.begin());
}

// The page's cells and how many rows it takes.
int pageCells(const Page& page, const std::vector<int>& lefts, PageCells& cells) {
    std::set<int> topSet;
    for (const DrawCommand& command : page.commands) {
        if (isText(command))
            topSet.insert(command.rect.top());
    }
    const std::vector<int> tops(topSet.begin(), topSet.end());
    for (const DrawCommand& command : page.commands) {
        if (!isText(command))
            continue;
        const std::pair key{indexOf(tops, command.rect.top()), indexOf(lefts, command.rect.left())};
        auto [at, added] = cells.try_emplace(key);
        Cell& cell = at->second;
        if (added) {
            cell = {command.text, command.source.number, command.source.isDateTime,
                    command.source.displayFormat, command.font.bold};
        } else {
            cell.text += u' ' + command.text;
            cell.number.reset();
        }
    }
    return int(tops.size());
}

// Sheet names are at most 31 characters and cannot hold []:*?/\.
QString sheetNameFrom(const QString& name) {
    QString sheet = name;
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        sheet.replace(c, u'_');
    sheet = sheet.left(31).trimmed();
    return sheet.isEmpty() ? QStringLiteral("Relatório") : sheet;
}

// Widths in the sheet's character units (about 2 mm each) from the gaps
// between the column edges, so texts sit roughly where they printed.
void setColumnWidths(lxw_worksheet* sheet, const std::vector<int>& lefts) {
    for (std::size_t i = 0; i < lefts.size(); ++i) {
        const int gap = i + 1 < lefts.size() ? lefts[i + 1] - lefts[i] : 40000;
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), std::max(2.0, gap / 2000.0),
                             nullptr);
    }
}

class Formats {
public:
    explicit Formats(lxw_workbook* book) : m_book(book) {}

    lxw_format* of(const Cell& cell) {
        const QString mask = !cell.number      ? QString()
                             : cell.isDateTime ? spreadsheetDateFormat(cell.displayFormat)
                                               : spreadsheetNumberFormat(cell.displayFormat);
        const QString key = mask + (cell.bold ? u'\1' : u'\0');
        auto found = m_formats.constFind(key);
        if (found != m_formats.constEnd())
            return found.value();
        lxw_format* format = workbook_add_format(m_book);
        if (!mask.isEmpty())
            format_set_num_format(format, mask.toUtf8().constData());
        if (cell.bold)
            format_set_bold(format);
        m_formats.insert(key, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    QHash<QString, lxw_format*> m_formats;
};

void writeCell(lxw_worksheet* sheet, int row, int column, const Cell& cell, Formats& formats) {
    if (cell.number)
        worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(column), *cell.number,
                               formats.of(cell));
    else
        worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column),
                               cell.text.toUtf8().constData(), formats.of(cell));
}

// One run of a mask's date letters as the spreadsheet writes it: minutes are
// "mm" there too, read as minutes after an hour; five or more "d" are the
// short date.
QString spreadsheetDateCode(QChar letter, int count, bool afterHour) {
    switch (letter.unicode()) {
    case u'd':
        return count >= 5 ? QStringLiteral("dd/mm/yyyy") : QString(count, u'd');
    case u'm':
        return afterHour ? QString(std::min(count, 2), u'm') : QString(std::min(count, 4), u'm');
    case u'y':
        return count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    case u'h':
        return QString(std::min(count, 2), u'h');
    case u'n':
        return QString(std::min(count, 2), u'm');
    default: // s
        return QString(std::min(count, 2), u's');
    }
}

[[noreturn]] void failWriting(const QString& path, const QString& reason) {
    throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, reason));
}

} // namespace

QString spreadsheetNumberFormat(const QString& mask) {
    static const QString codes = QStringLiteral("0#.,;%");
    QString format;
    QString literal;
    const auto flushLiteral = [&] {
        if (!literal.isEmpty())
            format += u'"' + literal + u'"';
        literal.clear();
    };
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = mask.indexOf(c, i + 1);
            literal += mask.mid(i + 1, (end < 0 ? mask.size() : end) - i - 1);
            i = end < 0 ? mask.size() : end;
        } else if (codes.contains(c)) {
            flushLiteral();
            format += c;
        } else {
            literal += c;
        }
    }
    flushLiteral();
    return format;
}

QString spreadsheetDateFormat(const QString& mask) {
    QString format;
    forEachDateMaskPart(mask, [&](const DateMaskPart& part) {
        switch (part.kind) {
        case DateMaskPart::Kind::Code:
            format += spreadsheetDateCode(part.letter, part.count, part.afterHour);
            break;
        case DateMaskPart::Kind::Quoted:
            format += u'"' + part.text.toString() + u'"';
            break;
        case DateMaskPart::Kind::Other:
            // Separators as they are; anything else quoted, as the format could read it as a code.
            format += QStringView(u"/:-., ").contains(part.text.front())
                          ? part.text.toString()
                          : u'"' + part.text.toString() + u'"';
            break;
        }
    });
    return format;
}

ExportResult writeXlsx(const std::vector<Page>& pages, const QString& path,
                       const QString& sheetName, const ExportProgress& progress) {
    // The workbook is written next to `path` and moved over it when
    // complete, so a failed or cancelled export leaves an earlier file as it was.
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        failWriting(path, temporary.errorString());
    // Readable as any saved file is, not only by its owner as a temporary is.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    lxw_workbook* book = workbook_new(temporaryName.constData());
    if (!book)
        failWriting(path, QStringLiteral("sem memória"));
    lxw_worksheet* sheet =
        workbook_add_worksheet(book, sheetNameFrom(sheetName).toUtf8().constData());
    const std::vector<int> lefts = textLefts(pages);
    setColumnWidths(sheet, lefts);
    Formats formats(book);
    const int total = int(pages.size());
    int firstRow = 0;
    bool cancelled = false;
    for (int p = 0; p < total && !cancelled; ++p) {
        if (progress && !progress(p, total)) {
            cancelled = true;
            break;
        }
        PageCells cells;
        const int rows = pageCells(pages[std::size_t(p)], lefts, cells);
        for (const auto& [at, cell] : cells)
            writeCell(sheet, firstRow + at.first, at.second, cell, formats);
        firstRow += rows;
    }
    const lxw_error closed = workbook_close(book);
    if (cancelled)
        return ExportResult::Cancelled;
    if (closed != LXW_NO_ERROR)
        failWriting(path, QString::fromUtf8(lxw_strerror(closed)));
    std::error_code error;
    std::filesystem::rename(temporaryName.toStdString(), QFile::encodeName(path).toStdString(),
                            error);
    if (error)
        failWriting(path, QString::fromStdString(error.message()));
    temporary.setAutoRemove(false);
    if (progress)
        progress(total, total);
    return ExportResult::Written;
}

} // namespace reportengine

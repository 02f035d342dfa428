/*
 * Turns the draw commands of laid-out pages back into a table, one line per detail row. The
 * columns come from the report's design, while the values come from the printed texts, and the
 * component name joins the two. Everything is gathered in memory before the file is opened, and
 * the target is replaced only at the final commit.
 */
#include "exports.h"

#include "reportengine/error.h"
#include "reportengine/layout/componentdraw.h"
#include "reportengine/model/report.h"

#include <QSaveFile>

#include <algorithm>
#include <map>

namespace reportengine {

namespace {

// The component name is the key for looking up printed texts; the title only goes into the header,
// so two columns may share one.
struct Column {
    QString component;
    QString title;
    int left = 0;
};

// Takes the first detail band directly under the root; null leaves the column list empty.
const ReportItem* mainDetailBand(const Report& report) {
    for (const auto& child : report.root().children()) {
        if (child->bandType() == BandType::Detail)
            return child.get();
    }
    return nullptr;
}

// Text components of the band and of the regions in it; a subreport's own
// bands are its report's, not this band's.
void collectTextComponents(const ReportItem& container, std::vector<Column>& columns) {
    for (const auto& child : container.children()) {
        if (child->kind() != ItemKind::Component)
            continue;
        if (isTextComponent(child->componentType())) {
            const QString field = child->value("DataField").toString();
            columns.push_back({child->objectName(), field.isEmpty() ? child->objectName() : field,
                               child->value("mmLeft").toInt()});
        } else if (child->componentType() != ComponentType::SubReport) {
            collectTextComponents(*child, columns);
        }
    }
}

std::vector<Column> detailColumns(const Report& report) {
    std::vector<Column> columns;
    if (const ReportItem* band = mainDetailBand(report))
        collectTextComponents(*band, columns);
    // Stable, so components with the same left edge keep their order in the report tree.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const Column& a, const Column& b) { return a.left < b.left; });
    return columns;
}

// Quotes only when a separator, quote or line break demands it: a;"b" becomes "a;""b""".
QString csvField(const QString& text) {
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray csvLine(const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields)
        quoted << csvField(field);
    return quoted.join(u';').toUtf8() + "\r\n";
}

// Printed lines of each component, per detail row.
using DetailRows = std::map<int, QHash<QString, QStringList>>;

} // namespace

ExportResult writeDetailCsv(const Report& report, const std::vector<Page>& pages,
                            const QString& path, const ExportProgress& progress) {
    const std::vector<Column> columns = detailColumns(report);
    DetailRows rows;
    const int total = int(pages.size());
    for (int p = 0; p < total; ++p) {
        if (progress && !progress(p, total))
            return ExportResult::Cancelled;
        for (const DrawCommand& command : pages[std::size_t(p)].commands) {
            // Texts with a negative detail row are left out. Appending in page order puts a row
            // that continues on the next page into one entry.
            if (command.kind == DrawCommand::Kind::Text && command.source.detailRow >= 0)
                rows[command.source.detailRow][command.source.component] << command.text;
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(path, file.errorString()));
    QByteArray bytes("\xEF\xBB\xBF");
    QStringList titles;
    for (const Column& column : columns)
        titles << column.title;
    bytes += csvLine(titles);
    for (const auto& [row, texts] : rows) {
        QStringList fields;
        for (const Column& column : columns)
            fields << texts.value(column.component).join(u'\n');
        // A component that printed nothing in this row yields an empty field, which keeps later
        // values under their own titles.
        bytes += csvLine(fields);
    }
    // The last chance to cancel comes before the commit, so an existing file at the path stays
    // untouched.
    if (progress && !progress(total, total)) {
        file.cancelWriting();
        return ExportResult::Cancelled;
    }
    // If either step fails, the uncommitted QSaveFile discards its temporary data when the
    // exception destroys it.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(path, file.errorString()));
    return ExportResult::Written;
}

} // namespace reportengine

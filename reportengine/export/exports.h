#pragma once

#include "reportengine/layout/page.h"
#include "reportengine/render/pagepainter.h"

#include <QString>

#include <functional>
#include <vector>

namespace reportengine {

class Report;

// A spreadsheet of the pages, one sheet: each text in the cell its position
// gives it (columns from the distinct left edges of the texts, rows from
// their tops, page below page); numbers as numbers with their display
// format, dates and times as dates with theirs. Throws Error when the file cannot be written.
ExportResult writeXlsx(const std::vector<Page>& pages, const QString& path,
                       const QString& sheetName, const ExportProgress& progress = {});

// The main report's printed detail rows: UTF-8 with a byte-order mark, ';'
// between fields, fields quoted when they need it, CRLF line ends. A header
// row names the columns, the detail band's text components left to right
// (each by its data field, or by its name when it has none); each value is
// the text as printed, the lines of a wrapped text joined by a line break.
ExportResult writeDetailCsv(const Report& report, const std::vector<Page>& pages,
                            const QString& path, const ExportProgress& progress = {});

// One PNG per page, PREFIX-1.png, PREFIX-2.png, ..., drawn by the page
// painter at `dotsPerInch`.
ExportResult writePngPages(const std::vector<Page>& pages, const QString& prefix,
                           int dotsPerInch = 150, const ExportProgress& progress = {});
QString pngPagePath(const QString& prefix, int pageNumber);

// The spreadsheet number format that shows what a display mask shows
// (text outside the digit codes quoted).
QString spreadsheetNumberFormat(const QString& mask);
// The spreadsheet date format that shows what a date mask shows ("nn"
// minutes become "mm", quoted text stays quoted).
QString spreadsheetDateFormat(const QString& mask);

} // namespace reportengine

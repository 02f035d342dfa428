#pragma once

#include "reportengine/layout/page.h"

#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace reportengine {

// Draws one draw command. The painter's coordinates must be thousandths of
// a millimetre (a device at 25400 dots per inch, or a matching transform).
// Every surface draws through this: the preview, the PDF, the printer and
// the design page.
void paintCommand(QPainter& painter, const DrawCommand& command);

// Draws one laid-out page, in the same coordinates.
void paintPage(QPainter& painter, const Page& page);

// Told how far an export has gone (pages or rows done of total); returns
// false to cancel it. A cancelled export leaves no file behind.
using ExportProgress = std::function<bool(int done, int total)>;

enum class ExportResult { Written, Cancelled };

// Writes the pages to a PDF file, text as text, each font embedded once.
// The file is written aside and moved over `path` when complete, so a
// cancelled or failed export leaves an earlier file as it was.
// Needs a QGuiApplication (fonts). Throws Error when the file cannot be written.
ExportResult writePdf(const std::vector<Page>& pages, const QString& path,
                      const QString& title = {}, const ExportProgress& progress = {});

} // namespace reportengine

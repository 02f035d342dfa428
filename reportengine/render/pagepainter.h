#pragma once

#include "reportengine/layout/page.h"

#include <QString>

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

// Writes the pages to a PDF file, text as text, each font embedded once.
// Needs a QGuiApplication (fonts). Throws Error when the file cannot be written.
void writePdf(const std::vector<Page>& pages, const QString& path, const QString& title = {});

} // namespace reportengine

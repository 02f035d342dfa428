#pragma once

#include "reportengine/layout/page.h"

#include <QRectF>
#include <QSize>

#include <vector>

class QPainter;

namespace reportengine {

class ReportItem;

namespace designer {

// What a component shows on the design page in place of data: a label's
// caption, a data field's name, a total as "Soma(FIELD)".
QString designText(const ReportItem& component);

// The engine's draw commands of a component whose box is `size` at the
// origin (thousandths of a millimetre), with design-time text: exactly what
// the page layout makes of it when it prints that text.
std::vector<DrawCommand> designCommands(const ReportItem& component, QSize size);

// Draws a component at `rect` (widget pixels) under `scale` pixels per
// micrometre: the engine's own drawing of it, then what only the design page
// shows (the bounds of texts, a placeholder for pictures that come from
// data, subreports and page breaks). The canvas and its tests share this.
void paintComponent(QPainter& painter, const ReportItem& component, const QRectF& rect,
                    double scale);

} // namespace designer
} // namespace reportengine

#include "reportengine/render/symbolpainting.h"

namespace reportengine {

// No symbol painter is built in yet: bar codes and rich text print as
// components the engine cannot draw (and the layout lists them as not
// printed, see engineDraws).
bool paintBarCode(QPainter& painter, const DrawCommand& command) {
    (void)painter;
    (void)command;
    return false;
}

bool paintRichText(QPainter& painter, const DrawCommand& command) {
    (void)painter;
    (void)command;
    return false;
}

} // namespace reportengine

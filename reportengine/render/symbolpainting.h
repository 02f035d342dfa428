#pragma once

#include "reportengine/layout/page.h"

class QPainter;

namespace reportengine {

// The painters of components that draw a symbol of their own. Each returns
// false when it cannot draw the command, which is then drawn as a component
// the engine cannot draw (a hatched box naming its class).
bool paintBarCode(QPainter& painter, const DrawCommand& command);
bool paintRichText(QPainter& painter, const DrawCommand& command);

} // namespace reportengine

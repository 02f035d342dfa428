#pragma once

#include "reportengine/layout/page.h"
#include "reportengine/render/barcodes.h"

#include <QByteArray>
#include <QSizeF>

class QPainter;

namespace reportengine {

// The symbol a bar code command stands for (its data is the command's
// text), laid out in a box of `box` size. A type name the engine does not
// know is an error like data the symbology refuses: a red cross and a message.
BarCodeResult layOutBarCode(const DrawCommand& command, QSizeF box);
// The same check without the layout: empty when the command prints a symbol.
QString barCodeDataError(const DrawCommand& command);

// The height rich text takes in a box `width` wide; the font is the one of
// text that is not RTF.
int richTextHeight(const QByteArray& richText, const FontSpec& font, int width);

// The painters of components that draw a symbol of their own. Each returns
// false when it cannot draw the command, which is then drawn as a component
// the engine cannot draw (a hatched box naming its class).
bool paintBarCode(QPainter& painter, const DrawCommand& command);
bool paintRichText(QPainter& painter, const DrawCommand& command);

} // namespace reportengine

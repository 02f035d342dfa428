#pragma once

#include "reportengine/layout/page.h"

#include <QByteArray>
#include <QColor>
#include <QVariant>

namespace reportengine {

class PrintState;
class ReportItem;

// How a stored component looks, read the same way by the page layout and
// by anything else that draws components (the designer's canvas).

// A stored colour: a name such as clRed, or a number 0x00BBGGRR.
QColor itemColor(const QVariant& value, const QColor& fallback);
// The stored value for a colour chosen as RGB: the name when it has one.
QVariant storedColor(const QColor& color);
// The font and alignment as stored, or as the run set them in `state`
// (Font.Bold, Font.Italic, Font.Size and Font.Color set by calculation code
// go over the stored ones).
FontSpec itemFont(const ReportItem& item);
FontSpec itemFont(const ReportItem& item, const PrintState& state);
TextAlign itemAlign(const ReportItem& item);
TextAlign itemAlign(const ReportItem& item, const PrintState& state);
// The image file inside a stored picture: the graphic's class name, then
// (for the usual classes) a 32-bit size and the file itself.
QByteArray pictureFile(const QByteArray& data);
// The stored picture for an image file, in the same layout.
QByteArray pictureData(const QByteArray& imageFile, const QByteArray& graphicClass);

} // namespace reportengine

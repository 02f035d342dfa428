/*
 * Connects draw commands to the bar code and rich text functions, which know nothing of commands.
 * Each bar code call looks up the type name first and then builds a symbol from the command's
 * settings; each rich text call reads the RTF afresh, so nothing is kept between measuring and
 * painting.
 */
#include "reportengine/render/symbolpainting.h"

#include "reportengine/render/richtext.h"

#include <QTextDocument>

#include <cmath>

namespace reportengine {

namespace {

BarCodeSymbol symbolOf(const DrawCommand& command, BarCodeType type) {
    const BarCodeSpec& settings = command.barCode;
    BarCodeSymbol symbol;
    symbol.type = type;
    symbol.data = command.text;
    symbol.printHumanReadable = settings.humanReadable;
    symbol.autoSize = settings.autoSize;
    symbol.barColor = settings.color;
    // An orientation name that is not recognised reads as left to right, unlike an unknown type,
    // which is an error.
    symbol.orientation =
        barCodeOrientationFromName(settings.orientation).value_or(BarCodeOrientation::LeftToRight);
    symbol.barWidth = settings.barWidth;
    symbol.wideBarRatio = settings.wideBarRatio;
    return symbol;
}

QString unknownTypeError(const DrawCommand& command) {
    return QStringLiteral("Código de barras do tipo %1: o tipo não é conhecido")
        .arg(command.barCode.type);
}

} // namespace

BarCodeResult layOutBarCode(const DrawCommand& command, QSizeF box) {
    const std::optional<BarCodeType> type = barCodeTypeFromName(command.barCode.type);
    // The message takes the place of a layout, and paintBarCode passes either one on.
    if (!type)
        return {std::nullopt, unknownTypeError(command)};
    return layOutBarCode(symbolOf(command, *type), box);
}

QString barCodeDataError(const DrawCommand& command) {
    const std::optional<BarCodeType> type = barCodeTypeFromName(command.barCode.type);
    if (!type)
        return unknownTypeError(command);
    return barCodeDataError(symbolOf(command, *type));
}

int richTextHeight(const QByteArray& richText, const FontSpec& font, int width) {
    const auto document = readRichText(richText, font);
    // Rounded up, so a height of 4233.2 gives 4234 and the last line is not cut.
    return int(std::ceil(richTextHeight(*document, width)));
}

bool paintBarCode(QPainter& painter, const DrawCommand& command) {
    const QRectF box(command.rect);
    paintBarCode(painter, box, layOutBarCode(command, box.size()));
    return true;
}

bool paintRichText(QPainter& painter, const DrawCommand& command) {
    const auto document = readRichText(command.richText, command.font);
    paintRichText(painter, *document, QRectF(command.rect));
    return true;
}

} // namespace reportengine

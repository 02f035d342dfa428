/*
 * Writes laid-out pages as plain text, so that two layouts can be compared line by line. dumpPages
 * writes a heading for each page and passes its commands to dumpCommand, which picks the writer
 * for the command's kind; those writers share the small helpers for boxes, fonts, pens and
 * brushes. Many settings are written only when they differ from their usual value, which keeps
 * lines short. A command's `source` and `className` do not appear in the listing. Several helpers
 * index name tables by enum value, so those tables must follow the order of the enums in page.h.
 */
#include "reportengine/layout/page.h"

#include <QCryptographicHash>
#include <QStringList>

namespace reportengine {

namespace {

// Written as left,top widthxheight: "1000,2000 5000x400" is a box 5000 wide and 400 high.
QString geometry(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// Family and size are always written; a trait appears only when it is on, and the colour only when
// it is not black. A plain default font is "Arial 10".
QString fontText(const FontSpec& font) {
    QString text = QStringLiteral("%1 %2").arg(font.family).arg(font.pointSize);
    if (font.bold)
        text += QStringLiteral(" bold");
    if (font.italic)
        text += QStringLiteral(" italic");
    if (font.underline)
        text += QStringLiteral(" underline");
    if (font.strikeOut)
        text += QStringLiteral(" strikeout");
    if (font.color != QColor(Qt::black))
        text += u' ' + font.color.name();
    return text;
}

QString alignText(TextAlign align) {
    switch (align) {
    case TextAlign::Center:
        return QStringLiteral("center");
    case TextAlign::Right:
        return QStringLiteral("right");
    case TextAlign::Justify:
        return QStringLiteral("justify");
    default:
        return QStringLiteral("left");
    }
}

QString penText(const PenSpec& pen) {
    // Indexed by PenStyle, so the names must stay in the enum's order. A dashed black pen of width
    // 250 reads "#ff000000 250 dash".
    static const char* const styles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot", "none"};
    if (pen.style == PenStyle::None)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3")
        .arg(pen.color.name(QColor::HexArgb))
        .arg(pen.width)
        .arg(QLatin1String(styles[int(pen.style)]));
}

QString brushText(const BrushSpec& brush) {
    // Indexed by BrushStyle, in the enum's order; a new style needs its name at the same position.
    static const char* const styles[] = {"solid", "none",  "horizontal", "vertical",
                                         "fdiag", "bdiag", "cross",      "diagcross"};
    if (brush.style == BrushStyle::None)
        return QStringLiteral("none");
    return QStringLiteral("%1 %2")
        .arg(brush.color.name(QColor::HexArgb))
        .arg(QLatin1String(styles[int(brush.style)]));
}

// Stands for binary content that would not fit a text line: the byte count and the first 12 hex
// digits of its SHA-1 hash, enough to notice that an image or rich text changed.
QString digest(const QByteArray& bytes) {
    return QStringLiteral("%1 bytes sha1 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12)));
}

// The four values are put in by a single arg call, which replaces all the markers at once. With
// chained calls, a "%1" inside the printed text would be taken for a marker.
QString textCommand(const DrawCommand& command) {
    QString text = QStringLiteral("text %1 %2 %3 \"%4\"")
                       .arg(geometry(command.rect), fontText(command.font),
                            alignText(command.align), command.text);
    // The clip is written only when the layout set one, that is, when the line has to be cut.
    if (!command.clip.isEmpty())
        text += QStringLiteral(" clip ") + geometry(command.clip);
    return text;
}

QString lineCommand(const DrawCommand& command) {
    QString text = QStringLiteral("line %1,%2 %3,%4 width %5")
                       .arg(command.line.x1())
                       .arg(command.line.y1())
                       .arg(command.line.x2())
                       .arg(command.line.y2())
                       .arg(command.pen.width);
    // Width is always written, colour and style only when they differ from solid black.
    if (command.pen.color != QColor(Qt::black))
        text += u' ' + command.pen.color.name(QColor::HexArgb);
    // The third field of penText is the style name: "#ff000000 250 dash" leaves "dash".
    if (command.pen.style != PenStyle::Solid)
        text += u' ' + penText(command.pen).section(u' ', 2);
    if (command.doubleLine)
        text += QStringLiteral(" double");
    return text;
}

QString shapeCommand(const DrawCommand& command) {
    // Indexed by ShapeKind, in the enum's order.
    static const char* const kinds[] = {"rectangle", "roundrect", "ellipse"};
    return QStringLiteral("shape %1 %2 pen %3 brush %4")
        .arg(QLatin1String(kinds[int(command.shape)]), geometry(command.rect), penText(command.pen),
             brushText(command.brush));
}

QString imageCommand(const DrawCommand& command) {
    // The image shows up as its digest, so the listing tells a changed picture without holding its
    // bytes.
    QString text = QStringLiteral("image %1 %2").arg(geometry(command.rect), digest(command.image));
    if (command.fit.stretch)
        text += QStringLiteral(" stretch");
    if (command.fit.keepAspect)
        text += QStringLiteral(" aspect");
    if (command.fit.center)
        text += QStringLiteral(" center");
    return text;
}

QString barCodeCommand(const DrawCommand& command) {
    const BarCodeSpec& settings = command.barCode;
    QString text = QStringLiteral("barcode %1 %2 \"%3\"")
                       .arg(geometry(command.rect), settings.type, command.text);
    if (settings.humanReadable)
        text += QStringLiteral(" readable");
    if (settings.autoSize)
        text += QStringLiteral(" autosize");
    // Left to right is the usual orientation and is left out; another one is written as stored.
    if (settings.orientation.compare(u"orLeftToRight", Qt::CaseInsensitive) != 0)
        text += u' ' + settings.orientation;
    if (settings.color != QColor(Qt::black))
        text += u' ' + settings.color.name();
    return text +
           QStringLiteral(" bar %1 ratio %2").arg(settings.barWidth).arg(settings.wideBarRatio);
}

} // namespace

QString dumpCommand(const DrawCommand& command) {
    switch (command.kind) {
    case DrawCommand::Kind::Text:
        return textCommand(command);
    case DrawCommand::Kind::Line:
        return lineCommand(command);
    case DrawCommand::Kind::Rect:
        return QStringLiteral("rect %1 pen %2 brush %3")
            .arg(geometry(command.rect), penText(command.pen), brushText(command.brush));
    case DrawCommand::Kind::Shape:
        return shapeCommand(command);
    case DrawCommand::Kind::Image:
        return imageCommand(command);
    case DrawCommand::Kind::CheckBox:
        // A check box has no colour field of its own: the tick's colour travels in the command's
        // font.
        return QStringLiteral("checkbox %1 %2 %3")
            .arg(geometry(command.rect),
                 command.checked ? QStringLiteral("checked") : QStringLiteral("unchecked"),
                 command.font.color.name());
    case DrawCommand::Kind::BarCode:
        return barCodeCommand(command);
    case DrawCommand::Kind::RichText:
        return QStringLiteral("richtext %1 %2")
            .arg(geometry(command.rect), digest(command.richText));
    case DrawCommand::Kind::Unsupported:
        return QStringLiteral("unsupported %1 %2").arg(geometry(command.rect), command.text);
    }
    // Reached only by a value outside the enum, as each kind returns above.
    return {};
}

QStringList printedTexts(const std::vector<Page>& pages) {
    QStringList texts;
    for (const Page& page : pages) {
        for (const DrawCommand& command : page.commands) {
            // Bar codes and unsupported components carry a `text` too, but it is not a printed
            // line, so the kind decides.
            if (command.kind == DrawCommand::Kind::Text)
                texts << command.text;
        }
    }
    return texts;
}

QString dumpPages(const std::vector<Page>& pages) {
    QStringList lines;
    for (const Page& page : pages) {
        lines << QStringLiteral("page %1 %2x%3")
                     .arg(page.number)
                     .arg(page.size.width())
                     .arg(page.size.height());
        for (const DrawCommand& command : page.commands)
            lines << QStringLiteral("  ") + dumpCommand(command);
    }
    // Every line ends in a line break, the last one included; without pages the result is a single
    // line break.
    return lines.join(u'\n') + u'\n';
}

} // namespace reportengine

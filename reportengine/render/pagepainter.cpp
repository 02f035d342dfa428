/*
 * Draws laid-out pages with QPainter, on whatever device the painter is on, and exports them as a
 * PDF. The export opens one painter for the whole document and gives it each page in turn; a page
 * runs its draw commands in list order, so a later command covers an earlier one. Each command
 * goes by its kind to one helper, and kinds whose own painter declines end as a grey placeholder.
 * Coordinates are thousandths of a millimetre throughout, which the PDF writer's resolution turns
 * into device units one to one. Pen and font may stay changed between commands, so a helper must
 * set what it needs.
 */
#include "reportengine/render/pagepainter.h"

#include "reportengine/error.h"
#include "reportengine/layout/componentdraw.h"
#include "reportengine/layout/textmetrics.h"
#include "reportengine/render/symbolpainting.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <cmath>
#include <filesystem>

namespace reportengine {

namespace {

constexpr int micrometresPerInch = 25400;
// Hatch lines are drawn as lines a millimetre apart, not as the device's
// brush patterns, whose spacing is in device pixels and would vanish at
// the PDF's resolution.
constexpr int hatchSpacing = 1000;
constexpr int hatchWidth = 120;
// An absolute corner radius of 2.5 mm, the same for large and small rectangles.
constexpr int roundCorner = 2500;

// The style's number indexes the table, so the table must keep the order of PenStyle, and a new
// style needs its entry here. A width of 0 gives Qt's cosmetic pen, one device pixel wide at every
// scale.
QPen penFor(const PenSpec& penStyle) {
    if (penStyle.style == PenStyle::None)
        return QPen(Qt::NoPen);
    static const Qt::PenStyle styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                          Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    QPen pen(penStyle.color, penStyle.width, styles[int(penStyle.style)]);
    // QPen's default square cap would carry a line half a pen width past both ends.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Draws the text as a single line, without wrapping, its top at the top of the rectangle. Without
// a clip, the pen and font set here stay on the painter.
void paintText(QPainter& painter, const DrawCommand& command) {
    const FontSpec& fontStyle = command.font;
    const bool clipped = !command.clip.isEmpty();
    if (clipped) {
        painter.save();
        painter.setClipRect(command.clip, Qt::IntersectClip);
    }
    const QRect& rect = command.rect;
    const bool justified = command.align == TextAlign::Justify;
    // One run of text whose blanks are widened, not a run per word.
    const QString text = justified ? command.text.trimmed() : command.text;
    // Zero leaves the blanks at their normal width. The text was trimmed first so that outer
    // blanks take no share of the widening.
    const double blankWidth = justified ? justifiedBlankWidth(text, fontStyle, rect.width()) : 0;
    double left = rect.left();
    if (command.align == TextAlign::Center || command.align == TextAlign::Right) {
        // In a rectangle 10000 wide, text of 6000 leaves 4000: centred text starts 2000 in,
        // right-aligned text 4000 in. Text wider than the rectangle makes this negative and starts
        // left of it.
        const double free = rect.width() - textWidth(fontStyle, text);
        left += command.align == TextAlign::Center ? free / 2 : free;
    }
    const QPointF origin(left, rect.top() + textAscent(fontStyle));
    painter.setPen(fontStyle.color);
    // An empty glyph run means falling back to drawText, where word spacing widens the blanks by
    // the same amount. Both ways start from the same baseline origin.
    if (const QGlyphRun glyphs = placedGlyphs(fontStyle, text, blankWidth); !glyphs.isEmpty()) {
        painter.drawGlyphRun(origin, glyphs);
    } else {
        QFont font = layoutFont(fontStyle);
        font.setWordSpacing(blankWidth);
        if (painter.font() != font)
            painter.setFont(font);
        painter.drawText(origin, text);
    }
    if (clipped)
        painter.restore();
}

void paintLine(QPainter& painter, const DrawCommand& command) {
    painter.setPen(penFor(command.pen));
    if (!command.doubleLine) {
        painter.drawLine(command.line);
        return;
    }
    // Two strokes, one pen width apart, centred on the line's place.
    const QLineF line(command.line);
    const QLineF normal = line.normalVector().unitVector();
    // For a pen 100 wide the strokes' centres lie 100 to either side of the line, which leaves a
    // gap of 100 between their edges. The minimum of 1 keeps the two strokes apart when the pen
    // width is 0.
    const QPointF offset = (normal.p2() - normal.p1()) * std::max(1, command.pen.width);
    painter.drawLine(line.translated(-offset));
    painter.drawLine(line.translated(offset));
}

QPainterPath shapePath(const DrawCommand& command) {
    QPainterPath path;
    const QRectF rect(command.rect);
    switch (command.shape) {
    case ShapeKind::Ellipse:
        path.addEllipse(rect);
        break;
    case ShapeKind::RoundRect:
        path.addRoundedRect(rect, roundCorner, roundCorner);
        break;
    default:
        path.addRect(rect);
    }
    return path;
}

// One offset d drives all directions, starting half a spacing in. Diagonals need it to run to
// width plus height; straight lines stop at their own side. A box 3000 wide and 2000 high gets d
// from 500 to 4500: two horizontals, three verticals or five diagonals.
void paintHatch(QPainter& painter, const QPainterPath& path, const BrushSpec& brush) {
    const QRectF box = path.boundingRect();
    const bool horizontal =
        brush.style == BrushStyle::Horizontal || brush.style == BrushStyle::Cross;
    const bool vertical = brush.style == BrushStyle::Vertical || brush.style == BrushStyle::Cross;
    const bool forward =
        brush.style == BrushStyle::ForwardDiagonal || brush.style == BrushStyle::DiagonalCross;
    const bool backward =
        brush.style == BrushStyle::BackwardDiagonal || brush.style == BrushStyle::DiagonalCross;
    painter.save();
    // Diagonals start or end outside the box, and the lines span the bounding box even for an
    // ellipse; the clip cuts them to the shape.
    painter.setClipPath(path, Qt::IntersectClip);
    painter.setPen(QPen(brush.color, hatchWidth));
    const double span = box.width() + box.height();
    for (double d = hatchSpacing / 2.0; d < span; d += hatchSpacing) {
        if (horizontal && d < box.height())
            painter.drawLine(QPointF(box.left(), box.top() + d),
                             QPointF(box.right(), box.top() + d));
        if (vertical && d < box.width())
            painter.drawLine(QPointF(box.left() + d, box.top()),
                             QPointF(box.left() + d, box.bottom()));
        // Forward: from top left down to bottom right; backward: the mirror.
        if (forward)
            painter.drawLine(QPointF(box.left() + d - box.height(), box.top()),
                             QPointF(box.left() + d, box.bottom()));
        if (backward)
            painter.drawLine(QPointF(box.left() + d, box.top()),
                             QPointF(box.left() + d - box.height(), box.bottom()));
    }
    painter.restore();
}

void paintFilled(QPainter& painter, const QPainterPath& path, const PenSpec& pen,
                 const BrushSpec& brush) {
    // The fill comes first because the outline is centred on the path: its inner half must lie
    // over the fill.
    if (brush.style == BrushStyle::Solid)
        painter.fillPath(path, brush.color);
    else if (brush.style != BrushStyle::None)
        paintHatch(painter, path, brush);
    if (pen.style != PenStyle::None)
        painter.strokePath(path, penFor(pen));
}

void paintImage(QPainter& painter, const DrawCommand& command) {
    const QImage image = QImage::fromData(command.image);
    if (image.isNull())
        return;
    const QRectF box(command.rect);
    QSizeF size = box.size();
    // keepAspect counts only together with stretch; without stretch the image keeps its natural
    // size. A 4:3 image stretched with its aspect kept in a box of 8000 by 8000 becomes 8000 by
    // 6000, and centring moves it down by 1000.
    if (!command.fit.stretch)
        size = naturalImageSize(image);
    else if (command.fit.keepAspect)
        size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    QPointF topLeft = box.topLeft();
    if (command.fit.center)
        topLeft += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
    painter.save();
    // An image larger than the box is cropped here: evenly on both sides when centred, since the
    // offset is then negative, otherwise at the right and bottom.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawImage(QRectF(topLeft, size), image);
    painter.restore();
}

void paintCheckBox(QPainter& painter, const DrawCommand& command) {
    const QRect& box = command.rect;
    const int side = std::min(box.width(), box.height());
    const QRectF square(box.left(), box.top() + (box.height() - side) / 2.0, side, side);
    // A side of 3000 gives a stroke of 250; below 1800 the minimum of 150 applies.
    const double stroke = std::max(150.0, side / 12.0);
    painter.save();
    painter.setPen(QPen(command.font.color, stroke));
    painter.setBrush(Qt::NoBrush);
    // Drawn half a stroke inwards, so the outline's outer edge meets the square's edge instead of
    // crossing it.
    painter.drawRect(square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
    if (command.checked) {
        const QPointF points[] = {
            square.topLeft() + QPointF(side * 0.2, side * 0.5),
            square.topLeft() + QPointF(side * 0.42, side * 0.75),
            square.topLeft() + QPointF(side * 0.8, side * 0.25),
        };
        painter.setPen(
            QPen(command.font.color, stroke * 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points, 3);
    }
    painter.restore();
}

// A component the engine cannot draw: a grey hatched box with its class name.
void paintUnsupported(QPainter& painter, const DrawCommand& command) {
    QPainterPath path;
    path.addRect(QRectF(command.rect));
    const QColor grey(128, 128, 128);
    paintFilled(painter, path, PenSpec{grey, 0, PenStyle::Solid},
                BrushSpec{QColor(200, 200, 200), BrushStyle::BackwardDiagonal});
    // The label goes through paintText as a command of its own, inset by 0.3 mm and clipped to the
    // component's rectangle, so a long name is cut off at the box.
    DrawCommand name;
    name.rect = command.rect.adjusted(300, 300, -300, -300);
    name.clip = command.rect;
    name.text = command.className.isEmpty() ? command.text : command.className;
    name.font.pointSize = 7;
    name.font.color = grey.darker();
    paintText(painter, name);
}

} // namespace

void paintCommand(QPainter& painter, const DrawCommand& command) {
    switch (command.kind) {
    case DrawCommand::Kind::Text:
        paintText(painter, command);
        break;
    case DrawCommand::Kind::Line:
        paintLine(painter, command);
        break;
    case DrawCommand::Kind::Rect:
    case DrawCommand::Kind::Shape:
        // Rect commands also pass through shapePath, so their shape field decides the outline too;
        // kinds other than Ellipse and RoundRect give a plain rectangle.
        paintFilled(painter, shapePath(command), command.pen, command.brush);
        break;
    case DrawCommand::Kind::Image:
        paintImage(painter, command);
        break;
    case DrawCommand::Kind::CheckBox:
        paintCheckBox(painter, command);
        break;
    case DrawCommand::Kind::BarCode:
        // False means nothing usable was painted, and the placeholder takes the component's place.
        if (!paintBarCode(painter, command))
            paintUnsupported(painter, command);
        break;
    case DrawCommand::Kind::RichText:
        if (!paintRichText(painter, command))
            paintUnsupported(painter, command);
        break;
    case DrawCommand::Kind::Unsupported:
        paintUnsupported(painter, command);
        break;
    }
}

void paintPage(QPainter& painter, const Page& page) {
    painter.save();
    for (const DrawCommand& command : page.commands)
        paintCommand(painter, command);
    painter.restore();
}

// Writes to a temporary file beside the target and renames it at the end, so a cancelled or failed
// export leaves an existing target untouched. The progress callback gets the number of finished
// pages before each page, and returning false cancels; failures throw Error.
ExportResult writePdf(const std::vector<Page>& pages, const QString& path, const QString& title,
                      const ExportProgress& progress) {
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(path, temporary.errorString()));
    // Readable as any saved file is, not only by its owner as a temporary is.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The writer opens the file again by name; `temporary` still owns it and deletes it on every
    // exit before the rename.
    temporary.close();

    const int total = int(pages.size());
    {
        // This block closes before the rename, so the writer is gone and the PDF complete when the
        // file is moved.
        QPdfWriter writer(temporary.fileName());
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Folhastro"));
        writer.setResolution(micrometresPerInch);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        for (int i = 0; i < total; ++i) {
            if (progress && !progress(i, total))
                return ExportResult::Cancelled; // the temporary file goes with `temporary`
            const Page& page = pages[std::size_t(i)];
            const QSizeF millimetres(page.size.width() / 1000.0, page.size.height() / 1000.0);
            // The size must be set before the page starts: before begin for the first page, before
            // newPage for the others. A width of 210000 becomes 210 mm.
            writer.setPageSize(QPageSize(millimetres, QPageSize::Millimeter));
            if (i == 0 && !painter.begin(&writer))
                throw Error(QStringLiteral("Não foi possível gravar o arquivo %1").arg(path));
            if (i > 0)
                writer.newPage();
            paintPage(painter, page);
        }
        // With no pages the painter was never begun, and ending it would wrongly count as a
        // failure.
        if (painter.isActive() && !painter.end())
            throw Error(QStringLiteral("Não foi possível gravar o arquivo %1").arg(path));
    }
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(temporary.fileName()).toStdString(),
                            QFile::encodeName(path).toStdString(), error);
    if (error)
        throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(path, QString::fromStdString(error.message())));
    // The file now lives under the target's name, so there is nothing left to remove under the
    // temporary one.
    temporary.setAutoRemove(false);
    // The result is ignored: the file is already in place, too late to cancel.
    if (progress)
        progress(total, total);
    return ExportResult::Written;
}

} // namespace reportengine

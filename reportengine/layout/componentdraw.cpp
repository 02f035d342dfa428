/*
 * Turns one component and its content into draw commands, appended to the caller's vector.
 * componentCommands picks a builder by component type; the builders read properties through
 * PrintState and fill a DrawCommand with geometry, pen, brush, font or data. Text is broken into
 * lines by one function for both drawing and measuring, so a box given the measured height holds
 * the lines that are drawn. The order of the commands matters where a text component's background
 * and border go in ahead of its lines. Some boxes are resized on the way, for auto-sized text,
 * images and bar codes, so a command's rect can differ from the box passed in.
 */
#include "reportengine/layout/componentdraw.h"

#include "reportengine/layout/bandfitting.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/layout/printstate.h"
#include "reportengine/layout/textmetrics.h"
#include "reportengine/model/reportitem.h"
#include "reportengine/render/symbolpainting.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace reportengine {

namespace {

constexpr double micrometresPerPoint = 25400.0 / 72.0;
// 25400 / 96 is 264.58, kept as a whole number.
constexpr int micrometresPerPixel = 265; // one pixel at 96 dpi

// Enumeration values are compared by name, ignoring case. A value with no text matches none of the
// names.
bool is(const QVariant& value, const char16_t* name) {
    return value.toString().compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0;
}

// Pen.Width counts pixels, so a width of 2 becomes 530. A style name missing from the table leaves
// the style that PenSpec starts with.
PenSpec penOf(const ReportItem& item, const PrintState& state) {
    static const std::pair<const char16_t*, PenStyle> styles[] = {
        {u"psDash", PenStyle::Dash},       {u"psDot", PenStyle::Dot},
        {u"psDashDot", PenStyle::DashDot}, {u"psDashDotDot", PenStyle::DashDotDot},
        {u"psClear", PenStyle::None},
    };
    PenSpec pen;
    pen.color = itemColor(state.value(item, "Pen.Color"), Qt::black);
    pen.width = state.value(item, "Pen.Width").toInt() * micrometresPerPixel;
    const QVariant style = state.value(item, "Pen.Style");
    for (const auto& [name, value] : styles) {
        if (is(style, name))
            pen.style = value;
    }
    // Comes after the style lookup so that a fully transparent colour wins over whatever style was
    // named.
    if (pen.color.alpha() == 0)
        pen.style = PenStyle::None;
    return pen;
}

BrushSpec brushOf(const ReportItem& item, const PrintState& state) {
    static const std::pair<const char16_t*, BrushStyle> styles[] = {
        {u"bsSolid", BrushStyle::Solid},
        {u"bsClear", BrushStyle::None},
        {u"bsHorizontal", BrushStyle::Horizontal},
        {u"bsVertical", BrushStyle::Vertical},
        {u"bsFDiagonal", BrushStyle::ForwardDiagonal},
        {u"bsBDiagonal", BrushStyle::BackwardDiagonal},
        {u"bsCross", BrushStyle::Cross},
        {u"bsDiagCross", BrushStyle::DiagonalCross},
    };
    BrushSpec brush;
    brush.color = itemColor(state.value(item, "Brush.Color"), Qt::white);
    // The fallback is set here, unlike in penOf: a missing or unknown style name paints a solid
    // brush.
    brush.style = BrushStyle::Solid;
    const QVariant style = state.value(item, "Brush.Style");
    for (const auto& [name, value] : styles) {
        if (is(style, name))
            brush.style = value;
    }
    // As with the pen, a transparent colour overrides the named style, hatches included.
    if (brush.color.alpha() == 0)
        brush.style = BrushStyle::None;
    return brush;
}

// The background a text component paints when a colour was chosen for it,
// and the sides of its border.
void frameCommands(const ReportItem& item, const QRect& rect, const PrintState& state,
                   std::vector<DrawCommand>& out) {
    // Asks the item whether a colour was stored, not what the colour is; without a stored one the
    // background is left unpainted even though a value could be read. Transparent switches the
    // fill off as well.
    if (item.isStored("Color") && !state.value(item, "Transparent").toBool()) {
        DrawCommand fill;
        fill.kind = DrawCommand::Kind::Rect;
        fill.rect = rect;
        fill.pen.style = PenStyle::None;
        fill.brush = {itemColor(state.value(item, "Color"), Qt::white), BrushStyle::Solid};
        out.push_back(fill);
    }
    if (!state.value(item, "Border.Visible").toBool())
        return;
    const QStringList sides = state.value(item, "Border.BorderPositions").toStringList();
    // QRect::right() is left + width - 1, so one is added to reach the outer edge: a box at 0 with
    // width 1000 has right() 999 and its border line at 1000. The same holds for the bottom.
    const int right = rect.right() + 1;
    const int bottom = rect.bottom() + 1;
    const std::pair<const char16_t*, QLine> lines[] = {
        {u"bpLeft", QLine(rect.left(), rect.top(), rect.left(), bottom)},
        {u"bpTop", QLine(rect.left(), rect.top(), right, rect.top())},
        {u"bpRight", QLine(right, rect.top(), right, bottom)},
        {u"bpBottom", QLine(rect.left(), bottom, right, bottom)},
    };
    for (const auto& [side, line] : lines) {
        // Sides are matched as whole list entries, ignoring case. The chosen ones become separate
        // line commands, so three sides give three commands.
        if (!sides.contains(QString::fromUtf16(side), Qt::CaseInsensitive))
            continue;
        DrawCommand border;
        border.kind = DrawCommand::Kind::Line;
        border.line = line;
        border.pen = {itemColor(state.value(item, "Border.Color"), Qt::black), micrometresPerPixel,
                      PenStyle::Solid};
        out.push_back(border);
    }
}

// An auto-sized label takes its text's width, growing away from the side
// it is aligned to.
QRect autoSizedBox(const QRect& box, TextAlign align, double width) {
    QRect grown = box;
    // Rounded up so that the box is not narrower than its text, which would make textCommands clip
    // it. setWidth keeps the left edge, which is already right for left-aligned text.
    grown.setWidth(int(std::ceil(width)));
    // For a box at 0 of width 1000 and a text 600 wide, right alignment moves the left edge to 400
    // and centring moves it to 200. Text wider than the box spreads the other way: centred at
    // 1400, it starts at -200.
    if (align == TextAlign::Right)
        grown.moveRight(box.right());
    else if (align == TextAlign::Center)
        grown.moveLeft(box.left() + (box.width() - grown.width()) / 2);
    return grown;
}

// The box is taken by value because auto-sizing may replace it; the frame, the line breaks and the
// clipping below must all use the replaced one.
void textCommands(const ReportItem& item, QRect box, const QString& text, const PrintState& state,
                  std::vector<DrawCommand>& out) {
    const FontSpec font = itemFont(item, state);
    const TextAlign align = itemAlign(item, state);
    const bool wrap = wrapsText(item, state);
    // Wrapped text takes its line breaks from the width of the box, so only unwrapped text may set
    // that width.
    if (!wrap && state.value(item, "AutoSize").toBool() &&
        item.componentType() != ComponentType::Memo)
        box = autoSizedBox(box, align, textWidth(font, text));
    frameCommands(item, box, state, out);
    const std::vector<WrappedLine> lines = componentLines(item, text, box.width(), state);
    // The same step as in textHeight. With another one here, a box stretched to the measured
    // height could lose its last lines or keep a gap.
    const int step = lineHeight(font.pointSize);
    DrawCommand command;
    command.kind = DrawCommand::Kind::Text;
    command.font = font;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // From the second line on, a line must fit whole: at a step of 4233 in a box 10000 high,
        // the second ends at 8466 and is kept, the third would end at 12699 and stops the loop.
        const int top = box.top() + int(i) * step;
        // Lines wholly below the box are not printed; the first line always is.
        if (i > 0 && top + step > box.bottom() + 1)
            break;
        // An empty line adds no command but still uses up its index, so the lines after it keep
        // their distance.
        if (lines[i].text.isEmpty())
            continue;
        command.text = lines[i].text;
        // A text of one line gets the whole box as its rect; lines of a longer text get a strip
        // one step high.
        command.rect = lines.size() == 1 ? box : QRect(box.left(), top, box.width(), step);
        // The last line of a justified paragraph goes to the left, so that a few words are not
        // spread over the full width.
        command.align =
            align == TextAlign::Justify && lines[i].endsParagraph ? TextAlign::Left : align;
        // The half unit absorbs rounding in the measured width. The second test can hold only for
        // the first line of a longer text, when the box is lower than one step: later lines were
        // checked above, and a single line's rect is the box itself.
        const bool cut = textWidth(font, command.text) > box.width() + 0.5 ||
                         command.rect.bottom() > box.bottom();
        // Clipping is to the component's box, not to the line's strip. Lines that fit carry an
        // empty rect.
        command.clip = cut ? box : QRect();
        out.push_back(command);
    }
}

void shapeCommands(const ReportItem& item, const QRect& box, const PrintState& state,
                   std::vector<DrawCommand>& out) {
    // Lower-cased once, so the names compared below must be written in lower case.
    const QString shape = state.value(item, "Shape").toString().toLower();
    DrawCommand command;
    command.kind = DrawCommand::Kind::Shape;
    command.rect = box;
    command.pen = penOf(item, state);
    command.brush = brushOf(item, state);
    // These shapes use the largest centred square: a box of 3000 by 2000 gives a side of 2000 and
    // moves the left edge by 500.
    if (shape == u"stsquare" || shape == u"stroundsquare" || shape == u"stcircle") {
        const int side = std::min(box.width(), box.height());
        command.rect = QRect(box.left() + (box.width() - side) / 2,
                             box.top() + (box.height() - side) / 2, side, side);
    }
    // Names not tested here keep the shape that DrawCommand starts with. Regions come through this
    // function too, for their frame.
    if (shape == u"stellipse" || shape == u"stcircle")
        command.shape = ShapeKind::Ellipse;
    else if (shape == u"stroundrect" || shape == u"stroundsquare")
        command.shape = ShapeKind::RoundRect;
    out.push_back(command);
}

void lineCommands(const ReportItem& item, const QRect& rect, const PrintState& state,
                  std::vector<DrawCommand>& out) {
    DrawCommand command;
    command.kind = DrawCommand::Kind::Line;
    command.pen = penOf(item, state);
    // Weight is in points and replaces the pixel width that penOf read; 1 point becomes 353.
    // Colour and style still come from the pen properties.
    command.pen.width =
        int(std::lround(state.value(item, "Weight").toDouble() * micrometresPerPoint));
    command.doubleLine = is(state.value(item, "Style"), u"lsDouble");
    const QString position = state.value(item, "Position").toString().toLower();
    const int right = rect.right() + 1;
    const int bottom = rect.bottom() + 1;
    // A position with an unknown or empty name falls through to the top edge. Right and bottom are
    // the outer edges, as for borders.
    if (position == u"lpbottom")
        command.line = QLine(rect.left(), bottom, right, bottom);
    else if (position == u"lpleft")
        command.line = QLine(rect.left(), rect.top(), rect.left(), bottom);
    else if (position == u"lpright")
        command.line = QLine(right, rect.top(), right, bottom);
    else
        command.line = QLine(rect.left(), rect.top(), right, rect.top());
    out.push_back(command);
}

void imageCommands(const ReportItem& item, const QRect& box, const QByteArray& file,
                   const PrintState& state, std::vector<DrawCommand>& out) {
    // No image bytes means no command at all, so an empty picture leaves nothing on the page.
    if (file.isEmpty())
        return;
    DrawCommand command;
    command.kind = DrawCommand::Kind::Image;
    command.rect = box;
    command.image = file;
    command.fit.stretch = state.value(item, "Stretch").toBool();
    // Keeping the aspect ratio has a meaning only while stretching, so it is dropped otherwise.
    command.fit.keepAspect =
        command.fit.stretch && state.value(item, "MaintainAspectRatio").toBool();
    command.fit.center = state.value(item, "Center").toBool();
    if (state.value(item, "AutoSize").toBool()) {
        const QSize size = naturalImageSize(file);
        // A file that cannot be decoded has no natural size; the box then keeps its own. setSize
        // leaves the top left corner where it was.
        if (!size.isEmpty())
            command.rect.setSize(size);
    }
    out.push_back(command);
}

// A plain check box has its own Checked property; a data one is judged by its text. BooleanTrue
// decides alone when set: with "S", the text "s" is checked and "1" is not. Otherwise any text
// other than BooleanFalse counts as checked, except an empty one. With neither set, "true" in any
// case or "1" is checked.
bool isChecked(const ReportItem& item, const QString& text, const PrintState& state) {
    if (item.componentType() == ComponentType::CheckBox)
        return state.value(item, "Checked").toBool();
    const QString yes = state.value(item, "BooleanTrue").toString();
    const QString no = state.value(item, "BooleanFalse").toString();
    if (!yes.isEmpty())
        return text.compare(yes, Qt::CaseInsensitive) == 0;
    if (!no.isEmpty())
        return !text.isEmpty() && text.compare(no, Qt::CaseInsensitive) != 0;
    return text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1";
}

BarCodeSpec barCodeOf(const ReportItem& item, const PrintState& state) {
    BarCodeSpec settings;
    settings.type = state.value(item, "BarCodeType").toString();
    settings.humanReadable = state.value(item, "PrintHumanReadable").toBool();
    settings.autoSize = state.value(item, "AutoSize").toBool();
    settings.orientation = state.value(item, "Orientation").toString();
    settings.color = itemColor(state.value(item, "BarColor"), Qt::black);
    settings.barWidth = state.value(item, "mmBarWidth").toInt();
    settings.wideBarRatio = state.value(item, "WideBarRatio").toDouble();
    return settings;
}

// An auto-sized bar code's box takes the size of its symbol at its bar width.
void fitBarCodeBox(DrawCommand& command) {
    if (!command.barCode.autoSize)
        return;
    // The layout is computed from the command itself, so text, settings and rect must be filled in
    // before this call. A symbol that cannot be laid out leaves the box as designed.
    const BarCodeResult result = layOutBarCode(command, QSizeF(command.rect.size()));
    if (result.ok() && !result.geometry->size.isEmpty())
        command.rect.setSize(QSize(int(std::ceil(result.geometry->size.width())),
                                   int(std::ceil(result.geometry->size.height()))));
}

// Builds the commands of types that need no frame or line breaking here. A type without a case
// becomes an Unsupported command carrying its class name as text.
void ownContentCommands(const ReportItem& item, const QRect& box, const ComponentContent& content,
                        const PrintState& state, std::vector<DrawCommand>& out) {
    DrawCommand command;
    command.rect = box;
    command.className = item.className();
    switch (item.componentType()) {
    case ComponentType::CheckBox:
    case ComponentType::DBCheckBox:
        command.kind = DrawCommand::Kind::CheckBox;
        command.checked = isChecked(item, content.text, state);
        command.font = itemFont(item, state);
        break;
    case ComponentType::BarCode:
    case ComponentType::DBBarCode:
    case ComponentType::BarCode2D:
    case ComponentType::DBBarCode2D:
        command.kind = DrawCommand::Kind::BarCode;
        command.text = content.text;
        command.barCode = barCodeOf(item, state);
        fitBarCodeBox(command);
        break;
    case ComponentType::RichText:
    case ComponentType::DBRichText:
        command.kind = DrawCommand::Kind::RichText;
        command.richText = richTextOf(item, content, state);
        command.font = itemFont(item, state);
        break;
    default:
        command.kind = DrawCommand::Kind::Unsupported;
        command.text = item.className();
        break;
    }
    out.push_back(command);
}

} // namespace

// componentCommands asks this before its own switch, so a type listed here is drawn by
// textCommands and a case for it there would not be reached.
bool isTextComponent(ComponentType type) {
    switch (type) {
    case ComponentType::Label:
    case ComponentType::DBText:
    case ComponentType::Memo:
    case ComponentType::DBMemo:
    case ComponentType::SystemVariable:
    case ComponentType::DBCalc:
    case ComponentType::Variable:
        return true;
    default:
        return false;
    }
}

bool isRichText(ComponentType type) {
    return type == ComponentType::RichText || type == ComponentType::DBRichText;
}

QByteArray richTextOf(const ReportItem& component, const ComponentContent& content,
                      const PrintState& state) {
    if (component.componentType() == ComponentType::RichText)
        return state.value(component, "RichText").toString().toUtf8();
    return content.data;
}

int richTextHeight(const ReportItem& component, const ComponentContent& content, int width,
                   const PrintState& state) {
    // The call with three arguments goes to another overload, not back to this one. It gets the
    // same text and font as the draw command, so the height belongs to what is drawn.
    return richTextHeight(richTextOf(component, content, state), itemFont(component, state), width);
}

bool wrapsText(const ReportItem& component, const PrintState& state) {
    const ComponentType type = component.componentType();
    // For memos the test ends before WordWrap is read, so that property cannot switch their
    // wrapping off.
    return type == ComponentType::Memo || type == ComponentType::DBMemo ||
           state.value(component, "WordWrap").toBool();
}

// Shared by textCommands and textHeight; given the same width, both see the same line breaks.
std::vector<WrappedLine> componentLines(const ReportItem& component, const QString& text, int width,
                                        const PrintState& state) {
    return wrapLines(text, itemFont(component, state), width, wrapsText(component, state));
}

int textHeight(const ReportItem& component, const QString& text, int width,
               const PrintState& state) {
    const auto lines = componentLines(component, text, width, state);
    // Empty lines count in full: three lines at 10 points are 3 times 4233, or 12699.
    return int(lines.size()) * lineHeight(itemFont(component, state).pointSize);
}

void componentCommands(const ReportItem& component, const QRect& box,
                       const ComponentContent& content, const PrintState& state,
                       std::vector<DrawCommand>& out) {
    const ComponentType type = component.componentType();
    if (isTextComponent(type)) {
        textCommands(component, box, content.text, state, out);
        return;
    }
    switch (type) {
    case ComponentType::Shape:
    case ComponentType::Region:
        shapeCommands(component, box, state, out);
        return;
    case ComponentType::Line:
        lineCommands(component, box, state, out);
        return;
    case ComponentType::Image:
        // The stored picture goes through pictureFile first, whereas a data image's bytes are used
        // as they come in the content.
        imageCommands(component, box,
                      pictureFile(state.value(component, "Picture.Data").toByteArray()), state,
                      out);
        return;
    case ComponentType::DBImage:
        imageCommands(component, box, content.data, state, out);
        return;
    // Without these cases both types would reach the default and be drawn as Unsupported.
    case ComponentType::SubReport:
    case ComponentType::PageBreak:
        return; // they print no drawing of their own
    default:
        ownContentCommands(component, box, content, state, out);
    }
}

bool engineDraws(ComponentType type) {
    switch (type) {
    case ComponentType::None:
        return false;
    default:
        return true;
    }
}

// The number is the length of the list, so a class name given twice counts twice; leaving out
// repeats is up to the caller.
QString notPrintedMessage(const QStringList& classNames) {
    return QStringLiteral("%1 componentes não impressos: %2")
        .arg(classNames.size())
        .arg(classNames.join(QStringLiteral(", ")));
}

QSize naturalImageSize(const QByteArray& imageFile) {
    QBuffer buffer;
    buffer.setData(imageFile);
    // QImageReader opens the buffer itself. A failed read gives a null image, which the other
    // overload turns into an invalid size.
    QImageReader reader(&buffer);
    return naturalImageSize(reader.read());
}

QSize naturalImageSize(const QImage& image) {
    if (image.isNull())
        return {};
    const auto micrometres = [](int pixels, int dotsPerMetre) {
        // Multiplying by 1e6 moves the sum to floating point, out of reach of integer overflow. An
        // image without a resolution uses 3780 dots per metre, which also avoids dividing by zero:
        // 378 pixels then give 100000.
        return int(std::lround(pixels * 1e6 / (dotsPerMetre > 0 ? dotsPerMetre : 3780)));
    };
    return QSize(micrometres(image.width(), image.dotsPerMeterX()),
                 micrometres(image.height(), image.dotsPerMeterY()));
}

} // namespace reportengine

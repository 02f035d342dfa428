#pragma once

#include <QByteArray>
#include <QColor>
#include <QLine>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace reportengine {

struct FontSpec {
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;

    bool operator==(const FontSpec&) const = default;
};

// Justify spreads the blanks of a line over the box's width; the layout
// gives the last line of a paragraph Left instead.
enum class TextAlign { Left, Center, Right, Justify };

enum class PenStyle { Solid, Dash, Dot, DashDot, DashDotDot, None };
enum class BrushStyle {
    Solid,
    None,
    Horizontal,
    Vertical,
    ForwardDiagonal,
    BackwardDiagonal,
    Cross,
    DiagonalCross
};
// Squares and circles are laid out as rectangles and ellipses in a square box.
enum class ShapeKind { Rectangle, RoundRect, Ellipse };

struct PenSpec {
    QColor color = Qt::black;
    int width = 0; // thousandths of a millimetre; 0 draws the thinnest line the device has
    PenStyle style = PenStyle::Solid;

    bool operator==(const PenSpec&) const = default;
};

struct BrushSpec {
    QColor color = Qt::transparent;
    BrushStyle style = BrushStyle::None;

    bool operator==(const BrushSpec&) const = default;
};

// How a picture fills its box.
struct ImageFit {
    bool stretch = false;    // scaled to the box (else at its own size, cut at the box)
    bool keepAspect = false; // with stretch: the whole picture fits, proportions kept
    bool center = false;     // centred in the box instead of at its top left

    bool operator==(const ImageFit&) const = default;
};

// What a bar code symbol needs besides its data.
struct BarCodeSpec {
    QString type;              // as stored: bcCode128, bcQRCode, ...
    bool humanReadable = true; // the data printed under a linear symbol
    bool autoSize = false;
    QString orientation = QStringLiteral("orLeftToRight");
    QColor color = Qt::black;
    int barWidth = 0; // thousandths of a millimetre for the narrowest bar; 0 fits the box
    double wideBarRatio = 2;

    bool operator==(const BarCodeSpec&) const = default;
};

// Where a text line came from, for exports that rebuild a table from the
// pages (spreadsheets, the detail rows as CSV).
struct TextSource {
    QString component;  // the printing component's name
    int detailRow = -1; // which printed detail band of the main report, from 0
    // The number a one-line text shows; for a date or a time (`isDateTime`),
    // the days since 30/12/1899 with the time of day as the fraction.
    std::optional<double> number;
    bool isDateTime = false;
    QString displayFormat; // the mask `number` was printed with

    bool operator==(const TextSource&) const = default;
};

// One device-independent drawing step. Geometry is in thousandths of a
// millimetre from the page's top left corner; the preview, the PDF, the
// printer and the design page all draw the same commands through one painter.
struct DrawCommand {
    enum class Kind {
        Text,     // one laid-out line of text in `rect`
        Line,     // `line`, single or double
        Rect,     // a filled or outlined box (backgrounds)
        Shape,    // `shape` in `rect`
        Image,    // `image` (an encoded file) placed by `fit`
        CheckBox, // a box, ticked when `checked`
        BarCode,  // `text` encoded as `barCode` says
        RichText, // `richText` (RTF bytes) flowed into `rect`
        // A component the engine cannot draw: a hatched box naming its class
        // (`text`), so nothing goes missing without a trace.
        Unsupported,
    };
    Kind kind = Kind::Text;
    QRect rect; // every kind but Line
    // Text: the component's box, set when the line does not fit inside it
    // and must be cut at its edges; empty when nothing needs cutting.
    QRect clip;
    QLine line;
    QString text;
    FontSpec font;
    TextAlign align = TextAlign::Left;
    PenSpec pen;
    BrushSpec brush;
    ShapeKind shape = ShapeKind::Rectangle;
    bool doubleLine = false; // Line: two strokes of the pen's width, one width apart
    ImageFit fit;
    bool checked = false;
    BarCodeSpec barCode;
    QByteArray image;    // encoded image file (BMP, JPEG, PNG)
    QByteArray richText; // RTF
    QString className;   // BarCode, RichText, Unsupported: the component's stored class
    TextSource source;   // Text only
};

struct Page {
    int number = 0; // position in the run, from 1
    QSize size;     // thousandths of a millimetre
    std::vector<DrawCommand> commands;
};

// A text listing of laid-out pages, one line per command, for tests and
// for looking at a layout without drawing it.
QString dumpPages(const std::vector<Page>& pages);
QString dumpCommand(const DrawCommand& command);
// Every text line the pages print, in order (for searching a run's output).
QStringList printedTexts(const std::vector<Page>& pages);

} // namespace reportengine

#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

namespace reportengine {

enum class BarCodeType {
    Code128,
    Code39,
    Ean13,
    Ean8,
    UpcA,
    UpcE,
    Interleaved2of5,
    Codabar,
    QrCode,
    Pdf417,
    DataMatrix,
};

// Reading direction of the bars: the symbol is turned as a whole.
enum class BarCodeOrientation { LeftToRight, TopToBottom, RightToLeft, BottomToTop };

// The names layouts store ("bcCode128", "orTopToBottom"); nothing for a name
// the engine does not know.
std::optional<BarCodeType> barCodeTypeFromName(const QString& name);
std::optional<BarCodeOrientation> barCodeOrientationFromName(const QString& name);
QString barCodeTypeTitle(BarCodeType type);

// Everything that decides what a bar code component draws. Sizes are
// thousandths of a millimetre.
struct BarCodeSymbol {
    BarCodeType type = BarCodeType::Code128;
    QString data;
    bool printHumanReadable = true;
    // True: the symbol keeps its bar width and the box takes the symbol's
    // size. False: a symbol wider than the box is narrowed until it fits.
    bool autoSize = false;
    QColor barColor = Qt::black;
    BarCodeOrientation orientation = BarCodeOrientation::LeftToRight;
    double barWidth = 254;   // the narrowest bar (a module for 2D symbols); 0 fits the box
    double wideBarRatio = 2; // Code 39, Interleaved 2 of 5 and Codabar only
    QString fontFamily = QStringLiteral("Arial");

    bool operator==(const BarCodeSymbol&) const = default;
};

struct BarCodeText {
    QPointF baseline; // where the text's base line meets its alignment point
    Qt::AlignmentFlag align = Qt::AlignHCenter; // AlignLeft, AlignHCenter or AlignRight
    double pixelSize = 0;
    QString text;
};

// A symbol as rectangles and texts, in an upright frame whose origin is the
// box's top left corner; toBox turns that frame into the box's orientation.
struct BarCodeGeometry {
    QSizeF size; // the symbol's extent in the box, after turning
    std::vector<QRectF> bars;
    std::vector<BarCodeText> texts;
    QTransform toBox;
    QColor color = Qt::black;
    QString fontFamily;
};

// Either the geometry of the symbol, or why the data cannot be encoded.
// Empty data gives a geometry without bars: there is nothing to print.
struct BarCodeResult {
    std::optional<BarCodeGeometry> geometry;
    QString error;

    bool ok() const { return geometry.has_value(); }
};

// Why the data cannot be encoded, or nothing when it can: the check of
// layOutBarCode without laying anything out.
QString barCodeDataError(const BarCodeSymbol& settings);

// Encodes the data and fits the symbol into a box of the given size.
BarCodeResult layOutBarCode(const BarCodeSymbol& settings, QSizeF box);

// Draws the symbol in the box (painter units are thousandths of a
// millimetre), or a red cross when the data cannot be encoded. Clipped to
// the box.
void paintBarCode(QPainter& painter, const QRectF& box, const BarCodeResult& result);
void paintBarCode(QPainter& painter, const QRectF& box, const BarCodeSymbol& settings);

// The mark of a component whose content cannot be printed.
void paintRedCross(QPainter& painter, const QRectF& box);

} // namespace reportengine

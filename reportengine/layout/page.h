#pragma once

#include <QByteArray>
#include <QColor>
#include <QLine>
#include <QRect>
#include <QSize>
#include <QString>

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

enum class TextAlign { Left, Center, Right };

// One device-independent drawing step. Geometry is in thousandths of a
// millimetre from the page's top left corner; screen, printer and PDF all
// draw the same commands.
struct DrawCommand {
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    QRect rect; // Text, Rect and Image
    QLine line; // Line
    QString text;
    FontSpec font;
    TextAlign align = TextAlign::Left;
    QColor pen = Qt::black;
    QColor brush = Qt::transparent;
    int penWidth = 0; // thousandths of a millimetre
    QByteArray image; // encoded image file (BMP, JPEG, PNG)
};

struct Page {
    int number = 0;
    QSize size; // thousandths of a millimetre
    std::vector<DrawCommand> commands;
};

// A text listing of laid-out pages, one line per command, for tests and
// for looking at a layout without drawing it.
QString dumpPages(const std::vector<Page>& pages);

} // namespace reportengine

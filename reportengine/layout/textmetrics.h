#pragma once

#include "reportengine/layout/page.h"

#include <QFont>
#include <QGlyphRun>
#include <QStringList>

namespace reportengine {

// Text measurement shared by the page layout and every painter. Fonts are
// sized in thousandths of a millimetre (one pixel each) without hinting, so
// a text's width is the same number wherever it is measured and drawn: a
// line the layout found to fit in its box fits on screen, on paper and in
// the PDF alike.
QFont layoutFont(const FontSpec& fontStyle);

// Width of `text` in thousandths of a millimetre.
double textWidth(const FontSpec& fontStyle, const QString& text);
// Distance from a line's top to its baseline.
double textAscent(const FontSpec& fontStyle);

// The lines `text` prints as in a box `width` wide. Line ends always break.
// With `wrap`, a line also breaks at the last blank that keeps it inside the
// box, and inside a word only when the word alone is wider than the box.
QStringList wrapText(const QString& text, const FontSpec& fontStyle, int width, bool wrap);
struct WrappedLine {
    QString text;
    bool endsParagraph = true; // the last line before a line end or the text's end
};
std::vector<WrappedLine> wrapLines(const QString& text, const FontSpec& fontStyle, int width,
                                   bool wrap);

// The glyphs of one line, each at the advance the layout measured and
// `blankWidth` more after each blank (justified lines), relative to the
// line's start on its baseline: drawn with no shaping, so a line is painted
// exactly as wide as it was laid out. Empty when the line needs the text
// engine: a character beyond the Latin, Greek and Cyrillic ranges, a control
// or combining mark, or one the font lacks.
QGlyphRun placedGlyphs(const FontSpec& fontStyle, QStringView text, double blankWidth = 0);

// The room added to each blank of a fully justified line (its blanks at
// either end left out) so that it spans `width`; 0 for a line without blanks.
double justifiedBlankWidth(const QString& line, const FontSpec& fontStyle, int width);

} // namespace reportengine

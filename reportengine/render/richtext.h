#pragma once

#include "reportengine/layout/page.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextDocument;

namespace reportengine {

// Rich text components hold RTF. This reads the part of it that report
// texts use: paragraphs, bold, italic, underline, strike-out, font, size,
// colour, alignment, indents and bullet or numbered lists, with \'hh
// escapes in the text's code page (Windows-1252 unless it says otherwise)
// and \uN characters. Other control words and destinations are skipped,
// never printed. Text that does not start with {\rtf is taken as plain text
// in the component's own font.
//
// The document's units are the engine's: thousandths of a millimetre (font
// sizes are pixel sizes in those units). Any input gives a document; none
// makes the reader fail. Needs a QGuiApplication (fonts).
std::unique_ptr<QTextDocument> readRichText(const QString& text, const FontSpec& plainFont = {});
// Bytes as a file or a blob field holds them: UTF-8 when they are valid
// UTF-8 (a layout's own text), Windows-1252 otherwise.
std::unique_ptr<QTextDocument> readRichText(const QByteArray& bytes,
                                            const FontSpec& plainFont = {});

// The height the text takes when laid out to the given width.
double richTextHeight(QTextDocument& document, double width);

// Draws the document laid out to the box's width, cut at the box's edges.
void paintRichText(QPainter& painter, QTextDocument& document, const QRectF& box);

} // namespace reportengine

// Bar codes and rich text: every symbology is drawn through the engine's
// painter and read back by an independent decoder; data a symbology cannot
// hold gives a red cross and a message; RTF reads into formatted text.

#include "corpus.h"

#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "reportengine/render/barcodes.h"
#include "reportengine/render/pagepainter.h"
#include "reportengine/render/richtext.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

// QFETCH and addColumn carry values through Qt's meta-type system, so these enumerations must be
// declared before they can be table columns.
Q_DECLARE_METATYPE(reportengine::BarCodeType)
Q_DECLARE_METATYPE(reportengine::BarCodeOrientation)

namespace {

// A 40000 wide box becomes 400 pixels, and a bar of 300 becomes three. Much coarser images would
// leave too few pixels per bar for the decoder.
constexpr double micrometresPerPixel = 100; // images at ten pixels a millimetre
// Fifty pixels on each side. Scanners and decoders need this quiet zone to find where a symbol
// starts and ends.
constexpr double margin = 5000;             // white space around the box, as on paper

// The margin counts twice in each direction: a box of 90000 by 20000 gives an image of 1000 by 300
// pixels.
QImage blankImage(QSizeF box) {
    QImage image(int((box.width() + 2 * margin) / micrometresPerPixel),
                 int((box.height() + 2 * margin) / micrometresPerPixel), QImage::Format_RGB32);
    // QImage does not initialise its pixels, so without this the background would be arbitrary.
    image.fill(Qt::white);
    return image;
}

// The box placed at the margin; the painter works in thousandths of a millimetre.
QImage paintedBarCode(const BarCodeSymbol& settings, QSizeF box) {
    QImage image = blankImage(box);
    QPainter painter(&image);
    // From here on coordinates are in micrometres, so the same box values serve the layout check
    // and the painting.
    painter.scale(1 / micrometresPerPixel, 1 / micrometresPerPixel);
    paintBarCode(painter, QRectF(QPointF(margin, margin), box), settings);
    return image;
}

// The default format, None, with an empty text is what decode() returns when nothing could be
// read.
struct Decoded {
    QString text;
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
};

// Reads the picture with a decoder that shares no code with the engine, so an encoding mistake
// cannot cancel itself out. The result is empty if both attempts fail.
Decoded decode(const QImage& image) {
    // The view points into this image's pixels without copying them, so the grey copy must stay
    // alive until reading is done. The row length is passed because QImage pads rows to four
    // bytes.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    // Needed for the symbols printed top to bottom or bottom to top.
    hints.setTryRotate(true);
    ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        // The decoder's finder misses small Data Matrix symbols in a large
        // image; its reader for a lone symbol on white reads them.
        hints.setIsPure(true);
        result = ZXing::ReadBarcode(view, hints);
    }
    if (!result.isValid())
        return {};
    return {QString::fromStdString(result.text()), result.format()};
}

// The thresholds leave room for blended edges; a pale pink pixel at the border of a line counts as
// neither red nor dark.
bool isRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// All three channels must be low. Pure red is therefore not dark, and neither is the blue (0, 0,
// 160), which later tests use to show that no black was painted.
bool isDark(QRgb pixel) {
    return qRed(pixel) < 100 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

int countPixels(const QImage& image, bool (*test)(QRgb)) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

// Wraps a body in a small document. Font 0 is Arial and font 1 Times New Roman. The colour table
// begins with an empty entry for the default colour, so \cf1 is red and \cf2 dark blue.
QString rtf(const QString& body) {
    return uR"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}})"_s +
           uR"({\colortbl ;\red255\green0\blue0;\red0\green0\blue128;})"_s + body + u'}';
}

// The word must occur in the document, and its first occurrence is used. A cursor reports the
// format of the character before it, so it is placed one past the start; at the start itself it
// would give the format of the preceding text.
QTextCharFormat formatAt(QTextDocument& document, const QString& word) {
    const QTextCursor found = document.find(word);
    QTextCursor cursor(&document);
    cursor.setPosition(found.selectionStart() + 1);
    return cursor.charFormat();
}

// The first page of the report in pages/symbols over its rows, and the run's messages.
struct PrintedReport {
    Page page;
    QStringList messages;
};

// The pipeline is given a plain pointer to the rows and the report one to the pipeline, so all of
// them stay in this function until build() is done. The page and the messages are returned as
// copies, which lets the report go. The report must give at least one page, as front() requires.
PrintedReport printSymbolsReport() {
    const QString folder = enginetest::corpusDir() + u"/../pages/symbols"_s;
    Report report;
    report.loadFromFile(folder + u"/template.txt"_s);
    const auto rows = rowsFromJson(enginetest::readFile(folder + u"/data/Itens.json"_s));
    Pipeline pipeline(u"Itens"_s, rows.get());
    report.bindPipelines({&pipeline});
    PageBuilder builder(report, QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    const std::vector<Page> pages = builder.build();
    return {pages.front(), builder.messages()};
}

// Paints the whole page at the scale of the single symbols, so a command's rectangle can be turned
// into pixels with the same division.
QImage pageImage(const Page& page) {
    QImage image(int(page.size.width() / micrometresPerPixel),
                 int(page.size.height() / micrometresPerPixel), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(1 / micrometresPerPixel, 1 / micrometresPerPixel);
    paintPage(painter, page);
    return image;
}

// The part of a page image under a box, with a quiet zone around it.
QImage partUnder(const QImage& image, const QRect& box, int quietZone = 3000) {
    // The default zone of 3000 adds 30 pixels on each side for the decoder. Boxes in the layout
    // must lie further apart than that, or a neighbour's ink would enter the cut-out.
    const QRect area = box.adjusted(-quietZone, -quietZone, quietZone, quietZone);
    return image.copy(int(area.x() / micrometresPerPixel), int(area.y() / micrometresPerPixel),
                      int(area.width() / micrometresPerPixel),
                      int(area.height() / micrometresPerPixel));
}

} // namespace

// The tests go from single symbols and texts, each painted on its own, to a whole report printed
// through the page builder. The earlier ones show whether a failure in the last lies in the
// drawing or in the layout.
class SymbolsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void barCodeDecodesBack_data();
    void barCodeDecodesBack();
    void badDataPrintsRedCross_data();
    void badDataPrintsRedCross();
    void barCodeFitsOrGrowsWithItsBox();
    void barCodeStaysVectorInPdf();

    void richTextReadsContent_data();
    void richTextReadsContent();
    void richTextReadsFormatting();
    void richTextReadsParagraphsAndLists();
    void richTextSurvivesAnyInput();
    void richTextMeasuresAndClips();

    void reportPrintsEverySymbol();
};

// The expected column differs from the data where the symbology changes it: retail codes gain
// their check digit, and Codabar loses its start and stop letters when read.
void SymbolsTest::barCodeDecodesBack_data() {
    QTest::addColumn<BarCodeType>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<BarCodeOrientation>("orientation");
    QTest::addColumn<double>("wideBarRatio");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("format");

    const auto ltr = BarCodeOrientation::LeftToRight;
    using F = ZXing::BarcodeFormat;
    QTest::newRow("Code 128, accents") << BarCodeType::Code128 << u"Pedido nº 1001-A"_s << ltr
                                       << 2.0 << u"Pedido nº 1001-A"_s << int(F::Code128);
    QTest::newRow("Code 128 top to bottom")
        << BarCodeType::Code128 << u"NF 000123"_s << BarCodeOrientation::TopToBottom << 2.0
        << u"NF 000123"_s << int(F::Code128);
    QTest::newRow("Code 128 right to left")
        << BarCodeType::Code128 << u"NF 000123"_s << BarCodeOrientation::RightToLeft << 2.0
        << u"NF 000123"_s << int(F::Code128);
    QTest::newRow("Code 128 bottom to top")
        << BarCodeType::Code128 << u"NF 000123"_s << BarCodeOrientation::BottomToTop << 2.0
        << u"NF 000123"_s << int(F::Code128);
    // The ratio is that of wide to narrow bars. Both 2 and 3 must give the same text, since it
    // alters the widths and not the content.
    QTest::newRow("Code 39, ratio 2")
        << BarCodeType::Code39 << u"ABC-123"_s << ltr << 2.0 << u"ABC-123"_s << int(F::Code39);
    QTest::newRow("Code 39, ratio 3")
        << BarCodeType::Code39 << u"ABC-123"_s << ltr << 3.0 << u"ABC-123"_s << int(F::Code39);
    // Weights 1 and 3 alternate over the twelve digits: 22 + 3 * 17 = 73, and 7 more reach the
    // next multiple of ten, so 7 is added.
    QTest::newRow("EAN-13, check digit added") << BarCodeType::Ean13 << u"789100031550"_s << ltr
                                               << 2.0 << u"7891000315507"_s << int(F::EAN13);
    // With all thirteen digits given, the last one is checked and not followed by another; the
    // result equals the previous row's.
    QTest::newRow("EAN-13 with its check digit") << BarCodeType::Ean13 << u"7891000315507"_s << ltr
                                                 << 2.0 << u"7891000315507"_s << int(F::EAN13);
    QTest::newRow("EAN-8") << BarCodeType::Ean8 << u"9638507"_s << ltr << 2.0 << u"96385074"_s
                           << int(F::EAN8);
    QTest::newRow("UPC-A") << BarCodeType::UpcA << u"03600029145"_s << ltr << 2.0
                           << u"036000291452"_s << int(F::UPCA);
    // The check digit comes from the full number that the short form stands for: 0123456 expands
    // to 01234500006, whose weighted sum is 45, so 5 is added.
    QTest::newRow("UPC-E") << BarCodeType::UpcE << u"0123456"_s << ltr << 2.0 << u"01234565"_s
                           << int(F::UPCE);
    // Digits are encoded in pairs, so the count must be even; the leading zeros are part of the
    // data and must survive.
    QTest::newRow("Interleaved 2 of 5, ratio 2.5") << BarCodeType::Interleaved2of5 << u"00123456"_s
                                                   << ltr << 2.5 << u"00123456"_s << int(F::ITF);
    QTest::newRow("Codabar without start and stop")
        << BarCodeType::Codabar << u"40156"_s << ltr << 3.0 << u"40156"_s << int(F::Codabar);
    // Here B and D are the start and stop characters. They are drawn but are not part of the text
    // read back, unlike a letter in the middle, which the bad data rows refuse.
    QTest::newRow("Codabar with start and stop")
        << BarCodeType::Codabar << u"B40156D"_s << ltr << 2.0 << u"40156"_s << int(F::Codabar);
    QTest::newRow("QR Code") << BarCodeType::QrCode << u"https://exemplo.com.br/nf?id=42&ç"_s << ltr
                             << 2.0 << u"https://exemplo.com.br/nf?id=42&ç"_s << int(F::QRCode);
    QTest::newRow("QR Code turned")
        << BarCodeType::QrCode << u"Volume 3/7"_s << BarCodeOrientation::TopToBottom << 2.0
        << u"Volume 3/7"_s << int(F::QRCode);
    QTest::newRow("PDF417") << BarCodeType::Pdf417 << u"Romaneio 501; 12 volumes"_s << ltr << 2.0
                            << u"Romaneio 501; 12 volumes"_s << int(F::PDF417);
    QTest::newRow("Data Matrix") << BarCodeType::DataMatrix << u"JNQ03001011"_s << ltr << 2.0
                                 << u"JNQ03001011"_s << int(F::DataMatrix);
}

void SymbolsTest::barCodeDecodesBack() {
    QFETCH(BarCodeType, type);
    QFETCH(QString, data);
    QFETCH(BarCodeOrientation, orientation);
    QFETCH(double, wideBarRatio);
    QFETCH(QString, expected);
    QFETCH(int, format);

    BarCodeSymbol settings;
    settings.type = type;
    settings.data = data;
    settings.orientation = orientation;
    settings.wideBarRatio = wideBarRatio;
    const bool twoD = type == BarCodeType::QrCode || type == BarCodeType::DataMatrix ||
                      type == BarCodeType::Pdf417;
    // Five pixels for a module of the two-dimensional codes, three for the narrow bar of the
    // linear ones, at 100 micrometres per pixel.
    settings.barWidth = twoD ? 500 : 300;
    QSizeF box = twoD ? QSizeF(40000, 40000) : QSizeF(90000, 20000);
    if (orientation == BarCodeOrientation::TopToBottom ||
        orientation == BarCodeOrientation::BottomToTop)
        box.transpose();

    // The layout is checked before decoding so that a refused value shows the engine's own
    // message. The extra unit in the size checks allows a micrometre of rounding.
    const BarCodeResult result = layOutBarCode(settings, box);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(!result.geometry->bars.empty());
    QVERIFY(result.geometry->size.width() <= box.width() + 1);
    QVERIFY(result.geometry->size.height() <= box.height() + 1);

    const Decoded decoded = decode(paintedBarCode(settings, box));
    // Text and format are both compared, because the same digits could be read back from a symbol
    // of another type.
    QCOMPARE(decoded.text, expected);
    QCOMPARE(int(decoded.format), format);
}

// The reason column holds just a piece of the message, enough to tell that the value was refused
// for the right cause.
void SymbolsTest::badDataPrintsRedCross_data() {
    QTest::addColumn<BarCodeType>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("reason");

    QTest::newRow("EAN-13 with letters") << BarCodeType::Ean13 << u"78910003155A"_s << u"dígitos"_s;
    // The right check digit for these twelve digits is 7. The wrong one is reported, not silently
    // replaced.
    QTest::newRow("EAN-13 wrong check digit")
        << BarCodeType::Ean13 << u"7891000315500"_s << u"dígito verificador errado"_s;
    // Seven digits would suit EAN-8, but the type is not switched to fit the data.
    QTest::newRow("EAN-13 of seven digits")
        << BarCodeType::Ean13 << u"9638507"_s << u"12 dígitos"_s;
    QTest::newRow("EAN-8 of nine digits") << BarCodeType::Ean8 << u"963850740"_s << u"7 dígitos"_s;
    QTest::newRow("UPC-A wrong check digit")
        << BarCodeType::UpcA << u"036000291450"_s << u"dígito verificador errado"_s;
    QTest::newRow("UPC-E number system 2")
        << BarCodeType::UpcE << u"2234567"_s << u"sistema de numeração"_s;
    // Lower-case letters are refused instead of being turned into capitals, since the printed code
    // would then differ from the data.
    QTest::newRow("Code 39 lower case") << BarCodeType::Code39 << u"abc-123"_s << u"minúsculas"_s;
    QTest::newRow("Code 39 accent") << BarCodeType::Code39 << u"AÇÃO"_s << u"caractere"_s;
    // The euro sign is not part of Latin-1, whereas the accents in the rows that decode are.
    QTest::newRow("Code 128 outside Latin-1")
        << BarCodeType::Code128 << u"Preço € 10"_s << u"caractere"_s;
    QTest::newRow("Interleaved 2 of 5 odd length")
        << BarCodeType::Interleaved2of5 << u"12345"_s << u"par"_s;
    QTest::newRow("Interleaved 2 of 5 letters")
        << BarCodeType::Interleaved2of5 << u"12AB"_s << u"caractere"_s;
    QTest::newRow("Codabar letter inside") << BarCodeType::Codabar << u"A12X4B"_s << u"caractere"_s;
    QTest::newRow("Data Matrix too long")
        << BarCodeType::DataMatrix << QString(4000, u'x') << u"longos demais"_s;
}

void SymbolsTest::badDataPrintsRedCross() {
    QFETCH(BarCodeType, type);
    QFETCH(QString, data);
    QFETCH(QString, reason);

    BarCodeSymbol settings;
    settings.type = type;
    settings.data = data;
    const QSizeF box(60000, 20000);
    const BarCodeResult result = layOutBarCode(settings, box);
    QVERIFY(!result.ok());
    // The message must state the reason, the type's title and the start of the data. Twenty
    // characters are enough, so a text of 4000 need not be repeated in full.
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QVERIFY2(result.error.contains(barCodeTypeTitle(type)), qPrintable(result.error));
    QVERIFY2(result.error.contains(data.left(20)), qPrintable(result.error));
    QCOMPARE(barCodeDataError(settings), result.error); // the layout's check says the same

    // The cross only: no bar of any symbol.
    const QImage image = paintedBarCode(settings, box);
    // A count well above stray pixels shows the cross is really there. No dark pixel may remain,
    // because half a symbol under the cross could still be scanned.
    QVERIFY(countPixels(image, isRed) > 500);
    QCOMPARE(countPixels(image, isDark), 0);
    // The corner lies in the margin, so this shows that nothing was painted outside the box there.
    QCOMPARE(image.pixel(0, 0), QColor(Qt::white).rgb());
}

// Follows one symbol through three settings: narrowed to its box, grown past it, and without its
// text line. The settings object is reused, so each step also depends on what the previous ones
// left in it.
void SymbolsTest::barCodeFitsOrGrowsWithItsBox() {
    BarCodeSymbol settings;
    settings.type = BarCodeType::Code128;
    settings.data = u"PEDIDO-2024-001001"_s;
    settings.barWidth = 500;
    const QSizeF narrowBox(50000, 15000); // the symbol needs about 100 mm at that bar width

    const BarCodeResult fitted = layOutBarCode(settings, narrowBox);
    QVERIFY(fitted.ok());
    // The symbol would take about twice the box, so its bars are narrowed. It must also use more
    // than nine tenths of the width, as bars thinner than necessary scan worse.
    QVERIFY(fitted.geometry->size.width() <= narrowBox.width());
    QVERIFY(fitted.geometry->size.width() > narrowBox.width() * 0.9);
    QCOMPARE(decode(paintedBarCode(settings, narrowBox)).text, settings.data);

    settings.autoSize = true;
    const BarCodeResult grown = layOutBarCode(settings, narrowBox);
    QVERIFY(grown.ok());
    QVERIFY(grown.geometry->size.width() > 90000);
    // Auto-size changes the length alone; the height remains that of the box.
    QCOMPARE(grown.geometry->size.height(), narrowBox.height());
    // Painted in a box the layout did not grow, it is cut at the box.
    const QImage cut = paintedBarCode(settings, narrowBox);
    // (5000 + 50000) / 100 puts the box's right edge at pixel 550. The second count starts one
    // pixel later, leaving out the column where the edge may be blended.
    const int boxRight = int((margin + narrowBox.width()) / micrometresPerPixel);
    QVERIFY(countPixels(cut.copy(0, 0, boxRight, cut.height()), isDark) > 1000);
    QCOMPARE(
        countPixels(cut.copy(boxRight + 1, 0, cut.width() - boxRight - 1, cut.height()), isDark),
        0);

    // Without human-readable text the bars take the whole height.
    settings.autoSize = false;
    settings.printHumanReadable = false;
    const BarCodeResult bare = layOutBarCode(settings, narrowBox);
    QVERIFY(bare.geometry->texts.empty());
    QVERIFY(!fitted.geometry->texts.empty());
    // The text line takes its height from the bars, so without it the first bar is as tall as the
    // box, to within a micrometre.
    QVERIFY(std::abs(bare.geometry->bars.front().height() - narrowBox.height()) < 1);

    // The bar colour is the one asked for.
    settings.barColor = QColor(0, 0, 160);
    // The test must not capture anything, because countPixels takes a plain function pointer. With
    // 160 in the blue channel the bars do not count as dark, so the zero below means no black
    // remained.
    const QImage blue = paintedBarCode(settings, narrowBox);
    QVERIFY(countPixels(blue, [](QRgb p) { return qBlue(p) == 160 && qRed(p) == 0; }) > 1000);
    QCOMPARE(countPixels(blue, isDark), 0);
}

void SymbolsTest::barCodeStaysVectorInPdf() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"codigo.pdf"_s);
    {
        // The block ends the painter and then the writer, which completes the file before it is
        // read below.
        QPdfWriter writer(path);
        // At 25400 dots per inch one device unit is one micrometre, so the boxes need no scaling
        // here.
        writer.setResolution(25400);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        BarCodeSymbol settings;
        // No type is set, so the first symbol uses the default one of BarCodeSymbol; the second
        // changes the same settings to a QR Code.
        settings.data = u"12345678"_s;
        paintBarCode(painter, QRectF(10000, 10000, 60000, 20000), settings);
        settings.type = BarCodeType::QrCode;
        paintBarCode(painter, QRectF(10000, 40000, 30000, 30000), settings);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF"));
    // An embedded picture would show as an image object. Bars must stay shapes so that they print
    // sharply at any resolution.
    QVERIFY(!pdf.contains("/Subtype /Image"));
    QVERIFY(pdf.contains("/FontFile")); // the human-readable text is text
}

void SymbolsTest::richTextReadsContent_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");

    // The closing \par ends the second paragraph and does not open an empty third one.
    QTest::newRow("paragraphs") << rtf(uR"(\f0\fs20 Primeira linha\par Segunda\par)"_s)
                                << u"Primeira linha\nSegunda"_s;
    // Style sheet, document information and picture data hold no visible text. A group that starts
    // with \* is dropped if its word is unknown, so "oculto" disappears while the text after it
    // stays.
    QTest::newRow("skipped destinations")
        << rtf(uR"({\stylesheet{\s0 Normal;}}{\info{\author Fulano}}{\*\generator Gerador 1.0;})"_s
               uR"({\pict\pngblip 89504e47}{\*\desconhecido oculto}visível)"_s)
        << u"visível"_s;
    // An unknown word is dropped together with its number and the one space that ends it, so the
    // letters close up to "abc".
    QTest::newRow("unknown control words")
        << rtf(uR"(a\palavradesconhecida12 b\xyz c)"_s) << u"abc"_s;
    QTest::newRow("Windows-1252 escapes")
        << rtf(uR"(Situa\'e7\'e3o: \'80 5,00 \'96 ok)"_s) << u"Situação: € 5,00 – ok"_s;
    // The same byte stands for another letter here: F8 is "ř" in code page 1250 and "ø" in 1252.
    QTest::newRow("another code page")
        << uR"({\rtf1\ansi\ansicpg1250 P\'f8\'edli\'9a)"_s + u'}' << u"Příliš"_s;
    // The document names no code page, but its font has the Russian charset 204, so CF is read as
    // Cyrillic.
    QTest::newRow("font charset") << uR"({\rtf1{\fonttbl{\f0\fcharset204 Arial;}}\f0 \'cf)"_s + u'}'
                                  << u"П"_s;
    QTest::newRow("unicode with fallback")
        << rtf(uR"(a\u8364?b \uc2\u8212--c \uc0\u231 d)"_s) << u"a€b —c çd"_s;
    // The numbers are signed 16-bit values. Adding 65536 gives 55357 and 56842, the two halves
    // D83D and DE0A of a single character.
    QTest::newRow("surrogate pair") << rtf(uR"(\u-10179?\u-8694?)"_s) << u"😊"_s;
    QTest::newRow("escaped symbols")
        << rtf(uR"(\{chave\} \\ barra\~fim)"_s) << u"{chave} \\ barra fim"_s;
    QTest::newRow("line and tab") << rtf(uR"(a\line b\tab c\bullet)"_s) << u"a\nb\tc•"_s;
    // \pntext repeats the bullet for readers without lists. It is dropped because the list draws
    // its own mark.
    QTest::newRow("bullet text not doubled")
        << rtf(uR"({\pntext\f1\'b7\tab}{\*\pn\pnlvlblt\pnf1{\pntxtb\'b7}}item)"_s) << u"item"_s;
    // The four bytes after the word and its space are raw data. Their braces must not be counted,
    // or the document would end too early.
    QTest::newRow("binary data skipped") << rtf(uR"(a\bin4 }}{}b)"_s) << u"ab"_s;
    QTest::newRow("text after the document") << uR"({\rtf1 dentro}fora)"_s << u"dentro"_s;
    QTest::newRow("plain text") << u"linha 1\nlinha 2"_s << u"linha 1\nlinha 2"_s;
}

void SymbolsTest::richTextReadsContent() {
    QFETCH(QString, input);
    QFETCH(QString, text);
    const auto document = readRichText(input);
    QCOMPARE(document->toPlainText(), text);
}

// Formatting ends with its group, so each word shows its own setting and none of its neighbour's.
// The second space before "liso" is text; the first one merely ends the control word.
void SymbolsTest::richTextReadsFormatting() {
    const auto document = readRichText(
        rtf(uR"(\f0\fs20 normal {\b negrito} {\i it\'e1lico} {\ul sublinhado\ulnone  liso})"_s
            uR"( {\strike riscado} {\f1\fs30\cf1 times} {\cf2\b\i azul\plain simples})"_s));

    QCOMPARE(formatAt(*document, u"normal"_s).fontWeight(), int(QFont::Normal));
    QCOMPARE(formatAt(*document, u"negrito"_s).fontWeight(), int(QFont::Bold));
    QVERIFY(formatAt(*document, u"itálico"_s).fontItalic());
    QVERIFY(formatAt(*document, u"sublinhado"_s).fontUnderline());
    QVERIFY(!formatAt(*document, u"liso"_s).fontUnderline());
    QVERIFY(formatAt(*document, u"riscado"_s).fontStrikeOut());
    QVERIFY(!formatAt(*document, u"normal"_s).fontItalic());

    const QTextCharFormat times = formatAt(*document, u"times"_s);
    QCOMPARE(times.fontFamilies().toStringList(), QStringList{u"Times New Roman"_s});
    // Sizes come in half points: \fs30 is 15 pt, and 15 * 25400 / 72 rounds to 5292. The pixel
    // size holds micrometres because painting uses that unit.
    QCOMPARE(times.property(QTextFormat::FontPixelSize).toInt(), 5292); // 15 pt in micrometres
    QCOMPARE(times.foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat normal = formatAt(*document, u"normal"_s);
    QCOMPARE(normal.fontFamilies().toStringList(), QStringList{u"Arial"_s});
    QCOMPARE(normal.property(QTextFormat::FontPixelSize).toInt(), 3528); // 10 pt

    const QTextCharFormat blue = formatAt(*document, u"azul"_s);
    QCOMPARE(blue.foreground().color(), QColor(0, 0, 128));
    QCOMPARE(blue.fontWeight(), int(QFont::Bold));
    // \plain resets the characters inside the same group: bold, italic and colour go, and the size
    // returns to 12 pt, not to the 10 pt set at the beginning.
    const QTextCharFormat plain = formatAt(*document, u"simples"_s);
    QCOMPARE(plain.fontWeight(), int(QFont::Normal));
    QVERIFY(!plain.fontItalic());
    QCOMPARE(plain.foreground().color(), QColor(Qt::black));
    QCOMPARE(plain.property(QTextFormat::FontPixelSize).toInt(), 4233); // RTF's default 12 pt
}

void SymbolsTest::richTextReadsParagraphsAndLists() {
    const auto document = readRichText(rtf(
        uR"(\pard\qc Centro\par\qr Direita\par\qj Justificado\par\pard Esquerda\par)"_s
        uR"({\pntext\f1\'b7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'b7}}\fi-360\li720 um\par)"_s
        uR"({\pntext\f1\'b7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'b7}}\fi-360\li720 dois\par)"_s
        uR"(\pard{\pntext 1.\tab}{\*\pn\pnlvlbody\pndec{\pntxta.}}\fi-360\li720 primeiro\par)"_s
        uR"({\pntext 2.\tab}{\*\pn\pnlvlbody\pndec{\pntxta.}}segundo\par)"_s
        uR"(\pard\li1440 recuado\qc\par)"_s));

    QStringList texts;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        texts << block.text();
    // Nine texts from nine \par words: the last one adds no empty block, and no bullet or number
    // has slipped into the text.
    QCOMPARE(texts, (QStringList{u"Centro"_s, u"Direita"_s, u"Justificado"_s, u"Esquerda"_s,
                                 u"um"_s, u"dois"_s, u"primeiro"_s, u"segundo"_s, u"recuado"_s}));

    const auto block = [&](int i) {
        return document->findBlockByNumber(i);
    };
    // The mask removes the vertical and other flags, so just the horizontal alignment is compared.
    QCOMPARE(block(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(block(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(block(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    QCOMPARE(block(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    QVERIFY(!block(3).textList());

    QTextList* bullets = block(4).textList();
    QVERIFY(bullets);
    // Neighbouring items of the same kind must share one list object. With a list each, a numbered
    // item would start at 1 again.
    QCOMPARE(block(5).textList(), bullets);
    QCOMPARE(bullets->format().style(), QTextListFormat::ListDisc);
    QTextList* numbers = block(6).textList();
    // The numbered items follow the bullets directly, yet the change of kind must start a new
    // list.
    QVERIFY(numbers && numbers != bullets);
    QCOMPARE(block(7).textList(), numbers);
    QCOMPARE(numbers->format().style(), QTextListFormat::ListDecimal);
    // The number is the item's place in the list, and the point comes from \pntxta; the "2." in
    // the source text was dropped.
    QCOMPARE(numbers->itemText(block(7)), u"2."_s);

    // The last paragraph keeps its own properties; twips become micrometres.
    QVERIFY(!block(8).textList());
    // \qc stands after the word and before \par. Paragraph properties count as they are when the
    // paragraph ends, so it still centres this one.
    QCOMPARE(block(8).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // 1440 twips are one inch, which is 25400 micrometres.
    QCOMPARE(block(8).blockFormat().leftMargin(), 25400.0);
}

void SymbolsTest::richTextSurvivesAnyInput() {
    // Nesting far past the limit: the text inside is dropped, the rest reads.
    const QString deep = u"{\\rtf1 antes"_s + QString(200000, u'{') + u"fundo"_s +
                         QString(200000, u'}') + u"depois}"_s;
    QCOMPARE(readRichText(deep)->toPlainText(), u"antesdepois"_s);

    // Every cut of a real document reads without harm and never shows a control word.
    const QString sample =
        rtf(uR"(\viewkind4\uc1\pard\qc\b\f0\fs24 T\'edtulo\b0\par{\*\pn\pnlvlblt{\pntxtb\'b7}})"_s
            uR"(\u8364?\'e7{\pict\wmetafile8 0100}\cf1 fim\par)"_s);
    // Starts with the empty text and ends with the whole document, so the cuts fall inside control
    // words, hexadecimal escapes, the picture group and the header tables as well.
    for (int length = 0; length <= sample.size(); ++length) {
        const QString text = readRichText(sample.left(length))->toPlainText();
        QVERIFY2(!text.contains(u"\\fs"_s) && !text.contains(u"wmetafile"_s), qPrintable(text));
    }
    // Bytes as they come, raw high bytes in Windows-1252.
    QCOMPARE(readRichText(QByteArray("{\\rtf1 a\x80\\'zz\\'4}"))->toPlainText(), u"a€"_s);
}

// Height is measured for a given width, and the painting below uses the narrower one. There the
// text is more than 3 * 4000 high, so it is sure to overflow a box of 10000.
void SymbolsTest::richTextMeasuresAndClips() {
    QString words;
    for (int i = 0; i < 60; ++i)
        words += u"palavra "_s;
    const auto document = readRichText(rtf(u"\\fs24 "_s + words));

    const double wide = richTextHeight(*document, 150000);
    const double narrow = richTextHeight(*document, 40000);
    QVERIFY(wide > 4000);       // at least a line of 12 pt
    // The narrow column is 3.75 times narrower, so the same words need roughly that many times the
    // lines.
    QVERIFY(narrow > 3 * wide); // the same words on many more lines

    // Painted in a box smaller than the text: ink inside it, none outside.
    const QRectF box(margin, margin, 40000, 10000);
    QImage image = blankImage(box.size());
    {
        QPainter painter(&image);
        painter.scale(1 / micrometresPerPixel, 1 / micrometresPerPixel);
        paintRichText(painter, *document, box);
    }
    const QRect inBox(int(margin / micrometresPerPixel), int(margin / micrometresPerPixel),
                      int(box.width() / micrometresPerPixel),
                      int(box.height() / micrometresPerPixel));
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any pixel that is not pure white counts as ink. The box is widened by one pixel on
            // each side, as its edge may fall within a blended pixel.
            if (image.pixel(x, y) != QColor(Qt::white).rgb())
                (inBox.adjusted(-1, -1, 1, 1).contains(x, y) ? inside : outside) += 1;
        }
    }
    QVERIFY(inside > 500);
    QCOMPARE(outside, 0);
}

// Checks the printed page by its draw commands: each command's rectangle tells where to look, and
// the page image tells what was really painted there.
void SymbolsTest::reportPrintsEverySymbol() {
    const PrintedReport printed = printSymbolsReport();
    const QImage image = pageImage(printed.page);

    QStringList decoded;
    QStringList crossed;
    QList<QRect> richTexts;
    for (const DrawCommand& command : printed.page.commands) {
        if (command.kind == DrawCommand::Kind::RichText)
            richTexts << command.rect;
        if (command.kind != DrawCommand::Kind::BarCode)
            continue;
        const QImage part = partUnder(image, command.rect);
        // Any red marks the symbol as refused. The command still holds the data that could not be
        // drawn, which is what gets listed.
        if (countPixels(part, isRed) > 0) {
            QCOMPARE(countPixels(part, isDark), 0);
            crossed << command.text;
        } else {
            decoded << decode(part).text;
        }
    }
    // Fixed data, data of every row (a linear and a matrix symbol each), and
    // the one value Code 128 cannot hold crossed out.
    QCOMPARE(decoded, (QStringList{u"7891000315507"_s, u"https://exemplo.com.br/pedido/1001"_s,
                                   u"VOL-3"_s, u"JNQ03001011"_s, u"JNQ03001011"_s, u"SB1010-77"_s,
                                   u"SB1010-77"_s, u"Peça € 10"_s}));
    // The same value is also in the decoded list, because the matrix symbol of that row can hold
    // the euro sign. Three rows with two symbols each and three fixed ones make nine: eight
    // decoded and this one crossed.
    QCOMPARE(crossed, QStringList{u"Peça € 10"_s});
    // The message begins with the component's name, so a user can find the object in the layout,
    // and then gives the type, the data and the reason.
    QCOMPARE(printed.messages,
             QStringList{u"CodigoItem: Código de barras Code 128 com os dados \"Peça € 10\": "
                         u"caractere que o código não aceita (Error 204: Invalid character in "
                         u"input data (ISO/IEC 8859-1 only))"_s});

    // The auto-sized Code 39 turned on its side took its symbol's length; its
    // bars keep the box's width.
    const auto volume = std::find_if(
        printed.page.commands.begin(), printed.page.commands.end(), [](const DrawCommand& c) {
            return c.kind == DrawCommand::Kind::BarCode && c.text == u"VOL-3";
        });
    // On its side the symbol runs down the page, so auto-size acts on the height and the width
    // keeps the 12 mm of the layout.
    QVERIFY(volume->rect.height() > 30000);
    QCOMPARE(volume->rect.width(), 12000);

    // The layout's rich text grew to hold its two paragraphs; each row's prints.
    QCOMPARE(richTexts.size(), 4);
    QVERIFY(richTexts.front().height() > 6000);
    // No zone is added around the box here, so ink from neighbouring objects cannot make an empty
    // text pass.
    for (const QRect& box : richTexts)
        QVERIFY(countPixels(partUnder(image, box, 0), isDark) > 200);
}

// Creates the application object first, because Qt needs one to lay out and paint text with fonts.
QTEST_MAIN(SymbolsTest)
#include "tst_symbols.moc"

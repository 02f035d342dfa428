// Page layout: the small layout decisions and display formats from tables,
// whole reports against the page listings kept beside them, and PDF output.

#include "casereport.h"
#include "corpus.h"

#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/layout/bandfitting.h"
#include "reportengine/layout/displayformat.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/layout/printevents.h"
#include "reportengine/layout/textmetrics.h"
#include "reportengine/model/report.h"
#include "reportengine/render/pagepainter.h"

#include <QDateTime>
#include <QDir>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

QString pagesDir() {
    return enginetest::corpusDir() + u"/../pages"_s;
}

// A fixed moment, passed to each PageBuilder below, so a report that prints its date or time gives
// the same text on each run.
const QDateTime printTime(QDate(2024, 3, 1), QTime(10, 0));

using Fixture = enginetest::CaseReport;

// Calculation code stand-in: records every call and acts as a report's
// code would (a running value per client, a caption changed, a row hidden).
class RecordingEvents : public PrintEvents {
public:
    QStringList calls;
    // Set by startPass and used unchecked by startPage, print and calc, so those may only run once
    // a pass has started.
    PrintState* state = nullptr;
    int passes = 0;

    // Clearing the list here leaves only the last pass in calls once build() returns, while passes
    // keeps counting across them.
    void startPass(PrintState& printState) override {
        state = &printState;
        ++passes;
        calls.clear();
        calls << u"pass"_s;
    }
    void beforePrint(const ReportItem& item) override { calls << u"before "_s + item.objectName(); }
    void afterPrint(const ReportItem& item) override { calls << u"after "_s + item.objectName(); }
    void startPage(const ReportItem& report) override {
        calls << u"start page %1 of %2"_s.arg(state->pageNumber()).arg(state->pageCount());
        (void)report;
    }
    // No blank stands between the words and the name, so the entry for the report reads "end
    // pageReport".
    void endPage(const ReportItem& report) override {
        calls << u"end page"_s + report.objectName();
    }
    // Visible is written on each row, true as well as false, so hiding one row doesn't carry over
    // to the next. Rows count from 0, which makes the fourth row number 3.
    void print(const ReportItem& component) override {
        // The row of "Caibro" (the fourth) hides its item text.
        if (component.objectName() == u"DBTextItem"_s)
            state->setValue(component, "Visible", state->currentRow(pipeline) != 3);
    }
    void getText(const ReportItem& component, QString& text) override {
        if (component.objectName() == u"LabelTotal"_s)
            text = text.toUpper();
    }
    // A null value starts a new sum with the current row's amount; otherwise the amount is added
    // to what the variable already holds. Visible plays no part, so a row that print hides still
    // counts in the total.
    void calc(const ReportItem& variable, QVariant& value) override {
        calls << u"calc "_s + variable.objectName();
        const QVariant amount = state->fieldValue(pipeline, u"VALOR"_s);
        value = value.isNull() ? amount.toDouble() : value.toDouble() + amount.toDouble();
    }
    // Borrowed, not owned. The test sets it before build(), because print and calc ask the state
    // for this pipeline's row and field.
    Pipeline* pipeline = nullptr;
};

// Words of a PDF with their boxes in points, from poppler's pdftotext.
struct PdfWord {
    QString text;
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
};
// Runs the external pdftotext program, which must be on the path, and reads its word boxes from
// standard output; the "-" argument sends them there instead of to a file.
QList<PdfWord> pdfWords(const QString& pdfPath) {
    QProcess process;
    process.start(u"pdftotext"_s, {u"-bbox"_s, pdfPath, u"-"_s});
    // waitForFinished also returns false when the program could not be started. qFatal then ends
    // the whole test program, not just the current test.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        qFatal("pdftotext failed");
    // The raw string needs its own delimiter "re" because the pattern itself contains a bracket
    // followed by a quote, which would end a plain one. Being static, the expression is built
    // once.
    static const QRegularExpression word(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"_s);
    QList<PdfWord> words;
    auto matches = word.globalMatch(QString::fromUtf8(process.readAllStandardOutput()));
    while (matches.hasNext()) {
        const auto match = matches.next();
        // The captures come in the order xMin, yMin, xMax, text, while PdfWord starts with its
        // text and ends with yMin, hence 4, 1, 3, 2.
        words.append({match.captured(4), match.captured(1).toDouble(), match.captured(3).toDouble(),
                      match.captured(2).toDouble()});
    }
    return words;
}

// An inch is 25400 micrometres or 72 points, so 15000 micrometres become about 42.5 points.
double points(int micrometres) {
    return micrometres * 72.0 / 25400.0;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Q_OBJECT in a .cpp file is why the .moc file is
// included at the end.
class PagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placeBand_data();
    void placeBand();
    void stretchAndBreaks();
    void numberFormats_data();
    void numberFormats();
    void dateFormats_data();
    void dateFormats();
    void jsonRows();
    void goldenPages_data();
    void goldenPages();
    void pdfHoldsEveryPage();
    void painterDrawsOnScreenScale();
    void textFitting_data();
    void textFitting();
    void placedGlyphsFollowTheLayout_data();
    void placedGlyphsFollowTheLayout();
    void pdfTextStandsWhereTheLayoutPutIt();
    void textIsCutAtItsBox();
    void eventsRunAtTheirPoints();
    void pagesHandedOverAsTheyComplete();
};

void PagesTest::placeBand_data() {
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("newPage");
    QTest::addColumn<int>("top");
    // Free space from the cursor to 100000; pages start at 10000.
    QTest::newRow("fits") << 20000 << 5000 << false << 20000;
    // The limit itself still counts as room: 95000 + 5000 is exactly 100000 and stays, while 95001
    // ends one past it and moves to the next page.
    QTest::newRow("fits exactly") << 95000 << 5000 << false << 95000;
    QTest::newRow("one too many") << 95001 << 5000 << true << 10000;
    // At the top of a page a new one would offer no more room, so the band stays although it
    // overflows. Breaking here would repeat for page after page without placing it.
    QTest::newRow("taller than a page, on an empty page") << 10000 << 200000 << false << 10000;
    QTest::newRow("taller than a page, after others") << 30000 << 200000 << true << 10000;
    // A band of no height needs no room, so it stays even where the page is full.
    QTest::newRow("empty band at the limit") << 100000 << 0 << false << 100000;
}

void PagesTest::placeBand() {
    QFETCH(int, cursor);
    QFETCH(int, height);
    QFETCH(bool, newPage);
    QFETCH(int, top);
    // The namespace must be written out: inside this method the plain name finds the test slot
    // placeBand, which hides the free function. The last two arguments are the lower limit of the
    // page and the top of a new one.
    const BandPlacement placement = reportengine::placeBand(cursor, height, 100000, 10000);
    QCOMPARE(placement.startsNewPage, newPage);
    QCOMPARE(placement.top, top);
}

void PagesTest::stretchAndBreaks() {
    QCOMPARE(stretchedHeight(5000, 12000, true), 12000);
    QCOMPARE(stretchedHeight(5000, 12000, false), 5000);
    // Stretching only grows a band: content of 3000 leaves the designed 5000 as it is.
    QCOMPARE(stretchedHeight(5000, 3000, true), 5000);
    // A line is 1.2 times the font size: 10 points are 3527.8 micrometres, times 1.2 gives 4233.
    QCOMPARE(lineHeight(10), 4233);
    QCOMPARE(lineHeight(12), 5080);
    // With the first argument true the group breaks even though both values are equal.
    QVERIFY(groupBreaks(true, QVariant(1), QVariant(1)));
    QVERIFY(!groupBreaks(false, QVariant(u"A"_s), QVariant(u"A"_s)));
    QVERIFY(groupBreaks(false, QVariant(u"A"_s), QVariant(u"B"_s)));
    // Null counts as a value of its own: it differs from "A" and so breaks, but two nulls in a row
    // belong to the same group.
    QVERIFY(groupBreaks(false, QVariant(u"A"_s), QVariant()));
    QVERIFY(!groupBreaks(false, QVariant(), QVariant()));
}

// Masks use a comma for grouping and a dot for decimals, whereas the printed text has them the
// other way round: 1234567.891 gives 1.234.567,89.
void PagesTest::numberFormats_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped two decimals") << 1234567.891 << u"#,0.00"_s << u"1.234.567,89"_s;
    QTest::newRow("small grouped") << 12.5 << u"#,0.00"_s << u"12,50"_s;
    QTest::newRow("zero grouped") << 0.0 << u"#,0.00"_s << u"0,00"_s;
    QTest::newRow("negative") << -1234.5 << u"#,0.00"_s << u"-1.234,50"_s;
    // 0.125 has an exact binary form, so this is a true half; rounding halves to the even digit
    // would give 0,12.
    QTest::newRow("rounds half up") << 0.125 << u"0.00"_s << u"0,13"_s;
    QTest::newRow("optional decimals") << 2.5 << u"0.##"_s << u"2,5"_s;
    // When no optional digit is left the decimal comma goes too, giving "2" and not "2,".
    QTest::newRow("optional decimals, whole") << 2.0 << u"0.##"_s << u"2"_s;
    QTest::newRow("no decimals") << 1234.6 << u"#,0"_s << u"1.235"_s;
    QTest::newRow("leading zeros") << 7.0 << u"000"_s << u"007"_s;
    QTest::newRow("currency prefix") << 1500.0 << u"R$ #,0.00"_s << u"R$ 1.500,00"_s;
    QTest::newRow("quoted suffix") << 3.0 << u"0 \"m³\""_s << u"3 m³"_s;
    // The section after the semicolon formats negative values and supplies its own sign, here the
    // brackets, so no minus is added.
    QTest::newRow("negative section") << -5.0 << u"0.00;(0.00)"_s << u"(5,00)"_s;
    QTest::newRow("zero section") << 0.0 << u"0.00;-0.00;\"zero\""_s << u"zero"_s;
    // The sign follows the rounded number: -0.001 becomes zero at two decimals and must not print
    // as -0,00.
    QTest::newRow("tiny negative rounds to zero") << -0.001 << u"0.00"_s << u"0,00"_s;
    // Without a mask there is no grouping and no padding of decimals, but the decimal comma
    // remains.
    QTest::newRow("no mask") << 1250.5 << QString() << u"1250,5"_s;
}

void PagesTest::numberFormats() {
    QFETCH(double, value);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(formatNumber(value, mask), expected);
}

void PagesTest::dateFormats_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    // Day 5, month 1, hour 9, minute 7 and second 3 all differ, so two parts mixed up would show
    // in the text.
    const QDateTime moment(QDate(2024, 1, 5), QTime(9, 7, 3));
    QTest::newRow("day month year") << QVariant(moment) << u"dd/mm/yyyy"_s << u"05/01/2024"_s;
    QTest::newRow("short parts") << QVariant(moment) << u"d/m/yy"_s << u"5/1/24"_s;
    // mm normally stands for the month; straight after the hours it means minutes, so 07 is
    // expected and not 01.
    QTest::newRow("minutes after hours") << QVariant(moment) << u"hh:mm"_s << u"09:07"_s;
    QTest::newRow("n for minutes") << QVariant(moment) << u"hh:nn:ss"_s << u"09:07:03"_s;
    // The quotes keep "de" as plain text, otherwise its d would be read as the day.
    QTest::newRow("month name") << QVariant(moment) << u"d 'de' mmmm 'de' yyyy"_s
                                << u"5 de janeiro de 2024"_s;
    QTest::newRow("date, no mask") << QVariant(QDate(2024, 12, 31)) << QString() << u"31/12/2024"_s;
    QTest::newRow("integer, no mask") << QVariant(qint64(1234)) << QString() << u"1234"_s;
    QTest::newRow("integer, mask") << QVariant(qint64(1234)) << u"#,0.00"_s << u"1.234,00"_s;
    // Null gives an empty text even under a number mask, so a missing amount can be told from
    // 0,00.
    QTest::newRow("null prints empty") << QVariant() << u"#,0.00"_s << QString();
    // A mask has no effect on text values.
    QTest::newRow("text as is") << QVariant(u"Tábua"_s) << u"#,0.00"_s << u"Tábua"_s;
}

void PagesTest::dateFormats() {
    QFETCH(QVariant, value);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(formatValue(value, mask), expected);
}

void PagesTest::jsonRows() {
    const auto source = rowsFromJson(R"([
        {"N": 3, "X": 1.25, "D": "2024-01-31", "T": "2024-01-31T08:30:00", "S": "2024-1-3"},
        {"N": null, "B": true, "L": {"base64": "AAEC/w=="}}
    ])");
    QVERIFY(!source->isOpen());
    source->open();
    QStringList names;
    for (const DataField& field : source->fields())
        names << field.name;
    // The fields are the first row's keys in sorted order, followed by those that first appear in
    // the second row, B and L. The column numbers used below rest on this order.
    QCOMPARE(names, (QStringList{u"D"_s, u"N"_s, u"S"_s, u"T"_s, u"X"_s, u"B"_s, u"L"_s}));
    QCOMPARE(source->rowCount(), 2);
    QCOMPARE(source->value(0, 0), QVariant(QDate(2024, 1, 31)));
    QCOMPARE(source->value(0, 1), QVariant(qint64(3)));
    // Without zero padding the text is not taken for a date and stays a string, unlike field D.
    QCOMPARE(source->value(0, 2), QVariant(u"2024-1-3"_s));
    QCOMPARE(source->value(0, 3), QVariant(QDateTime(QDate(2024, 1, 31), QTime(8, 30))));
    QCOMPARE(source->value(0, 4), QVariant(1.25));
    QVERIFY(source->value(1, 1).isNull());
    QVERIFY(source->value(1, 0).isNull()); // absent key
    QCOMPARE(source->value(1, 5), QVariant(true));
    // An object holding a "base64" key becomes a byte array, here the four bytes 00 01 02 ff.
    QCOMPARE(source->value(1, 6), QVariant(QByteArray::fromHex("000102ff")));

    // Four kinds of input are refused with an Error: a top level that is no array, array entries
    // that are no objects, text cut short, and a character outside the base64 alphabet.
    QVERIFY_THROWS_EXCEPTION(Error, rowsFromJson(R"({"N": 1})"));
    QVERIFY_THROWS_EXCEPTION(Error, rowsFromJson(R"([1, 2])"));
    QVERIFY_THROWS_EXCEPTION(Error, rowsFromJson("[{"));
    QVERIFY_THROWS_EXCEPTION(Error, rowsFromJson(R"([{"L": {"base64": "A*B="}}])"));
}

// Each folder becomes its own row, so a new case needs no change here, and a failure is reported
// under the folder's name.
void PagesTest::goldenPages_data() {
    QTest::addColumn<QString>("folder");
    const QDir cases(pagesDir());
    for (const QString& name : cases.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QTest::newRow(qPrintable(name)) << cases.filePath(name);
}

// Each folder under pages/ holds template.txt, data/<Pipeline>.json and
// expected.txt, the page listing followed by the run's messages.
// FOLHASTRO_UPDATE_GOLDEN=1 rewrites the listings after a deliberate change
// (then read the diff).
void PagesTest::goldenPages() {
    QFETCH(QString, folder);
    Fixture fixture(folder);
    PageBuilder builder(fixture.report, printTime);
    QString listing = dumpPages(builder.build());
    // Messages are read after build() and added below the pages, so one that appears or disappears
    // also counts as a difference.
    for (const QString& message : builder.messages())
        listing += u"message "_s + message + u'\n';
    QCOMPARE(listing, enginetest::goldenListing(folder + u"/expected.txt"_s, listing));
}

void PagesTest::pdfHoldsEveryPage() {
    Fixture fixture(pagesDir() + u"/breaks-and-subreports"_s);
    const std::vector<Page> pages = PageBuilder(fixture.report, printTime).build();
    QCOMPARE(pages.size(), std::size_t(3));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"romaneio.pdf"_s);
    writePdf(pages, path, u"romaneio"_s);
    const QByteArray pdf = enginetest::readFile(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    // The line end after "/Page" keeps the "/Type /Pages" entry of the page tree out of the count.
    QCOMPARE(pdf.count("/Type /Page\n"), qsizetype(3));
    // Landscape 148 x 105 mm, in whole points.
    QCOMPARE(pdf.count("/MediaBox [0 0 420.000000 298.000000]"), qsizetype(3));

    QVERIFY_THROWS_EXCEPTION(Error, writePdf(pages, dir.filePath(u"no/such/dir/x.pdf"_s)));

    // Progress counts the pages; a cancel part way keeps the earlier file
    // and leaves nothing else in the folder.
    std::vector<int> seen;
    // Returning true means go on. With three pages this accepts 0 and 1 and stops at 2; a wrong
    // total would stop it at the first call and show up in seen.
    const auto cancelAtSecond = [&seen](int done, int total) {
        seen.push_back(done);
        return total == 3 && done < 2;
    };
    QCOMPARE(writePdf(pages, path, {}, cancelAtSecond), ExportResult::Cancelled);
    QCOMPARE(seen, (std::vector<int>{0, 1, 2}));
    // The cancelled run targeted the file written above, which must still hold the same bytes.
    QCOMPARE(enginetest::readFile(path), pdf);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"romaneio.pdf"_s});
    const QString fresh = dir.filePath(u"novo.pdf"_s);
    // Cancelling works the same where no earlier file exists: nothing may appear under the new
    // name. seen keeps growing here, so it is cleared before the next run.
    QCOMPARE(writePdf(pages, fresh, {}, cancelAtSecond), ExportResult::Cancelled);
    QVERIFY(!QFile::exists(fresh));
    seen.clear();
    QCOMPARE(writePdf(pages, fresh, {},
                      [&seen](int done, int) {
                          seen.push_back(done);
                          return true;
                      }),
             ExportResult::Written);
    // Three pages give four calls: one with 0 before any page is done, then one after each page.
    QCOMPARE(seen, (std::vector<int>{0, 1, 2, 3}));
    QVERIFY(enginetest::readFile(fresh).startsWith("%PDF-"));
}

void PagesTest::painterDrawsOnScreenScale() {
    // Two pixels a millimetre, as a preview would draw.
    Fixture fixture(pagesDir() + u"/groups-and-totals"_s);
    const std::vector<Page> pages = PageBuilder(fixture.report, printTime).build();
    // 420 x 594 pixels at two a millimetre are 210 x 297 mm, an A4 page.
    QImage image(420, 594, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Pages are drawn in micrometres, so 1000 units must cover two pixels.
    painter.scale(2 / 1000.0, 2 / 1000.0);
    paintPage(painter, pages.front());
    painter.end();

    QCOMPARE(image.pixelColor(370, 27), QColor(Qt::red)); // the logo, from the stored bitmap
    QVERIFY(image.pixelColor(200, 42).lightness() < 128); // the rule under the header
    QCOMPARE(image.pixelColor(200, 300), QColor(Qt::white));
    // Dark pixels are counted along one row, 13 mm down and from 10 to 70 mm across. A minimum
    // count, not exact pixels, leaves room for differences in how glyphs are smoothed.
    int inked = 0; // the title's glyphs
    for (int x = 20; x < 140; ++x)
        inked += image.pixelColor(x, 26).lightness() < 128 ? 1 : 0;
    QVERIFY(inked > 10);
}

void PagesTest::textFitting_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<QStringList>("lines");
    // Arial 10 (Liberation Sans): "Entregar pela manhã" is 32.9 mm wide, 34.9 mm in bold.
    QTest::newRow("fits") << u"Tábua"_s << 40000 << false << true << QStringList{u"Tábua"_s};
    // The first three words take 32.9 mm of the 34 mm; in the next row bold makes them 34.9 mm, so
    // "manhã" moves down.
    QTest::newRow("breaks at the last blank that fits")
        << u"Entregar pela manhã no depósito"_s << 34000 << false << true
        << QStringList{u"Entregar pela manhã"_s, u"no depósito"_s};
    QTest::newRow("bold is wider") << u"Entregar pela manhã no depósito"_s << 34000 << true << true
                                   << QStringList{u"Entregar pela"_s, u"manhã no depósito"_s};
    // The long word starts on a fresh line and is cut after as many letters as fit. Its remainder
    // "CO" shares a line with the word that follows.
    QTest::newRow("a word wider than the box is cut")
        << u"Ver SEMESPACOSEMESPACO fim"_s << 20000 << false << true
        << QStringList{u"Ver"_s, u"SEMESPAC"_s, u"OSEMESPA"_s, u"CO fim"_s};
    // Each line takes at least one letter even if it doesn't fit, otherwise wrapping would never
    // advance.
    QTest::newRow("box narrower than a letter")
        << u"abc"_s << 100 << false << true << QStringList{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("blanks at a break dropped, inside kept")
        << u"um  dois    tres quatro cinco"_s << 20000 << false << true
        << QStringList{u"um  dois"_s, u"tres quatro"_s, u"cinco"_s};
    QTest::newRow("leading blanks kept")
        << u"   recuo"_s << 40000 << false << true << QStringList{u"   recuo"_s};
    // "\r\n" counts as one line end, not two, and a lone "\r" as one as well. They break the text
    // even with wrapping off.
    QTest::newRow("line ends always break") << u"a\r\nb\nc\rd"_s << 40000 << false << false
                                            << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("empty lines kept")
        << u"a\n\nb"_s << 40000 << false << true << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("no wrap keeps a long line")
        << u"Entregar pela manhã no depósito"_s << 10000 << false << false
        << QStringList{u"Entregar pela manhã no depósito"_s};
}

// The lines a text breaks into, and that each wrapped line really fits.
void PagesTest::textFitting() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, bold);
    QFETCH(bool, wrap);
    QFETCH(QStringList, lines);
    FontSpec font;
    font.bold = bold;
    const QStringList wrapped = wrapText(text, font, width, wrap);
    QCOMPARE(wrapped, lines);
    if (!wrap)
        return;
    // A single letter may be wider than its box, so lines of one character are exempt. The half
    // micrometre allows for fractions in the measured width.
    for (const QString& line : wrapped)
        QVERIFY2(line.size() <= 1 || textWidth(font, line) <= width + 0.5, qPrintable(line));
}

void PagesTest::placedGlyphsFollowTheLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("blankWidth");
    QTest::addColumn<bool>("placed");
    QTest::newRow("plain") << u"Tábua de angelim, ção"_s << 0.0 << true;
    // Every blank widens, two in a row as well: the layout counted both.
    QTest::newRow("justified, a double blank") << u"um  dois tres"_s << 700.0 << true;
    QTest::newRow("a tab needs the text engine") << u"a\tb"_s << 0.0 << false;
    QTest::newRow("a combining mark") << u"Jose\u0301"_s << 0.0 << false;
    QTest::newRow("beyond the Latin ranges") << u"\u05e9\u05dc\u05d5\u05dd"_s << 0.0 << false;
}

// A line drawn as placed glyphs ends where the layout measured it: its
// width plus the room added to each blank.
void PagesTest::placedGlyphsFollowTheLayout() {
    QFETCH(QString, text);
    QFETCH(double, blankWidth);
    QFETCH(bool, placed);
    const FontSpec font;
    const QGlyphRun glyphs = placedGlyphs(font, text, blankWidth);
    // An empty glyph run is how placedGlyphs declines a text that can't be set one glyph per
    // character.
    QCOMPARE(!glyphs.isEmpty(), placed);
    if (!placed)
        return;
    const QList<QPointF> positions = glyphs.positions();
    QCOMPARE(positions.size(), text.size());
    // Without its last character the text is as wide as the point where that character starts.
    // None of the texts placed here ends in a blank, so all blanks lie before that point.
    const double lastStart = textWidth(font, text.chopped(1)) + blankWidth * text.count(u' ');
    QVERIFY(std::abs(positions.last().x() - lastStart) < 0.01);
}

// The PDF's own text coordinates agree with the layout: a wrapped and
// justified memo stays inside its box and fills it, right-aligned text
// ends at its box's edge.
void PagesTest::pdfTextStandsWhereTheLayoutPutIt() {
    Fixture fixture(pagesDir() + u"/text-fitting"_s);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"textos.pdf"_s);
    writePdf(PageBuilder(fixture.report, printTime).build(), path);
    const QList<PdfWord> words = pdfWords(path);
    QVERIFY(!words.isEmpty());
    // The memo: 15 mm from the paper's edge (the margin), 40 mm wide.
    const double left = points(15000);
    const double right = points(55000);
    const QStringList memoWords =
        u"Entregar pela manhã no depósito dos fundos, portão azul. Conferir as peças com o motorista antes de assinar."_s
            .split(u' ');
    int found = 0;
    for (const PdfWord& word : words) {
        // Some memo words may also stand elsewhere on the page, so anything starting less than 26
        // mm from the top is left out.
        if (!memoWords.contains(word.text) || word.yMin < points(26000))
            continue;
        ++found;
        QVERIFY2(word.xMin >= left - 0.5 && word.xMax <= right + 0.5, qPrintable(word.text));
    }
    // Checks that no memo word went missing, since the loop above only tests the words it finds.
    QVERIFY(found >= memoWords.size());
    // A justified line ends at the box's right edge; the last line does not.
    const auto wordNamed = [&](const QString& text) {
        for (const PdfWord& word : words) {
            if (word.text == text)
                return word;
        }
        return PdfWord{};
    };
    // "no" closes a justified line and must reach the edge; "azul." closes a line left unjustified
    // and must stop at least 10 points short of it.
    QVERIFY(std::abs(wordNamed(u"no"_s).xMax - right) < 0.5);
    QVERIFY(wordNamed(u"azul."_s).xMax < right - 10);
    QVERIFY(std::abs(wordNamed(u"1.250,50"_s).xMax - points(95000)) < 0.5);
}

// A client name longer than its box leaves no ink beyond the box, on a
// screen-scale drawing as on paper.
void PagesTest::textIsCutAtItsBox() {
    Fixture fixture(pagesDir() + u"/text-fitting"_s);
    const std::vector<Page> pages = PageBuilder(fixture.report, printTime).build();
    constexpr int pixelsPerMm = 4;
    QImage image(105 * pixelsPerMm, 148 * pixelsPerMm, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(pixelsPerMm / 1000.0, pixelsPerMm / 1000.0);
    paintPage(painter, pages.front());
    painter.end();
    // Counts the dark pixels in a rectangle given in millimetres, right and bottom edges excluded.
    // The threshold of 160 also catches the paler pixels at the rims of glyphs.
    const auto inked = [&](int fromMm, int toMm, int topMm, int bottomMm) {
        int count = 0;
        for (int x = fromMm * pixelsPerMm; x < toMm * pixelsPerMm; ++x) {
            for (int y = topMm * pixelsPerMm; y < bottomMm * pixelsPerMm; ++y)
                count += image.pixelColor(x, y).lightness() < 160 ? 1 : 0;
        }
        return count;
    };
    // This comes first so that a page with no name drawn at all can't pass the check for empty
    // space below.
    QVERIFY(inked(15, 40, 22, 27) > 50); // the name, inside its box (15 to 40 mm)
    QCOMPARE(inked(41, 74, 22, 27), 0);  // nothing past it, up to the next column
}

// The layout calls the calculation code at each point, in print order, and
// prints what the code changed: a variable's value kept and reset with its
// group, a text changed, a component hidden on one row.
void PagesTest::eventsRunAtTheirPoints() {
    // The folder's data is used with this smaller template. Its bands add up to less than the 100
    // mm page, so everything lands on page 1 of 1.
    Fixture fixture(pagesDir() + u"/groups-and-totals"_s, R"(object Report: TppReport
  DataPipeline = PipeMaster
  PrinterSetup.mmPaperHeight = 100000
  object HeaderBand1: TppHeaderBand
    mmHeight = 6000
  end
  object DetailBand1: TppDetailBand
    mmHeight = 5000
    object DBTextItem: TppDBText
      DataField = 'ITEM'
      DataPipeline = PipeMaster
      mmWidth = 50000
      mmHeight = 5000
    end
  end
  object SummaryBand1: TppSummaryBand
    mmHeight = 5000
    object LabelTotal: TppLabel
      Caption = 'Total'
      mmWidth = 50000
      mmHeight = 5000
    end
  end
  object GroupCliente: TppGroup
    BreakName = 'CLIENTE'
    object GroupFooterBand1: TppGroupFooterBand
      mmHeight = 5000
      object VarSoma: TppVariable
        DataType = dtCurrency
        DisplayFormat = '#,0.00'
        ResetGroup = GroupCliente
        mmWidth = 50000
        mmHeight = 5000
      end
    end
  end
end
)");
    RecordingEvents events;
    // The fixture keeps ownership of the pipeline and must outlive the events object's use of it
    // during build().
    events.pipeline = fixture.pipelines.front().get();
    PageBuilder builder(fixture.report, printTime, &events);
    const std::vector<Page> pages = builder.build();
    QCOMPARE(events.passes, 2); // the second pass knows the page count
    // Only the second pass is listed, as startPass cleared the first. Each row is calculated
    // before its detail band prints, so "calc VarSoma" precedes "before DetailBand1".
    QCOMPARE(events.calls.mid(0, 9),
             (QStringList{u"pass"_s, u"start page 1 of 1"_s, u"before HeaderBand1"_s,
                          u"after HeaderBand1"_s, u"before Report"_s, u"calc VarSoma"_s,
                          u"before DetailBand1"_s, u"after DetailBand1"_s, u"calc VarSoma"_s}));
    // One call for each of the five rows, the hidden one included.
    QCOMPARE(events.calls.count(u"calc VarSoma"_s), 5);
    QCOMPARE(events.calls.last(), u"end pageReport"_s);
    // "Caibro" is missing between "Ripa" and "Sarrafo", though its amount is in the second sum.
    // That sum starts afresh after the first group's 1.340,40, and getText has turned "Total" into
    // capitals.
    QCOMPARE(printedTexts(pages),
             (QStringList{u"Tábua de pinho"_s, u"Viga 6x12"_s, u"1.340,40"_s, u"Ripa"_s,
                          u"Sarrafo"_s, u"1.000.012,00"_s, u"TOTAL"_s}));
}

namespace {

// Overrides nothing but startPass, so it observes the passes without changing what is printed.
struct PassCounter : PrintEvents {
    int passes = 0;
    void startPass(PrintState&) override { ++passes; }
};

} // namespace

// A run hands each page over as it completes: totals of pages not known yet
// are provisional there and right in what build() returns; when code reads
// the page count, the pages come from the second pass with their totals;
// a sink that says stop ends the run with no pages.
void PagesTest::pagesHandedOverAsTheyComplete() {
    // Two page sets (3 pages and 1), without the look-ahead that would take two passes.
    const QString folder = pagesDir() + u"/groups-on-pages"_s;
    QByteArray text = enginetest::readFile(folder + u"/template.txt"_s);
    text.replace("LookAhead = True", "LookAhead = False");
    Fixture fixture(folder, text);
    std::vector<Page> handed;
    PageBuilder builder(fixture.report, printTime);
    // The sink receives a page of its own to keep and returns true to go on. build() still returns
    // the full set afterwards.
    const std::vector<Page> pages = builder.build([&](Page page) {
        handed.push_back(std::move(page));
        return true;
    });
    QVERIFY(!builder.stopped());
    QCOMPARE(dumpPages(pages), dumpPages(PageBuilder(fixture.report, printTime).build()));
    // Each page set counts its pages from 1 and has its own total, hence both 3 of 3 and 1 of 1.
    QVERIFY(dumpPages(pages).contains(u"\"Página 3 de 3\""_s));
    QVERIFY(dumpPages(pages).contains(u"\"Página 1 de 1\""_s));
    QString provisional = dumpPages(pages);
    // Replaces just the total with "…" and keeps the page number, so "Página 3 de 3" becomes
    // "Página 3 de …". That is the form in which pages are handed over before the total is known.
    provisional.replace(QRegularExpression(u"Página (\\d+) de \\d+"_s), u"Página \\1 de …"_s);
    QCOMPARE(dumpPages(handed), provisional);

    PassCounter events;
    std::vector<int> passesAtHandOver;
    handed.clear();
    PageBuilder twoPasses(fixture.report, printTime, &events);
    const std::vector<Page> again = twoPasses.build([&](Page page) {
        passesAtHandOver.push_back(events.passes);
        handed.push_back(std::move(page));
        return true;
    });
    QCOMPARE(dumpPages(again), dumpPages(pages));
    QCOMPARE(dumpPages(handed), dumpPages(pages));
    // Each page must arrive during pass 2; a page handed over in the first pass would record a 1
    // here.
    QCOMPARE(passesAtHandOver, std::vector<int>(pages.size(), 2));

    int calls = 0;
    PageBuilder stopping(fixture.report, printTime);
    // The sink accepts the first page and refuses the second. The result is empty although one
    // page was accepted, and calls staying at 2 shows that the sink isn't asked again.
    QVERIFY(stopping.build([&](Page) { return ++calls < 2; }).empty());
    QVERIFY(stopping.stopped());
    QCOMPARE(calls, 2);
}

// Creates the Qt application object that fonts and painting depend on, then runs the test slots.
QTEST_MAIN(PagesTest)
#include "tst_pages.moc"

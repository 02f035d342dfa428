// Page layout: the small layout decisions and display formats from tables,
// whole reports against the page listings kept beside them, and PDF output.

#include "corpus.h"

#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/layout/bandfitting.h"
#include "reportengine/layout/displayformat.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "reportengine/render/pagepainter.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

QString pagesDir() {
    return enginetest::corpusDir() + u"/../pages"_s;
}

const QDateTime printTime(QDate(2024, 3, 1), QTime(10, 0));

// A report over the JSON rows of one case folder, as rtmtool renders it.
struct Fixture {
    Report report;
    std::vector<std::unique_ptr<MemoryDataSource>> sources;
    std::vector<std::unique_ptr<Pipeline>> pipelines;

    explicit Fixture(const QString& folder) {
        report.loadFromFile(folder + u"/template.txt"_s);
        QList<Pipeline*> bound;
        const QDir data(folder + u"/data"_s);
        for (const QFileInfo& file : data.entryInfoList({u"*.json"_s}, QDir::Files)) {
            sources.push_back(rowsFromJson(enginetest::readFile(file.filePath())));
            pipelines.push_back(
                std::make_unique<Pipeline>(file.completeBaseName(), sources.back().get()));
            bound << pipelines.back().get();
        }
        report.bindPipelines(bound);
    }
};

} // namespace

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
};

void PagesTest::placeBand_data() {
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("newPage");
    QTest::addColumn<int>("top");
    // Free space from the cursor to 100000; pages start at 10000.
    QTest::newRow("fits") << 20000 << 5000 << false << 20000;
    QTest::newRow("fits exactly") << 95000 << 5000 << false << 95000;
    QTest::newRow("one too many") << 95001 << 5000 << true << 10000;
    QTest::newRow("taller than a page, on an empty page") << 10000 << 200000 << false << 10000;
    QTest::newRow("taller than a page, after others") << 30000 << 200000 << true << 10000;
    QTest::newRow("empty band at the limit") << 100000 << 0 << false << 100000;
}

void PagesTest::placeBand() {
    QFETCH(int, cursor);
    QFETCH(int, height);
    QFETCH(bool, newPage);
    QFETCH(int, top);
    const BandPlacement placement = reportengine::placeBand(cursor, height, 100000, 10000);
    QCOMPARE(placement.startsNewPage, newPage);
    QCOMPARE(placement.top, top);
}

void PagesTest::stretchAndBreaks() {
    QCOMPARE(stretchedHeight(5000, 12000, true), 12000);
    QCOMPARE(stretchedHeight(5000, 12000, false), 5000);
    QCOMPARE(stretchedHeight(5000, 3000, true), 5000);
    QCOMPARE(lineHeight(10), 4233);
    QCOMPARE(lineHeight(12), 5080);
    QVERIFY(groupBreaks(true, QVariant(1), QVariant(1)));
    QVERIFY(!groupBreaks(false, QVariant(u"A"_s), QVariant(u"A"_s)));
    QVERIFY(groupBreaks(false, QVariant(u"A"_s), QVariant(u"B"_s)));
    QVERIFY(groupBreaks(false, QVariant(u"A"_s), QVariant()));
    QVERIFY(!groupBreaks(false, QVariant(), QVariant()));
}

void PagesTest::numberFormats_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped two decimals") << 1234567.891 << u"#,0.00"_s << u"1.234.567,89"_s;
    QTest::newRow("small grouped") << 12.5 << u"#,0.00"_s << u"12,50"_s;
    QTest::newRow("zero grouped") << 0.0 << u"#,0.00"_s << u"0,00"_s;
    QTest::newRow("negative") << -1234.5 << u"#,0.00"_s << u"-1.234,50"_s;
    QTest::newRow("rounds half up") << 0.125 << u"0.00"_s << u"0,13"_s;
    QTest::newRow("optional decimals") << 2.5 << u"0.##"_s << u"2,5"_s;
    QTest::newRow("optional decimals, whole") << 2.0 << u"0.##"_s << u"2"_s;
    QTest::newRow("no decimals") << 1234.6 << u"#,0"_s << u"1.235"_s;
    QTest::newRow("leading zeros") << 7.0 << u"000"_s << u"007"_s;
    QTest::newRow("currency prefix") << 1500.0 << u"R$ #,0.00"_s << u"R$ 1.500,00"_s;
    QTest::newRow("quoted suffix") << 3.0 << u"0 \"m³\""_s << u"3 m³"_s;
    QTest::newRow("negative section") << -5.0 << u"0.00;(0.00)"_s << u"(5,00)"_s;
    QTest::newRow("zero section") << 0.0 << u"0.00;-0.00;\"zero\""_s << u"zero"_s;
    QTest::newRow("tiny negative rounds to zero") << -0.001 << u"0.00"_s << u"0,00"_s;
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
    const QDateTime moment(QDate(2024, 1, 5), QTime(9, 7, 3));
    QTest::newRow("day month year") << QVariant(moment) << u"dd/mm/yyyy"_s << u"05/01/2024"_s;
    QTest::newRow("short parts") << QVariant(moment) << u"d/m/yy"_s << u"5/1/24"_s;
    QTest::newRow("minutes after hours") << QVariant(moment) << u"hh:mm"_s << u"09:07"_s;
    QTest::newRow("n for minutes") << QVariant(moment) << u"hh:nn:ss"_s << u"09:07:03"_s;
    QTest::newRow("month name") << QVariant(moment) << u"d 'de' mmmm 'de' yyyy"_s
                                << u"5 de janeiro de 2024"_s;
    QTest::newRow("date, no mask") << QVariant(QDate(2024, 12, 31)) << QString() << u"31/12/2024"_s;
    QTest::newRow("integer, no mask") << QVariant(qint64(1234)) << QString() << u"1234"_s;
    QTest::newRow("integer, mask") << QVariant(qint64(1234)) << u"#,0.00"_s << u"1.234,00"_s;
    QTest::newRow("null prints empty") << QVariant() << u"#,0.00"_s << QString();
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
    QCOMPARE(names, (QStringList{u"D"_s, u"N"_s, u"S"_s, u"T"_s, u"X"_s, u"B"_s, u"L"_s}));
    QCOMPARE(source->rowCount(), 2);
    QCOMPARE(source->value(0, 0), QVariant(QDate(2024, 1, 31)));
    QCOMPARE(source->value(0, 1), QVariant(qint64(3)));
    QCOMPARE(source->value(0, 2), QVariant(u"2024-1-3"_s));
    QCOMPARE(source->value(0, 3), QVariant(QDateTime(QDate(2024, 1, 31), QTime(8, 30))));
    QCOMPARE(source->value(0, 4), QVariant(1.25));
    QVERIFY(source->value(1, 1).isNull());
    QVERIFY(source->value(1, 0).isNull()); // absent key
    QCOMPARE(source->value(1, 5), QVariant(true));
    QCOMPARE(source->value(1, 6), QVariant(QByteArray::fromHex("000102ff")));

    QVERIFY_THROWS_EXCEPTION(Error, rowsFromJson(R"({"N": 1})"));
    QVERIFY_THROWS_EXCEPTION(Error, rowsFromJson(R"([1, 2])"));
    QVERIFY_THROWS_EXCEPTION(Error, rowsFromJson("[{"));
    QVERIFY_THROWS_EXCEPTION(Error, rowsFromJson(R"([{"L": {"base64": "A*B="}}])"));
}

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
    for (const QString& message : builder.messages())
        listing += u"message "_s + message + u'\n';
    const QString expectedPath = folder + u"/expected.txt"_s;
    if (qEnvironmentVariableIntValue("FOLHASTRO_UPDATE_GOLDEN") == 1) {
        QFile file(expectedPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(listing.toUtf8());
    }
    QCOMPARE(listing, QString::fromUtf8(enginetest::readFile(expectedPath)));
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
    QCOMPARE(pdf.count("/Type /Page\n"), qsizetype(3));
    // Landscape 148 x 105 mm, in whole points.
    QCOMPARE(pdf.count("/MediaBox [0 0 420.000000 298.000000]"), qsizetype(3));

    QVERIFY_THROWS_EXCEPTION(Error, writePdf(pages, dir.filePath(u"no/such/dir/x.pdf"_s)));
}

void PagesTest::painterDrawsOnScreenScale() {
    // Two pixels a millimetre, as a preview would draw.
    Fixture fixture(pagesDir() + u"/groups-and-totals"_s);
    const std::vector<Page> pages = PageBuilder(fixture.report, printTime).build();
    QImage image(420, 594, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2 / 1000.0, 2 / 1000.0);
    paintPage(painter, pages.front());
    painter.end();

    QCOMPARE(image.pixelColor(370, 27), QColor(Qt::red)); // the logo, from the stored bitmap
    QVERIFY(image.pixelColor(200, 42).lightness() < 128); // the rule under the header
    QCOMPARE(image.pixelColor(200, 300), QColor(Qt::white));
    int inked = 0; // the title's glyphs
    for (int x = 20; x < 140; ++x)
        inked += image.pixelColor(x, 26).lightness() < 128 ? 1 : 0;
    QVERIFY(inked > 10);
}

QTEST_MAIN(PagesTest)
#include "tst_pages.moc"

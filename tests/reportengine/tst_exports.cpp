// Exports read back by readers that share no code with the writers: the
// spreadsheet through unzip and its XML, the CSV through Python's csv
// module, the PNG pages through QImage.

#include "corpus.h"
#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/export/exports.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

QString pagesDir() {
    return enginetest::corpusDir() + u"/../pages"_s;
}

// A case folder's layout over JSON rows (its own, or `rows` for PipeMaster).
struct Laid {
    Report report;
    // The pipelines point to these sources, and the report to the pipelines. All of them are owned
    // here, so an export that takes the report as well as the pages needs the Laid object alive.
    std::vector<std::unique_ptr<MemoryDataSource>> sources;
    std::vector<std::unique_ptr<Pipeline>> pipelines;
    std::vector<Page> pages;

    // Loads, binds and lays out in one go, so a finished object already has its pages.
    explicit Laid(const QString& caseName, const QByteArray& rows = {}) {
        const QString folder = pagesDir() + u'/' + caseName;
        report.loadFromFile(folder + u"/template.txt"_s);
        QList<Pipeline*> bound;
        const QDir data(folder + u"/data"_s);
        for (const QFileInfo& file : data.entryInfoList({u"*.json"_s}, QDir::Files)) {
            // Given rows replace only the content of PipeMaster.json. That file must still exist
            // in the case folder, because it is what creates the pipeline; other pipelines keep
            // their own rows.
            const bool replaced = !rows.isEmpty() && file.completeBaseName() == u"PipeMaster";
            sources.push_back(
                rowsFromJson(replaced ? rows : enginetest::readFile(file.filePath())));
            pipelines.push_back(
                std::make_unique<Pipeline>(file.completeBaseName(), sources.back().get()));
            bound << pipelines.back().get();
        }
        report.bindPipelines(bound);
        // The print time is fixed, so the pages don't depend on the day the test runs.
        pages = PageBuilder(report, QDateTime(QDate(2024, 3, 1), QTime(10, 0))).build();
    }
};

// With -p, unzip writes the bare content of the entry to standard output. If the program can't be
// started or the entry is absent, the result is empty and the comparisons made on it fail.
QByteArray unzipped(const QString& archive, const QString& entry) {
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, archive, entry});
    unzip.waitForFinished(30000);
    return unzip.readAllStandardOutput();
}

// Attribute values of every `element` in document order.
QList<QXmlStreamAttributes> elements(const QByteArray& xml, const QString& element) {
    QList<QXmlStreamAttributes> found;
    QXmlStreamReader reader(xml);
    // atEnd() is also true after a parse error, so broken XML ends the loop with the elements
    // found up to that point.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element)
            found << reader.attributes();
    }
    return found;
}

// A sheet as its XML says it: cell reference to shown value and number format.
struct SheetCell {
    QString value; // the string for text cells
    bool numeric = false;
    // Empty when the cell's style refers to no format code defined in the workbook.
    QString numberFormat;
};

// The position in the list is the index by which text cells refer to a string. This holds as long
// as each shared string has exactly one t element; a string split into several runs would shift
// all later ones.
QStringList sharedStrings(const QByteArray& xml) {
    QStringList strings;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"t")
            strings << reader.readElementText();
    }
    return strings;
}

// Number format code of each cell style index.
QStringList styleFormats(const QByteArray& xml) {
    // First maps format ids to their codes, then walks the cell styles in order and looks up each
    // one's id. An id without a code of its own adds an empty string, so that the list position
    // still equals the style index.
    QHash<QString, QString> codes;
    for (const QXmlStreamAttributes& format : elements(xml, u"numFmt"_s))
        codes.insert(format.value(u"numFmtId"_s).toString(),
                     format.value(u"formatCode"_s).toString());
    QStringList byStyle;
    QXmlStreamReader reader(xml);
    bool inCellStyles = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Only the xf elements inside cellXfs count. The style sheet can have xf elements in
        // cellStyleXfs too, and taking those in would shift the indexes.
        if (reader.isStartElement() && reader.name() == u"cellXfs")
            inCellStyles = true;
        else if (reader.isEndElement() && reader.name() == u"cellXfs")
            inCellStyles = false;
        else if (inCellStyles && reader.isStartElement() && reader.name() == u"xf")
            byStyle << codes.value(reader.attributes().value(u"numFmtId"_s).toString());
    }
    return byStyle;
}

// Joins three parts of the archive: the sheet gives the cells, the shared strings give their texts
// and the styles give their number formats. The result is keyed by cell reference, such as "F3".
QHash<QString, SheetCell> readSheet(const QString& xlsx) {
    const QStringList strings = sharedStrings(unzipped(xlsx, u"xl/sharedStrings.xml"_s));
    const QStringList formats = styleFormats(unzipped(xlsx, u"xl/styles.xml"_s));
    QHash<QString, SheetCell> cells;
    QXmlStreamReader reader(unzipped(xlsx, u"xl/worksheets/sheet1.xml"_s));
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"c")
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        SheetCell cell;
        // A cell without a type attribute is a number. Here a cell with one is taken as text that
        // refers to the shared strings.
        cell.numeric = attributes.value(u"t"_s).isEmpty();
        cell.numberFormat = formats.value(attributes.value(u"s"_s).toInt());
        reader.readNextStartElement(); // <v>
        const QString value = reader.readElementText();
        // For a text cell the stored value is an index: 2 stands for the third shared string. A
        // number is kept as it was written.
        cell.value = cell.numeric ? value : strings.value(value.toInt());
        cells.insert(attributes.value(u"r"_s).toString(), cell);
    }
    return cells;
}

// "F3" -> {3, "F"}.
std::pair<int, QString> rowAndColumn(const QString& reference) {
    // Counts the letters before the first digit, so the reference must contain a digit; an empty
    // one isn't allowed. Callers compare the column parts as plain strings, which follows sheet
    // order only between columns with the same number of letters.
    qsizetype digits = 0;
    while (!reference.at(digits).isDigit())
        ++digits;
    return {reference.mid(digits).toInt(), reference.left(digits)};
}

// The hash has no fixed order, so if several cells show the same text, any one of them may be
// returned. Look up only texts that appear once. A text that isn't found gives an empty reference.
QString referenceOf(const QHash<QString, SheetCell>& cells, const QString& text) {
    for (auto cell = cells.cbegin(); cell != cells.cend(); ++cell) {
        if (cell->value == text)
            return cell.key();
    }
    return {};
}

// The rows of a CSV file as Python's csv module reads them.
QJsonArray pythonCsvRows(const QString& path) {
    QProcess python;
    // The utf-8-sig encoding drops the byte order mark, newline='' leaves line breaks inside
    // quoted fields alone, and strict makes Python raise an error on malformed quoting. After such
    // an error nothing is printed, and the caller gets an empty array.
    python.start(u"python3"_s,
                 {u"-c"_s,
                  u"import csv, json, sys\n"
                  "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                  "    print(json.dumps(list(csv.reader(f, delimiter=';', strict=True))))"_s,
                  path});
    python.waitForFinished(30000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

QStringList strings(const QJsonValue& row) {
    QStringList fields;
    for (const QJsonValue& field : row.toArray())
        fields << field.toString();
    return fields;
}

} // namespace

class ExportsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void spreadsheetPlacesTextsAndKeepsNumbers();
    void spreadsheetStacksPages();
    void numberFormats_data();
    void numberFormats();
    void dateFormats_data();
    void dateFormats();
    void csvHoldsTheDetailRowsAsPrinted();
    void pngPagesAtTheAskedResolution();
    void cancelledExportsLeaveNoFile_data();
    void cancelledExportsLeaveNoFile();
    void unwritablePathIsAnError();
};

void ExportsTest::spreadsheetPlacesTextsAndKeepsNumbers() {
    QTemporaryDir dir;
    const Laid laid(u"groups-and-totals"_s);
    const QString path = dir.filePath(u"vendas.xlsx"_s);
    QCOMPARE(writeXlsx(laid.pages, path, u"Vendas: 2024/03"_s), ExportResult::Written);

    const auto sheets = elements(unzipped(path, u"xl/workbook.xml"_s), u"sheet"_s);
    QCOMPARE(sheets.size(), 1);
    // Spreadsheet programs don't allow ':' or '/' in a sheet name, so each is replaced by '_' and
    // the space stays.
    QCOMPARE(sheets.first().value(u"name"_s), u"Vendas_ 2024_03"_s);

    const QHash<QString, SheetCell> cells = readSheet(path);
    const auto [itemRow, itemColumn] = rowAndColumn(referenceOf(cells, u"Tábua de pinho"_s));
    const auto [clientRow, clientColumn] = rowAndColumn(referenceOf(cells, u"Ana Souza"_s));
    // The date printed as "31/01/2024", as a date: 45322 days from 30/12/1899.
    const QString dateCell = referenceOf(cells, u"45322"_s);
    QVERIFY(cells[dateCell].numeric);
    QCOMPARE(cells[dateCell].numberFormat, u"dd/mm/yyyy"_s);
    const auto [dateRow, dateColumn] = rowAndColumn(dateCell);
    // The client is printed once above its items, so its row comes first; sheet rows count from 1.
    QVERIFY(clientRow > 0 && clientRow < itemRow);
    QVERIFY(clientColumn < itemColumn); // the client prints further left than the items
    QCOMPARE(dateRow, itemRow);
    QVERIFY(itemColumn < dateColumn);

    // The value printed as "1.250,50" to the right of the date, as a number.
    QString valueCell;
    // Takes the numeric cell in the item's row that isn't the date. The row must hold just one
    // such cell, because the hash gives them in no fixed order.
    for (auto cell = cells.cbegin(); cell != cells.cend(); ++cell) {
        if (rowAndColumn(cell.key()).first == itemRow && cell->numeric && cell.key() != dateCell)
            valueCell = cell.key();
    }
    QVERIFY(!valueCell.isEmpty());
    QCOMPARE(cells[valueCell].value.toDouble(), 1250.5);
    QCOMPARE(cells[valueCell].numberFormat, u"#,0.00"_s);
    QVERIFY(dateColumn < rowAndColumn(valueCell).second);
    // A total with text in its mask keeps the text quoted in the format.
    bool grandTotal = false;
    // Value and format have to match in the same cell. The total may stand anywhere in the sheet,
    // so all cells are searched.
    for (const SheetCell& cell : cells)
        grandTotal |= cell.numeric && cell.value.toDouble() == 1001352.4 &&
                      cell.numberFormat == u"\"R$ \"#,0.00";
    QVERIFY(grandTotal);
    // Texts that are neither numbers nor dates stay text.
    QVERIFY(!cells[referenceOf(cells, u"Página 1 de 1"_s)].numeric);
}

// Page after page: every text of page 2 lands below every text of page 1,
// and each page's header line starts its block of rows.
void ExportsTest::spreadsheetStacksPages() {
    QTemporaryDir dir;
    const Laid laid(u"groups-on-pages"_s);
    // With only one page, the check that rows increase would prove nothing about stacking.
    QVERIFY(laid.pages.size() > 2);
    const QString path = dir.filePath(u"grupos.xlsx"_s);
    QCOMPARE(writeXlsx(laid.pages, path, u"Grupos"_s), ExportResult::Written);
    const QHash<QString, SheetCell> cells = readSheet(path);
    int previousRow = 0;
    for (const Page& page : laid.pages) {
        // Relies on the header being the first command of each page, and on its text differing
        // from page to page so that referenceOf finds the right cell.
        const QString header = page.commands.front().text;
        QVERIFY2(header.startsWith(u"Página"_s), qPrintable(header));
        const int row = rowAndColumn(referenceOf(cells, header)).first;
        QVERIFY2(row > previousRow, qPrintable(header));
        previousRow = row;
    }
}

// Placeholders, separators and '%' pass through bare, while literal text ends up in double quotes.
// In "0 'kg'" the space joins the quoted text and gives one run, " kg". Sections split by ';' are
// converted one by one, so "(0.0)" has each bracket quoted separately.
void ExportsTest::numberFormats_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("format");
    QTest::newRow("digits only") << u"#,0.00"_s << u"#,0.00"_s;
    QTest::newRow("currency") << u"R$ #,0.00"_s << u"\"R$ \"#,0.00"_s;
    QTest::newRow("quoted text") << u"0 'kg'"_s << u"0\" kg\""_s;
    QTest::newRow("sections") << u"0.0;(0.0);zero"_s << u"0.0;\"(\"0.0\")\";\"zero\""_s;
    QTest::newRow("percent") << u"0%"_s << u"0%"_s;
    QTest::newRow("none") << QString() << QString();
}

void ExportsTest::numberFormats() {
    QFETCH(QString, mask);
    QFETCH(QString, format);
    QCOMPARE(spreadsheetNumberFormat(mask), format);
}

// A spreadsheet has no code nn: it reads mm as minutes when it follows the hours and as the month
// elsewhere. So hh:nn:ss becomes hh:mm:ss, and hh:mm stays as it is. Literal text such as 'de'
// changes to double quotes.
void ExportsTest::dateFormats_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("format");
    QTest::newRow("date") << u"dd/mm/yyyy"_s << u"dd/mm/yyyy"_s;
    QTest::newRow("minutes after the hour") << u"dd/mm/yy hh:mm"_s << u"dd/mm/yy hh:mm"_s;
    QTest::newRow("minutes as nn") << u"hh:nn:ss"_s << u"hh:mm:ss"_s;
    QTest::newRow("month and day names") << u"dddd, d 'de' mmmm"_s << u"dddd, d \"de\" mmmm"_s;
    QTest::newRow("short date") << u"ddddd"_s << u"dd/mm/yyyy"_s;
    QTest::newRow("other characters quoted") << u"dd@mm"_s << u"dd\"@\"mm"_s;
}

void ExportsTest::dateFormats() {
    QFETCH(QString, mask);
    QFETCH(QString, format);
    QCOMPARE(spreadsheetDateFormat(mask), format);
}

// One line per printed detail row of the main report, columns in the
// order the components stand, values quoted where a spreadsheet needs it.
void ExportsTest::csvHoldsTheDetailRowsAsPrinted() {
    // The rows cover the hard cases: quotes and the ';' separator inside a field, a line break
    // inside a field, and a null value. The two clients give the report a second group, whose
    // header must stay out of the file.
    const QByteArray rows = R"([
      {"CLIENTE": "Ana", "ITEM": "Tábua \"nobre\"; 2 m", "VALOR": 1250.5, "DATA": "2024-01-31"},
      {"CLIENTE": "Ana", "ITEM": "Ripa", "VALOR": null, "DATA": "2024-02-01"},
      {"CLIENTE": "Bia", "ITEM": "linha 1\nlinha 2", "VALOR": 12, "DATA": "2024-02-02"}
    ])";
    QTemporaryDir dir;
    const Laid laid(u"groups-and-totals"_s, rows);
    const QString path = dir.filePath(u"itens.csv"_s);
    QCOMPARE(writeDetailCsv(laid.report, laid.pages, path), ExportResult::Written);
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding.
    QVERIFY(enginetest::readFile(path).startsWith("\xEF\xBB\xBF"));

    const QJsonArray read = pythonCsvRows(path);
    // One line of column names and three detail rows. The line break inside the last item must not
    // add a fifth.
    QCOMPARE(read.size(), 4);
    // Left to right: the field with no pipeline (prints nothing), item, date, value.
    QCOMPARE(strings(read[0]), (QStringList{u"ITEM"_s, u"ITEM"_s, u"DATA"_s, u"VALOR"_s}));
    QCOMPARE(strings(read[1]),
             (QStringList{QString(), u"Tábua \"nobre\"; 2 m"_s, u"31/01/2024"_s, u"1.250,50"_s}));
    QCOMPARE(strings(read[2]), (QStringList{QString(), u"Ripa"_s, u"01/02/2024"_s, QString()}));
    QCOMPARE(strings(read[3]).at(3), u"12,00"_s);
    // Group and summary bands are not detail rows.
    const QString text = QString::fromUtf8(enginetest::readFile(path));
    // Bia is the client of the third row, but no detail column prints that field; the name would
    // come only from the group header.
    QVERIFY(!text.contains(u"Bia"_s));
    // This is the sum of the values, 1250.5 + 12, which only a total would print.
    QVERIFY(!text.contains(u"1.262,50"_s));

    // A subreport in the detail band prints rows of its own; they are not
    // the main report's rows.
    const Laid nested(u"breaks-and-subreports"_s);
    const QString nestedPath = dir.filePath(u"clientes.csv"_s);
    QCOMPARE(writeDetailCsv(nested.report, nested.pages, nestedPath), ExportResult::Written);
    const QJsonArray clients = pythonCsvRows(nestedPath);
    // One line of names and 14 clients, so index 14 is the last client.
    QCOMPARE(clients.size(), 1 + 14);
    QCOMPARE(strings(clients[0]), (QStringList{u"NOME"_s, u"OBS"_s}));
    QCOMPARE(strings(clients[14]).at(0), u"Cliente 14"_s);
    QVERIFY(!QString::fromUtf8(enginetest::readFile(nestedPath)).contains(u"Tora"_s));
}

void ExportsTest::pngPagesAtTheAskedResolution() {
    QTemporaryDir dir;
    const Laid laid(u"groups-on-pages"_s); // 105 mm x 100 mm pages
    const QString prefix = dir.filePath(u"grupos"_s);
    // The second pass writes over the files of the first, so the sizes checked at 72 dpi also show
    // that existing pages are replaced.
    for (const int dpi : {150, 72}) {
        QCOMPARE(writePngPages(laid.pages, prefix, dpi), ExportResult::Written);
        for (int n = 1; n <= int(laid.pages.size()); ++n) {
            QImage page(prefix + u'-' + QString::number(n) + u".png"_s);
            // At 150 dpi, 105 mm gives 620.08 and 100 mm gives 590.55, so the page is 620 by 591
            // pixels. At 72 dpi it is 298 by 283.
            QCOMPARE(page.size(), QSize(qRound(105 / 25.4 * dpi), qRound(100 / 25.4 * dpi)));
            // The image keeps its resolution as whole dots per metre, so converting back to dots
            // per inch needs rounding.
            QCOMPARE(qRound(page.dotsPerMeterX() * 0.0254), dpi);
            // Something printed: the page header's text darkens its corner.
            const QImage corner = page.copy(0, 0, page.width() / 2, page.height() / 8);
            bool dark = false;
            for (int y = 0; y < corner.height() && !dark; ++y)
                for (int x = 0; x < corner.width() && !dark; ++x)
                    dark = qGray(corner.pixel(x, y)) < 128;
            QVERIFY2(dark, qPrintable(QString::number(n)));
        }
        // There must be no file beyond the last page.
        QVERIFY(!QFile::exists(pngPagePath(prefix, int(laid.pages.size()) + 1)));
    }
}

void ExportsTest::cancelledExportsLeaveNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("xlsx") << u"xlsx"_s;
    QTest::newRow("csv") << u"csv"_s;
    QTest::newRow("png") << u"png"_s;
}

// Cancelled on the third page: nothing half-written stays in the folder,
// and the file an earlier export left there is as it was.
void ExportsTest::cancelledExportsLeaveNoFile() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const Laid laid(u"groups-on-pages"_s);
    QList<int> seen;
    // Returning false cancels the export. The calls with done at 0 and 1 let it go on and the one
    // with 2 stops it, hence the three values expected in seen. A wrong total also returns false,
    // which would end the list sooner.
    const ExportProgress cancelAtThird = [&](int done, int total) {
        seen << done;
        return total == int(laid.pages.size()) && done < 2;
    };
    const QString path = dir.filePath(u"saida"_s);
    // For PNG the path is only a prefix, so the earlier file has to carry the name of page 1 to be
    // the one an export would replace.
    const QString earlier = kind == u"png" ? pngPagePath(path, 1) : path;
    {
        // The inner block closes the file, so its eight bytes are on disk before the export
        // starts.
        QFile file(earlier);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("anterior") == 8);
    }
    ExportResult result = ExportResult::Written;
    if (kind == u"xlsx")
        result = writeXlsx(laid.pages, path, u"Grupos"_s, cancelAtThird);
    else if (kind == u"csv")
        result = writeDetailCsv(laid.report, laid.pages, path, cancelAtThird);
    else
        result = writePngPages(laid.pages, path, 72, cancelAtThird);
    QCOMPARE(result, ExportResult::Cancelled);
    QCOMPARE(seen, (QList<int>{0, 1, 2}));
    // The whole folder listing is compared, so a leftover temporary file or an extra page fails as
    // well.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(earlier).fileName()});
    QCOMPARE(enginetest::readFile(earlier), QByteArray("anterior"));
}

// A failed write is reported by throwing Error, unlike a cancelled one, which comes back as an
// ExportResult. The folder in the path must not exist on the machine running the test.
void ExportsTest::unwritablePathIsAnError() {
    const Laid laid(u"groups-and-totals"_s);
    const QString path = u"/pasta/que/nao/existe/saida"_s;
    QVERIFY_THROWS_EXCEPTION(Error, writeXlsx(laid.pages, path, u"Vendas"_s));
    QVERIFY_THROWS_EXCEPTION(Error, writeDetailCsv(laid.report, laid.pages, path));
    QVERIFY_THROWS_EXCEPTION(Error, writePngPages(laid.pages, path));
}

QTEST_MAIN(ExportsTest)
#include "tst_exports.moc"

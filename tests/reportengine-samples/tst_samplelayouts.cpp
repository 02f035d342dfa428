// The templates the product ships: each sample layout of the server's
// catalogue printed over real rows of its report type's data plan, and the
// seed template every new layout starts from.

#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "reportengine/render/pagepainter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

// Every PageBuilder here gets this fixed moment, so a layout that prints the current date or time
// gives the same text on each run.
const QDateTime printTime(QDate(2026, 12, 16), QTime(10, 0));

// A file that can't be opened ends the whole test program through qFatal, so callers never mistake
// a missing file for an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// A shipped template bound to the pipelines of one folder of sample rows,
// each JSON file feeding the pipeline its name gives.
struct Sample {
    Report report;
    // Each pipeline holds a plain pointer to its source. Declared before the pipelines, the
    // sources are destroyed after them.
    std::vector<std::unique_ptr<DataSource>> sources;
    // The report is bound to the addresses of these objects. Holding them by unique_ptr keeps
    // those addresses fixed while the vector grows.
    std::vector<std::unique_ptr<Pipeline>> pipelines;

    // Loads the template first, then builds one source and one pipeline for each JSON file, and
    // binds them all in a single call at the end. The Sample must stay alive as long as its report
    // is used, since the report works with pipelines the Sample owns.
    Sample(const QString& templateName, const QString& dataFolder) {
        report.loadFromFile(QStringLiteral(TEMPLATES_DIR "/") + templateName + u".rtm"_s);
        QList<Pipeline*> bound;
        const QDir data(dataFolder);
        for (const QFileInfo& file : data.entryInfoList({u"*.json"_s}, QDir::Files)) {
            sources.push_back(rowsFromJson(readFile(file.filePath())));
            sources.back()->open();
            // The name is the file name up to its last dot, so PipeMaster.json feeds the pipeline
            // PipeMaster. It has to match the name the template uses.
            pipelines.push_back(
                std::make_unique<Pipeline>(file.completeBaseName(), sources.back().get()));
            bound << pipelines.back().get();
        }
        report.bindPipelines(bound);
    }
};

// Looks through the commands in their stored order and returns a pointer into the page itself,
// valid only while that page lives. A page without a picture gives null, which the caller must
// check.
const DrawCommand* firstImage(const Page& page) {
    for (const DrawCommand& command : page.commands) {
        if (command.kind == DrawCommand::Kind::Image)
            return &command;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as tests. It calls printsTheDocument once for each row that
// printsTheDocument_data adds, and the other slots once each.
class SampleLayoutsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printsTheDocument_data();
    void printsTheDocument();
    void summaryReadsTheFirstRecord();
    void seedTemplateStartsAnA4Layout();
};

// The layout name picks both the template and the folder of sample rows, so the two must be named
// alike. Each expected string is compared with whole printed texts, not searched for inside them,
// so it must be written exactly as one component prints it, with its unit or currency sign.
void SampleLayoutsTest::printsTheDocument_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<QStringList>("expected");
    // The company, the document's head, some of its rows and its totals, as
    // the sample rows of each report type give them.
    QTest::newRow("sale") << u"venda"_s << 2
                          << QStringList{u"Madeireira Serra Azul Ltda"_s,
                                         u"PEDIDO DE VENDA"_s,
                                         u"1003"_s,
                                         u"Pousada Rio Machado"_s,
                                         u"Porta maciça de angelim 0,82 x 2,10 m"_s,
                                         u"Fechadura externa"_s,
                                         u"Sarrafo de pinus 3 x 8 cm"_s,
                                         u"Tábua de angelim 30 x 2,5 cm x 3 m"_s,
                                         u"1.026,00"_s,
                                         u"25.636,50"_s,
                                         u"Dona Lúcia Andrade"_s,
                                         u"R$ 53.620,00"_s,
                                         u"R$ 51.089,00"_s,
                                         u"Página 2 de 2"_s};
    QTest::newRow("manufacturing") << u"fabricacao"_s << 1
                                   << QStringList{u"Madeireira Serra Azul Ltda"_s,
                                                  u"ORDEM DE FABRICAÇÃO"_s,
                                                  u"Frete de entrega"_s,
                                                  u"Serviço de corte sob medida"_s,
                                                  u"Garapeira bruta"_s,
                                                  u"43.200"_s,
                                                  u"183"_s,
                                                  u"16"_s,
                                                  u"16/12/2026"_s,
                                                  u"Página 1 de 1"_s};
    QTest::newRow("packing list") << u"romaneio"_s << 1
                                  << QStringList{u"Madeireira Serra Azul Ltda"_s,
                                                 u"ROMANEIO DE ENTREGA"_s,
                                                 u"503"_s,
                                                 u"Sebastião Lima"_s,
                                                 u"Rodapé de cumaru 10 x 2 cm"_s,
                                                 u"Pilar de maçaranduba 15 x 15 cm"_s,
                                                 u"795 m"_s,
                                                 u"67,4 m²"_s,
                                                 u"1,674 m³"_s,
                                                 u"27 un"_s,
                                                 u"R$ 51.089,00"_s,
                                                 u"Página 1 de 1"_s};
    // The lone "4" must be printed as a text of its own: neither "T-0004" nor "4,6060 m³"
    // satisfies it.
    QTest::newRow("log packing list") << u"rom_toras"_s << 1
                                      << QStringList{u"Madeireira Serra Azul Ltda"_s,
                                                     u"ROMANEIO DE TORAS"_s,
                                                     u"701"_s,
                                                     u"Manejo Florestal Vale Verde"_s,
                                                     u"T-0004"_s,
                                                     u"Maçaranduba"_s,
                                                     u"1,0832"_s,
                                                     u"4"_s,
                                                     u"4,6060 m³"_s,
                                                     u"Página 1 de 1"_s};
    QTest::newRow("product") << u"produtos"_s << 1
                             << QStringList{u"Madeireira Serra Azul Ltda"_s,
                                            u"FICHA DE PRODUTO"_s,
                                            u"JNQ03001011"_s,
                                            u"JANELA CEDRINHO 2FL 1,00X1,20"_s,
                                            u"R$ 1.150,00"_s,
                                            u"Folha veneziana de cedrinho"_s,
                                            u"Trinco de latão"_s,
                                            u"8"_s,
                                            u"Página 1 de 1"_s};
}

// The composition printed after the items belongs to the first item (the
// data plan reads it for that row): once the items have printed, their
// pipeline stands on its first record again, and the title names that item.
void SampleLayoutsTest::summaryReadsTheFirstRecord() {
    Sample sample(u"fabricacao"_s, QStringLiteral(SAMPLES_DIR "/fabricacao"));
    const QStringList texts = printedTexts(PageBuilder(sample.report, printTime).build());
    // Finds the title by its whole text and expects the item's name as the very next printed text.
    // The check on title + 1 keeps the at() below within the list when the title is missing or
    // comes last.
    const qsizetype title = texts.indexOf(u"Composição de"_s);
    QVERIFY(title >= 0 && title + 1 < texts.size());
    QCOMPARE(texts.at(title + 1), u"Frete de entrega"_s);
}

// Lays the sample out once and checks the same pages in several ways: their number, their texts,
// the logo, the left margin and the PDF made from them.
void SampleLayoutsTest::printsTheDocument() {
    QFETCH(QString, layout);
    QFETCH(int, pageCount);
    QFETCH(QStringList, expected);
    Sample sample(layout, QStringLiteral(SAMPLES_DIR "/") + layout);
    const std::vector<Page> pages = PageBuilder(sample.report, printTime).build();
    // Qt Test leaves the function when a comparison fails. As each data row expects at least one
    // page, pages.front() below can't meet an empty list.
    QCOMPARE(int(pages.size()), pageCount);

    const QStringList texts = printedTexts(pages);
    // Stops at the first text that is missing and adds a dump of the pages to the message, so the
    // failure shows what was printed in its place.
    for (const QString& text : expected) {
        if (!texts.contains(text))
            QFAIL(qPrintable(u"not printed: "_s + text + u"\n"_s + dumpPages(pages)));
    }
    // The company logo, a picture from the company's row, heads the first page.
    const DrawCommand* logo = firstImage(pages.front());
    QVERIFY(logo);
    // Decodes the picture bytes carried by the command, which proves that they are a readable
    // image of 64 by 48 pixels and not just that some image command exists.
    QCOMPARE(QImage::fromData(logo->image).size(), QSize(64, 48));
    // Positions are in thousandths of a millimetre, so the logo has to start less than 40 mm from
    // the top.
    QVERIFY(logo->rect.top() < 40000);
    // Positions count from the 10 mm left margin: the leftmost components
    // stand on it, where they printed when positions counted from the paper.
    int leftmost = INT_MAX;
    // A line may run in either direction, so the smaller of its two ends counts; the other
    // commands give the left edge of their rectangle.
    for (const DrawCommand& command : pages.front().commands)
        leftmost = std::min(leftmost, command.kind == DrawCommand::Kind::Line
                                          ? std::min(command.line.x1(), command.line.x2())
                                          : command.rect.left());
    // Equality checks two things: nothing starts to the left of 10 mm, and at least one component
    // stands exactly there. A page without commands would leave INT_MAX and fail.
    QCOMPARE(leftmost, 10000);

    QTemporaryDir folder;
    const QString pdf = folder.filePath(layout + u".pdf"_s);
    writePdf(pages, pdf, layout);
    // Only the signature at the start of the file is checked. If no file was written, readFile
    // ends the program.
    QVERIFY(readFile(pdf).startsWith("%PDF-"));
}

// Checks the paper, main pipeline name and bands as loaded, then binds a small in-memory source
// and prints it to show that the template works without further editing.
void SampleLayoutsTest::seedTemplateStartsAnA4Layout() {
    Report report;
    report.loadFromFile(QStringLiteral(TEMPLATES_DIR "/modelo.rtm"));
    const PrinterSetup setup = report.printerSetup();
    QCOMPARE(setup.orientation, Orientation::Portrait);
    // The paper size is in thousandths of a millimetre: 210000 by 297000 is 210 mm by 297 mm, A4
    // standing upright.
    QCOMPARE(QSize(setup.paperWidth, setup.paperHeight), QSize(210000, 297000));
    QCOMPARE(report.mainPipelineName(), u"PipeMaster"_s);
    QList<BandType> bands;
    for (const auto& child : report.root().children())
        bands << child->bandType();
    // Comparing whole lists fixes the number and the order of the bands as well as their types, so
    // an added or moved band fails here.
    QCOMPARE(bands, (QList<BandType>{BandType::Header, BandType::Detail, BandType::Footer}));

    // Bound to any main pipeline, it prints a page with its header and footer.
    MemoryDataSource rows({{u"CODIGO"_s, QMetaType::fromType<int>(), 0}}, {{1}, {2}, {3}});
    // The name must equal the main pipeline name checked above. The source and the pipeline are
    // locals of this function, so the report may print only while both are in scope.
    Pipeline master(u"PipeMaster"_s, &rows);
    report.bindPipelines({&master});
    const std::vector<Page> pages = PageBuilder(report, printTime).build();
    // The three rows fit on one page, which is why the footer checked below reads "Página 1 de 1".
    QCOMPARE(int(pages.size()), 1);
    const QStringList texts = printedTexts(pages);
    QVERIFY(texts.contains(u"Título do relatório"_s));
    QVERIFY(texts.contains(u"Página 1 de 1"_s));
}

QTEST_MAIN(SampleLayoutsTest)
#include "tst_samplelayouts.moc"

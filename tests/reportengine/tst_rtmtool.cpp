// rtmtool as a user runs it: a real process, real files, standard streams.

#include "corpus.h"
#include "reportengine/formats/templateformat.h"
#include "reportengine/script/codemodule.h"
#include "scriptcases.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

// An exit code of -1 stands for a process that did not end normally. Output stays as raw bytes
// because it may be a binary template; only the error text is decoded.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// Starts the tool, feeds it the input, then waits up to 30 seconds and collects both streams. A
// crash is reported as -1, a code that none of the tests expects.
Run rtmtool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(RTMTOOL_PATH), arguments);
    process.write(input);
    // Gives the tool its end of file. Without it, a command reading standard input through "-"
    // would go on waiting for more until the time ran out.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// Each test runs the real executable and judges it by exit code, streams and the files left
// behind. Expected results come either from the library, called in this process, or from files
// stored beside the test templates. Tests that write files do so in a temporary directory of their
// own.
class RtmtoolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void convertsBothWays();
    void dumpListsTheTree();
    void renderWritesPdfAndListing();
    void renderRunsCalculationCode();
    void renderSaysWhatItCouldNotPrint();
    void renderWritesEveryAskedExport();
    void failures_data();
    void failures();
};

void RtmtoolTest::convertsBothWays() {
    QTemporaryDir dir;
    const QString source = enginetest::corpusDir() + u"/subreports.txt"_s;
    const QString binary = dir.filePath(u"modelo.rtm"_s);
    const QString text = dir.filePath(u"modelo.txt"_s);
    // Built with the library's own reader and writer, so the tool has to add or lose nothing on
    // the way.
    const QByteArray expectedBinary =
        formatFor(TemplateForm::Binary).write(readTemplate(enginetest::readFile(source)));

    QCOMPARE(rtmtool({u"tobinary"_s, source, binary}).exitCode, 0);
    QCOMPARE(enginetest::readFile(binary), expectedBinary);
    QCOMPARE(rtmtool({u"totext"_s, binary, text}).exitCode, 0);
    QVERIFY(enginetest::readFile(text).startsWith("object Report: TppReport\r\n"));

    // Standard input to standard output, either form in.
    const Run piped = rtmtool({u"tobinary"_s, u"-"_s, u"-"_s}, enginetest::readFile(text));
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.out, expectedBinary);
    // The binary form must give back exactly the text written to the file earlier, whether it
    // travels through files or through the standard streams.
    const Run back = rtmtool({u"totext"_s, u"-"_s, u"-"_s}, expectedBinary);
    QCOMPARE(back.out, enginetest::readFile(text));
}

void RtmtoolTest::dumpListsTheTree() {
    const QString source = enginetest::corpusDir() + u"/values.txt"_s;
    const Run run = rtmtool({u"dump"_s, source});
    QCOMPARE(run.exitCode, 0);
    const QString listing = QString::fromUtf8(run.out);
    // Whole lines are compared, so the indentation, the type name and the notation of the value
    // all count. Control characters appear as codes outside the quotes, as in #13#10. Neither the
    // order of the lines nor additional ones are checked.
    for (const QString& line :
         {u"object Report: TppReport"_s, u"  Int16Neg: Int16 = -129"_s,
          u"  ExtendedSmall: Extended = -0.1"_s, u"  CurrencyValue: Currency = 1.5000"_s,
          u"  Controls: String = 'linha 1#13#10linha 2#9fim'"_s,
          u"  Font.Style: Set = [fsBold, fsUnderline]"_s, u"    item 0 (index 3)"_s,
          u"  Blob: Binary = 3 bytes"_s})
        QVERIFY2(listing.split(u'\n').contains(line), qPrintable(line));
}

void RtmtoolTest::renderWritesPdfAndListing() {
    QTemporaryDir dir;
    const QString folder = enginetest::corpusDir() + u"/../pages/groups-and-totals"_s;
    const QString pdf = dir.filePath(u"vendas.pdf"_s);
    const QString listing = dir.filePath(u"vendas.txt"_s);
    // The print time is passed in, so that the listing does not depend on when the test runs.
    const Run run = rtmtool({u"render"_s, folder + u"/template.txt"_s, u"--data"_s,
                             folder + u"/data"_s, u"--pdf"_s, pdf, u"--pages"_s, listing,
                             u"--print-time"_s, u"2024-03-01T10:00:00"_s});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The PDF is checked by its signature alone; what is on the pages is checked through the
    // listing.
    QVERIFY(enginetest::readFile(pdf).startsWith("%PDF-"));
    QCOMPARE(enginetest::readFile(listing), enginetest::readFile(folder + u"/expected.txt"_s));
}

// A stored layout with code prints what the code computes; code that does
// not compile ends the run with its place on standard error.
void RtmtoolTest::renderRunsCalculationCode() {
    QTemporaryDir dir;
    const QString folder = enginetest::scriptPagesDir() + u"/vendas"_s;
    Report report;
    report.loadFromFile(folder + u"/template.txt"_s);
    // The code goes into the report before it is saved, so the tool finds it in the stored layout
    // and needs no separate script files.
    enginetest::addCodeFromFolder(report, folder);
    const QString layout = dir.filePath(u"vendas.rtm"_s);
    report.saveToFile(layout);
    const QStringList arguments{u"render"_s,       layout,
                                u"--data"_s,       folder + u"/data"_s,
                                u"--pdf"_s,        dir.filePath(u"vendas.pdf"_s),
                                u"--pages"_s,      dir.filePath(u"vendas.txt"_s),
                                u"--print-time"_s, u"2024-03-01T10:00:00"_s};
    const Run run = rtmtool(arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(enginetest::readFile(dir.filePath(u"vendas.txt"_s)),
             enginetest::readFile(folder + u"/expected.txt"_s));

    // Relies on the code module being the last child of the root. Its stream is read, one event is
    // replaced, and the result is stored back before the layout is saved again.
    ReportItem* module = report.root().children().back().get();
    module->setValue(
        "ProgramStream",
        withEventCode(
            module->value("ProgramStream").toByteArray(),
            {u"VarTotal"_s, u"OnCalc"_s,
             u"procedure VarTotalOnCalc(var Value: Variant);\nbegin\n  Value := Value +;\nend;"_s}));
    report.saveToFile(layout);
    // The first run left a PDF here. It has to go, or the final check could not tell whether the
    // failed run wrote one.
    QFile::remove(dir.filePath(u"vendas.pdf"_s));
    const Run failed = rtmtool(arguments);
    // The broken statement is on the third line of the procedure. With its two leading blanks, "
    // Value := Value +" fills 18 columns, so the semicolon found in place of an expression is at
    // column 19.
    QCOMPARE(failed.exitCode, 1);
    // The message is the last line (Qt may warn about the environment before it).
    const QString message = u"Erro de compilação em VarTotal.OnCalc, linha 3, coluna 19: "
                            "Expressão esperada, mas encontrado ';'\n"_s;
    // The message may stand alone or come last. The line break put before it in the second case
    // makes sure it starts a line of its own.
    QVERIFY2(failed.err == message || failed.err.endsWith(u'\n' + message), qPrintable(failed.err));
    QVERIFY(!QFile::exists(dir.filePath(u"vendas.pdf"_s)));
}

// Components the engine cannot draw are named once on standard error; the
// PDF is still written and the run still succeeds.
void RtmtoolTest::renderSaysWhatItCouldNotPrint() {
    QTemporaryDir dir;
    const QString folder = enginetest::corpusDir() + u"/../pages/shapes-and-images"_s;
    const QString pdf = dir.filePath(u"formas.pdf"_s);
    const Run run = rtmtool({u"render"_s, folder + u"/template.txt"_s, u"--data"_s,
                             folder + u"/data"_s, u"--pdf"_s, pdf});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(enginetest::readFile(pdf).startsWith("%PDF-"));
    // Counting the heading, rather than just finding it, catches a notice that is repeated for
    // each component or page.
    QCOMPARE(run.err.count(u"componentes não impressos:"_s), 1);
    QVERIFY2(run.err.contains(u"TppCrossTab"_s), qPrintable(run.err));
}

// Exports without a PDF: each file as asked, PNG pages at the given dpi.
void RtmtoolTest::renderWritesEveryAskedExport() {
    QTemporaryDir dir;
    const QString folder = enginetest::corpusDir() + u"/../pages/groups-on-pages"_s;
    const Run run =
        rtmtool({u"render"_s, folder + u"/template.txt"_s, u"--data"_s, folder + u"/data"_s,
                 u"--xlsx"_s, dir.filePath(u"g.xlsx"_s), u"--csv"_s, dir.filePath(u"g.csv"_s),
                 u"--png"_s, dir.filePath(u"g"_s), u"--dpi"_s, u"100"_s});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // An xlsx file is a ZIP archive, hence the PK signature. The CSV has to start with the UTF-8
    // byte order mark, by which spreadsheet programs recognise the encoding.
    QVERIFY(enginetest::readFile(dir.filePath(u"g.xlsx"_s)).startsWith("PK\x03\x04"));
    QVERIFY(enginetest::readFile(dir.filePath(u"g.csv"_s)).startsWith("\xEF\xBB\xBF"));
    // The --png argument is a prefix to which the page number is added. QDir sorts by name, so the
    // list can be compared directly. The size checked below follows from the dpi: 105 / 25.4 * 100
    // = 413.4 and 100 / 25.4 * 100 = 393.7, rounded to 413 and 394.
    const QStringList pngs = QDir(dir.path()).entryList({u"g-*.png"_s});
    QCOMPARE(pngs, (QStringList{u"g-1.png"_s, u"g-2.png"_s, u"g-3.png"_s, u"g-4.png"_s}));
    // 105 mm x 100 mm at 100 dpi.
    QCOMPARE(QImage(dir.filePath(u"g-1.png"_s)).size(), QSize(413, 394));
    QVERIFY(!QFile::exists(dir.filePath(u"g.pdf"_s)));
}

// Exit code 1 means the command was understood but its input could not be used; 2 means the
// command line itself was refused, and the usage text is printed.
void RtmtoolTest::failures_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QStringList{u"dump"_s, u"/nao/existe.rtm"_s} << QByteArray()
                                  << 1 << u"Arquivo não encontrado: /nao/existe.rtm"_s;
    QTest::newRow("not a template") << QStringList{u"totext"_s, u"-"_s, u"-"_s}
                                    << QByteArray("GIF89a") << 1 << u"Formato de matriz inválido"_s;
    // The length byte announces a class name of nine characters, but the data ends after six.
    QTest::newRow("truncated") << QStringList{u"dump"_s, u"-"_s} << QByteArray("TPF0\x09TppRep")
                               << 1 << u"Formato de matriz inválido"_s;
    // Here render is given no arguments whatsoever, which is answered with the usage text.
    QTest::newRow("unknown command")
        << QStringList{u"render"_s} << QByteArray() << 2 << u"uso: rtmtool"_s;
    const QString folder = enginetest::corpusDir() + u"/../pages/groups-and-totals"_s;
    // A template and its data, but no output option. On its own this is refused; the two rows
    // after that add options with one mistake each.
    const QStringList render{u"render"_s, folder + u"/template.txt"_s, u"--data"_s,
                             folder + u"/data"_s};
    QTest::newRow("render with no output") << render << QByteArray() << 2 << u"uso: rtmtool"_s;
    // The resolution applies to PNG pages only, so --dpi beside nothing but --pdf is an error and
    // is not silently ignored.
    QTest::newRow("dpi without png")
        << render + QStringList{u"--pdf"_s, u"x.pdf"_s, u"--dpi"_s, u"100"_s} << QByteArray() << 2
        << u"uso: rtmtool"_s;
    QTest::newRow("dpi not a number")
        << render + QStringList{u"--png"_s, u"x"_s, u"--dpi"_s, u"alta"_s} << QByteArray() << 2
        << u"uso: rtmtool"_s;
    // totext needs both an input and an output; a single "-" does not stand for the two.
    QTest::newRow("missing argument")
        << QStringList{u"totext"_s, u"-"_s} << QByteArray() << 2 << u"uso: rtmtool"_s;
}

void RtmtoolTest::failures() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const Run run = rtmtool(arguments, input);
    QCOMPARE(run.exitCode, exitCode);
    // Only part of the error text is compared, since the rows hold just the start of the usage
    // text and Qt may print warnings of its own.
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // In all these cases standard output stays empty, so a program reading from a pipe does not
    // mistake an error for a result.
    QVERIFY(run.out.isEmpty());
}

QTEST_GUILESS_MAIN(RtmtoolTest)
#include "tst_rtmtool.moc"

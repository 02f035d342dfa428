// Layouts whose calculation code changes what prints, laid out whole and
// compared with the page listings kept beside them; and the errors a run
// of such a layout stops with.

#include "casereport.h"
#include "corpus.h"
#include "scriptcases.h"

#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "reportengine/script/compiler.h"
#include "reportengine/script/interpreter.h"
#include "reportengine/script/reportscript.h"

#include <QDir>
#include <QTest>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed time keeps printed dates the same on every run; with the real clock the stored listings
// would not match.
const QDateTime printTime(QDate(2024, 3, 1), QTime(10, 0));

// The base loads the case from its folder, and the constructor then adds the code files to the
// same report, so the folder alone describes a case.
struct Fixture : enginetest::CaseReport {
    explicit Fixture(const QString& folder) : CaseReport(folder) {
        enginetest::addCodeFromFolder(report, folder);
    }

    // Compiles the code anew for every call, which is why changes made by setCode take effect and
    // shared variables start again. The builder holds a pointer to the script, so the script must
    // stay alive until build() returns; messages are complete after that.
    std::vector<Page> build(QStringList* messages = nullptr) {
        script::ReportScript code(report);
        PageBuilder builder(report, printTime, &code);
        std::vector<Page> pages = builder.build();
        if (messages)
            *messages = builder.messages();
        return pages;
    }

    // Replaces the source of one event inside the report's code module. The module is found among
    // the root's children by class name; a report without one is left unchanged, so use this with
    // cases that have code.
    void setCode(const QString& component, const QString& event, const QString& source) {
        for (const auto& child : report.root().children()) {
            if (child->className().toUtf8() == codeModuleClassName())
                child->setValue("ProgramStream",
                                withEventCode(child->value("ProgramStream").toByteArray(),
                                              {component, event, source}));
        }
    }
};

} // namespace

class ScriptPagesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goldenPages_data();
    void goldenPages();
    void eachRunStartsAfresh();
    void onlyCodeReadingThePageCountCostsASecondPass();
    void compileErrorStopsTheRun();
    void runawayHandlerStopsTheRun();
    void messagesReachTheRun();
};

// Each subfolder becomes a row named after it, so a new case needs a folder and no change here.
void ScriptPagesTest::goldenPages_data() {
    QTest::addColumn<QString>("folder");
    const QDir cases(enginetest::scriptPagesDir());
    for (const QString& name : cases.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QTest::newRow(qPrintable(name)) << cases.filePath(name);
}

// Each folder under script-pages/ holds template.txt, data/<Pipeline>.json,
// code/<Component>.<Event>.pas and expected.txt. FOLHASTRO_UPDATE_GOLDEN=1
// rewrites the listings after a deliberate change (then read the diff).
void ScriptPagesTest::goldenPages() {
    QFETCH(QString, folder);
    Fixture fixture(folder);
    // The listing is also handed to goldenListing, which needs it when the stored files are being
    // rewritten.
    const QString listing = dumpPages(fixture.build());
    QCOMPARE(listing, enginetest::goldenListing(folder + u"/expected.txt"_s, listing));
}

// Shared variables and variables start over with every run, so a preview
// shown twice prints the same numbers.
void ScriptPagesTest::eachRunStartsAfresh() {
    // Both builds use the same report object, so this also shows that a run leaves nothing in it
    // that alters the next one.
    Fixture fixture(enginetest::scriptPagesDir() + u"/vendas"_s);
    const QString first = dumpPages(fixture.build());
    QCOMPARE(dumpPages(fixture.build()), first);
}

// The total is known once the pages have been laid out, so code that reads it needs them laid out
// again. The code of "vendas" reads it and that of "grupos" does not.
void ScriptPagesTest::onlyCodeReadingThePageCountCostsASecondPass() {
    Fixture sales(enginetest::scriptPagesDir() + u"/vendas"_s);
    QVERIFY(script::ReportScript(sales.report).readsPageCount());
    Fixture groups(enginetest::scriptPagesDir() + u"/grupos"_s);
    QVERIFY(!script::ReportScript(groups.report).readsPageCount());
}

void ScriptPagesTest::compileErrorStopsTheRun() {
    Fixture fixture(enginetest::scriptPagesDir() + u"/vendas"_s);
    // Column 31 is the semicolon, the place where the right side of the + should begin. The source
    // includes its heading, so lines are not shifted.
    fixture.setCode(
        u"DetailBand1"_s, u"BeforePrint"_s,
        u"procedure DetailBand1BeforePrint;\nbegin\n  LabelNumero.Caption := 'x' +;\nend;"_s);
    try {
        fixture.build();
        QFAIL("no error");
    } catch (const script::CompileError& error) {
        QCOMPARE(error.message(),
                 u"Erro de compilação em DetailBand1.BeforePrint, linha 3, coluna 31: "
                 "Expressão esperada, mas encontrado ';'"_s);
    }
}

// Runs with the default limits, and through the page builder: the error raised inside a
// calculation must leave build() unchanged, still naming the handler and its line.
void ScriptPagesTest::runawayHandlerStopsTheRun() {
    Fixture fixture(enginetest::scriptPagesDir() + u"/vendas"_s);
    fixture.setCode(
        u"VarComissao"_s, u"OnCalc"_s,
        u"procedure VarComissaoOnCalc(var Value: Variant);\nbegin\n  while True do\n    Value := Value + 1;\nend;"_s);
    try {
        fixture.build();
        QFAIL("no error");
    } catch (const script::RunError& error) {
        QVERIFY2(error.message().startsWith(
                     u"Erro em VarComissao.OnCalc, linha 4: o código passou do limite"_s),
                 qPrintable(error.message()));
    }
}

// The handler sends the same text 500 times, and the layout's code also reads the page count, yet
// one message comes back. Equal messages are reported once, which keeps a loop from flooding the
// list.
void ScriptPagesTest::messagesReachTheRun() {
    Fixture fixture(enginetest::scriptPagesDir() + u"/vendas"_s);
    fixture.setCode(
        u"Report"_s, u"OnStartPage"_s,
        u"procedure ReportOnStartPage;\nvar I: Integer;\nbegin\n  for I := 1 to 500 do ShowMessage('Página ' + IntToStr(Report.Page));\nend;"_s);
    QStringList messages;
    fixture.build(&messages);
    QCOMPARE(messages, QStringList{u"Página 1"_s});
}

QTEST_MAIN(ScriptPagesTest)
#include "tst_scriptpages.moc"

// The report model over a loaded template, pipelines over data sources, and
// the naming rule for display names.

#include "corpus.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/formats/templateformat.h"
#include "reportengine/model/namescope.h"
#include "reportengine/model/report.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

QString corpusFile(const char* name) {
    return enginetest::corpusDir() + u'/' + QLatin1String(name);
}

// Walks the report's items in order and returns the first whose object name matches exactly, case
// included, or null when none does. The pointer refers to an item the report holds, so the tests
// use it only while that layout is loaded.
const ReportItem* findItem(const Report& report, const QString& objectName) {
    for (const ReportItem* item : report.items()) {
        if (item->objectName() == objectName)
            return item;
    }
    return nullptr;
}

// A source that counts how often the engine opens it and can refuse to open.
class CountingSource final : public DataSource {
public:
    bool isOpen() const override { return m_rows.isOpen(); }
    // The counter goes up before the refusal, so a refused attempt counts too. The throw leaves
    // m_rows closed, and isOpen() keeps answering false afterwards.
    void open() override {
        ++opens;
        if (refuse)
            throw Error(QStringLiteral("sem conexão"));
        m_rows.open();
    }
    // Lets a test close the source behind the pipeline's back, to see how the pipeline reacts on
    // its next read.
    void close() { m_rows.close(); }
    QList<DataField> fields() const override { return m_rows.fields(); }
    int rowCount() const override { return m_rows.rowCount(); }
    QVariant value(int row, int field) const override { return m_rows.value(row, field); }

    int opens = 0;
    bool refuse = false;

private:
    // Two rows under two columns. The column names differ in case style on purpose of the lookups
    // below: "nome" has to find "Nome" and "Codigo" has to find "CODIGO".
    MemoryDataSource m_rows{{{QStringLiteral("CODIGO"), QMetaType::fromType<int>(), 0},
                             {QStringLiteral("Nome"), QMetaType::fromType<QString>(), 40}},
                            {{1, QStringLiteral("Ana")}, {2, QStringLiteral("João")}}};
};

} // namespace

// Each test builds its own Report, pipelines and sources, so the tests share no state and can run
// in any order. A slot ending in _data fills the table for the slot of the same name, which Qt
// Test then runs once per row, fetching the columns by name. Most expectations depend on object
// names and values in subreports.txt, so a change to that corpus file has to be matched here.
class ReportModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namingRule_data();
    void namingRule();
    void nameScopeCoversAllEngineObjects();
    void pipelineOpensOnDemand();
    void loadedLayoutKinds_data();
    void loadedLayoutKinds();
    void propertiesAndSettings();
    void failedLoadKeepsLayout_data();
    void failedLoadKeepsLayout();
    void bindingByComponentName();
    void setValueFollowsClassTable();
    void modelRoundTripIsLossless_data();
    void modelRoundTripIsLossless();
};

// Each row gives the name asked for, the names already in use and the name that must result. Where
// the rule turns a request down, the result is the current name, PipeX, and not an error.
void ReportModelTest::namingRule_data() {
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("expected");
    const QString current = u"PipeX"_s;
    QTest::newRow("free") << u"Clientes"_s << QStringList{u"Pipe1"_s} << u"Clientes"_s;
    // This row and the next three are not valid names: a blank, a leading digit, no characters, a
    // letter outside ASCII. Nothing is repaired or stripped; the current name stays as it is.
    QTest::newRow("blank inside") << u"Dados Cliente"_s << QStringList() << current;
    QTest::newRow("digit first") << u"1Dados"_s << QStringList() << current;
    QTest::newRow("empty") << QString() << QStringList() << current;
    QTest::newRow("non-ASCII letter") << u"Ação"_s << QStringList() << current;
    QTest::newRow("underscore first") << u"_Dados_2"_s << QStringList() << u"_Dados_2"_s;
    // A valid name that is taken gets a number appended and keeps the case in which it was asked
    // for, as the next row shows with "itens1".
    QTest::newRow("taken") << u"Itens"_s << QStringList{u"Itens"_s} << u"Itens1"_s;
    QTest::newRow("taken ignoring case") << u"itens"_s << QStringList{u"ITENS"_s} << u"itens1"_s;
    // Suffixes are tried upwards and compared without regard to case: Itens1 and Itens2 are taken
    // by "itens1" and "ITENS2", 3 is free, so the result is Itens3. The taken Itens4 plays no
    // part.
    QTest::newRow("smallest free suffix")
        << u"Itens"_s << QStringList{u"Itens"_s, u"itens1"_s, u"ITENS2"_s, u"Itens4"_s}
        << u"Itens3"_s;
    // A taken name that already ends in 1 or 9 gets no suffix, and the current name stays. A final
    // 0 does not block the suffix, so Nota0 becomes Nota01.
    QTest::newRow("taken, ends in 1") << u"Pipe1"_s << QStringList{u"pipe1"_s} << current;
    QTest::newRow("taken, ends in 9") << u"Nota9"_s << QStringList{u"Nota9"_s} << current;
    QTest::newRow("taken, ends in 0") << u"Nota0"_s << QStringList{u"Nota0"_s} << u"Nota01"_s;
    // The final digit matters only on a collision; a free name is accepted whatever it ends in.
    QTest::newRow("free, ends in digit") << u"Nota2"_s << QStringList{u"Nota"_s} << u"Nota2"_s;
}

void ReportModelTest::namingRule() {
    QFETCH(QString, requested);
    QFETCH(QStringList, others);
    QFETCH(QString, expected);
    // The current name passed here has to equal the one the data rows expect back for refused
    // requests.
    QCOMPARE(resolveDisplayName(requested, QStringLiteral("PipeX"), others), expected);
}

void ReportModelTest::nameScopeCoversAllEngineObjects() {
    Report report;
    report.loadFromFile(corpusFile("subreports.txt"));
    Pipeline master(QStringLiteral("PipeMaster"));
    Pipeline first(QStringLiteral("Pipe1"));
    Pipeline third(QStringLiteral("Pipe3"));
    // The scope is handed pointers to the report and the pipelines. Being declared last, it is
    // destroyed before them.
    NameScope scope;
    scope.setReport(&report);
    scope.addObjectName(QStringLiteral("Designer"));
    for (Pipeline* pipeline : {&master, &first, &third})
        scope.addPipeline(pipeline);

    // One pipeline holds a name; another asking for it gets a numbered one,
    // and the first may then move on.
    QCOMPARE(scope.requestDisplayName(first, QStringLiteral("Produtos")), u"Produtos");
    // Each request takes effect: the name returned becomes the pipeline's current name and is what
    // later refused requests fall back to. The checks therefore build on one another and cannot be
    // reordered.
    QCOMPARE(scope.requestDisplayName(master, QStringLiteral("Produtos")), u"Produtos1");
    QCOMPARE(scope.requestDisplayName(first, QStringLiteral("Composicao")), u"Composicao");
    // A pipeline may change the case of its own name.
    QCOMPARE(scope.requestDisplayName(first, QStringLiteral("COMPOSICAO")), u"COMPOSICAO");
    // Component names of pipelines count only as long as they are display names.
    QCOMPARE(scope.requestDisplayName(third, QStringLiteral("PipeMaster")), u"PipeMaster");
    // The report, the designer and the layout's items take part too.
    QCOMPARE(scope.requestDisplayName(third, QStringLiteral("report")), u"report1");
    QCOMPARE(scope.requestDisplayName(third, QStringLiteral("Designer")), u"Designer1");
    QCOMPARE(scope.requestDisplayName(third, QStringLiteral("LabelTitle")), u"LabelTitle1");
    // DBCalc1 belongs to an item of the layout and ends in 1, so no suffix is tried and the
    // pipeline keeps LabelTitle1 from the request before.
    QCOMPARE(scope.requestDisplayName(third, QStringLiteral("DBCalc1")), u"LabelTitle1");
    // Whole names are compared: the layout's Group1 does not stand in the way of Group.
    QCOMPARE(scope.requestDisplayName(third, QStringLiteral("Group")), u"Group");
    // A new layout frees the names of the old one.
    report.clear();
    QCOMPARE(scope.requestDisplayName(third, QStringLiteral("LabelTitle")), u"LabelTitle");
    // The blanks make this name invalid, so the answer is the name granted just before.
    QCOMPARE(scope.requestDisplayName(third, QStringLiteral("Nome com espaço")), u"LabelTitle");
}

void ReportModelTest::pipelineOpensOnDemand() {
    CountingSource source;
    Pipeline pipeline(QStringLiteral("Pipe1"), &source);
    QCOMPARE(pipeline.displayName(), u"Pipe1");
    QVERIFY(pipeline.fields().isEmpty()); // closed: no fields on offer

    // Asking for the row count is what opens the source. The count of one below also proves that
    // the earlier fields() call left it closed.
    QCOMPARE(pipeline.rowCount(), 2);
    QCOMPARE(source.opens, 1);
    QCOMPARE(pipeline.fields().size(), 2);
    // Field lookup ignores case, and rows count from 0, so row 1 is João. A field that does not
    // exist yields an invalid QVariant instead of an exception.
    QCOMPARE(pipeline.value(1, QStringLiteral("nome")).toString(), u"João");
    QCOMPARE(pipeline.value(0, QStringLiteral("Codigo")).toInt(), 1);
    QVERIFY(!pipeline.value(0, QStringLiteral("Ausente")).isValid());
    QCOMPARE(pipeline.rowCount(), 2);
    QCOMPARE(source.opens, 1); // open stays open: the engine never closes it

    // Once closed from outside, the pipeline offers no fields again, and the next rowCount() tries
    // to reopen the source. The Error thrown by that attempt has to reach the caller rather than
    // turn into a count of zero.
    source.close();
    QVERIFY(pipeline.fields().isEmpty());
    source.refuse = true;
    QVERIFY_THROWS_EXCEPTION(Error, pipeline.rowCount());

    // A pipeline with no source behaves like an empty one: zero rows and invalid values, with no
    // exception.
    Pipeline unconnected(QStringLiteral("Pipe2"));
    QCOMPARE(unconnected.rowCount(), 0);
    QVERIFY(!unconnected.value(0, QStringLiteral("CODIGO")).isValid());
}

void ReportModelTest::loadedLayoutKinds_data() {
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("subtype"); // band or component type
    // The enums travel as int, so the rows and the comparisons deal in plain numbers and one
    // column can hold either a band type or a component type.
    const auto band = [](BandType type) {
        return int(type);
    };
    const auto component = [](ComponentType type) {
        return int(type);
    };
    QTest::newRow("header") << u"HeaderBand1"_s << int(ItemKind::Band) << band(BandType::Header);
    QTest::newRow("label") << u"LabelTitle"_s << int(ItemKind::Component)
                           << component(ComponentType::Label);
    QTest::newRow("image") << u"ImageLogo"_s << int(ItemKind::Component)
                           << component(ComponentType::Image);
    QTest::newRow("db text") << u"DBTextCodigo"_s << int(ItemKind::Component)
                             << component(ComponentType::DBText);
    QTest::newRow("subreport") << u"SubItens"_s << int(ItemKind::Component)
                               << component(ComponentType::SubReport);
    QTest::newRow("child report") << u"ChildItens"_s << int(ItemKind::ChildReport) << 0;
    QTest::newRow("nested memo") << u"Memo1"_s << int(ItemKind::Component)
                                 << component(ComponentType::Memo);
    QTest::newRow("group") << u"Group1"_s << int(ItemKind::Group) << 0;
    QTest::newRow("group footer") << u"GroupFooterBand1"_s << int(ItemKind::Band)
                                  << band(BandType::GroupFooter);
    QTest::newRow("calc") << u"DBCalc1"_s << int(ItemKind::Component)
                          << component(ComponentType::DBCalc);
    // A class the engine does not know still becomes an item that can be found by name, with the
    // kind Other.
    QTest::newRow("unknown class") << u"raCodeModule1"_s << int(ItemKind::Other) << 0;
}

void ReportModelTest::loadedLayoutKinds() {
    QFETCH(QString, objectName);
    QFETCH(int, kind);
    QFETCH(int, subtype);
    Report report;
    report.loadFromFile(corpusFile("subreports.txt"));
    const ReportItem* item = findItem(report, objectName);
    QVERIFY(item);
    QCOMPARE(int(item->kind()), kind);
    // Whatever is not a band is asked for its component type, child reports, groups and unknown
    // classes included. Their rows expect 0, so componentType() has to yield 0 for items that are
    // not components.
    const int actualSubtype =
        item->kind() == ItemKind::Band ? int(item->bandType()) : int(item->componentType());
    QCOMPARE(actualSubtype, subtype);
}

void ReportModelTest::propertiesAndSettings() {
    Report report;
    // These settings and the modified flag are set before the load so that the checks can tell
    // what it resets: the flag is cleared, while file name and format survive.
    report.templateSettings().fileName = QStringLiteral("trabalho.rtm");
    report.templateSettings().format = TemplateForm::Binary;
    report.setModified(true);
    report.loadFromFile(corpusFile("subreports.txt"));

    // The template's own Template.FileName does not touch the report's settings.
    QCOMPARE(report.templateSettings().fileName, u"trabalho.rtm");
    QVERIFY(report.templateSettings().format == TemplateForm::Binary);
    QVERIFY(!report.isModified());
    QVERIFY(report.saveAsTemplate());
    QCOMPARE(report.mainPipelineName(), u"PipeMaster");

    const PrinterSetup setup = report.printerSetup();
    QVERIFY(setup.orientation == Orientation::Portrait);
    // Sizes are in thousandths of a millimetre: 210000 by 297000 is 210 mm by 297 mm, upright A4.
    QCOMPARE(setup.paperWidth, 210000);
    QCOMPARE(setup.paperHeight, 297000);
    QCOMPARE(setup.marginTop, 6350); // absent: the class default

    const ReportItem* label = findItem(report, QStringLiteral("LabelTitle"));
    QCOMPARE(label->value("Caption").toString(), u"Pedido de venda");
    QCOMPARE(label->value("Font.Style").toStringList(), QStringList{u"fsBold"_s});
    QCOMPARE(label->value("mmLeft").toInt(), 2646);
    QCOMPARE(label->value("mmTop").toInt(), 0);
    QCOMPARE(label->value("Visible").toBool(), true);
    QVERIFY(!label->value("NoSuchProperty").isValid());
    QCOMPARE(label->userName(), u"LabelTitle");

    const ReportItem* memo = findItem(report, QStringLiteral("Memo1"));
    QCOMPARE(memo->value("Lines.Strings").toStringList(),
             (QStringList{u"primeira linha"_s, u"segunda linha"_s}));
    // The picture data begins with a class name preceded by its length: one byte holding 7, then
    // the seven letters of TBitmap, eight bytes in all.
    QCOMPARE(
        findItem(report, QStringLiteral("ImageLogo"))->value("Picture.Data").toByteArray().left(8),
        QByteArray("\x07TBitmap"));

    // Loading again into the same report replaces the layout, so the label and memo pointers from
    // above are not used past this point. QCOMPARE compares doubles with a tolerance, which
    // absorbs rounding when -0.1 is converted from the extended type.
    report.loadFromFile(corpusFile("values.txt"));
    QCOMPARE(report.root().value("CurrencyValue").toDouble(), 1.5);
    QCOMPARE(report.root().value("ExtendedSmall").toDouble(), -0.1);
}

void ReportModelTest::failedLoadKeepsLayout_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Formato de matriz inválido");
    // Only the start of the message: the test appends the path, which is not known until the
    // temporary directory exists.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("Arquivo não encontrado: ");
    // Empty but not null, so the test does write a file, one of zero length. The row above passes
    // a null array and gets no file.
    QTest::newRow("empty file") << QByteArray("") << invalid;
    QTest::newRow("not a template") << QByteArray("PK\x03\x04 zip") << invalid;
    // The length is given because the data ends in a zero byte, at which the constructor would
    // otherwise stop and drop it: 4 + 1 + 9 + 1 + 6 + 1 = 22.
    QTest::newRow("truncated binary")
        << QByteArray("TPF0\x09TppReport\x06Report\x00", 22) << invalid;
    // Well-formed text is not enough: with a root object that is not a report, it is refused with
    // the same message as damaged data.
    QTest::newRow("a stream, but no report")
        << QByteArray("object Botao: TButton\n  Caption = 'OK'\nend\n") << invalid;
    QTest::newRow("corrupt text") << QByteArray("object Report: TppReport\n  X = \n") << invalid;
}

void ReportModelTest::failedLoadKeepsLayout() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("modelo.rtm"));
    if (!content.isNull()) {
        // The file object lives only in this block. Leaving the block flushes and closes it, so
        // the load below sees the full content.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    Report report;
    report.loadFromFile(corpusFile("subreports.txt"));
    // Set so that the last checks can show that a failed load leaves the flag alone, unlike a
    // successful one, which clears it.
    report.setModified(true);
    // The saved bytes stand for the whole layout: if the failed load had altered any stored value,
    // the second save would differ. Saving to bytes does not clear the modified flag either.
    const QByteArray before = report.saveToBytes(TemplateForm::Binary);
    try {
        report.loadFromFile(path);
        QFAIL("the load succeeded");
    } catch (const Error& error) {
        QCOMPARE(error.message(), content.isNull() ? message + path : message);
    }
    QCOMPARE(report.saveToBytes(TemplateForm::Binary), before);
    QVERIFY(report.isModified());
    QVERIFY(findItem(report, QStringLiteral("LabelTitle")));
}

void ReportModelTest::bindingByComponentName() {
    Pipeline master(QStringLiteral("PIPEMASTER"));
    Pipeline first(QStringLiteral("pipe1"));
    Report report;
    // The pipelines are bound before the template is loaded, so the load itself has to connect the
    // items. Names match without regard to case: PIPEMASTER serves items that name PipeMaster.
    report.bindPipelines({&master, &first});
    report.loadFromFile(corpusFile("subreports.txt"));
    QCOMPARE(report.root().pipeline(), &master);
    QCOMPARE(findItem(report, QStringLiteral("DBTextCodigo"))->pipeline(), &master);
    QCOMPARE(findItem(report, QStringLiteral("ChildItens"))->pipeline(), &first);
    // An item naming a pipeline that is not among those bound is left without one, and the load
    // still succeeds.
    QCOMPARE(findItem(report, QStringLiteral("ChildNested"))->pipeline(), nullptr); // PipeId1
    QCOMPARE(findItem(report, QStringLiteral("DBCalc1"))->pipeline(), nullptr);     // none named
    QCOMPARE(findItem(report, QStringLiteral("LabelTitle"))->pipeline(), nullptr);
}

void ReportModelTest::setValueFollowsClassTable() {
    Report report;
    report.loadFromFile(corpusFile("subreports.txt"));
    // findItem() hands out const pointers, but the report here is not const, so its item may be
    // changed.
    auto* label = const_cast<ReportItem*>(findItem(report, QStringLiteral("LabelTitle")));
    // mmTop is declared between mmLeft and mmWidth: it goes there.
    QVERIFY(label->setValue("mmTop", 1000));
    // The result tells whether the class has the property, not whether something was stored:
    // setting a default returns true and writes nothing, while an unknown name returns false.
    QVERIFY(label->setValue("Transparent", false));        // the default: stays absent
    QVERIFY(label->setValue("Font.Style", QStringList())); // back to default: removed
    QVERIFY(!label->setValue("NoSuchProperty", 1));
    const QByteArray text = report.saveToBytes(TemplateForm::Text);
    QVERIFY2(text.contains("      Font.Size = 14\r\n      mmLeft = 2646\r\n      mmTop = 1000\r\n"
                           "      mmWidth = 80000\r\n"),
             text.constData());
    QVERIFY(!text.contains("fsBold"));
    QVERIFY(!text.contains("Transparent"));

    // An unchanged value keeps its stored width.
    Report wide;
    // The start of a binary template up to the property name, whose length 0D is 13, the letters
    // of mmColumnWidth. The tests append different values to this same head.
    const QByteArray head =
        enginetest::parseAnnotatedHex("'TPF0' 09 'TppReport' 01 'R' 0D 'mmColumnWidth'");
    wide.loadFromBytes(head + enginetest::parseAnnotatedHex("04 05 00 00 00 00 00"));
    const QByteArray original = wide.saveToBytes(TemplateForm::Binary);
    // The value 5 was stored in four bytes after the marker 04. Setting 5 again must not rewrite
    // it in a shorter form, whereas setting 6 does: marker 02 and a single byte.
    QVERIFY(wide.root().setValue("mmColumnWidth", 5));
    QCOMPARE(wide.saveToBytes(TemplateForm::Binary), original);
    QVERIFY(wide.root().setValue("mmColumnWidth", 6));
    QCOMPARE(wide.saveToBytes(TemplateForm::Binary),
             head + enginetest::parseAnnotatedHex("02 06 00 00"));
}

void ReportModelTest::modelRoundTripIsLossless_data() {
    QTest::addColumn<QString>("path");
    const QStringList names =
        QDir(enginetest::corpusDir()).entryList({QStringLiteral("*.hex"), QStringLiteral("*.txt")});
    for (const QString& name : names) {
        // The *.txt filter also picks up the .expected.txt files, which are not templates to load
        // and are left out here.
        if (!name.endsWith(u".expected.txt"))
            QTest::newRow(qPrintable(name)) << enginetest::corpusDir() + u'/' + name;
    }
}

void ReportModelTest::modelRoundTripIsLossless() {
    QFETCH(QString, path);
    const QByteArray bytes = enginetest::templateBytes(path);
    // The reference goes from reader to writer without a Report in between. Both sides are
    // compared in binary form because part of the corpus is text, so the input bytes themselves
    // would not do.
    const QByteArray direct = formatFor(TemplateForm::Binary).write(readTemplate(bytes));
    Report report;
    report.loadFromBytes(bytes);
    QCOMPARE(report.saveToBytes(TemplateForm::Binary), direct);

    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("saved.rtm"));
    // No format was set on this report, and the file comes out binary even when the template was
    // loaded from text.
    report.saveToFile(saved);
    QCOMPARE(enginetest::readFile(saved), direct);
}

// Runs under QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(ReportModelTest)
#include "tst_reportmodel.moc"

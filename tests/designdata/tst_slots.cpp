/*
 * Checks the fixed component names of the design data slots and the two helpers that turn values
 * into SQL text. Each test takes its rows from the matching _data function, whose column names
 * have to equal the variable names given to QFETCH. The slot test builds a new DesignData for each
 * row and looks at it before any dataset is opened. The SQL tests call free functions and share no
 * state between rows.
 */
#include "designdata/datasetsource.h"
#include "designdata/designdata.h"
#include "designdata/sqlliterals.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "reportengine/data/pipeline.h"

#include <QTest>

using namespace Qt::StringLiterals;
using designdata::Slot;

// addColumn and QFETCH pass both types through Qt's meta-type system. The macro has to stand
// outside any namespace, because it specialises a Qt template.
Q_DECLARE_METATYPE(designdata::Slot)
Q_DECLARE_METATYPE(wire::Value)

// The names layouts and calculation code bind to, and the quoting that keeps
// text out of the SQL of the commands built by joining text.
class SlotsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slotsCarryTheirFixedNames_data();
    void slotsCarryTheirFixedNames();
    void sqlStringLiteralDoublesQuotes_data();
    void sqlStringLiteralDoublesQuotes();
    void sqlIntegerTextTakesOnlyIntegers_data();
    void sqlIntegerTextTakesOnlyIntegers();
};

void SlotsTest::slotsCarryTheirFixedNames_data() {
    QTest::addColumn<Slot>("slot");
    QTest::addColumn<QString>("dataset");
    QTest::addColumn<QString>("dataSource");
    QTest::addColumn<QString>("pipeline");
    // Streams the cells in the order the columns were added. Three of them are strings, so a
    // swapped pair would still compile and show up only as a failed comparison.
    const auto row = [](const char* tag, Slot slot, const QString& dataset,
                        const QString& dataSource, const QString& pipeline) {
        QTest::newRow(tag) << slot << dataset << dataSource << pipeline;
    };
    // The names are written out in full because they follow no single pattern: the master dataset
    // begins with CDs, the numbered ones with Cds. The comparison is case sensitive, so each
    // letter counts.
    row("Master", Slot::Master, u"CDsMaster"_s, u"DsMaster"_s, u"PipeMaster"_s);
    row("Q1", Slot::Q1, u"CdsQ1"_s, u"Ds1"_s, u"Pipe1"_s);
    row("Q2", Slot::Q2, u"CdsQ2"_s, u"Ds2"_s, u"Pipe2"_s);
    row("Q3", Slot::Q3, u"CdsQ3"_s, u"Ds3"_s, u"Pipe3"_s);
    row("Q4", Slot::Q4, u"CdsQ4"_s, u"Ds4"_s, u"Pipe4"_s);
    row("Q5", Slot::Q5, u"CdsQ5"_s, u"Ds5"_s, u"Pipe5"_s);
    row("Q6", Slot::Q6, u"CdsQ6"_s, u"Ds6"_s, u"Pipe6"_s);
    row("Q7", Slot::Q7, u"CdsQ7"_s, u"Ds7"_s, u"Pipe7"_s);
    row("Q8", Slot::Q8, u"CdsQ8"_s, u"Ds8"_s, u"Pipe8"_s);
    row("Q9", Slot::Q9, u"CdsQ9"_s, u"DsQ8"_s, u"Pipe9"_s);
    row("Id1", Slot::Id1, u"CdsId1"_s, u"DsId1"_s, u"PipeId1"_s);
    row("Id2", Slot::Id2, u"CdsId2"_s, u"DsId2"_s, u"PipeId2"_s);
    row("Id3", Slot::Id3, u"CdsId3"_s, u"DsId3"_s, u"PipeId3"_s);
    row("Id4", Slot::Id4, u"CdsId4"_s, u"DsId4"_s, u"PipeId4"_s);
    row("Id5", Slot::Id5, u"CdsId5"_s, u"DsId5"_s, u"PipeId5"_s);
    row("Id6", Slot::Id6, u"CdsId6"_s, u"DsId6"_s, u"PipeId6"_s);
    row("Id7", Slot::Id7, u"CdsId7"_s, u"DsId7"_s, u"PipeId7"_s);
    row("Id9", Slot::Id9, u"cDSID9"_s, u"dSiD9"_s, u"PipeId9"_s);
    row("Empresa", Slot::Empresa, u"CdsEmpresa"_s, u"DsEmpresa"_s, u"PipeEmpresa"_s);
}

// Before any plan: closed, no command, the usual provider, and the display
// name equal to the component name; every pipeline is in the name scope.
void SlotsTest::slotsCarryTheirFixedNames() {
    QFETCH(Slot, slot);
    QFETCH(QString, dataset);
    QFETCH(QString, dataSource);
    QFETCH(QString, pipeline);
    // Declared before data, which is given its address, so that it outlives data when the function
    // returns.
    remotedata::SoapConnection connection;
    designdata::DesignData data(&connection, [] { return std::nullopt; });
    QCOMPARE(data.dataset(slot).name(), dataset);
    QCOMPARE(data.dataSource(slot).name(), dataSource);
    QCOMPARE(data.pipeline(slot).componentName(), pipeline);
    QCOMPARE(data.pipeline(slot).displayName(), pipeline);
    // QCOMPARE needs one type on both sides, hence the cast to the base pointer.
    QCOMPARE(data.pipeline(slot).source(),
             static_cast<reportengine::DataSource*>(&data.dataSource(slot)));
    QCOMPARE(data.dataset(slot).providerName(), u"DspPesquisa");
    QVERIFY(data.dataset(slot).commandText().isEmpty());
    QVERIFY(!data.dataset(slot).isOpen());
    QCOMPARE(data.pipelines().size(), designdata::kSlotCount);
    QVERIFY(data.nameScope().pipelines().contains(&data.pipeline(slot)));
}

void SlotsTest::sqlStringLiteralDoublesQuotes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << u"JNQ03001011"_s << u"'JNQ03001011'"_s;
    QTest::newRow("empty") << QString() << u"''"_s;
    QTest::newRow("inner quote") << u"D'AVILA"_s << u"'D''AVILA'"_s;
    QTest::newRow("breakout attempt") << u"X' OR '1'='1"_s << u"'X'' OR ''1''=''1'"_s;
    // Two quotes become six: each is doubled to make four, and the enclosing pair adds two.
    QTest::newRow("only quotes") << u"''"_s << u"''''''"_s;
}

void SlotsTest::sqlStringLiteralDoublesQuotes() {
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(designdata::sqlStringLiteral(text), literal);
}

void SlotsTest::sqlIntegerTextTakesOnlyIntegers_data() {
    QTest::addColumn<wire::Value>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("integer") << wire::Value::fromInt(1003) << u"1003"_s << false;
    QTest::newRow("negative") << wire::Value::fromInt(-7) << u"-7"_s << false;
    // Null is accepted and gives empty text, unlike a value of the wrong kind, which is refused.
    QTest::newRow("null") << wire::Value::null() << QString() << false;
    // The kind of value decides, not its text: 1003 passes as an integer and is refused as a
    // string. For refused rows the text column is not compared.
    QTest::newRow("text that looks like a number")
        << wire::Value::fromString(u"1003"_s) << QString() << true;
    QTest::newRow("text with SQL") << wire::Value::fromString(u"0 OR 1=1"_s) << QString() << true;
    QTest::newRow("double") << wire::Value::fromDouble(2.5) << QString() << true;
}

void SlotsTest::sqlIntegerTextTakesOnlyIntegers() {
    QFETCH(wire::Value, value);
    QFETCH(QString, text);
    QFETCH(bool, refused);
    if (refused)
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 designdata::sqlIntegerText(value, u"CDsMaster.CODVENDA"_s));
    else
        QCOMPARE(designdata::sqlIntegerText(value, u"CDsMaster.CODVENDA"_s), text);
}

QTEST_MAIN(SlotsTest)
#include "tst_slots.moc"

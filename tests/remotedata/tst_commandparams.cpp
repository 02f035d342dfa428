// Parameter markers of command texts, and how a dataset's parameter list is
// rebuilt when its text changes.
#include "printers.h"
#include "remotedata/commandparams.h"
#include "remotedata/error.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Covers marker extraction as a pure function of the text, and the parameter list as a dataset
// keeps it. Qt Test fills the table in markers_data first and then runs markers once per row,
// comparing what parameterMarkers returns. The other tests change a dataset's command text or
// parameters and read params() back. None of them opens a dataset, so the connections get no URL
// and no server has to run.
class TestCommandParams : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void markers_data();
    void markers();
    void rebuildHandsOverValueAndType();
    void unchangedTextKeepsParams();
    void setByNameReachesRepeats();
    void bindingFromAnotherDatasetNeedsItsField();
};

void TestCommandParams::markers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("none") << u"select * from empresas"_s << QStringList{};
    QTest::newRow("catalogue list")
        << u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s
        << QStringList{u"TIPO"_s};
    // Names come back without the colon and in the text's own case, one entry per marker: two :B
    // and one :a give three entries, so an index in the list is also the marker's position in the
    // text.
    QTest::newRow("order of appearance, repeats kept")
        << u"select * from t where a=:B and b=:a or c=:B"_s << QStringList{u"B"_s, u"a"_s, u"B"_s};
    QTest::newRow("name ends at a non-name character")
        << u"where x=:CODVENDA)and y=:TIPO,"_s << QStringList{u"CODVENDA"_s, u"TIPO"_s};
    QTest::newRow("underscore, digits and dollar")
        << u"where C.IDNORVEX=:B1_COD and d=:X$2"_s << QStringList{u"B1_COD"_s, u"X$2"_s};
    QTest::newRow("marker at the very end") << u"where a=:LAST"_s << QStringList{u"LAST"_s};
    QTest::newRow("single-quoted literal")
        << u"where a=':NOT' and b=:YES"_s << QStringList{u"YES"_s};
    // Whether the doubled quote is read as an escape or as one literal ending and the next
    // beginning at once, :NOT stays inside quotes and only YES comes out.
    QTest::newRow("doubled quote inside a literal")
        << u"where a='it''s :NOT' and b=:YES"_s << QStringList{u"YES"_s};
    QTest::newRow("double-quoted identifier")
        << u"select \"A:NOT\" from t where b=:YES"_s << QStringList{u"YES"_s};
    // The newline has to end the comment, or YES on the second line would be lost.
    QTest::newRow("line comment") << u"select a -- :NOT here\nfrom t where b=:YES"_s
                                  << QStringList{u"YES"_s};
    QTest::newRow("line comment to the end") << u"select a -- :NOT"_s << QStringList{};
    // Here a newline must not end the comment: :NOR stands on its second line and is still
    // skipped.
    QTest::newRow("block comment")
        << u"select /* :NOT\n :NOR */ a from t where b=:YES"_s << QStringList{u"YES"_s};
    // An unclosed comment or literal runs to the end of the text and is not an error; the result
    // is just empty.
    QTest::newRow("unclosed block comment") << u"select a /* :NOT"_s << QStringList{};
    QTest::newRow("unclosed literal") << u"where a=':NOT"_s << QStringList{};
    // Both colons have to be passed over together. Skipping only the first would leave :NOT, which
    // reads as a marker.
    QTest::newRow("double colon is no marker")
        << u"select a::NOT, b from t where c=:YES"_s << QStringList{u"YES"_s};
    // A digit may follow in a name, as in B1_COD, but not begin one; an underscore may.
    QTest::newRow("digit first is no marker")
        << u"select a from t where b=:1 and c=:_X"_s << QStringList{u"_X"_s};
    QTest::newRow("lone colon") << u"select a : b from t"_s << QStringList{};
    // A scanner that took a single minus for a comment would swallow :X; the slash in the next row
    // is the same case.
    QTest::newRow("minus alone is no comment") << u"select a-:X from t"_s << QStringList{u"X"_s};
    QTest::newRow("slash alone is no comment") << u"select a/:X from t"_s << QStringList{u"X"_s};
    QTest::newRow("non-ASCII name") << u"where a=:AÇÃO"_s << QStringList{u"AÇÃO"_s};
}

void TestCommandParams::markers() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(remotedata::parameterMarkers(text), expected);
}

void TestCommandParams::rebuildHandsOverValueAndType() {
    remotedata::SoapConnection connection;
    remotedata::RemoteDataset dataset(u"CdsQ1"_s, &connection);
    dataset.setCommandText(u"select * from itensvendas where CODVENDA=:CODVENDA and T=:TIPO"_s);
    QCOMPARE(dataset.params().size(), 2);
    for (const wire::Param& param : dataset.params()) {
        QCOMPARE(wire::toString(param.dataType), wire::toString(wire::ParamDataType::Unknown));
        QVERIFY(param.value.isNull());
        QCOMPARE(wire::toString(param.kind), wire::toString(wire::ParamKind::Input));
    }
    dataset.setParamValue(0, wire::Value::fromInt(1234), wire::ParamDataType::Integer);
    // The marker is spelled TIPO, so this also relies on lookup by name ignoring case.
    dataset.setParamValue(u"tipo"_s, wire::Value::fromString(u"PORTA"_s),
                          wire::ParamDataType::String);

    // New text: same-named parameters (ignoring case) keep value and type, in
    // the new text's order; a new name starts null and untyped.
    dataset.setCommandText(u"select * from t where t=:Tipo and n=:NOVO and c=:codvenda"_s);
    // The old list held CODVENDA at 0 and TIPO at 1. The new text puts Tipo at 0 and codvenda at
    // 2, so 1234 has to move from index 0 to 2: matching goes by name, not position.
    const wire::ParamList& params = dataset.params();
    QCOMPARE(params.size(), 3);
    // The spelling comes from the new text, even though the value and type come from the old TIPO.
    QCOMPARE(params[0].name, u"Tipo"_s);
    QCOMPARE(wire::toString(params[0].dataType), wire::toString(wire::ParamDataType::String));
    QCOMPARE(params[0].value, wire::Value::fromString(u"PORTA"_s));
    QCOMPARE(params[1].name, u"NOVO"_s);
    QCOMPARE(wire::toString(params[1].dataType), wire::toString(wire::ParamDataType::Unknown));
    QVERIFY(params[1].value.isNull());
    QCOMPARE(params[2].name, u"codvenda"_s);
    QCOMPARE(wire::toString(params[2].dataType), wire::toString(wire::ParamDataType::Integer));
    QCOMPARE(params[2].value, wire::Value::fromInt(1234));

    dataset.setCommandText(u"select * from empresas"_s);
    QVERIFY(dataset.params().isEmpty());
}

void TestCommandParams::unchangedTextKeepsParams() {
    remotedata::SoapConnection connection;
    remotedata::RemoteDataset dataset(u"CdsRelatorio"_s, &connection);
    const QString text = u"select * from RELATORIOS where TIPO=:TIPO"_s;
    dataset.setCommandText(text);
    // A list the server handed back may differ from the markers; setting the
    // same text again must not rebuild it.
    dataset.params()[0].kind = wire::ParamKind::InputOutput;
    // Parameters built from markers start as Input, so InputOutput tells the kept list from a
    // freshly built one.
    dataset.setCommandText(text);
    QCOMPARE(wire::toString(dataset.params()[0].kind),
             wire::toString(wire::ParamKind::InputOutput));
}

void TestCommandParams::setByNameReachesRepeats() {
    remotedata::SoapConnection connection;
    remotedata::RemoteDataset dataset(u"CdsQ2"_s, &connection);
    dataset.setCommandText(u"select * from t where a=:X or b=:Y or c=:x"_s);
    // X matches indexes 0 and 2 without regard to case, and both take value and type; Y between
    // them stays null.
    dataset.setParamValue(u"X"_s, wire::Value::fromInt(7), wire::ParamDataType::Smallint);
    QCOMPARE(dataset.params()[0].value, wire::Value::fromInt(7));
    QVERIFY(dataset.params()[1].value.isNull());
    QCOMPARE(dataset.params()[2].value, wire::Value::fromInt(7));
    QCOMPARE(wire::toString(dataset.params()[2].dataType),
             wire::toString(wire::ParamDataType::Smallint));

    QVERIFY_THROWS_EXCEPTION(remotedata::Error, dataset.param(u"Z"_s));
    // The macro above checks only the exception's type; catching it by hand lets the message be
    // compared too. QFAIL leaves the test function if nothing is thrown.
    try {
        dataset.setParamValue(u"Z"_s, {}, wire::ParamDataType::String);
        QFAIL("an unknown parameter name was accepted");
    } catch (const remotedata::Error& error) {
        QCOMPARE(error.message(), u"CdsQ2: Parameter 'Z' not found"_s);
    }
}

void TestCommandParams::bindingFromAnotherDatasetNeedsItsField() {
    remotedata::SoapConnection connection;
    remotedata::RemoteDataset parent(u"CDsMaster"_s, &connection);
    remotedata::RemoteDataset child(u"CdsQ1"_s, &connection);
    child.setCommandText(u"select * from t where a=:CODVENDA"_s);
    // The parent has no command text and was never opened, so it has no fields. The error has to
    // come from the binding call itself, not from a later open of the child.
    try {
        child.bindParamToField(0, parent, u"CODVENDA"_s);
        QFAIL("a field of a closed dataset was bound");
    } catch (const remotedata::Error& error) {
        // The message starts with the parent's name, the dataset that lacks the field, and not
        // with the child's CdsQ1.
        QCOMPARE(error.message(), u"CDsMaster: Field 'CODVENDA' not found"_s);
    }
}

QTEST_GUILESS_MAIN(TestCommandParams)
#include "tst_commandparams.moc"

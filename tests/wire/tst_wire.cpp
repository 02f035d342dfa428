// The wire format: data packets, deltas, error packets, parameters and the
// SOAP envelopes, each written and read back and checked against the exact
// text the other side expects.

#include "wire/datapacket.h"
#include "wire/error.h"
#include "wire/lexical.h"
#include "wire/packetstream.h"
#include "wire/params.h"
#include "wire/soapmessages.h"
#include "wire/xmlwriting.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace wire;

// Exercises the wire library's readers and writers with Qt Test, mostly from tables. A slot ending
// in _data fills a table, and the slot of the same name without that ending runs once for each of
// its rows, taking the columns with QFETCH. Helpers at the top build documents and envelopes from
// raw XML fragments, and failureOf turns a refusal into text, so that the wording of messages is
// compared exactly. The test class holds no fields, so the tests share only constants and helpers
// and do not depend on each other's order. The metatype declarations here let FieldDef, Value and
// ParamDataType serve as table columns.
Q_DECLARE_METATYPE(wire::FieldDef)
Q_DECLARE_METATYPE(wire::Value)
Q_DECLARE_METATYPE(wire::ParamDataType)

namespace wire {
// Readable values in failure reports.
char* toString(const Value& value) {
    // The index of the payload's alternative is printed after the text, so a failure between
    // values that read alike, such as the string 42 and the integer 42, shows that their types
    // differ.
    const QString text = value.isNull()
                             ? u"(null)"_s
                             : u"%1 [%2]"_s.arg(value.toString()).arg(value.payload().index());
    // Qt Test frees the returned text with delete[], so it has to be a copy made by qstrdup and
    // not a pointer into the temporary byte array.
    return qstrdup(text.toUtf8().constData());
}
} // namespace wire

namespace {

// Runs the action and gives back the message of the wire Error it throws. Only Error is caught:
// another kind of exception passes through and fails the test. A QCOMPARE inside the action leaves
// just the action when it fails, and the caller goes on.
template <typename Action> QString failureOf(Action&& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    // A fixed text for success lets one comparison serve both outcomes: a table may expect this
    // text, and two readers that both accept a document compare as equal.
    return u"(no error)"_s;
}

// Sets only these four members and leaves the others at their defaults. A test that needs a
// required field sets that flag on the result, as catalogueFields does.
FieldDef field(const QString& name, FieldType type, int width = 0, int decimals = 0) {
    FieldDef def;
    def.name = name;
    def.type = type;
    def.width = width;
    def.decimals = decimals;
    return def;
}

// Some tests cut the declaration off packetText's result with mid(kDeclaration.size()) to drop it
// or put another in its place, so it must remain the very first text of that result.
const QByteArray kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Joins the fragments as they are, without escaping, so callers can pass malformed XML on purpose
// and must escape what should be valid. With no rows the text holds exactly <ROWDATA></ROWDATA>,
// which one table row replaces by the short form.
QByteArray packetText(const QByteArray& fields, const QByteArray& rows,
                      const QByteArray& params = "<PARAMS/>") {
    return kDeclaration + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + fields + "</FIELDS>" +
           params + "</METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// The text of attribute `name` in the first ROW of a written packet.
QByteArray rowAttribute(const QByteArray& document, const QByteArray& name) {
    // The blank after ROW keeps the search from stopping at <ROWDATA> or at <ROW/>, the form of a
    // row whose fields are all null.
    const qsizetype row = document.indexOf("<ROW ");
    // The leading blank stops a longer attribute name that merely ends in the wanted one from
    // matching.
    const QByteArray opening = ' ' + name + "=\"";
    // The search is not bounded by the end of the first row, so it suits documents where no later
    // row carries the attribute: the callers write a single row, or a second one that is only a
    // null.
    const qsizetype start = document.indexOf(opening, row);
    // A missing attribute gets a text of its own because an empty one is a real result: an empty
    // string is written as V="" while a null leaves the attribute out.
    if (row < 0 || start < 0)
        return "(absent)";
    // The value runs to the next double quote, which is its end because the writer puts &quot; for
    // a quote inside it. The text comes back still escaped, so expectations are given in escaped
    // form too.
    const qsizetype valueStart = start + opening.size();
    return document.mid(valueStart, document.indexOf('"', valueStart) - valueStart);
}

// The values 0x00 to 0xFF in order, 256 bytes. As 256 is 3 * 85 + 1, their Base64 ends in two
// padding characters.
QByteArray allBytes() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// 8.5 of the packet profile: a fetch of the catalogue.
const QByteArray kCatalogueFields = R"(
<FIELD attrname="IDRELATORIO" fieldtype="i4" required="true"/>
<FIELD attrname="NOME" fieldtype="string" WIDTH="50"/>
<FIELD attrname="TIPO" fieldtype="string" WIDTH="15"/>
<FIELD attrname="ARQUIVO" fieldtype="bin.hex" SUBTYPE="Binary"/>
<FIELD attrname="STATUS" fieldtype="string" SUBTYPE="FixedChar" WIDTH="1"/>
)";

// The second row has no ARQUIVO attribute, so its blob is null, and its name carries quote and
// ampersand references. The line breaks between the elements have to be skipped by the readers.
QByteArray cataloguePacket() {
    return kDeclaration + "\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + kCatalogueFields +
           R"(</FIELDS><PARAMS/></METADATA><ROWDATA>
<ROW IDRELATORIO="7" NOME="Relatório de Vendas" TIPO="VENDA" ARQUIVO="AAECAwQFBgcICQ==" STATUS="A"/>
<ROW IDRELATORIO="9" NOME="Pedido &quot;especial&quot; &amp; cia" TIPO="VENDA" STATUS="A"/>
</ROWDATA></DATAPACKET>)";
}

// Holds one update, as the old values (RowState 1) directly followed by the new ones (8) with
// STATUS going from A to I, and then one insert (4).
QByteArray catalogueDelta() {
    return kDeclaration + "\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + kCatalogueFields +
           R"(</FIELDS><PARAMS DATASET_DELTA="1"/></METADATA><ROWDATA>
<ROW RowState="1" IDRELATORIO="7" NOME="Relatório de Vendas" TIPO="VENDA" ARQUIVO="AAECAwQFBgcICQ==" STATUS="A"/>
<ROW RowState="8" IDRELATORIO="7" NOME="Relatório de Vendas" TIPO="VENDA" ARQUIVO="AAECAwQFBgcICQ==" STATUS="I"/>
<ROW RowState="4" IDRELATORIO="0" NOME="Cópia de Vendas" TIPO="VENDA" ARQUIVO="AAEC" STATUS="A"/>
</ROWDATA></DATAPACKET>)";
}

// The definitions that kCatalogueFields must read as. Order, widths and the required flag all
// count, since tests compare the whole lists.
QList<FieldDef> catalogueFields() {
    FieldDef id = field(u"IDRELATORIO"_s, FieldType::Int32);
    id.required = true;
    return {id, field(u"NOME"_s, FieldType::String, 50), field(u"TIPO"_s, FieldType::String, 15),
            field(u"ARQUIVO"_s, FieldType::Binary), field(u"STATUS"_s, FieldType::FixedChar, 1)};
}

// Values stand in the order of catalogueFields, with TIPO always VENDA. An empty file gives an
// empty blob and not a null; a test that wants a null assigns Value() to the column afterwards.
Row catalogueRow(int id, const QString& name, const QByteArray& file, const QString& status) {
    return {Value::fromInt(id), Value::fromString(name), Value::fromString(u"VENDA"_s),
            Value::fromBytes(file), Value::fromString(status)};
}

const QByteArray kTenBytes = QByteArray::fromHex("00010203040506070809");

// An element of 200,000 attributes (2.3 MB): the XML reader's duplicate
// check alone would take minutes over it.
QByteArray crowdedElement() {
    QByteArray element = "<Crowded";
    // The names a0 to a199999 all differ, so a refusal of this element cannot come from a repeated
    // attribute.
    for (int i = 0; i < 200000; ++i)
        element += " a" + QByteArray::number(i) + "=\"\"";
    return element + "/>";
}

// Puts the body in unescaped and writes no XML declaration. The test of an unclosed request
// expects an error at an exact column, so a change to this text moves that number.
QByteArray soapEnvelope(const QByteArray& body) {
    return R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)" +
           body + "</soap:Body></soap:Envelope>";
}

// Takes the whole Delta element instead of its content, so a test can leave it out or wrap its
// Base64 in CDATA or comments. The provider P and the 0 for MaxErrors are what
// readsEnvelopeVariants expects to read.
QByteArray applyUpdatesBody(const QByteArray& deltaElement) {
    return R"(<m:SAS_ApplyUpdates xmlns:m="urn:IAppServerSOAP"><ProviderName>P</ProviderName>)" +
           deltaElement + "<MaxErrors>0</MaxErrors></m:SAS_ApplyUpdates>";
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new one runs only when it is declared
// under the private slots. A table function must carry its test's exact name plus _data, and the
// types its columns are declared with must be those the test fetches.
class TestWire : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void readsOtherAcceptedForms_data();
    void readsOtherAcceptedForms();
    void readsPacketShapes_data();
    void readsPacketShapes();
    void refusesBadPackets_data();
    void refusesBadPackets();
    void readsCataloguePacket();
    void readsFromDevice();
    void bytesAndDeviceReadersAgree_data();
    void bytesAndDeviceReadersAgree();
    void streamReadsAsBytesReaderDoes_data();
    void streamReadsAsBytesReaderDoes();
    void fieldNamesAndAttributeNames_data();
    void fieldNamesAndAttributeNames();
    void writesConvertedValues_data();
    void writesConvertedValues();
    void writerRefusesWhatReadersWouldRefuse_data();
    void writerRefusesWhatReadersWouldRefuse();
    void base64AgreesWithQt();
    void base64LongTexts();
    void uniqueFieldNames_data();
    void uniqueFieldNames();

    void deltaRoundTrip();
    void readsCatalogueDelta();
    void refusesBadDeltas_data();
    void refusesBadDeltas();
    void errorPacket();

    void paramLexicalForms_data();
    void paramLexicalForms();
    void refusesBadParamTexts_data();
    void refusesBadParamTexts();
    void paramNames();

    void writesGetRecordsRequestExactly();
    void requestsRoundTrip();
    void responsesRoundTrip();
    void faults();
    void readsEnvelopeVariants_data();
    void readsEnvelopeVariants();
    void refusesBadRequests_data();
    void refusesBadRequests();
    void answerTextReadsInAnyPieces_data();
    void answerTextReadsInAnyPieces();
    void readsReturnContentInPlace_data();
    void readsReturnContentInPlace();
    void refusesBadAnswers_data();
    void refusesBadAnswers();
    void largeBlobsThroughAFetch();
};

// ---------------------------------------------------------------------------
// Data packets

void TestWire::valuesRoundTrip_data() {
    // Each row gives a field, a value and the exact attribute text the writer must produce. The
    // same text must then read back as the same value, so these are the forms the writer itself
    // uses.
    QTest::addColumn<FieldDef>("def");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("written");

    // The parameter types give literals the type of their column: streaming a bare literal into a
    // row would store a QString, which does not fit a QByteArray column.
    auto row = [](const char* name, FieldDef def, Value value, const QByteArray& written) {
        QTest::newRow(name) << def << value << written;
    };
    const QString v = u"V"_s;
    row("i2 min", field(v, FieldType::Int16), Value::fromInt(-32768), "-32768");
    row("i2 max", field(v, FieldType::Int16), Value::fromInt(32767), "32767");
    // The LL suffix makes the number 64 bits wide before the minus sign applies, as 2147483648
    // alone is one more than a 32-bit int can hold.
    row("i4 min", field(v, FieldType::Int32), Value::fromInt(-2147483648LL), "-2147483648");
    row("i8 max", field(v, FieldType::Int64), Value::fromInt(std::numeric_limits<qint64>::max()),
        "9223372036854775807");
    row("i8 min", field(v, FieldType::Int64), Value::fromInt(std::numeric_limits<qint64>::min()),
        "-9223372036854775808");
    // A decimal is its digits as an integer and a count of decimals: {500, 2} is 500 / 100, and
    // both zeros after the point must be written because the field has two decimals.
    row("fixed 5.00", field(v, FieldType::Fixed, 9, 2), Value::fromDecimal({500, 2}), "5.00");
    // The integer part of -1 / 100 is zero and has no sign of its own, so the minus must be
    // written from the whole number.
    row("fixed -0.01", field(v, FieldType::Fixed, 9, 2), Value::fromDecimal({-1, 2}), "-0.01");
    // WIDTH counts the digits on both sides of the point: 1234.56 has six and just fits fixed 6,2.
    row("fixed 1234.56", field(v, FieldType::Fixed, 6, 2), Value::fromDecimal({123456, 2}),
        "1234.56");
    // Eighteen digits is the largest precision a fixed field may have; with four decimals,
    // fourteen stand before the point.
    row("fixed 18 digits", field(v, FieldType::Fixed, 18, 4),
        Value::fromDecimal({999999999999999999LL, 4}), "99999999999999.9999");
    row("fixed scale 0", field(v, FieldType::Fixed, 4, 0), Value::fromDecimal({-9999, 0}), "-9999");
    // The sum is not the double nearest to 0.3, so the writer needs 17 significant digits here for
    // the reader to get the same bits back, while 0.1 in the next row needs only one.
    row("r8 shortest", field(v, FieldType::Double), Value::fromDouble(0.1 + 0.2),
        "0.30000000000000004");
    row("r8 0.1", field(v, FieldType::Double), Value::fromDouble(0.1), "0.1");
    row("r8 large", field(v, FieldType::Double), Value::fromDouble(1e300), "1E+300");
    row("r8 small", field(v, FieldType::Double), Value::fromDouble(-2.5e-10), "-2.5E-10");
    row("boolean true", field(v, FieldType::Boolean), Value::fromBool(true), "TRUE");
    row("boolean false", field(v, FieldType::Boolean), Value::fromBool(false), "FALSE");
    row("string non-ASCII", field(v, FieldType::String, 40),
        Value::fromString(u"Relatório ção 日本 😀"_s), u"Relatório ção 日本 😀"_s.toUtf8());
    // An empty string is still written, as an empty attribute; leaving it out would make it a
    // null.
    row("string empty", field(v, FieldType::String, 10), Value::fromString(QString()), "");
    row("string markup", field(v, FieldType::String, 20), Value::fromString(u"a\"b&c<d>e'"_s),
        "a&quot;b&amp;c&lt;d&gt;e'");
    // Tab, CR and LF must go out as character references, because an XML reader turns the raw
    // characters in an attribute value into blanks.
    row("string line breaks", field(v, FieldType::String, 20), Value::fromString(u"a\r\nb\tc"_s),
        "a&#13;&#10;b&#9;c");
    row("char keeps blanks", field(v, FieldType::FixedChar, 3), Value::fromString(u"A  "_s), "A  ");
    row("memo", field(v, FieldType::Text), Value::fromString(u"begin\r\n\tShow('é');\r\nend."_s),
        u"begin&#13;&#10;&#9;Show('é');&#13;&#10;end."_s.toUtf8());
    row("memo empty", field(v, FieldType::Text), Value::fromString(QString()), "");
    row("date", field(v, FieldType::Date), Value::fromDate(QDate(2019, 4, 25)), "20190425");
    row("date year 1", field(v, FieldType::Date), Value::fromDate(QDate(1, 1, 1)), "00010101");
    // Milliseconds follow the seconds without a separator and always take three digits, so 7 ms
    // after 01:05:03 gives 01:05:03007.
    row("time", field(v, FieldType::Time), Value::fromTime(QTime(1, 5, 3, 7)), "01:05:03007");
    row("dateTime", field(v, FieldType::DateTime),
        Value::fromDateTime(QDateTime(QDate(1995, 2, 2), QTime(1, 5, 3), Qt::UTC)),
        "19950202T01:05:03000");
    row("dateTime midnight", field(v, FieldType::DateTime),
        Value::fromDateTime(QDateTime(QDate(1988, 7, 1), QTime(0, 0), Qt::UTC)),
        "19880701T00:00:00000");
    row("binary all bytes", field(v, FieldType::Binary), Value::fromBytes(allBytes()),
        allBytes().toBase64());
    row("binary empty", field(v, FieldType::Binary), Value::fromBytes(QByteArray()), "");
}

void TestWire::valuesRoundTrip() {
    QFETCH(FieldDef, def);
    QFETCH(Value, value);
    QFETCH(QByteArray, written);

    // A second row holds the null of the same type.
    const DataPacket packet{{def}, {Row{value}, Row{Value()}}};
    // One document serves both directions: its text is checked first, and the same bytes are then
    // read back.
    const QByteArray document = writeDataPacket(packet);
    QCOMPARE(rowAttribute(document, "V"), written);
    // A null has no text form; the row simply lacks the attribute, and with a single field nothing
    // is left of it but the empty element.
    QVERIFY(document.contains("<ROW/>"));

    const DataPacket read = readDataPacket(document);
    // Comparing the definitions shows that type, subtype, width and decimals also survive being
    // written and read.
    QCOMPARE(read.fields, QList<FieldDef>{def});
    QCOMPARE(read.rows.size(), 2);
    QCOMPARE(read.rows[0][0], value);
    QVERIFY(read.rows[1][0].isNull());
}

// Forms the writer does not produce but the reader has to accept from others. They are tested in
// the reading direction only, since writing them back would give another text.
void TestWire::readsOtherAcceptedForms_data() {
    QTest::addColumn<QByteArray>("fieldXml");
    QTest::addColumn<QByteArray>("valueXml");
    QTest::addColumn<Value>("expected");

    const QByteArray fixed = R"(<FIELD attrname="V" fieldtype="fixed" WIDTH="6" DECIMALS="2"/>)";
    const QByteArray real = R"(<FIELD attrname="V" fieldtype="r8"/>)";
    const QByteArray stamp = R"(<FIELD attrname="V" fieldtype="dateTime"/>)";
    // The reader brings a number to the decimals of its field: 5 in a field with two decimals
    // becomes 500 with scale 2.
    QTest::newRow("fixed, no fraction") << fixed << QByteArray("5") << Value::fromDecimal({500, 2});
    // Leading zeros do not count towards the precision and a short fraction is filled up: -0001.5
    // is -1.50, so the stored digits are -150.
    QTest::newRow("fixed, short fraction")
        << fixed << QByteArray("-0001.5") << Value::fromDecimal({-150, 2});
    // Without DECIMALS the scale is 0, so the text holds an integer, here with all 18 digits the
    // type allows.
    QTest::newRow("fixed, DECIMALS absent")
        << QByteArray(R"(<FIELD attrname="V" fieldtype="fixed" WIDTH="18"/>)")
        << QByteArray("999999999999999999") << Value::fromDecimal({999999999999999999LL, 0});
    QTest::newRow("r8 exponent e") << real << QByteArray("1.5e-3") << Value::fromDouble(0.0015);
    QTest::newRow("r8 integer") << real << QByteArray("-42") << Value::fromDouble(-42);
    QTest::newRow("boolean any case") << QByteArray(R"(<FIELD attrname="V" fieldtype="boolean"/>)")
                                      << QByteArray("true") << Value::fromBool(true);
    QTest::newRow("time without ms")
        << QByteArray(R"(<FIELD attrname="V" fieldtype="time"/>)") << QByteArray("23:59:58")
        << Value::fromTime(QTime(23, 59, 58));
    // A timestamp without a time part means midnight.
    QTest::newRow("dateTime date only")
        << stamp << QByteArray("19880701")
        << Value::fromDateTime(QDateTime(QDate(1988, 7, 1), QTime(0, 0), Qt::UTC));
    QTest::newRow("dateTime without ms")
        << stamp << QByteArray("20240229T13:45:07")
        << Value::fromDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7), Qt::UTC));
    QTest::newRow("fieldtype in other case")
        << QByteArray(R"(<FIELD attrname="V" fieldtype="DATETIME"/>)") << QByteArray("20240229")
        << Value::fromDateTime(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
    QTest::newRow("lower-case subtype")
        << QByteArray(R"(<FIELD attrname="V" fieldtype="bin.hex" subtype="binary" WIDTH="8"/>)")
        << QByteArray("AP8=") << Value::fromBytes(QByteArray::fromHex("00ff"));
    // The reader must resolve references itself, whether decimal with a leading zero (&#013;),
    // hexadecimal (&#xA;) or named (&apos;).
    QTest::newRow("memo character references")
        << QByteArray(R"(<FIELD attrname="V" fieldtype="bin.hex" SUBTYPE="Text"/>)")
        << QByteArray("a&#013;&#xA;b&#9;&apos;") << Value::fromString(u"a\r\nb\t'"_s);
    QTest::newRow("escaped non-ASCII")
        << QByteArray(R"(<FIELD attrname="V" fieldtype="string" WIDTH="5"/>)")
        << QByteArray("&#233;&#x65E5;") << Value::fromString(u"é日"_s);
}

void TestWire::readsOtherAcceptedForms() {
    QFETCH(QByteArray, fieldXml);
    QFETCH(QByteArray, valueXml);
    QFETCH(Value, expected);

    // The value is pasted between double quotes without escaping, so a table entry holds the
    // attribute text just as it would stand in a document.
    const DataPacket packet = readDataPacket(packetText(fieldXml, "<ROW V=\"" + valueXml + "\"/>"));
    QCOMPARE(packet.rows.size(), 1);
    QCOMPARE(packet.rows[0][0], expected);
}

// Every document here describes the same two fields and the same single row, because the test
// compares all of them with one fixed expectation. A new variant may change only the form.
void TestWire::readsPacketShapes_data() {
    QTest::addColumn<QByteArray>("document");

    const QByteArray fields = R"(<FIELD attrname="ID" fieldtype="i4"/>)"
                              R"(<FIELD attrname="NOME" fieldtype="string" WIDTH="30"/>)";
    QTest::newRow("profile form") << packetText(fields, R"(<ROW ID="1" NOME="um"/>)");
    // Dropping the declaration's length from the front leaves a document that starts at
    // DATAPACKET; it counts as UTF-8 without saying so.
    QTest::newRow("no declaration")
        << packetText(fields, R"(<ROW ID="1" NOME="um"/>)").mid(kDeclaration.size());
    QTest::newRow("white space between elements")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DATAPACKET Version=\"2.0\">\n "
                      "<METADATA>\n  <FIELDS>\n   <FIELD attrname=\"ID\" fieldtype=\"i4\"/>\n   "
                      "<FIELD attrname=\"NOME\" fieldtype=\"string\" WIDTH=\"30\"/>\n  </FIELDS>\n "
                      " <PARAMS/>\n </METADATA>\n <ROWDATA>\n  <ROW ID=\"1\" NOME=\"um\"/>\n "
                      "</ROWDATA>\n</DATAPACKET>\n");
    QTest::newRow("attributes in any order") << packetText(fields, R"(<ROW NOME="um" ID="1"/>)");
    // What the reader does not know must be passed over without harm: extra attributes on the root
    // and on a FIELD, PARAM children, and other properties in PARAMS. This document also closes
    // its row with an end tag instead of the short form.
    QTest::newRow("unknown attributes, PARAM children and PARAMS properties")
        << QByteArray(R"(<DATAPACKET Version="2.0" Extra="x"><METADATA><FIELDS>)"
                      R"(<FIELD attrname="ID" fieldtype="i4" hidden="false">)"
                      R"(<PARAM Name="ORIGIN" Value="T.ID"/></FIELD>)"
                      R"(<FIELD fieldtype="string" attrname="NOME" WIDTH="30"/></FIELDS>)"
                      R"(<PARAMS LCID="1046" PRIMARY_KEY="1"><PARAM Name="X" Value="1"/></PARAMS>)"
                      R"(</METADATA><ROWDATA><ROW ID="1" NOME="um"></ROW></ROWDATA></DATAPACKET>)");
    QTest::newRow("PARAMS absent") << QByteArray(
        R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)" + fields +
        R"(</FIELDS></METADATA><ROWDATA><ROW ID="1" NOME="um"/></ROWDATA></DATAPACKET>)");
}

void TestWire::readsPacketShapes() {
    QFETCH(QByteArray, document);

    const DataPacket packet = readDataPacket(document);
    QCOMPARE(packet.fields.size(), 2);
    QCOMPARE(packet.fields[0], field(u"ID"_s, FieldType::Int32));
    QCOMPARE(packet.fields[1], field(u"NOME"_s, FieldType::String, 30));
    QCOMPARE(packet.rows, QList<Row>{Row({Value::fromInt(1), Value::fromString(u"um"_s)})});
}

// Two kinds of refusal are expected. A broken document gets one general message, while a sound
// document with wrong content gets a message that names the field or the row, both counted from 1.
void TestWire::refusesBadPackets_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");

    const QString invalid = u"Invalid data packet"_s;
    // Wraps one value in one row. The value goes in raw, so it must not hold a double quote.
    auto one = [](const QByteArray& fieldXml, const QByteArray& value) {
        return packetText(fieldXml, "<ROW V=\"" + value + "\"/>");
    };
    const QByteArray i2 = R"(<FIELD attrname="V" fieldtype="i2"/>)";
    const QByteArray i4 = R"(<FIELD attrname="V" fieldtype="i4"/>)";
    const QByteArray fixed = R"(<FIELD attrname="V" fieldtype="fixed" WIDTH="6" DECIMALS="2"/>)";
    const QByteArray real = R"(<FIELD attrname="V" fieldtype="r8"/>)";
    const QByteArray date = R"(<FIELD attrname="V" fieldtype="date"/>)";
    const QByteArray time = R"(<FIELD attrname="V" fieldtype="time"/>)";
    const QByteArray stamp = R"(<FIELD attrname="V" fieldtype="dateTime"/>)";
    const QByteArray binary = R"(<FIELD attrname="V" fieldtype="bin.hex" SUBTYPE="Binary"/>)";
    const QByteArray boolean = R"(<FIELD attrname="V" fieldtype="boolean"/>)";

    QTest::newRow("empty") << QByteArray() << invalid;
    QTest::newRow("21 bytes") << QByteArray("<DATAPACKET>        </") << invalid;
    QTest::newRow("not XML") << QByteArray("this is not XML at all, not even close") << invalid;
    QTest::newRow("wrong root") << QByteArray(
                                       "<PACKET><METADATA><FIELDS/></METADATA><ROWDATA/></PACKET>")
                                << invalid;
    QTest::newRow("no METADATA") << QByteArray(
                                        "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>")
                                 << invalid;
    QTest::newRow("no FIELDS")
        << QByteArray("<DATAPACKET Version=\"2.0\"><METADATA><PARAMS/></METADATA><ROWDATA/>"
                      "</DATAPACKET>")
        << invalid;
    QTest::newRow("no ROWDATA")
        << QByteArray("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS/><PARAMS/></METADATA>"
                      "</DATAPACKET>")
        << invalid;
    // The closing tags of ROWDATA and DATAPACKET take 23 characters, so cutting 20 leaves a
    // complete row followed by an unfinished end tag. A complete row must not make a cut document
    // pass.
    QTest::newRow("cut short") << packetText(i4, "<ROW V=\"1\"/>").chopped(20) << invalid;
    QTest::newRow("stray element in ROWDATA") << packetText(i4, "<ROW V=\"1\"/><X/>") << invalid;
    // The byte FF cannot occur in UTF-8 at all, so the document must be refused even though the
    // byte stands outside the row.
    QTest::newRow("invalid UTF-8") << packetText(i4, "<ROW V=\"1\"/>\xff") << invalid;
    // The rest of the document is plain ASCII and would decode the same either way; the declared
    // encoding alone is the reason to refuse it, and the message quotes it.
    QTest::newRow("other encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") +
               packetText(i4, "").mid(kDeclaration.size())
        << u"Data packet encoding 'ISO-8859-1' is not supported; packets are UTF-8"_s;
    QTest::newRow("unknown encoding")
        << QByteArray("<?xml version='1.0' encoding='x-nothing'?>") +
               packetText(i4, "").mid(kDeclaration.size())
        << u"Data packet encoding 'x-nothing' is not supported; packets are UTF-8"_s;

    QTest::newRow("no attrname") << packetText(R"(<FIELD fieldtype="i4"/>)", "")
                                 << u"Field 1 has no attrname"_s;
    // A ROW uses the RowState attribute for its own state, so a field that claimed that attribute
    // could not be told from it.
    QTest::newRow("attrname RowState")
        << packetText(R"(<FIELD attrname="RowState" fieldtype="i4"/>)", "")
        << u"Field 1: attrname 'RowState' is reserved for the row state"_s;
    QTest::newRow("no fieldtype") << packetText(R"(<FIELD attrname="V"/>)", "")
                                  << u"Field 'V' has no fieldtype"_s;
    QTest::newRow("unsupported type")
        << packetText(R"(<FIELD attrname="V" fieldtype="string.uni" WIDTH="20"/>)", "")
        << u"Field 'V': field type 'string.uni' is not supported"_s;
    QTest::newRow("unsupported subtype")
        << packetText(R"(<FIELD attrname="V" fieldtype="bin.hex" SUBTYPE="Graphics"/>)", "")
        << u"Field 'V': field type 'bin.hex' with subtype 'Graphics' is not supported"_s;
    QTest::newRow("bytes without subtype")
        << packetText(R"(<FIELD attrname="V" fieldtype="bin.hex" WIDTH="8"/>)", "")
        << u"Field 'V': field type 'bin.hex' is not supported"_s;
    // A fieldname takes precedence over the attrname, and names are compared without case: the
    // second field is called sum, which clashes with SUM although the attributes SUM and X differ.
    QTest::newRow("duplicate names")
        << packetText(R"(<FIELD attrname="SUM" fieldtype="i4"/>)"
                      R"(<FIELD attrname="X" fieldname="sum" fieldtype="i4"/>)",
                      "")
        << u"Duplicate field name 'sum'"_s;
    // Here the field names differ but share an attribute, so a value A="1" in a row could belong
    // to either field.
    QTest::newRow("duplicate attrnames")
        << packetText(R"(<FIELD attrname="A" fieldname="A B" fieldtype="i4"/>)"
                      R"(<FIELD attrname="A" fieldname="A C" fieldtype="i4"/>)",
                      "")
        << u"Duplicate attrname 'A'"_s;
    // A missing WIDTH counts as 0, and that is the number the message shows.
    QTest::newRow("fixed without WIDTH")
        << packetText(R"(<FIELD attrname="V" fieldtype="fixed" DECIMALS="2"/>)", "")
        << u"Field 'V': fixed precision (WIDTH) 0 is outside 1..18"_s;
    QTest::newRow("WIDTH not a number")
        << packetText(R"(<FIELD attrname="V" fieldtype="string" WIDTH="ten"/>)", "")
        << u"Field 'V': WIDTH 'ten' is not a whole number"_s;

    QTest::newRow("unknown row attribute")
        << packetText(i4, R"(<ROW V="1" W="2"/>)") << u"Row 1: attribute 'W' names no field"_s;
    QTest::newRow("RowState in a data packet")
        << packetText(i4, R"(<ROW V="1"/><ROW RowState="4" V="2"/>)")
        << u"Row 2: RowState belongs in a delta, not in a data packet"_s;
    // Only strings, memos and blobs have an empty value. For the other types an empty attribute is
    // an error and not a second way of writing a null.
    QTest::newRow("empty integer")
        << one(i4, "")
        << u"Row 1, field 'V' (i4): an empty value is only allowed for strings, "
           "memos and blobs; a null is an absent attribute"_s;
    QTest::newRow("i2 out of range")
        << one(i2, "32768")
        << u"Row 1, field 'V' (i2): '32768' is not an integer in -32768..32767"_s;
    QTest::newRow("i4 plus sign")
        << one(i4, "+5")
        << u"Row 1, field 'V' (i4): '+5' is not an integer in -2147483648..2147483647"_s;
    QTest::newRow("fixed too many decimals")
        << one(fixed, "1.234")
        << u"Row 1, field 'V' (fixed 6,2): '1.234' has more than 2 decimals"_s;
    // The text has just six digits, but the field keeps two decimals: as 12345.60 it needs seven,
    // one more than WIDTH allows.
    QTest::newRow("fixed beyond precision")
        << one(fixed, "12345.6")
        << u"Row 1, field 'V' (fixed 6,2): '12345.6' exceeds the precision of 6 digits"_s;
    QTest::newRow("fixed exponent")
        << one(fixed, "1E2")
        << u"Row 1, field 'V' (fixed 6,2): '1E2' is not a plain decimal number"_s;
    QTest::newRow("fixed dangling point")
        << one(fixed, "5.")
        << u"Row 1, field 'V' (fixed 6,2): '5.' is not a plain decimal number"_s;
    QTest::newRow("r8 comma")
        << one(real, "8,5")
        << u"Row 1, field 'V' (r8): '8,5' uses a comma; the decimal separator is '.'"_s;
    QTest::newRow("r8 NaN") << one(real, "NaN")
                            << u"Row 1, field 'V' (r8): 'NaN' is not a finite number"_s;
    QTest::newRow("r8 overflow") << one(real, "1E999")
                                 << u"Row 1, field 'V' (r8): '1E999' is not a finite number"_s;
    QTest::newRow("boolean yes") << one(boolean, "yes")
                                 << u"Row 1, field 'V' (boolean): 'yes' is not TRUE or FALSE"_s;
    QTest::newRow("date with dashes")
        << one(date, "2019-04-25")
        << u"Row 1, field 'V' (date): '2019-04-25' is not a date written yyyymmdd"_s;
    // The form yyyymmdd is right, but 30 February does not exist, so the digits alone do not make
    // a date valid.
    QTest::newRow("date impossible")
        << one(date, "20190230")
        << u"Row 1, field 'V' (date): '20190230' is not a date written yyyymmdd"_s;
    QTest::newRow("time with fraction point")
        << one(time, "01:05:03.007")
        << u"Row 1, field 'V' (time): '01:05:03.007' is not a time written hh:nn:ss or hh:nn:sszzz"_s;
    // The three malformed timestamps below share this ending; only the quoted value in front of it
    // changes.
    const QString stampForms = u"is not a timestamp written yyyymmdd, yyyymmddThh:nn:ss or "
                               "yyyymmddThh:nn:sszzz"_s;
    QTest::newRow("dateTime with space")
        << one(stamp, "19950202 01:05:03000")
        << u"Row 1, field 'V' (dateTime): '19950202 01:05:03000' "_s + stampForms;
    QTest::newRow("dateTime ISO") << one(stamp, "1995-02-02T01:05:03")
                                  << u"Row 1, field 'V' (dateTime): '1995-02-02T01:05:03' "_s +
                                         stampForms;
    QTest::newRow("dateTime with zone")
        << one(stamp, "19950202T01:05:03000Z")
        << u"Row 1, field 'V' (dateTime): '19950202T01:05:03000Z' "_s + stampForms;
    // Unlike the messages for other types, this one does not quote the value.
    const QString notBase64 =
        u"Row 1, field 'V' (bin.hex Binary): the value is not Base64 (standard alphabet, '=' padding)"_s;
    // The characters - and _ belong to the URL-safe Base64 alphabet, and only the standard one
    // with + and / is accepted.
    QTest::newRow("base64 outside the alphabet") << one(binary, "AA-_") << notBase64;
    QTest::newRow("base64 blank") << one(binary, "AAEC AwQF") << notBase64;
    QTest::newRow("base64 cut") << one(binary, "AAECA") << notBase64;
    QTest::newRow("crowded row") << packetText(i2, crowdedElement()) << invalid;
}

void TestWire::refusesBadPackets() {
    QFETCH(QByteArray, document);
    QFETCH(QString, message);

    // The packet itself is dropped: if the document is read after all, failureOf gives its text
    // for success and the comparison fails.
    QCOMPARE(failureOf([&] { readDataPacket(document); }), message);
}

void TestWire::readsCataloguePacket() {
    const DataPacket packet = readDataPacket(cataloguePacket());
    QCOMPARE(packet.fields, catalogueFields());
    // The expected second row has a null blob, from the missing attribute, and a name with its
    // references already resolved.
    const QList<Row> expected{
        catalogueRow(7, u"Relatório de Vendas"_s, kTenBytes, u"A"_s),
        {Value::fromInt(9), Value::fromString(u"Pedido \"especial\" & cia"_s),
         Value::fromString(u"VENDA"_s), Value(), Value::fromString(u"A"_s)},
    };
    QCOMPARE(packet.rows, expected);
    // Fields are looked up without regard to case and counted from 0, so arquivo finds the fourth
    // field at 3; an unknown name gives -1 and no error.
    QCOMPARE(packet.fieldIndex(u"arquivo"_s), 3);
    QCOMPARE(packet.fieldIndex(u"MISSING"_s), -1);

    // What we write reads back the same.
    QCOMPARE(readDataPacket(writeDataPacket(packet)).rows, expected);
}

void TestWire::readsFromDevice() {
    QBuffer buffer;
    // The data must be set before the buffer is opened, as QBuffer does not take new data while
    // open.
    buffer.setData(cataloguePacket());
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(readDataPacket(buffer).rows.size(), 2);

    QBuffer tiny;
    // Well-formed XML that is far too short to be a packet must be refused from a device with the
    // same message as from bytes.
    tiny.setData("<DATAPACKET/>");
    QVERIFY(tiny.open(QIODevice::ReadOnly));
    QCOMPARE(failureOf([&] { readDataPacket(tiny); }), u"Invalid data packet"_s);
}

// A packet in memory has its rows read straight from the bytes when they are
// in the plain form writers use, and by the XML reader otherwise; a device is
// always read by the XML reader. Both must give the same rows or the same
// refusal, whatever the document holds.
void TestWire::bytesAndDeviceReadersAgree_data() {
    // No column holds an expected result: the two readers are compared with each other, so a new
    // odd document needs only its text. The fast path must either get it right or leave it to the
    // XML reader.
    QTest::addColumn<QByteArray>("document");

    const QByteArray fields = R"(<FIELD attrname="ID" fieldtype="i4"/>)"
                              R"(<FIELD attrname="NOME" fieldtype="string" WIDTH="40"/>)"
                              R"(<FIELD attrname="ARQ" fieldtype="bin.hex" SUBTYPE="Binary"/>)";
    auto rows = [&](const QByteArray& rowXml) {
        return packetText(fields, rowXml);
    };
    QTest::newRow("catalogue") << cataloguePacket();
    QTest::newRow("references") << rows(R"(<ROW ID="1" NOME="a&amp;b&lt;&gt;&quot;&apos;&#13;)"
                                        R"(&#x41;&#233;&#x1F600;"/>)");
    QTest::newRow("single quotes and blanks")
        << rows("\n\t<ROW\tID='1'\r\n NOME=\"x'y\" />\n<ROW ID=\"2\"/>\n");
    QTest::newRow("UTF-8 text") << rows(
        u"<ROW ID=\"1\" NOME=\"Relatório ção 日本 😀\"/>"_s.toUtf8());
    QTest::newRow("raw tab and line break in a value")
        << rows("<ROW ID=\"1\" NOME=\"a\tb\r\nc\"/>");
    QTest::newRow("DEL and C1 characters") << rows("<ROW ID=\"1\" NOME=\"a\x7f\xc2\x85\"/>");
    QTest::newRow("blanks around =") << rows(R"(<ROW ID = "1"/>)");
    QTest::newRow("end tag form") << rows(R"(<ROW ID="1"></ROW><ROW ID="2"/>)");
    QTest::newRow("text between rows") << rows(R"(<ROW ID="1"/>text<ROW ID="2"/>)");
    QTest::newRow("comment between rows") << rows(R"(<ROW ID="1"/><!-- c --><ROW ID="2"/>)");
    QTest::newRow("CDATA between rows") << rows(R"(<ROW ID="1"/><![CDATA[x]]><ROW ID="2"/>)");
    // A plain search for ROWDATA would find the one in this comment, with its row 5, before the
    // real one.
    QTest::newRow("ROWDATA in a comment before the packet")
        << "<!-- <ROWDATA><ROW ID=\"5\"/></x> -->" + rows(R"(<ROW ID="1"/>)");
    // The nested ROWDATA belongs to PARAMS and its row must not be taken for data, although its
    // tags look exactly like the real ones.
    QTest::newRow("ROWDATA hidden in PARAMS")
        << packetText(fields, "", R"(<PARAMS><ROWDATA><ROW ID="5"/></ROWDATA></PARAMS>)");
    QTest::newRow("ROWDATA hidden in a FIELD")
        << packetText(R"(<FIELD attrname="ID" fieldtype="i4"><ROWDATA><ROW ID="5"/></ROWDATA>)"
                      R"(</FIELD>)",
                      R"(<ROW ID="1"/>)");
    // The document type declares a default value for NOME. It does not stand in the row's own
    // text, so a reader that only scans the row cannot know of it.
    QTest::newRow("default attribute from a document type")
        << kDeclaration + R"(<!DOCTYPE DATAPACKET [<!ATTLIST ROW NOME CDATA "dflt">]>)" +
               rows(R"(<ROW ID="1"/>)").mid(kDeclaration.size());
    QTest::newRow("processing instruction before ROWDATA")
        << packetText(fields, R"(<ROW ID="1"/>)", R"(<?pi <ROWDATA><ROW ID="5"/></x> ?>)");
    QTest::newRow("namespaced ROWDATA")
        << QByteArray(R"(<DATAPACKET Version="2.0" xmlns:p="u"><METADATA><FIELDS>)" + fields +
                      R"(</FIELDS></METADATA><p:ROWDATA><ROW ID="1"/></p:ROWDATA></DATAPACKET>)");
    // The last </ROWDATA> in the text lies in a comment after the packet, so a search backwards
    // from the end would take in too much.
    QTest::newRow("ROWDATA in a comment after the packet")
        << rows(R"(<ROW ID="1"/>)") + "<!-- </ROWDATA> -->";
    QTest::newRow("empty ROWDATA element")
        << packetText(fields, "").replace("<ROWDATA></ROWDATA>", "<ROWDATA/>");
    QTest::newRow("junk after the packet") << rows(R"(<ROW ID="1"/>)") + "<x/>";
    QTest::newRow("no blank between attributes") << rows(R"(<ROW ID="1"NOME="a"/>)");
    QTest::newRow("repeated attribute") << rows(R"(<ROW ID="1" ID="2"/>)");
    QTest::newRow("unknown attribute") << rows(R"(<ROW ID="1" OTHER="2"/>)");
    QTest::newRow("prefixed attribute") << rows(R"(<ROW ID="1" p:NOME="2"/>)");
    QTest::newRow("unknown entity") << rows(R"(<ROW ID="1" NOME="&nbsp;"/>)");
    QTest::newRow("reference to a forbidden character") << rows(R"(<ROW ID="1" NOME="&#1;"/>)");
    QTest::newRow("control character") << rows("<ROW ID=\"1\" NOME=\"a\x01\"/>");
    QTest::newRow("less-than in a value") << rows(R"(<ROW ID="1" NOME="a<b"/>)");
    // The byte C3 announces a two-byte character, but 28 is no continuation byte.
    QTest::newRow("invalid UTF-8") << rows("<ROW ID=\"1\" NOME=\"a\xc3\x28\"/>");
    // These three bytes are correct UTF-8, but XML does not allow the character U+FFFE, so a check
    // of the encoding alone is not enough.
    QTest::newRow("U+FFFE") << rows("<ROW ID=\"1\" NOME=\"a\xef\xbf\xbe\"/>");
    QTest::newRow("value not closed") << rows(R"(<ROW ID="1" NOME="a/>)");
    QTest::newRow("bad integer") << rows(R"(<ROW ID="x"/>)");
    QTest::newRow("RowState in a data packet") << rows(R"(<ROW RowState="4" ID="1"/>)");
    // &#69; stands for E, so the value is AAEC once the reference is resolved; decoding the raw
    // bytes would meet the & instead.
    QTest::newRow("Base64 with a reference") << rows(R"(<ROW ID="1" ARQ="AA&#69;C"/>)");
    QTest::newRow("Base64 with a blank") << rows(R"(<ROW ID="1" ARQ="AA EC"/>)");
    QTest::newRow("Base64 padded wrongly") << rows(R"(<ROW ID="1" ARQ="AAE="/>)");
    QTest::newRow("Base64 unpadded") << rows(R"(<ROW ID="1" ARQ="AAE"/>)");
    QTest::newRow("Base64 empty") << rows(R"(<ROW ID="1" ARQ=""/>)");
    QTest::newRow("row after ROWDATA")
        << rows(R"(<ROW ID="1"/>)")
               .replace("</DATAPACKET>", R"(<ROWDATA><ROW ID="2"/></ROWDATA></DATAPACKET>)");
    // Of the 30 characters cut, 23 are the closing tags and 7 belong to the second row. What
    // remains is one complete row and a second one broken off inside its tag.
    QTest::newRow("cut short") << rows(R"(<ROW ID="1"/><ROW ID="2"/>)").chopped(30);
}

void TestWire::bytesAndDeviceReadersAgree() {
    QFETCH(QByteArray, document);

    DataPacket fromBytes;
    const QString bytesFailure = failureOf([&] { fromBytes = readDataPacket(document); });
    // The buffer works on the local byte array itself and not on a copy, so the array must outlive
    // it.
    QBuffer buffer(&document);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    DataPacket fromDevice;
    const QString deviceFailure = failureOf([&] { fromDevice = readDataPacket(buffer); });
    // The messages are compared first. When both readers refuse, neither packet was ever assigned,
    // so the two comparisons below see empty packets and pass.
    QCOMPARE(bytesFailure, deviceFailure);
    QCOMPARE(fromBytes.fields, fromDevice.fields);
    QCOMPARE(fromBytes.rows, fromDevice.rows);
}

void TestWire::streamReadsAsBytesReaderDoes_data() {
    // Qt Test looks a table up by the name of its test, so sharing the other test's documents
    // takes this forwarding function.
    bytesAndDeviceReadersAgree_data();
}

// A packet arriving in pieces, down to single bytes, reads as the whole bytes
// do: the same rows, or the same refusal, whether the odd part comes before,
// among or after rows already read.
void TestWire::streamReadsAsBytesReaderDoes() {
    QFETCH(QByteArray, document);

    DataPacket whole;
    const QString wholeFailure = failureOf([&] { whole = readDataPacket(document); });
    // One byte at a time splits every tag, reference and multi-byte character, seven bytes split
    // them at shifting places, and the full size gives everything in a single call.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), document.size()}) {
        PacketStream stream;
        for (qsizetype at = 0; at < document.size(); at += piece)
            stream.append(
                QByteArrayView(document).sliced(at).first(std::min(piece, document.size() - at)));
        DataPacket streamed;
        // Only finish() runs inside failureOf. An error thrown by append() would end the test, so
        // the stream has to keep a refusal until it is asked for the packet.
        QCOMPARE(failureOf([&] { streamed = stream.finish(); }), wholeFailure);
        QCOMPARE(streamed.fields, whole.fields);
        QCOMPARE(streamed.rows, whole.rows);
    }
}

void TestWire::fieldNamesAndAttributeNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("attributeNames");

    QTest::newRow("plain names") << QStringList{u"ID"_s, u"DESCRIÇÃO"_s, u"_X-1.2"_s}
                                 << QStringList{u"ID"_s, u"DESCRIÇÃO"_s, u"_X-1.2"_s};
    // Characters that cannot stand in an attribute name become underscores, each by itself: SUM(X)
    // turns into SUM_X_.
    QTest::newRow("blank and bracket")
        << QStringList{u"VALOR TOTAL"_s, u"SUM(X)"_s} << QStringList{u"VALOR_TOTAL"_s, u"SUM_X_"_s};
    // A name that needs no change keeps its attribute even when it comes later. So A B cannot have
    // A_B and gets A_B_2, and A:B, which would also become A_B, gets A_B_3.
    QTest::newRow("substitute taken by a real name")
        << QStringList{u"A B"_s, u"A_B"_s, u"A:B"_s}
        << QStringList{u"A_B_2"_s, u"A_B"_s, u"A_B_3"_s};
    // The name is valid XML but reserved for the row state, so it gets a number although no other
    // field has it.
    QTest::newRow("RowState") << QStringList{u"RowState"_s} << QStringList{u"RowState_2"_s};
    QTest::newRow("leading digit") << QStringList{u"1ST"_s} << QStringList{u"_1ST"_s};
    // Each character gives one underscore, counted by code point: the emoji takes two UTF-16 units
    // and still becomes a single one. Accented Latin letters are kept, as the first table row
    // shows.
    QTest::newRow("no Latin letters")
        << QStringList{u"日本"_s, u"😀"_s} << QStringList{u"__"_s, u"_"_s};
}

void TestWire::fieldNamesAndAttributeNames() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, attributeNames);

    DataPacket packet;
    Row row;
    for (const QString& name : names) {
        packet.fields.append(field(name, FieldType::String, 20));
        row.append(Value::fromString(u"value of "_s + name));
    }
    packet.rows.append(row);
    const QByteArray document = writeDataPacket(packet);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray attrname = attributeNames[i].toUtf8();
        QVERIFY2(document.contains("attrname=\"" + attrname + '"'), attrname.constData());
        QCOMPARE(rowAttribute(document, attrname), (u"value of "_s + names[i]).toUtf8());
        // The original name is written as fieldname only when the attribute had to be renamed;
        // without it the reader could not get the name back.
        const bool needsFieldname = attributeNames[i] != names[i];
        QCOMPARE(document.contains("fieldname=\"" + names[i].toUtf8() + '"'), needsFieldname);
    }
    const DataPacket read = readDataPacket(document);
    // Reading back has to restore the original names and not their substitutes.
    QCOMPARE(read.fields, packet.fields);
    QCOMPARE(read.rows, packet.rows);
}

void TestWire::writesConvertedValues_data() {
    QTest::addColumn<FieldDef>("def");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("written");

    const FieldDef money = field(u"N"_s, FieldType::Fixed, 9, 2);
    // -10050 with four decimals is -1.0050. Cut to two decimals it lies exactly between -1.00 and
    // -1.01, and the half goes away from zero.
    QTest::newRow("fixed from a longer scale, half away from zero")
        << money << Value::fromDecimal({-10050, 4}) << QByteArray("-1.01");
    QTest::newRow("fixed from a shorter scale")
        << money << Value::fromDecimal({7, 0}) << QByteArray("7.00");
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
    // 2.67. The expected 2.68 is what the number's decimal text rounds to.
    QTest::newRow("fixed from a double") << money << Value::fromDouble(2.675) << QByteArray("2.68");
    QTest::newRow("fixed from text")
        << money << Value::fromString(u" 12.5 "_s) << QByteArray("12.50");
    QTest::newRow("integer from text")
        << field(u"N"_s, FieldType::Int32) << Value::fromString(u"42"_s) << QByteArray("42");
    // Bytes written to a memo field are taken as UTF-8 text and not encoded as Base64.
    QTest::newRow("memo from bytes") << field(u"N"_s, FieldType::Text)
                                     << Value::fromBytes(u"ação"_s.toUtf8()) << u"ação"_s.toUtf8();
    QTest::newRow("dateTime from a date")
        << field(u"N"_s, FieldType::DateTime) << Value::fromDate(QDate(2020, 1, 31))
        << QByteArray("20200131T00:00:00000");
}

void TestWire::writesConvertedValues() {
    QFETCH(FieldDef, def);
    QFETCH(Value, value);
    QFETCH(QByteArray, written);

    QCOMPARE(rowAttribute(writeDataPacket(DataPacket{{def}, {Row{value}}}), "N"), written);
}

// The writer has to refuse whatever could not be read back, and it names the place in the same way
// as the reader: the row from 1, the field and its type.
void TestWire::writerRefusesWhatReadersWouldRefuse_data() {
    QTest::addColumn<FieldDef>("def");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("message");

    QTest::newRow("i2 out of range") << field(u"N"_s, FieldType::Int16) << Value::fromInt(40000)
                                     << u"Row 1, field 'N' (i2): 40000 is outside -32768..32767"_s;
    // 123.45 has five digits, one more than fixed 4,2 allows, although its decimals fit.
    QTest::newRow("fixed beyond precision")
        << field(u"N"_s, FieldType::Fixed, 4, 2) << Value::fromDecimal({12345, 2})
        << u"Row 1, field 'N' (fixed 4,2): 123.45 exceeds the precision of 4 digits"_s;
    QTest::newRow("fixed from a huge double")
        << field(u"N"_s, FieldType::Fixed, 18, 2) << Value::fromDouble(1e20)
        << u"Row 1, field 'N' (fixed 18,2): 1e+20 exceeds the precision of 18 digits"_s;
    QTest::newRow("r8 NaN") << field(u"N"_s, FieldType::Double)
                            << Value::fromDouble(std::numeric_limits<double>::quiet_NaN())
                            << u"Row 1, field 'N' (r8): NaN and infinities cannot be written"_s;
    QTest::newRow("control character")
        << field(u"N"_s, FieldType::String, 5) << Value::fromString(u"a\u0001b"_s)
        << u"Row 1, field 'N' (string): the text holds the character U+0001, which XML cannot "
           "carry"_s;
    // A surrogate without its partner is no character and has no UTF-8 form, so it cannot be
    // written even as a reference.
    QTest::newRow("lone surrogate")
        << field(u"N"_s, FieldType::Text) << Value::fromString(QString(QChar(0xD800)))
        << u"Row 1, field 'N' (bin.hex Text): the text holds the character U+D800, which XML "
           "cannot carry"_s;
    QTest::newRow("invalid date") << field(u"N"_s, FieldType::Date) << Value::fromDate(QDate())
                                  << u"Row 1, field 'N' (date): the date is invalid or outside the "
                                     "years 1 to 9999"_s;
    // The value 0.01 would fit; it is the field's own precision of 19 that is refused. The message
    // therefore names the field and no row.
    QTest::newRow("fixed shape") << field(u"N"_s, FieldType::Fixed, 19, 2)
                                 << Value::fromDecimal({1, 2})
                                 << u"Field 'N': fixed precision (WIDTH) 19 is outside 1..18"_s;
}

void TestWire::writerRefusesWhatReadersWouldRefuse() {
    QFETCH(FieldDef, def);
    QFETCH(Value, value);
    QFETCH(QString, message);

    QCOMPARE(failureOf([&] { writeDataPacket(DataPacket{{def}, {Row{value}}}); }), message);
}

// Our Base64 codec against Qt's strict one, over every short text of a
// small alphabet (padding and a foreign character included) and every
// length of the last group when encoding. The one rule of our own: a lone
// character after whole quartets is refused.
void TestWire::base64AgreesWithQt() {
    // The list feeds itself: each text shorter than six characters adds five longer ones at the
    // end. Starting from the empty text this gives 1 + 5 + 25 + ... + 15625 = 19531 texts.
    QList<QByteArray> texts{QByteArray()};
    // The texts stand in order of length, so the first one of six characters ends the growth. The
    // loop goes by index because appending may move the list's storage.
    for (qsizetype first = 0; first < texts.size() && texts[first].size() < 6; ++first) {
        for (char c : QByteArrayView("AQ/=!"))
            texts.append(texts[first] + c);
    }
    for (const QByteArray& text : texts) {
        auto expected =
            QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        // Padding is left out of the count. In A=== only one character counts, and a remainder of
        // one means a lone character: it carries 6 bits, too few for a byte.
        qsizetype significant = text.size();
        while (significant > 0 && text[significant - 1] == '=')
            --significant;
        const bool loneCharacter = significant % 4 == 1;
        // The second argument says whether blanks may be skipped; false asks for the strict
        // reading that attribute values get.
        const auto decoded = lexical::decodeBase64(QByteArrayView(text), false);
        QVERIFY2(decoded.has_value() == (expected && !loneCharacter), text.constData());
        if (decoded)
            QCOMPARE(*decoded, *expected);
    }
    for (qsizetype length = 0; length < 64; ++length) {
        // Taking the bytes from the end brings in the high values: a length of 3 gives FD FE FF.
        // The lengths 0 to 63 pass through each remainder of three many times.
        const QByteArray bytes = allBytes().right(length);
        QByteArray written;
        xml::appendBase64(written, bytes);
        QCOMPARE(written, bytes.toBase64());
        QCOMPARE(lexical::decodeBase64(QByteArrayView(written), false), bytes);
    }
}

// Long texts go through the vector loops (24 bytes and 32 characters a
// step) before the scalar tail: every length around a step's edges agrees
// with Qt, a foreign character anywhere is refused, and blanks anywhere are
// skipped when allowed.
void TestWire::base64LongTexts() {
    QByteArray bytes;
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator random(16);
    for (int i = 0; i < 1200; ++i)
        bytes.append(char(random.bounded(256)));
    // Up to 200 bytes the encoder's steps of 24 fit in as many as eight times, and each possible
    // length of the remaining tail comes up.
    for (qsizetype length = 0; length <= 200; ++length) {
        const QByteArray part = bytes.first(length);
        QByteArray written;
        xml::appendBase64(written, part);
        QCOMPARE(written, part.toBase64());
        QCOMPARE(lexical::decodeBase64(QByteArrayView(written), false), part);
    }
    const QByteArray text = bytes.toBase64(); // 1,600 characters, no padding
    QCOMPARE(lexical::decodeBase64(QByteArrayView(text), false), bytes);
    // Besides the URL-safe pair and misplaced padding, these are the direct neighbours of the
    // valid ranges: . before /, : after 9, @ before A, [ after Z, ` before a and { after z. The
    // bytes 80 and FF have the high bit set, which a signed comparison would see as negative.
    for (const char foreign :
         {'-', '_', '=', ' ', '\0', '\x80', '\xff', '.', ':', '@', '[', '`', '{'}) {
        // These positions cover four full steps of 32 characters and the start of a fifth, so each
        // place within a step is tried with each character.
        for (qsizetype at = 0; at < 140; ++at) {
            QByteArray bad = text;
            bad[at] = foreign;
            QVERIFY2(!lexical::decodeBase64(QByteArrayView(bad), false),
                     qPrintable(u"character %1 at %2"_s.arg(int(foreign)).arg(at)));
        }
    }
    // Moving on by 7 places puts the line break at a different offset within a step of 32 each
    // time, from the very start of the text on.
    for (qsizetype at = 0; at <= 140; at += 7) {
        QByteArray broken = text;
        broken.insert(at, "\r\n");
        QCOMPARE(lexical::decodeBase64(QByteArrayView(broken), true), bytes);
    }
}

void TestWire::uniqueFieldNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("distinct") << QStringList{u"A"_s, u"B"_s} << QStringList{u"A"_s, u"B"_s};
    QTest::newRow("two sums") << QStringList{u"SUM"_s, u"SUM"_s, u"SUM"_s}
                              << QStringList{u"SUM"_s, u"SUM_1"_s, u"SUM_2"_s};
    // Names clash without regard to case, but each keeps its own spelling: the second becomes
    // descricao_1 and not DESCRICAO_1.
    QTest::newRow("ignoring case") << QStringList{u"DESCRICAO"_s, u"descricao"_s}
                                   << QStringList{u"DESCRICAO"_s, u"descricao_1"_s};
    // The second A would get A_1, but a later column already has that name, so the number goes on
    // to 2. Names given by the caller once are never changed to make room.
    QTest::newRow("suffix already a column")
        << QStringList{u"A"_s, u"A"_s, u"A_1"_s} << QStringList{u"A"_s, u"A_2"_s, u"A_1"_s};
}

void TestWire::uniqueFieldNames() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);

    // The qualification is needed: inside the class the plain name means this test slot, which
    // hides the library's function.
    QCOMPARE(wire::uniqueFieldNames(names), expected);
}

// ---------------------------------------------------------------------------
// Deltas and error packets

void TestWire::deltaRoundTrip() {
    // Covers all four row states in one delta. An update takes two rows, and the original must
    // come directly before the modified one or the reader refuses the delta.
    const Row original = catalogueRow(7, u"Relatório"_s, kTenBytes, u"A"_s);
    Row changed = original;
    changed[1] = Value(); // a change to null is a change like any other
    const Delta delta{catalogueFields(),
                      {DeltaRow{RowState::Inserted, catalogueRow(0, u"Novo"_s, {}, u"A"_s)},
                       DeltaRow{RowState::Original, original},
                       DeltaRow{RowState::Modified, changed},
                       DeltaRow{RowState::Deleted, original}}};
    const QByteArray document = writeDelta(delta);
    // This property in PARAMS marks the document as a delta.
    QVERIFY(document.contains("<PARAMS DATASET_DELTA=\"1\"/>"));
    QVERIFY(document.contains("<ROW RowState=\"4\" IDRELATORIO=\"0\""));

    const Delta read = readDelta(document);
    QCOMPARE(read.fields, delta.fields);
    QCOMPARE(read.rows.size(), delta.rows.size());
    // Rows are compared piece by piece, state and values apart, so that a failure shows which of
    // the two differs.
    for (qsizetype i = 0; i < delta.rows.size(); ++i) {
        QCOMPARE(read.rows[i].state, delta.rows[i].state);
        QCOMPARE(read.rows[i].values, delta.rows[i].values);
    }
    // A delta is not a data packet.
    QCOMPARE(failureOf([&] { readDataPacket(document); }),
             u"Row 1: RowState belongs in a delta, not in a data packet"_s);
}

void TestWire::readsCatalogueDelta() {
    const Delta delta = readDelta(catalogueDelta());
    QCOMPARE(delta.fields, catalogueFields());
    QCOMPARE(delta.rows.size(), 3);
    // The numbers in the text map to the states: 1 is the original, 8 the modified and 4 the
    // inserted row.
    QCOMPARE(delta.rows[0].state, RowState::Original);
    QCOMPARE(delta.rows[0].values, catalogueRow(7, u"Relatório de Vendas"_s, kTenBytes, u"A"_s));
    QCOMPARE(delta.rows[1].state, RowState::Modified);
    QCOMPARE(delta.rows[1].values, catalogueRow(7, u"Relatório de Vendas"_s, kTenBytes, u"I"_s));
    QCOMPARE(delta.rows[2].state, RowState::Inserted);
    QCOMPARE(delta.rows[2].values,
             catalogueRow(0, u"Cópia de Vendas"_s, QByteArray::fromHex("000102"), u"A"_s));
}

void TestWire::refusesBadDeltas_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("message");

    // The three patterns take the row's number, counted from 1, for %1; the last one takes the
    // RowState itself for %2.
    const QString followed = u"Delta row %1: RowState 1 (original values) must be directly "
                             "followed by a row with RowState 8 (new values)"_s;
    const QString preceded = u"Delta row %1: RowState 8 (new values) must directly follow a row "
                             "with RowState 1 (original values)"_s;
    const QString notAccepted = u"Delta row %1: RowState %2 is not accepted; a delta holds "
                                "inserts (4), deletes (2) and updates (1 followed by 8)"_s;
    // The pair is broken because the delta ends, but the message names the original in row 2 that
    // has no successor.
    QTest::newRow("original last")
        << QByteArray(R"(<ROW RowState="4" V="1"/><ROW RowState="1" V="2"/>)") << followed.arg(2);
    QTest::newRow("original before insert")
        << QByteArray(R"(<ROW RowState="1" V="1"/><ROW RowState="4" V="2"/>)") << followed.arg(1);
    // The second original is followed properly by its new values, so the one at fault is the
    // first.
    QTest::newRow("two originals")
        << QByteArray(
               R"(<ROW RowState="1" V="1"/><ROW RowState="1" V="1"/><ROW RowState="8" V="1"/>)")
        << followed.arg(1);
    QTest::newRow("new values alone")
        << QByteArray(R"(<ROW RowState="8" V="1"/>)") << preceded.arg(1);
    // An insert in front does not count as the original values, so the new values in row 2 stand
    // alone.
    QTest::newRow("new values after insert")
        << QByteArray(R"(<ROW RowState="4" V="1"/><ROW RowState="8" V="1"/>)") << preceded.arg(2);
    QTest::newRow("detail changes")
        << QByteArray(R"(<ROW RowState="64" V="1"/>)") << notAccepted.arg(1).arg(64);
    QTest::newRow("no RowState") << QByteArray(R"(<ROW V="1"/>)")
                                 << u"Delta row 1 has no RowState"_s;
    QTest::newRow("RowState not a number") << QByteArray(R"(<ROW RowState="four" V="1"/>)")
                                           << u"Delta row 1: RowState 'four' is not a number"_s;
}

void TestWire::refusesBadDeltas() {
    QFETCH(QByteArray, rows);
    QFETCH(QString, message);

    // The field and its values are valid throughout, which leaves the row states as the only
    // possible reason for a refusal.
    const QByteArray document = packetText(R"(<FIELD attrname="V" fieldtype="i4"/>)", rows,
                                           R"(<PARAMS DATASET_DELTA="1"/>)");
    QCOMPARE(failureOf([&] { readDelta(document); }), message);
}

void TestWire::errorPacket() {
    const QList<ApplyError> errors{
        {0, 335544665, u"violation of PRIMARY or UNIQUE KEY constraint \"PK_X\""_s},
        {2, 0, u"Record not found or changed by another user"_s},
    };
    const QByteArray document = writeErrorPacket(errors);
    const DataPacket packet = readDataPacket(document);
    // The comparison takes in the required flag, which the field helper does not set, so the
    // expected definition is built in place.
    QCOMPARE(packet.fields[0], [] {
        FieldDef def = field(u"ROW_INDEX"_s, FieldType::Int32);
        def.required = true;
        return def;
    }());
    QCOMPARE(packet.fields[2].type, FieldType::String);

    const QList<ApplyError> read = readErrorPacket(document);
    QCOMPARE(read.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        QCOMPARE(read[i].rowIndex, errors[i].rowIndex);
        QCOMPARE(read[i].errorCode, errors[i].errorCode);
        QCOMPARE(read[i].message, errors[i].message);
    }
    // No errors still give a proper packet, and reading it gives an empty list and no failure.
    QVERIFY(readErrorPacket(writeErrorPacket({})).isEmpty());

    // A sound data packet can still be no error packet: its fields are looked up by name, and the
    // first missing one is reported.
    const QByteArray lacking =
        packetText(R"(<FIELD attrname="ROW_INDEX" fieldtype="i4"/>)"
                   R"(<FIELD attrname="ERROR_MESSAGE" fieldtype="string" WIDTH="9"/>)",
                   R"(<ROW ROW_INDEX="0" ERROR_MESSAGE="x"/>)");
    QCOMPARE(failureOf([&] { readErrorPacket(lacking); }),
             u"Error packet has no field 'ERROR_CODE'"_s);
}

// ---------------------------------------------------------------------------
// Parameters

void TestWire::paramLexicalForms_data() {
    // Parameters have text forms of their own, apart from those in packets: dates carry dashes, a
    // point stands before the milliseconds, and booleans are in lower case. The test runs each row
    // in both directions.
    QTest::addColumn<ParamDataType>("type");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");

    using T = ParamDataType;
    auto row = [](const char* name, T type, Value value, const QString& text) {
        QTest::newRow(name) << type << value << text;
    };
    row("String", T::String, Value::fromString(u"VENDA ção"_s), u"VENDA ção"_s);
    row("String empty", T::String, Value::fromString(QString()), QString());
    row("Memo", T::Memo, Value::fromString(u"a\r\nb"_s), u"a\r\nb"_s);
    row("Smallint", T::Smallint, Value::fromInt(-32768), u"-32768"_s);
    row("Integer", T::Integer, Value::fromInt(1234), u"1234"_s);
    row("Largeint", T::Largeint, Value::fromInt(std::numeric_limits<qint64>::max()),
        u"9223372036854775807"_s);
    row("Float", T::Float, Value::fromDouble(0.1 + 0.2), u"0.30000000000000004"_s);
    row("Float exponent", T::Float, Value::fromDouble(1e-7), u"1E-07"_s);
    // The zero at the end has to stay, because it carries the scale: 12.5 would read back as {125,
    // 1}, which is another decimal than {1250, 2}.
    row("BCD", T::BCD, Value::fromDecimal({1250, 2}), u"12.50"_s);
    // With four decimals the single digit 1 needs three zeros after the point and one in front of
    // it.
    row("BCD negative", T::BCD, Value::fromDecimal({-1, 4}), u"-0.0001"_s);
    row("BCD integral", T::BCD, Value::fromDecimal({-5, 0}), u"-5"_s);
    row("Date", T::Date, Value::fromDate(QDate(2024, 2, 29)), u"2024-02-29"_s);
    row("Time", T::Time, Value::fromTime(QTime(13, 45, 7, 89)), u"13:45:07.089"_s);
    row("DateTime", T::DateTime,
        Value::fromDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7, 89), Qt::UTC)),
        u"2024-02-29T13:45:07.089"_s);
    row("Boolean true", T::Boolean, Value::fromBool(true), u"true"_s);
    row("Boolean false", T::Boolean, Value::fromBool(false), u"false"_s);
    row("Blob", T::Blob, Value::fromBytes(QByteArray::fromHex("00ff10")), u"AP8Q"_s);
}

void TestWire::paramLexicalForms() {
    QFETCH(ParamDataType, type);
    QFETCH(Value, value);
    QFETCH(QString, text);

    // The name and kind do not enter the text, so any will do here.
    QCOMPARE(paramValueToText(Param{u"P"_s, type, ParamKind::Input, value}), text);
    QCOMPARE(paramValueFromText(type, text), value);
}

void TestWire::refusesBadParamTexts_data() {
    QTest::addColumn<ParamDataType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    using T = ParamDataType;
    auto row = [](const char* name, T type, const QString& text, const QString& message) {
        QTest::newRow(name) << type << text << message;
    };
    row("Integer fraction", T::Integer, u"12.5"_s,
        u"'12.5' is not a Integer value (a decimal integer in -2147483648..2147483647)"_s);
    row("Smallint range", T::Smallint, u"40000"_s,
        u"'40000' is not a Smallint value (a decimal integer in -32768..32767)"_s);
    row("Float comma", T::Float, u"1,5"_s,
        u"'1,5' is not a Float value (a finite number with '.' as separator)"_s);
    row("Float NaN", T::Float, u"NaN"_s,
        u"'NaN' is not a Float value (a finite number with '.' as separator)"_s);
    row("BCD exponent", T::BCD, u"1E2"_s,
        u"'1E2' is not a BCD value (a decimal of at most 18 digits with '.')"_s);
    // Ten digits before the point and nine after it make 19, one more than the type holds.
    row("BCD too long", T::BCD, u"1234567890.123456789"_s,
        u"'1234567890.123456789' is not a BCD value (a decimal of at most 18 digits with '.')"_s);
    // The packed form used in data packets is not accepted for a parameter, just as a packet
    // refuses dashes.
    row("Date packed", T::Date, u"20240229"_s, u"'20240229' is not a Date value (YYYY-MM-DD)"_s);
    row("Date impossible", T::Date, u"2023-02-29"_s,
        u"'2023-02-29' is not a Date value (YYYY-MM-DD)"_s);
    // Milliseconds may be left out in a packet but not in a parameter.
    row("Time without ms", T::Time, u"13:45:07"_s,
        u"'13:45:07' is not a Time value (hh:mm:ss.zzz)"_s);
    row("DateTime with space", T::DateTime, u"2024-02-29 13:45:07.089"_s,
        u"'2024-02-29 13:45:07.089' is not a DateTime value (YYYY-MM-DDThh:mm:ss.zzz)"_s);
    // Packets write TRUE and read it in any case, while a parameter has to be exactly true or
    // false.
    row("Boolean upper case", T::Boolean, u"TRUE"_s,
        u"'TRUE' is not a Boolean value (true or false)"_s);
    row("Blob", T::Blob, u"@@@@"_s, u"the Blob value is not Base64"_s);
}

void TestWire::refusesBadParamTexts() {
    QFETCH(ParamDataType, type);
    QFETCH(QString, text);
    QFETCH(QString, message);

    QCOMPARE(failureOf([&] { paramValueFromText(type, text); }), message);
}

void TestWire::paramNames() {
    // Goes through the enumeration by number, so the types must follow each other without gaps
    // from Unknown to Memo. A type added after Memo is not covered until this bound moves.
    for (int i = int(ParamDataType::Unknown); i <= int(ParamDataType::Memo); ++i) {
        const auto type = ParamDataType(i);
        QVERIFY(paramDataTypeFromString(toString(type)) ==
                type); // QCOMPARE would call wire::toString
    }
    for (int i = int(ParamKind::Unknown); i <= int(ParamKind::Result); ++i) {
        const auto kind = ParamKind(i);
        QVERIFY(paramKindFromString(toString(kind)) == kind);
    }
    QCOMPARE(toString(ParamDataType::BCD), u"BCD"_s);
    QCOMPARE(toString(ParamKind::InputOutput), u"InputOutput"_s);
    // Names are matched with their case: String is a type and string is not.
    QCOMPARE(failureOf([] { paramDataTypeFromString(u"string"_s); }),
             u"unknown parameter data type 'string'"_s);
    QCOMPARE(failureOf([] { paramKindFromString(u"In"_s); }), u"unknown parameter kind 'In'"_s);
}

// ---------------------------------------------------------------------------
// SOAP envelopes

void TestWire::writesGetRecordsRequestExactly() {
    // Count, options and owner data are left alone, so the text below also pins their defaults:
    // -1, 1 and an empty element.
    GetRecordsRequest request;
    request.providerName = u"DspCadRelatorios"_s;
    request.commandText =
        u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s;
    request.params = ParamList{
        Param{u"TIPO"_s, ParamDataType::String, ParamKind::Input, Value::fromString(u"VENDA"_s)},
        Param{u"N"_s, ParamDataType::Integer, ParamKind::Input, Value()},
    };
    // A null parameter is an empty element with null="true", which keeps it apart from an empty
    // string. This declaration also differs from that of a packet: it has no standalone and ends
    // in a line break.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>)"
        R"(<m:SAS_GetRecords xmlns:m="urn:IAppServerSOAP">)"
        R"(<ProviderName>DspCadRelatorios</ProviderName><Count>-1</Count><Options>1</Options>)"
        R"(<CommandText>select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME</CommandText>)"
        R"(<Params><Param name="TIPO" dataType="String" paramType="Input">VENDA</Param>)"
        R"(<Param name="N" dataType="Integer" paramType="Input" null="true"/></Params>)"
        R"(<OwnerData/></m:SAS_GetRecords></soap:Body></soap:Envelope>)";
    QCOMPARE(writeRequest(request), expected);

    // No list and an empty list are different requests: without a list the Params element is not
    // written at all.
    request.params.reset();
    QVERIFY(!writeRequest(request).contains("Params"));
}

void TestWire::requestsRoundTrip() {
    GetRecordsRequest fetch;
    fetch.providerName = u"DspPesquisa"_s;
    fetch.count = 0;
    fetch.options = 2;
    // The text holds a < and a CR LF pair. An XML reader turns a raw CR LF into a single LF, so
    // the writer has to protect the CR for the text to come back unchanged.
    fetch.commandText = u"select 'a<b' from T\r\n where X = :X and Y = :Y and Z = :Z"_s;
    // The three parameters are the delicate cases: a null without a known type, an empty string
    // that must not become a null, and a memo whose blanks at both ends must survive.
    fetch.params = ParamList{
        Param{u"X"_s, ParamDataType::Unknown, ParamKind::Input, Value()},
        Param{u"Y"_s, ParamDataType::String, ParamKind::Input, Value::fromString(QString())},
        Param{u"Z"_s, ParamDataType::Memo, ParamKind::InputOutput,
              Value::fromString(u"  linha 1\r\nlinha 2 & ção  "_s)},
    };
    fetch.ownerData = u"dono"_s;
    const Request fetchRead = readRequest(writeRequest(fetch));
    const auto* readFetch = std::get_if<GetRecordsRequest>(&fetchRead);
    // readRequest returns one of several request types, and get_if gives null for any other than
    // the one asked for. This check has to come before the pointer is used.
    QVERIFY(readFetch);
    QCOMPARE(readFetch->providerName, fetch.providerName);
    QCOMPARE(readFetch->count, 0);
    QCOMPARE(readFetch->options, 2);
    QCOMPARE(readFetch->commandText, fetch.commandText);
    QCOMPARE(readFetch->params, fetch.params);
    QCOMPARE(readFetch->ownerData, fetch.ownerData);

    // An empty list must come back as a list that is present but empty, while after reset() below
    // none may come back.
    fetch.params = ParamList{};
    const Request emptyParams = readRequest(writeRequest(fetch));
    QCOMPARE(std::get<GetRecordsRequest>(emptyParams).params, std::optional(ParamList{}));
    fetch.params.reset();
    const Request noParams = readRequest(writeRequest(fetch));
    QVERIFY(!std::get<GetRecordsRequest>(noParams).params.has_value());

    ApplyUpdatesRequest apply;
    apply.providerName = u"DspCadRelatorios"_s;
    // The delta crosses as plain bytes, so the comparison asks for the same document byte for
    // byte, line breaks included.
    apply.delta = catalogueDelta();
    const Request applyRead = readRequest(writeRequest(apply));
    const auto* readApply = std::get_if<ApplyUpdatesRequest>(&applyRead);
    QVERIFY(readApply);
    QCOMPARE(readApply->providerName, apply.providerName);
    QCOMPARE(readApply->delta, apply.delta);
    QCOMPARE(readApply->maxErrors, 0);
    QCOMPARE(readApply->ownerData, QString());
}

void TestWire::responsesRoundTrip() {
    GetRecordsResponse fetched;
    fetched.packet = cataloguePacket();
    fetched.recsOut = 2;
    fetched.params = ParamList{
        Param{u"TIPO"_s, ParamDataType::String, ParamKind::Input, Value::fromString(u"VENDA"_s)}};
    const auto fetchedRead = readGetRecordsResponse(writeResponse(fetched));
    const auto* response = std::get_if<GetRecordsResponse>(&fetchedRead);
    QVERIFY(response);
    QCOMPARE(response->packet, fetched.packet);
    QCOMPARE(response->recsOut, 2);
    QCOMPARE(response->params, fetched.params);

    // A default response must come back with an empty packet and with no parameter list, not an
    // empty one.
    const auto emptyRead = readGetRecordsResponse(writeResponse(GetRecordsResponse{}));
    QVERIFY(std::get<GetRecordsResponse>(emptyRead).packet.isEmpty());
    QVERIFY(!std::get<GetRecordsResponse>(emptyRead).params.has_value());

    ApplyUpdatesResponse applied;
    applied.errorPacket = writeErrorPacket({{0, 7, u"falhou"_s}});
    applied.errorCount = 1;
    const auto appliedRead = readApplyUpdatesResponse(writeResponse(applied));
    QCOMPARE(std::get<ApplyUpdatesResponse>(appliedRead).errorPacket, applied.errorPacket);
    QCOMPARE(std::get<ApplyUpdatesResponse>(appliedRead).errorCount, 1);
    // An answer without errors has no error packet, which reads back as empty bytes with a count
    // of 0.
    const auto cleanRead = readApplyUpdatesResponse(writeResponse(ApplyUpdatesResponse{}));
    QVERIFY(std::get<ApplyUpdatesResponse>(cleanRead).errorPacket.isEmpty());
    QCOMPARE(std::get<ApplyUpdatesResponse>(cleanRead).errorCount, 0);
}

void TestWire::faults() {
    const Fault fault{u"soap:Client"_s, u"Unknown provider 'X' <&>"_s};
    const QByteArray written = writeFault(fault);
    // The text is checked in its escaped form here; the reading below has to give the original
    // characters back.
    QVERIFY(written.contains("<soap:Fault><faultcode>soap:Client</faultcode>"
                             "<faultstring>Unknown provider 'X' &lt;&amp;&gt;</faultstring>"));
    const auto read = readFault(written);
    QVERIFY(read);
    QCOMPARE(read->code, fault.code);
    QCOMPARE(read->string, fault.string);

    // Both answer readers return a fault as one of their results and do not throw, so a caller has
    // to look at which type it got.
    const auto asAnswer = readGetRecordsResponse(written);
    QCOMPARE(std::get<Fault>(asAnswer).string, fault.string);
    QCOMPARE(std::get<Fault>(readApplyUpdatesResponse(written)).code, fault.code);

    const QByteArray otherPrefix =
        R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">)"
        R"(<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>)"
        R"(<faultstring>lock conflict</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>)";
    // The code's prefix is resolved through its namespace: SOAP-ENV here is bound to the same
    // address as soap in our own envelopes, so the code is reported with our prefix.
    QCOMPARE(readFault(otherPrefix)->code, u"soap:Server"_s);

    // Asking for a fault never fails: other XML, text that is no XML and an ordinary answer all
    // give an empty result.
    QVERIFY(!readFault("<html>Internal Server Error</html>"));
    QVERIFY(!readFault("not xml"));
    QVERIFY(!readFault(writeResponse(GetRecordsResponse{})));

    // A fault quoting bad input must still be written: what XML cannot
    // carry becomes U+FFFD.
    const QString quoted = u"bad \u0001 and "_s + QChar(0xD800) + u" end"_s;
    const auto carried = readFault(writeFault({u"soap:Client"_s, quoted}));
    QVERIFY(carried);
    QCOMPARE(carried->string, u"bad \uFFFD and \uFFFD end"_s);
}

void TestWire::readsEnvelopeVariants_data() {
    QTest::addColumn<QByteArray>("envelope");

    const QByteArray delta = "aGVsbG8gd29ybGQ="; // "hello world"
    // All the envelopes here carry the same request, because the test checks them against one set
    // of values.
    QTest::newRow("our form") << soapEnvelope(applyUpdatesBody("<Delta>" + delta + "</Delta>"));
    // The Header has to be skipped, and the blanks around the Base64 and the number must not
    // count. The operation's namespace is declared on the root, under another prefix.
    QTest::newRow("declaration, blanks, other prefixes") << QByteArray(
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:ns1=\"urn:IAppServerSOAP\">\n  <SOAP-ENV:Header/>\n  <SOAP-ENV:Body>\n"
        "    <ns1:SAS_ApplyUpdates>\n      <ProviderName>P</ProviderName>\n"
        "      <Delta>\n" +
        delta +
        "\n      </Delta>\n      <MaxErrors> 0 </MaxErrors>\n"
        "    </ns1:SAS_ApplyUpdates>\n  </SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n");
    // The default namespace would also cover the child elements, so each one resets it with
    // xmlns="" and ends up in no namespace, as in our own form.
    QTest::newRow("default namespaces") << QByteArray(
        R"(<Envelope xmlns="http://schemas.xmlsoap.org/soap/envelope/"><Body>)"
        R"(<SAS_ApplyUpdates xmlns="urn:IAppServerSOAP"><ProviderName xmlns="">P</ProviderName>)"
        R"(<Delta xmlns="">)" +
        delta +
        R"(</Delta><MaxErrors xmlns="">0</MaxErrors></SAS_ApplyUpdates></Body></Envelope>)");
    QTest::newRow("Base64 with line breaks")
        << soapEnvelope(applyUpdatesBody("<Delta>aGVsbG8g\r\nd29y\nbGQ=</Delta>"));
    QTest::newRow("Base64 in CDATA")
        << soapEnvelope(applyUpdatesBody("<Delta><![CDATA[" + delta + "]]></Delta>"));
    // The comment splits the content into two stretches of text, which have to be joined before
    // decoding.
    QTest::newRow("comment inside the Base64")
        << soapEnvelope(applyUpdatesBody("<Delta>aGVsbG8g<!-- x -->d29ybGQ=</Delta>"));
    // A search for the tag alone would take the Delta in the comment, which comes first.
    QTest::newRow("look-alike in a comment first") << soapEnvelope(
        "<!-- <Delta>AAAA</Delta> -->" + applyUpdatesBody("<Delta>" + delta + "</Delta>"));
}

void TestWire::readsEnvelopeVariants() {
    QFETCH(QByteArray, envelope);

    const Request request = readRequest(envelope);
    const auto* apply = std::get_if<ApplyUpdatesRequest>(&request);
    QVERIFY(apply);
    QCOMPARE(apply->providerName, u"P"_s);
    QCOMPARE(apply->delta, QByteArray("hello world"));
    QCOMPARE(apply->maxErrors, 0);
}

void TestWire::refusesBadRequests_data() {
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QString>("message");

    // Wraps the children in a valid operation, so that what they lack or hold is the only reason
    // for a refusal.
    auto fetch = [](const QByteArray& children) {
        return soapEnvelope(R"(<m:SAS_GetRecords xmlns:m="urn:IAppServerSOAP">)" + children +
                            "</m:SAS_GetRecords>");
    };
    // Complete and correct on its own; the parameter or element added after it is what gets
    // refused.
    const QByteArray head = "<ProviderName>P</ProviderName><Count>-1</Count><Options>1</Options>"
                            "<CommandText>select 1 from T</CommandText>";
    auto withParam = [&](const QByteArray& param) {
        return fetch(head + "<Params>" + param + "</Params>");
    };
    const QString badParam = u"The request has a bad parameter: "_s;

    QTest::newRow("not XML") << QByteArray("POST me")
                             << u"The request is not well-formed XML: Start tag expected. (line 1, "
                                "column 1)"_s;
    // Cutting 16 characters takes away the envelope's end tag, so the Body's end tag meets the
    // operation that is still open. The column is the end of that tag: 81 characters up to
    // <soap:Body>, 47 for the operation and 12 for </soap:Body> make 140.
    QTest::newRow("unclosed")
        << soapEnvelope("<m:SAS_GetRecords xmlns:m=\"urn:IAppServerSOAP\">").chopped(16)
        << u"The request is not well-formed XML: Opening and ending tag mismatch. (line 1, column "
           "140)"_s;
    QTest::newRow("not an envelope")
        << QByteArray("<Body/>")
        << u"The request is not a SOAP 1.1 envelope (its root element is "
           "'Body')"_s;
    // The local name is right, but the namespace is another one, so the message gives the name
    // with its namespace in braces.
    QTest::newRow("SOAP 1.2 envelope")
        << QByteArray(
               R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"><e:Body/></e:Envelope>)")
        << u"The request is not a SOAP 1.1 envelope (its root element is "
           "'{http://www.w3.org/2003/05/soap-envelope}Envelope')"_s;
    QTest::newRow("no Body")
        << QByteArray(R"(<soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">)"
                      R"(<soap:Header/></soap:Envelope>)")
        << u"The request has no SOAP Body"_s;
    QTest::newRow("empty Body") << soapEnvelope("  ") << u"The request has an empty SOAP Body"_s;
    QTest::newRow("unknown operation")
        << soapEnvelope(R"(<m:SAS_Execute xmlns:m="urn:IAppServerSOAP"/>)")
        << u"The request asks for the unknown operation '{urn:IAppServerSOAP}SAS_Execute'"_s;
    // The same operation name without its namespace is a different name and therefore unknown,
    // even with correct content.
    QTest::newRow("operation without namespace")
        << soapEnvelope("<SAS_GetRecords>" + head + "</SAS_GetRecords>")
        << u"The request asks for the unknown operation 'SAS_GetRecords'"_s;
    QTest::newRow("missing Count")
        << fetch("<ProviderName>P</ProviderName><Options>1</Options><CommandText/>")
        << u"The request lacks the element Count in SAS_GetRecords"_s;
    QTest::newRow("Count not an integer")
        << fetch("<ProviderName>P</ProviderName><Count>all</Count><Options>1</Options>"
                 "<CommandText/>")
        << u"The request has Count 'all', which is not an integer"_s;
    QTest::newRow("missing Delta") << soapEnvelope(applyUpdatesBody(""))
                                   << u"The request lacks the element Delta in SAS_ApplyUpdates"_s;
    QTest::newRow("bad Base64 in Delta")
        << soapEnvelope(applyUpdatesBody("<Delta>aGVsbG8*</Delta>"))
        << u"The request has Delta content that is not valid Base64"_s;
    QTest::newRow("Param without name")
        << withParam(R"(<Param dataType="String" paramType="Input">x</Param>)")
        << badParam + u"Param 1 has no name"_s;
    QTest::newRow("Param without dataType")
        << withParam(R"(<Param name="A" paramType="Input">x</Param>)")
        << badParam + u"Param 'A': dataType is missing"_s;
    QTest::newRow("Param with unknown dataType")
        << withParam(R"(<Param name="A" dataType="Text" paramType="Input">x</Param>)")
        << badParam + u"Param 'A': unknown parameter data type 'Text'"_s;
    QTest::newRow("Param with unknown paramType")
        << withParam(R"(<Param name="A" dataType="String" paramType="In">x</Param>)")
        << badParam + u"Param 'A': unknown parameter kind 'In'"_s;
    QTest::newRow("Param with bad null")
        << withParam(R"(<Param name="A" dataType="String" paramType="Input" null="yes"/>)")
        << badParam + u"Param 'A': null 'yes' is not true or false"_s;
    QTest::newRow("Param with bad value")
        << withParam(R"(<Param name="A" dataType="Integer" paramType="Input">1.5</Param>)")
        << badParam + u"Param 'A': '1.5' is not a Integer value (a decimal integer in "
                      "-2147483648..2147483647)"_s;
    // The forty elements are never closed. The depth has to be refused on the way down, before the
    // reader gets to the tags that do not match.
    QByteArray deep;
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    QTest::newRow("nested too deep")
        << soapEnvelope(deep) << u"The request is nested more than 32 levels deep"_s;
    // The limit must take effect before the XML reader checks the 200,000 attributes for
    // duplicates, or this row alone would hold up the run.
    QTest::newRow("crowded element")
        << fetch(head + crowdedElement())
        << u"The request has an element with more than 1024 attributes"_s;
}

void TestWire::refusesBadRequests() {
    QFETCH(QByteArray, envelope);
    QFETCH(QString, message);

    QCOMPARE(failureOf([&] { readRequest(envelope); }), message);
}

// A server sends a fetch's answer piece by piece, the packet's Base64
// encoded only then; the pieces must make up the envelope exactly.
void TestWire::answerTextReadsInAnyPieces_data() {
    QTest::addColumn<qsizetype>("packetSize");
    QTest::addColumn<qsizetype>("pieceSize");

    // The small sizes go through each remainder of three, which decides the padding, and the large
    // ones make the Base64 span many pieces. The piece sizes cut groups of four at every place,
    // and the largest holds a whole answer.
    for (qsizetype packetSize : {0, 1, 2, 3, 4, 5, 6000, 100001}) {
        for (qsizetype pieceSize : {1, 3, 4, 7, 1000, 1 << 20}) {
            // The format wants long long arguments, and the casts make sure of that whatever type
            // qsizetype is.
            QTest::addRow("packet %lld, pieces %lld", qlonglong(packetSize), qlonglong(pieceSize))
                << packetSize << pieceSize;
        }
    }
}

void TestWire::answerTextReadsInAnyPieces() {
    QFETCH(qsizetype, packetSize);
    QFETCH(qsizetype, pieceSize);

    GetRecordsResponse response;
    // Rounds up to whole runs of 256 bytes and then cuts: for 6000 bytes, 24 runs make 6144, of
    // which the first 6000 stay.
    response.packet = allBytes().repeated(packetSize / 256 + 1).left(packetSize);
    response.recsOut = 3;
    response.ownerData = u"dono"_s;
    const AnswerText answer = writeAnswer(response);
    const QByteArray whole = answer.toByteArray();
    // The size is known without the text being put together, and it has to be exact.
    QCOMPARE(answer.size(), whole.size());
    QByteArray pieces;
    QByteArray piece(pieceSize, '\0');
    // The amount collected so far is the offset of the next piece. A read may give fewer bytes
    // than asked for, and 0 marks the end.
    while (const qsizetype read = answer.read(pieces.size(), piece.data(), pieceSize))
        pieces.append(piece.first(read));
    QCOMPARE(pieces, whole);
    const auto back = std::get<GetRecordsResponse>(readGetRecordsResponse(whole));
    QCOMPARE(back.packet, response.packet);
    QCOMPARE(back.ownerData, response.ownerData);
}

// The packet of an answer is decoded in the envelope's own buffer, over the
// text it is decoded from; other writers may break the Base64 into lines.
void TestWire::readsReturnContentInPlace_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected"); // null: refused

    // The length decides the padding: 3001 leaves one byte over and ends in ==, 2999 leaves two
    // and ends in =, and 3000 leaves none.
    QByteArray bytes(3001, Qt::Uninitialized);
    // Stepping by 31, an odd number, goes through all 256 byte values before any of them repeats.
    for (qsizetype at = 0; at < bytes.size(); ++at)
        bytes[at] = char((at * 31 + 7) & 0xff);
    // Adds the line end after each line, the last one included, so the content also ends in white
    // space.
    auto wrapped = [](const QByteArray& text, const QByteArray& lineEnd) {
        QByteArray lines;
        for (qsizetype at = 0; at < text.size(); at += 76)
            lines += text.mid(at, 76) + lineEnd;
        return lines;
    };
    const QByteArray oneOver = bytes.toBase64();            // ends in "=="
    const QByteArray twoOver = bytes.chopped(2).toBase64(); // ends in "="
    QTest::newRow("padded ==") << oneOver << bytes;
    QTest::newRow("padded =") << twoOver << bytes.chopped(2);
    // In an answer the padding may be missing altogether, since the length of the last group
    // already tells how many bytes it holds.
    QTest::newRow("unpadded") << oneOver.chopped(2) << bytes;
    QTest::newRow("whole quartets") << bytes.chopped(1).toBase64() << bytes.chopped(1);
    QTest::newRow("lines of 76, CRLF") << wrapped(oneOver, "\r\n") << bytes;
    QTest::newRow("lines of 76, LF, indented")
        << "\n    " + wrapped(twoOver, "\n    ") << bytes.chopped(2);
    QTest::newRow("blank inside the padding") << oneOver.chopped(1) + " \t=" << bytes;
    // Two characters give way to the line break and the !, so the error comes after a good part
    // has already been decoded over the text.
    QTest::newRow("bad character after a line break")
        << oneOver.left(1000) + "\n!" + oneOver.mid(1002) << QByteArray();
    // The == closes a group of four, at characters 997 to 1000, so that group is correct by
    // itself. It is refused because more text follows.
    QTest::newRow("padding in the middle")
        << oneOver.left(998) + "==" + oneOver.mid(1000) << QByteArray();
    QTest::newRow("three padding characters") << oneOver + "=" << QByteArray();
    QTest::newRow("a lone character at the end")
        << bytes.chopped(1).toBase64() + "\nQ" << QByteArray();
}

void TestWire::readsReturnContentInPlace() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);

    QByteArray envelope =
        soapEnvelope(R"(<m:SAS_GetRecordsResponse xmlns:m="urn:IAppServerSOAP"><return>)" +
                     content + "</return><RecsOut>4</RecsOut></m:SAS_GetRecordsResponse>");
    // Copying a byte array only shares its buffer, so the reader is handed an envelope whose
    // buffer this copy still holds.
    const QByteArray kept = envelope;
    const QString failure = failureOf([&] {
        const auto answer = readGetRecordsResponse(std::move(envelope));
        // For content that must be refused the reader throws before these lines, so they run only
        // for content that is accepted.
        QCOMPARE(std::get<GetRecordsResponse>(answer).packet, expected);
        QCOMPARE(std::get<GetRecordsResponse>(answer).recsOut, 4);
    });
    // The refused rows expect a null array. The accepted ones all hold bytes, so null cannot be
    // mistaken for a result.
    QCOMPARE(failure, expected.isNull()
                          ? u"The server's answer has return content that is not valid Base64"_s
                          : u"(no error)"_s);
    // A buffer shared with another QByteArray is copied, not decoded over.
    QVERIFY(kept.contains("<return>" + content + "</return>"));
}

void TestWire::refusesBadAnswers_data() {
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QString>("message");

    QTest::newRow("HTML") << QByteArray("<html><body>Bad gateway</body></html>")
                          << u"The server's answer is not a SOAP 1.1 envelope (its root element is "
                             "'html')"_s;
    // A well-formed answer to another operation is refused, and the message names both the one
    // found and the one expected.
    QTest::newRow("other operation")
        << writeResponse(ApplyUpdatesResponse{})
        << u"The server's answer holds '{urn:IAppServerSOAP}SAS_ApplyUpdatesResponse' where "
           "SAS_GetRecordsResponse was expected"_s;
    QTest::newRow("bad return")
        << soapEnvelope(R"(<m:SAS_GetRecordsResponse xmlns:m="urn:IAppServerSOAP">)"
                        "<return>!!!!</return><RecsOut>0</RecsOut></m:SAS_GetRecordsResponse>")
        << u"The server's answer has return content that is not valid Base64"_s;
    QTest::newRow("bad RecsOut")
        << soapEnvelope(R"(<m:SAS_GetRecordsResponse xmlns:m="urn:IAppServerSOAP">)"
                        "<return/><RecsOut>x</RecsOut></m:SAS_GetRecordsResponse>")
        << u"The server's answer has RecsOut 'x', which is not an integer"_s;
    // The unknown element comes before the expected ones, so the reader meets it first and must
    // stop at its number of attributes.
    QTest::newRow("crowded element")
        << soapEnvelope(R"(<m:SAS_GetRecordsResponse xmlns:m="urn:IAppServerSOAP">)" +
                        crowdedElement() +
                        "<return/><RecsOut>0</RecsOut></m:SAS_GetRecordsResponse>")
        << u"The server's answer has an element with more than 1024 attributes"_s;
}

void TestWire::refusesBadAnswers() {
    QFETCH(QByteArray, envelope);
    QFETCH(QString, message);

    QCOMPARE(failureOf([&] { readGetRecordsResponse(envelope); }), message);
}

void TestWire::largeBlobsThroughAFetch() {
    // Blobs of every byte value, big enough to cross the reader's buffers.
    DataPacket packet{catalogueFields(), {}};
    // 300 * 1024 is divisible by three, so adding i gives each remainder in turn and the blobs end
    // with all three kinds of padding.
    for (int i = 0; i < 24; ++i) {
        QByteArray file(300 * 1024 + i, Qt::Uninitialized);
        for (qsizetype at = 0; at < file.size(); ++at)
            file[at] = char((at * 7 + i) & 0xff);
        packet.rows.append(catalogueRow(i, u"Layout %1"_s.arg(i), file, u"A"_s));
    }
    GetRecordsResponse response;
    // The blobs are encoded twice on their way: as Base64 inside the packet, and again when the
    // packet becomes the content of the answer.
    response.packet = writeDataPacket(packet);
    response.recsOut = int(packet.rows.size());

    const auto answer = readGetRecordsResponse(writeResponse(response));
    // A reference into the answer, which therefore has to stay alive until the last comparison.
    const QByteArray& received = std::get<GetRecordsResponse>(answer).packet;
    QCOMPARE(received.size(), response.packet.size());
    // QVERIFY reports just the failed expression and does not try to print arrays of several
    // megabytes; the sizes were compared before for a more telling failure.
    QVERIFY(received == response.packet);
    QVERIFY(readDataPacket(received).rows == packet.rows);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT stands in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"

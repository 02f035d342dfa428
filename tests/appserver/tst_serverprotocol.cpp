/*
 * Tests the server over raw HTTP with hand-built SOAP envelopes and data packets, from reads and
 * saves to faults, compression, credentials, size limits and shutdown. The helpers at the top
 * build requests and pick answers apart; the class's post() and fetch() send them to whichever
 * server m_server points at. init() selects the shared server before each test, and
 * startOwnServer() replaces it for a test that stores something or needs options. Tests of refused
 * requests compare allLayouts() before and after, so the shared server must keep its 15 layouts
 * throughout.
 */
#include "db/firebird.h"
#include "gzipdata.h"
#include "serverprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using Headers = QList<QPair<QByteArray, QByteArray>>;
using Row = QMap<QString, QString>;
using Saves = QList<QPair<QByteArray, QString>>; // key, delta rows

Q_DECLARE_METATYPE(Headers)

// The server as an independent SOAP client sees it: hand-written envelopes
// and packets over raw HTTP, answers read with a plain XML reader.
namespace {

// The body goes in as markup, so text values inside it must be escaped beforehand, as getRecords()
// does with the command; a bare < in an SQL comparison would otherwise break the XML.
QByteArray envelope(const QString& body) {
    return (u"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<soap:Body>"_s +
            body + u"</soap:Body></soap:Envelope>"_s)
        .toUtf8();
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// The single arg() call with three values fills the markers in one pass, so a percent sign
// followed by a digit in the command is not taken for a marker. params must be a complete Params
// element; left empty, the request has none.
QByteArray getRecords(const QString& provider, const QString& command, const QString& params = {}) {
    return envelope(
        u"<m:SAS_GetRecords xmlns:m=\"urn:IAppServerSOAP\"><ProviderName>%1</ProviderName>"
        "<Count>-1</Count><Options>1</Options><CommandText>%2</CommandText>%3"
        "<OwnerData/></m:SAS_GetRecords>"_s.arg(provider, escaped(command), params));
}

// With maxErrors 0 the tests expect one bad change to roll back the whole delta; with -1 the good
// changes stay. The second arg() call finds only %3, because base64 text has no percent sign.
QByteArray applyUpdates(const QString& provider, const QString& deltaBase64, int maxErrors = 0) {
    return envelope(
        u"<m:SAS_ApplyUpdates xmlns:m=\"urn:IAppServerSOAP\"><ProviderName>%1</ProviderName>"
        "<Delta>%2</Delta><MaxErrors>%3</MaxErrors><OwnerData/></m:SAS_ApplyUpdates>"_s
            .arg(provider, deltaBase64)
            .arg(maxErrors));
}

const QString kCatalogueFields =
    u"<FIELD attrname=\"IDRELATORIO\" fieldtype=\"i4\" required=\"true\"/>"
    "<FIELD attrname=\"NOME\" fieldtype=\"string\" WIDTH=\"50\"/>"
    "<FIELD attrname=\"TIPO\" fieldtype=\"string\" WIDTH=\"15\"/>"
    "<FIELD attrname=\"ARQUIVO\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
    "<FIELD attrname=\"STATUS\" fieldtype=\"string\" SUBTYPE=\"FixedChar\" WIDTH=\"1\"/>"_s;

// The packet declares UTF-8, so it is turned into UTF-8 bytes before the base64 step; accented
// names would not survive otherwise. Base64 is plain ASCII, which fromLatin1() takes over
// unchanged.
QString delta(const QString& rows, const QString& fields = kCatalogueFields) {
    const QString packet =
        u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>%1</FIELDS><PARAMS DATASET_DELTA=\"1\"/>"
        "</METADATA><ROWDATA>%2</ROWDATA></DATAPACKET>"_s.arg(fields, rows);
    return QString::fromLatin1(packet.toUtf8().toBase64());
}

// RowState 4 marks an inserted row. The IDRELATORIO of 0 is only a filler, since the server
// assigns the stored id itself.
const QString kInsert =
    u"<ROW RowState=\"4\" IDRELATORIO=\"0\" NOME=\"Cópia de Vendas\" TIPO=\"VENDA\" ARQUIVO=\"AAECAw==\" STATUS=\"A\"/>"_s;

// An update travels as two rows, RowState 1 with the original values and RowState 8 with the new
// ones; here STATUS goes from A to I. Without newId both rows carry the same id, and with one the
// pair becomes a change of key. Each arg() call fills the lowest marker left, so name lands in
// both places of %2.
QString retire(int id, const QString& name, int newId = -1) {
    return u"<ROW RowState=\"1\" IDRELATORIO=\"%1\" NOME=\"%2\" TIPO=\"VENDA\" STATUS=\"A\"/>"
           "<ROW RowState=\"8\" IDRELATORIO=\"%3\" NOME=\"%2\" TIPO=\"VENDA\" STATUS=\"I\"/>"_s
               .arg(id)
               .arg(name)
               .arg(newId < 0 ? id : newId);
}

// The text of the first element of that local name in the answer.
QString elementText(const QByteArray& xml, const QString& name) {
    QXmlStreamReader reader(xml);
    // readNextStartElement() also returns false at each end tag, so atEnd() decides when to stop
    // and the search crosses all nesting levels. The body therefore runs on end tags too, hence
    // the isStartElement() test. Broken XML ends the loop as well and gives the same empty string
    // as a missing element.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() && reader.name() == name)
            return reader.readElementText();
    }
    return {};
}

// Each ROW becomes a map from attribute name to text, so whole listings can be compared with
// QCOMPARE. An attribute the row lacks reads as an empty string, and an empty or unreadable packet
// gives no rows instead of an error, so callers check the size.
QList<Row> packetRows(const QByteArray& packet) {
    QList<Row> rows;
    QXmlStreamReader reader(packet);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"ROW") {
            Row row;
            for (const auto& attribute : reader.attributes())
                row.insert(attribute.name().toString(), attribute.value().toString());
            rows.append(row);
        }
    }
    return rows;
}

// HTTP header names are case-insensitive, so they are compared that way. A missing header gives an
// empty array, which the gzip tests use to show that an answer went out plain.
QByteArray header(const testsupport::RawAnswer& answer, const QByteArray& name) {
    for (const auto& [key, value] : answer.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The fixed order makes two listings equal when nothing changed and puts a newly inserted layout
// last. ARQUIVO is included so that the template contents take part in the comparison.
const QString kAllLayouts =
    u"select IDRELATORIO, NOME, TIPO, STATUS, ARQUIVO from RELATORIOS order by IDRELATORIO"_s;

} // namespace

class ServerProtocolTest : public QObject {
    Q_OBJECT

    // Tests that leave the data as they found it share one server; those
    // that change it or need options start their own.
    std::unique_ptr<testsupport::ServerProcess> m_shared;
    std::unique_ptr<testsupport::ServerProcess> m_own;
    // Does not own the server: it points into m_shared or m_own, and post(), fetch() and
    // allLayouts() follow it.
    testsupport::ServerProcess* m_server = nullptr;

    testsupport::RawAnswer post(const QByteArray& body, const Headers& headers = {}) {
        return testsupport::postRaw(m_server->endpoint(), body, headers);
    }

    // An answer other than 200 is printed and ends as an empty list, because a fault has no return
    // element. The failure then shows in the caller's check of the row count.
    QList<Row> fetch(const QString& provider, const QString& command, const QString& params = {}) {
        const auto answer = post(getRecords(provider, command, params));
        if (answer.status != 200)
            qWarning("%s", answer.body.constData());
        return packetRows(QByteArray::fromBase64(elementText(answer.body, u"return"_s).toLatin1()));
    }

    QList<Row> allLayouts() { return fetch(u"DspCadRelatorios"_s, kAllLayouts); }

    // A failed check returns from this helper only: the test is marked as failed, but the caller
    // runs on. An empty fragment is contained in any text, so it stands for "no particular
    // message".
    void verifyFault(const testsupport::RawAnswer& answer, const QString& code,
                     const QString& fragment) {
        QCOMPARE(answer.status, 500);
        QCOMPARE(elementText(answer.body, u"faultcode"_s), code);
        const QString text = elementText(answer.body, u"faultstring"_s);
        QVERIFY2(text.contains(fragment, Qt::CaseInsensitive), qPrintable(text));
    }

    // Qt Network sends a byte array with its length, so a chunked body goes
    // by hand; the answer's status code, or 0 when none came.
    int chunkedPostStatus(const QByteArray& body) {
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, static_cast<quint16>(m_server->port()));
        if (!socket.waitForConnected(5000))
            return 0;
        // The chunk size is written in hexadecimal, so a body of 300 bytes is announced as 12c.
        // The chunk of size 0 ends the body.
        socket.write("POST " + QUrl(m_server->endpoint()).path().toUtf8() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n" +
                     QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
        QByteArray answer;
        // Only the status line is needed, so reading stops at the first line end, or when nothing
        // arrives for five seconds.
        while (!answer.contains("\r\n") && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        // "HTTP/1.1 411 Length Required" split at the blanks has 411 at index 1. With no answer
        // the split gives a single empty item, and the result is 0.
        const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
        return statusLine.size() > 1 ? statusLine[1].toInt() : 0;
    }

    // Has to come before the test's first request, since later requests go to the new server.
    // m_server is set before start(), so the caller can read errorText() when the start fails.
    bool startOwnServer(
        const QStringList& arguments = {},
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        m_own = std::make_unique<testsupport::ServerProcess>(
            testsupport::ServerProcess::Options{arguments, QString(), environment});
        m_server = m_own.get();
        return m_own->start();
    }

private Q_SLOTS:
    void initTestCase() {
        m_shared = std::make_unique<testsupport::ServerProcess>();
        QVERIFY2(m_shared->start(), qPrintable(m_shared->errorText()));
    }

    // Runs before each test function and each data row, so a test that does not start its own
    // server gets the shared one, whatever the test before it used.
    void init() { m_server = m_shared.get(); }

    // Ends a server the test started, also when a check failed halfway and the slot returned
    // early. Each data row that calls startOwnServer() therefore begins with an untouched set of
    // layouts.
    void cleanup() { m_own.reset(); }

    // List, insert and retire in one delta, then list again.
    void catalogueRoundTrip() {
        QVERIFY2(startOwnServer(), qPrintable(m_server->errorText()));
        const QString params =
            u"<Params><Param name=\"TIPO\" dataType=\"String\" paramType=\"Input\">VENDA</Param></Params>"_s;
        const QString list =
            u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s;
        const auto before = fetch(u"DspCadRelatorios"_s, list, params);
        // Two active VENDA layouts, ordered by name: "Orçamento de Venda" at 0 and "Pedido de
        // Venda" at 1. The second is the one retired below.
        QCOMPARE(before.size(), 2);
        QCOMPARE(before[1][u"NOME"_s], u"Pedido de Venda"_s);
        const int retired = before[1][u"IDRELATORIO"_s].toInt();

        const auto answer = post(applyUpdates(
            u"DspCadRelatorios"_s, delta(retire(retired, u"Pedido de Venda"_s) + kInsert)));
        QCOMPARE(answer.status, 200);
        QCOMPARE(elementText(answer.body, u"ErrorCount"_s), u"0"_s);
        QCOMPARE(elementText(answer.body, u"return"_s), QString());

        const auto after = fetch(u"DspCadRelatorios"_s, list, params);
        // Still two: the retired layout no longer meets STATUS='A' and the inserted copy has taken
        // its place, sorted first by its name.
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[0][u"NOME"_s], u"Cópia de Vendas"_s);
        QCOMPARE(after[0][u"IDRELATORIO"_s], u"16"_s); // the sequence's, not the client's 0
        QCOMPARE(after[0][u"ARQUIVO"_s], u"AAECAw=="_s);
        QCOMPARE(after[1][u"NOME"_s], u"Orçamento de Venda"_s);
        // The last figure counts changes, not rows of the packet: the update pair and the insert
        // are three ROW elements but 2 changes.
        QVERIFY(m_server->requestLog().contains(u"SAS_ApplyUpdates\tDspCadRelatorios\t2"_s));
    }

    // A template of several megabytes is stored and read back whole; the
    // answer is large enough to travel uncompressed and in several pieces.
    void largeTemplateRoundTrip() {
        QVERIFY2(startOwnServer(), qPrintable(m_server->errorText()));
        QByteArray bytes(6 * 1024 * 1024, Qt::Uninitialized);
        // The pattern 0, 138, 25 and so on repeats only every 251 bytes, a prime, so it does not
        // line up with buffers sized by powers of two, and a lost or swapped block shows. The
        // product outgrows 32 bits for a 6 MiB array, which the 64-bit qsizetype holds.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 7919) % 251);
        const QString row =
            u"<ROW RowState=\"4\" IDRELATORIO=\"0\" NOME=\"Grande\" TIPO=\"VENDA\" ARQUIVO=\"%1\" STATUS=\"A\"/>"_s
                .arg(QString::fromLatin1(bytes.toBase64()));
        const auto stored = post(applyUpdates(u"DspCadRelatorios"_s, delta(row)));
        QCOMPARE(elementText(stored.body, u"ErrorCount"_s), u"0"_s);
        const auto rows =
            fetch(u"DspCadRelatorios"_s, u"select ARQUIVO from RELATORIOS where NOME = 'Grande'"_s);
        QCOMPARE(rows.size(), 1);
        QVERIFY(QByteArray::fromBase64(rows[0][u"ARQUIVO"_s].toLatin1()) == bytes);

        // The list goes out as it is written, its Content-Length announced
        // first: exactly that many bytes follow, then the answer to the next
        // request on the same connection.
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, static_cast<quint16>(m_server->port()));
        QVERIFY(socket.waitForConnected(5000));
        const QByteArray list = getRecords(u"DspCadRelatorios"_s, kAllLayouts);
        const QByteArray request =
            "POST " + QUrl(m_server->endpoint()).path().toUtf8() +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(list.size()) +
            "\r\n\r\n" + list;
        socket.write(request + request); // the second sent before the first is answered
        QByteArray received;
        // Takes one answer off the front of received and leaves the rest there, because the start
        // of the second answer may have come in the same read as the end of the first.
        const auto readAnswer = [&]() -> QByteArray {
            while (!received.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
                received += socket.readAll();
            const qsizetype headEnd = received.indexOf("\r\n\r\n") + 4;
            const QByteArray head = received.left(headEnd);
            // 16 is the length of "Content-Length: ", so the number is read from there to the end
            // of its line.
            const qsizetype at = head.indexOf("Content-Length: ") + 16;
            const qsizetype length = head.mid(at, head.indexOf("\r\n", at) - at).toLongLong();
            while (received.size() < headEnd + length && socket.waitForReadyRead(10000))
                received += socket.readAll();
            const QByteArray body = received.mid(headEnd, length);
            received.remove(0, headEnd + length);
            // Any status but 200 gives an empty body, which fails the size check on the first
            // answer or the comparison on the second.
            return head.startsWith("HTTP/1.1 200 ") ? body : QByteArray();
        };
        const QByteArray first = readAnswer();
        // The template is base64 within the packet and the packet is base64 within the envelope,
        // so 6 MiB travel as about 6 * 16 / 9 = 10.7 MiB. The check asks only for the lower bound.
        QVERIFY(first.size() > 6 * 1024 * 1024);
        const QList<Row> listed =
            packetRows(QByteArray::fromBase64(elementText(first, u"return"_s).toLatin1()));
        QCOMPARE(listed.size(), 16);
        QVERIFY(QByteArray::fromBase64(listed.last()[u"ARQUIVO"_s].toLatin1()) == bytes);
        // Had the first answer sent more or fewer bytes than it announced, the second would be cut
        // at the wrong place and differ.
        QCOMPARE(readAnswer(), first);
    }

    // Each bad change, after a good one, rolls the whole delta back and is
    // named in the error packet.
    void rejectedChanges_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("update of a missing row")
            << retire(999, u"Nada"_s) << kCatalogueFields
            << u"Record not found or changed by another user"_s;
        QTest::newRow("delete")
            << u"<ROW RowState=\"2\" IDRELATORIO=\"1\" NOME=\"Pedido de Venda\"/>"_s
            << kCatalogueFields << u"never deleted"_s;
        // The original row has id 1 and the new values have id 5, so the update would move the
        // layout to another key.
        QTest::newRow("key changed")
            << retire(1, u"Pedido de Venda"_s, 5) << kCatalogueFields << u"cannot change"_s;
        // The extra field is only declared in the metadata; the row has no value for it. The
        // declaration alone is enough for the delta to be refused.
        QTest::newRow("column not in the table")
            << u"<ROW RowState=\"4\" IDRELATORIO=\"0\" NOME=\"Hack\" TIPO=\"VENDA\" STATUS=\"A\"/>"_s
            << kCatalogueFields + u"<FIELD attrname=\"SENHA\" fieldtype=\"string\" WIDTH=\"9\"/>"_s
            << u"SENHA is not a column"_s;
        // attrname and fieldname differ here, and neither is a column of the table. The expected
        // message is that of the column check, not an SQL error from the database.
        QTest::newRow("quoted identifier as column")
            << u"<ROW RowState=\"4\" IDRELATORIO=\"0\" NOME=\"Hack\" TIPO=\"VENDA\" STATUS=\"A\"/>"_s
            << kCatalogueFields +
                   u"<FIELD attrname=\"x\" fieldname=\"NOME&quot;) VALUES (1,2,3,4,5) --\" fieldtype=\"string\" WIDTH=\"9\"/>"_s
            << u"is not a column"_s;
        // The declared width of STATUS is raised to 2 so that it agrees with the value AB and the
        // database is left to refuse it. The search text includes the closing quote, so it matches
        // WIDTH="1" but not WIDTH="15".
        QTest::newRow("database refuses the value")
            << u"<ROW RowState=\"4\" IDRELATORIO=\"0\" NOME=\"x\" TIPO=\"VENDA\" STATUS=\"AB\"/>"_s
            << QString(kCatalogueFields).replace(u"WIDTH=\"1\""_s, u"WIDTH=\"2\""_s)
            << u"truncation"_s;
    }

    void rejectedChanges() {
        QFETCH(QString, rows);
        QFETCH(QString, fields);
        QFETCH(QString, message);
        const auto before = allLayouts();
        QCOMPARE(before.size(), 15);
        // The valid insert goes first, so there is a stored change for the rollback to undo.
        const auto answer =
            post(applyUpdates(u"DspCadRelatorios"_s, delta(kInsert + rows, fields)));
        // A rejected change is no fault: the answer has status 200, ErrorCount 1 and the details
        // in a packet under return.
        QCOMPARE(answer.status, 200);
        QCOMPARE(elementText(answer.body, u"ErrorCount"_s), u"1"_s);
        const auto errors =
            packetRows(QByteArray::fromBase64(elementText(answer.body, u"return"_s).toLatin1()));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0][u"ERROR_MESSAGE"_s].contains(message, Qt::CaseInsensitive),
                 qPrintable(errors[0][u"ERROR_MESSAGE"_s]));
        // The column check refuses the first change already.
        const bool wholeDelta = message.contains(u"is not a column"_s);
        // ROW_INDEX counts changes from 0: kInsert is 0 and the bad change after it is 1. A bad
        // column concerns the metadata of the whole delta, so it is reported on change 0.
        QCOMPARE(errors[0][u"ROW_INDEX"_s], wholeDelta ? u"0"_s : u"1"_s);
        QCOMPARE(allLayouts(), before);
    }

    // A delta that is not inserts and update pairs is refused as a whole.
    void refusedDeltas_data() {
        QTest::addColumn<QString>("rows");
        // An update needs RowState 1 directly followed by RowState 8. This row has the second half
        // without the first, and the next entry has the first without the second.
        QTest::newRow("new values alone")
            << u"<ROW RowState=\"8\" IDRELATORIO=\"1\" STATUS=\"I\"/>"_s;
        QTest::newRow("original alone")
            << u"<ROW RowState=\"1\" IDRELATORIO=\"1\" STATUS=\"A\"/>"_s;
    }

    void refusedDeltas() {
        QFETCH(QString, rows);
        const auto before = allLayouts();
        // Unlike a rejected change, a delta of the wrong shape ends in a fault with no error
        // packet, and the valid insert in front of it must not be stored either.
        verifyFault(post(applyUpdates(u"DspCadRelatorios"_s, delta(kInsert + rows))),
                    u"soap:Client"_s, u"RowState"_s);
        QCOMPARE(allLayouts(), before);
    }

    // With no tolerated error count the good changes stay stored.
    void unlimitedErrorsKeepTheGoodChanges() {
        QVERIFY2(startOwnServer(), qPrintable(m_server->errorText()));
        // The failing update comes first, so the insert is stored only if the server goes on after
        // the error: 15 + 1 = 16 layouts.
        const auto answer =
            post(applyUpdates(u"DspCadRelatorios"_s, delta(retire(999, u"Nada"_s) + kInsert), -1));
        QCOMPARE(elementText(answer.body, u"ErrorCount"_s), u"1"_s);
        QCOMPARE(allLayouts().size(), 16);
    }

    // A save sent with a key is stored once, however often the key comes
    // back with the same changes; the answer repeats the first one.
    void saveKeys_data() {
        QTest::addColumn<Saves>("saves");
        QTest::addColumn<int>("maxErrors");
        QTest::addColumn<int>("added");
        QTest::addColumn<QStringList>("answers"); // ErrorCount, or the fault's text
        const QByteArray key = "0f6c2a4e-8d1b-4c3a-9e7f-5a2b1c0d9e8f";
        // One change that fails, since no layout has the id 999, and one that works. The two
        // entries that use it differ only in maxErrors: with -1 the insert stays and 1 layout is
        // added, with 0 nothing is.
        const QString tolerated = retire(999, u"Nada"_s) + kInsert;
        QTest::newRow("same changes again")
            << Saves{{key, kInsert}, {key, kInsert}} << 0 << 1 << QStringList{u"0"_s, u"0"_s};
        QTest::newRow("a new key is a new save") << Saves{{key, kInsert}, {"other-key", kInsert}}
                                                 << 0 << 2 << QStringList{u"0"_s, u"0"_s};
        // The same key with other content is refused instead of being answered with the first
        // result, which would make the client believe its second save was stored.
        QTest::newRow("other changes under a used key")
            << Saves{{key, kInsert}, {key, retire(1, u"Pedido de Venda"_s)}} << 0 << 1
            << QStringList{u"0"_s, u"already used for other changes"_s};
        QTest::newRow("tolerated errors answered again")
            << Saves{{key, tolerated}, {key, tolerated}} << -1 << 1 << QStringList{u"1"_s, u"1"_s};
        QTest::newRow("rolled back, so not remembered")
            << Saves{{key, tolerated}, {key, tolerated}} << 0 << 0 << QStringList{u"1"_s, u"1"_s};
        QTest::newRow("key with a blank")
            << Saves{{"a b", kInsert}} << 0 << 0 << QStringList{u"Invalid Idempotency-Key"_s};
        // 65 characters are refused, while the 36 of the key above are accepted.
        QTest::newRow("key too long") << Saves{{QByteArray(65, 'k'), kInsert}} << 0 << 0
                                      << QStringList{u"Invalid Idempotency-Key"_s};
    }

    void saveKeys() {
        QFETCH(Saves, saves);
        QFETCH(int, maxErrors);
        QFETCH(int, added);
        QFETCH(QStringList, answers);
        QVERIFY2(startOwnServer(), qPrintable(m_server->errorText()));
        const qsizetype before = allLayouts().size();
        for (qsizetype i = 0; i < saves.size(); ++i) {
            const auto& [key, rows] = saves[i];
            const auto answer = post(applyUpdates(u"DspCadRelatorios"_s, delta(rows), maxErrors),
                                     {{"Idempotency-Key", key}});
            // answers[i] has two readings, and the status selects which one applies: the text of a
            // fault for 500, otherwise the ErrorCount.
            if (answer.status == 500)
                verifyFault(answer, u"soap:Client"_s, answers[i]);
            else
                QCOMPARE(elementText(answer.body, u"ErrorCount"_s), answers[i]);
        }
        // The count separates a repeated answer from a repeated save: two inserts under one key
        // give the same answers as two under different keys, but add 1 layout instead of 2.
        QCOMPARE(allLayouts().size(), before + added);
    }

    // A database made before saves were remembered gets their table when the
    // server starts on it.
    void saveKeysInAnOlderDatabase() {
        QVERIFY2(startOwnServer(), qPrintable(m_server->errorText()));
        m_server->stop();
        {
            // The inner block closes the test's own connection before the server is started again
            // on the same database. The drop lasts only because the transaction is committed.
            auto connection = appserver::db::Connection::attach(
                QDir(m_server->dataFolder()).filePath(u"brivola.fdb"_s));
            auto transaction = connection->begin(appserver::db::Access::ReadWrite);
            connection->execute(transaction, u"DROP TABLE APPLIED_SAVES"_s);
            transaction.commit();
        }
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
        const qsizetype before = allLayouts().size();
        // Two equal saves under one key add a single layout, which needs the key to have been
        // stored and so the dropped table to be back.
        for (int i = 0; i < 2; ++i)
            post(applyUpdates(u"DspCadRelatorios"_s, delta(kInsert)), {{"Idempotency-Key", "k1"}});
        QCOMPARE(allLayouts().size(), before + 1);
    }

    void writesThroughReadingProvidersFail_data() {
        QTest::addColumn<QString>("provider");
        QTest::newRow("DspPesquisa") << u"DspPesquisa"_s;
        QTest::newRow("DspNorvex") << u"DspNorvex"_s;
    }

    void writesThroughReadingProvidersFail() {
        QFETCH(QString, provider);
        const auto before = allLayouts();
        // The delta itself is valid, so the fault is soap:Server and names the provider; the
        // soap:Client code is expected for requests the server cannot read.
        verifyFault(post(applyUpdates(provider, delta(kInsert))), u"soap:Server"_s, provider);
        QCOMPARE(allLayouts(), before);
    }

    // A read runs in a read-only transaction, whatever the command says.
    void readsCannotChangeData_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("command");
        QTest::newRow("update as a read")
            << u"DspCadRelatorios"_s << u"update RELATORIOS set STATUS = 'I'"_s;
        // The block opens a transaction of its own inside the read, which must not give it a way
        // to write.
        QTest::newRow("autonomous transaction")
            << u"DspPesquisa"_s
            << u"execute block returns (x integer) as begin in autonomous transaction do "
               "update RELATORIOS set STATUS = 'I'; x = 1; suspend; end"_s;
        // The block returns a row through suspend, so to the caller it behaves like a select
        // although it deletes first.
        QTest::newRow("selectable procedure over a write")
            << u"DspPesquisa"_s
            << u"execute block returns (x integer) as begin delete from RELATORIOS; x = 1; suspend; end"_s;
    }

    void readsCannotChangeData() {
        QFETCH(QString, provider);
        QFETCH(QString, command);
        const auto before = allLayouts();
        const auto answer = post(getRecords(provider, command));
        QCOMPARE(answer.status, 500);
        QCOMPARE(elementText(answer.body, u"faultcode"_s), u"soap:Server"_s);
        QCOMPARE(allLayouts(), before);
    }

    // Database errors reach the client as the database's own text.
    void databaseErrors_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax") << u"select * from vendas where CODVENDA= group by 1"_s << QString()
                                << u"Token unknown"_s;
        // The code is declared as a String, so it reaches the database as text and fails there,
        // when it is compared with the numeric column.
        QTest::newRow("sale code that is no number")
            << u"select * from vendas V where V.CODVENDA = :CODVENDA"_s
            << u"<Params><Param name=\"CODVENDA\" dataType=\"String\" paramType=\"Input\">abc</Param></Params>"_s
            << u"conversion error"_s;
        QTest::newRow("unknown table") << u"select * from NADA"_s << QString() << u"NADA"_s;
    }

    void databaseErrors() {
        QFETCH(QString, command);
        QFETCH(QString, params);
        QFETCH(QString, message);
        verifyFault(post(getRecords(u"DspPesquisa"_s, command, params)), u"soap:Server"_s, message);
    }

    // What the server cannot read is a soap:Client fault and changes nothing.
    void badRequests_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // An empty message means that no particular text is expected. badRequests() then checks
        // separately that the fault says something.
        QTest::newRow("not XML") << QByteArray("this is not xml <") << QString();
        QTest::newRow("no envelope") << QByteArray("<Envelope><Body/></Envelope>") << QString();
        QTest::newRow("unknown operation")
            << envelope(
                   u"<m:SAS_Execute xmlns:m=\"urn:IAppServerSOAP\"><ProviderName>DspPesquisa</ProviderName></m:SAS_Execute>"_s)
            << u"SAS_Execute"_s;
        QTest::newRow("unknown provider")
            << getRecords(u"DspFantasma"_s, u"select * from RELATORIOS"_s) << u"DspFantasma"_s;
        QTest::newRow("bad base64")
            << applyUpdates(u"DspCadRelatorios"_s, u"@@no base64!!"_s) << QString();
        // Valid base64 of a packet that breaks off after an opening tag, so the decoding works and
        // the XML reader is the one to fail.
        QTest::newRow("malformed packet")
            << applyUpdates(u"DspCadRelatorios"_s,
                            QString::fromLatin1(
                                QByteArray("<DATAPACKET Version=\"2.0\"><METADATA>").toBase64()))
            << QString();
        QTest::newRow("short packet")
            << applyUpdates(u"DspCadRelatorios"_s,
                            QString::fromLatin1(QByteArray("0123456789").toBase64()))
            << u"Invalid data packet"_s;
        // The command has the marker :CODVENDA, but getRecords() is called without params, so no
        // value is supplied for it.
        QTest::newRow("marker without value")
            << getRecords(u"DspPesquisa"_s, u"select * from vendas where CODVENDA = :CODVENDA"_s)
            << u"CODVENDA"_s;
    }

    void badRequests() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        const auto before = allLayouts();
        const auto answer = post(body);
        verifyFault(answer, u"soap:Client"_s, message);
        QVERIFY(!elementText(answer.body, u"faultstring"_s).isEmpty());
        QCOMPARE(allLayouts(), before);
    }

    // Bodies the request fuzzer found the server mishandling. Each file holds
    // three header lines for the fuzzer (credentials, encoding, switches)
    // before the body; over HTTP only the body is sent.
    void fuzzFindings_data() {
        QTest::addColumn<QString>("path");
        // FUZZ_FINDINGS_DIR has to be defined by the build as a string literal, since it is joined
        // to the literal after it at compile time.
        const QDir findings(QStringLiteral(FUZZ_FINDINGS_DIR "/fuzz_http"));
        // Each file becomes a data row under its own name, so a new finding is tested as soon as
        // its file is in the folder.
        for (const QString& name : findings.entryList(QDir::Files))
            QTest::newRow(qPrintable(name)) << findings.filePath(name);
    }

    void fuzzFindings() {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray body = file.readAll();
        for (int line = 0; line < 3; ++line)
            body = body.mid(body.indexOf('\n') + 1);
        const auto before = allLayouts();
        const auto answer = post(body);
        QVERIFY2(answer.status == 200 || answer.status == 500, answer.body.constData());
        QXmlStreamReader reader(answer.body);
        // The tokens are read only to reach the end or the first error, which shows whether the
        // answer is well-formed XML.
        while (!reader.atEnd())
            reader.readNext();
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // Only a fault promises unchanged data; a body answered with 200 may be a request the
        // server could carry out.
        if (answer.status == 500) {
            QVERIFY(!elementText(answer.body, u"faultstring"_s).isEmpty());
            QCOMPARE(allLayouts(), before);
        }
    }

    // The close of a dataset gets an empty answer.
    void closeCall() {
        const auto answer = post(envelope(
            u"<m:SAS_GetRecords "
            u"xmlns:m=\"urn:IAppServerSOAP\"><ProviderName>DspPesquisa</ProviderName>"
            "<Count>0</Count><Options>2</Options><CommandText></CommandText><OwnerData/></m:SAS_GetRecords>"_s));
        QCOMPARE(answer.status, 200);
        // elementText() gives an empty string for a missing element as well as for an empty one,
        // so the response element is looked for separately.
        QVERIFY(answer.body.contains("SAS_GetRecordsResponse"));
        QCOMPARE(elementText(answer.body, u"return"_s), QString());
    }

    void requestLogLine() {
        fetch(
            u"DspPesquisa"_s, u"select * from vendas\twhere CODVENDA = :C"_s,
            u"<Params><Param name=\"C\" dataType=\"Integer\" paramType=\"Input\">1003</Param></Params>"_s);
        // Tabs separate the fields of a log line, so the tab inside the command is written as a
        // backslash and a t. requestLogEntries() splits the line and turns it back into a tab.
        QCOMPARE(
            m_server->requestLog().last(),
            u"SAS_GetRecords\tDspPesquisa\tselect * from vendas\\twhere CODVENDA = :C\tC=1003"_s);
        QCOMPARE(m_server->requestLogEntries().last(),
                 (QStringList{u"SAS_GetRecords"_s, u"DspPesquisa"_s,
                              u"select * from vendas\twhere CODVENDA = :C"_s, u"C=1003"_s}));
    }

    void wsdl() {
        const auto answer = testsupport::getRaw(
            u"http://%1/brivola/quindar.dll/wsdl/IAppServerSOAP"_s.arg(m_server->address()));
        QCOMPARE(answer.status, 200);
        QXmlStreamReader reader(answer.body);
        QVERIFY(reader.readNextStartElement());
        QCOMPARE(reader.name(), u"definitions"_s);
        QVERIFY(answer.body.contains("SAS_ApplyUpdates"));
    }

    void gzipWhenAsked() {
        const QByteArray body = getRecords(u"DspCadRelatorios"_s, kAllLayouts);
        // Both codings are asked for explicitly. Left to itself, Qt Network adds its own
        // Accept-Encoding header and unpacks the answer before the caller sees it.
        const auto plain = post(body, {{"Accept-Encoding", "identity"}});
        const auto compressed = post(body, {{"Accept-Encoding", "gzip"}});
        QCOMPARE(header(plain, "Content-Encoding"), QByteArray());
        QCOMPARE(header(compressed, "Content-Encoding"), QByteArray("gzip"));
        QVERIFY(compressed.body.size() < plain.body.size());
        QCOMPARE(testsupport::gunzipped(compressed.body), plain.body);
    }

    // Answers that fit in TCP's first flight go plain even when gzip is
    // accepted; larger ones are compressed with a window sized to them and
    // expand to the plain answer.
    void gzipWhereItPays_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<qsizetype>("least");
        QTest::addColumn<qsizetype>("most");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("one segment") << u"select first 1 IDRELATORIO from RELATORIOS"_s
                                     << qsizetype(0) << qsizetype(1400) << false;
        // The two tables are joined without a condition, so the 15 layouts give 15 * 15 = 225
        // rows. This entry takes the first 40, and the next one takes them all to get past 16 KiB.
        QTest::newRow("a few kilobytes")
            << u"select first 40 R.NOME, S.TIPO from RELATORIOS R, RELATORIOS S"_s
            << qsizetype(1401) << qsizetype(16 * 1024) << false;
        QTest::newRow("past the first flight")
            << u"select R.NOME, S.TIPO from RELATORIOS R, RELATORIOS S"_s
            << qsizetype(16 * 1024 + 1) << qsizetype(32 * 1024) << true;
        QTest::newRow("large") << kAllLayouts << qsizetype(64 * 1024) << qsizetype(4 * 1024 * 1024)
                               << true;
    }

    void gzipWhereItPays() {
        QFETCH(QString, command);
        QFETCH(qsizetype, least);
        QFETCH(qsizetype, most);
        QFETCH(bool, compressed);
        const QByteArray body = getRecords(u"DspCadRelatorios"_s, command);
        const auto plain = post(body, {{"Accept-Encoding", "identity"}});
        QCOMPARE(plain.status, 200);
        // Guards the test data itself: if the plain answer left its range, the entry would no
        // longer test the size class it is named after.
        QVERIFY2(plain.body.size() >= least && plain.body.size() <= most,
                 qPrintable(QString::number(plain.body.size())));
        const auto asked = post(body, {{"Accept-Encoding", "gzip"}});
        QCOMPARE(header(asked, "Content-Encoding"), compressed ? QByteArray("gzip") : QByteArray());
        QCOMPARE(compressed ? testsupport::gunzipped(asked.body) : asked.body, plain.body);
    }

    void authentication_data() {
        QTest::addColumn<bool>("fromEnvironment");
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<int>("status");
        const Headers none;
        const Headers wrong{{"Authorization", "Basic " + QByteArray("catalogo:errada").toBase64()}};
        const Headers right{
            {"Authorization", "Basic " + QByteArray("catalogo:s3gr3d0").toBase64()}};
        const Headers garbage{{"Authorization", "Basic ###"}};
        // Each of the four sets of credentials is tried with the password from a file and from the
        // environment, which makes eight rows.
        for (const bool environment : {false, true}) {
            const char* source = environment ? "environment" : "file";
            QTest::addRow("%s, no credentials", source) << environment << none << 401;
            QTest::addRow("%s, wrong password", source) << environment << wrong << 401;
            QTest::addRow("%s, garbage", source) << environment << garbage << 401;
            QTest::addRow("%s, right", source) << environment << right << 200;
        }
    }

    void authentication() {
        QFETCH(bool, fromEnvironment);
        QFETCH(Headers, headers);
        QFETCH(int, status);
        QTemporaryFile passwordFile;
        QVERIFY(passwordFile.open());
        passwordFile.write("s3gr3d0\n");
        // The server opens the file by its name from another process, so the password has to leave
        // this process's buffer first. The newline after it must not count as part of the
        // password, or the "right" rows would fail.
        passwordFile.flush();
        QStringList arguments{u"--user"_s, u"catalogo"_s};
        // The variable is added to a copy of the current environment, so the server keeps whatever
        // else it needs from there.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (fromEnvironment)
            environment.insert(u"BRIVOLA_APPSERVER_PASSWORD"_s, u"s3gr3d0"_s);
        else
            arguments += {u"--password-file"_s, passwordFile.fileName()};
        QVERIFY2(startOwnServer(arguments, environment), qPrintable(m_server->errorText()));

        const auto answer = post(getRecords(u"DspCadRelatorios"_s, kAllLayouts), headers);
        QCOMPARE(answer.status, status);
        if (status == 401)
            QCOMPARE(header(answer, "WWW-Authenticate"),
                     QByteArray("Basic realm=\"brivola-appserver\""));

        // A write with the same credentials is stored only when they are right.
        QCOMPARE(post(applyUpdates(u"DspCadRelatorios"_s, delta(kInsert)), headers).status, status);
        // The listing uses the right credentials whatever the row sent, because a row with refused
        // ones could not read the result of its own write.
        const Headers right{
            {"Authorization", "Basic " + QByteArray("catalogo:s3gr3d0").toBase64()}};
        const auto listed = post(getRecords(u"DspCadRelatorios"_s, kAllLayouts), right);
        const auto rows =
            packetRows(QByteArray::fromBase64(elementText(listed.body, u"return"_s).toLatin1()));
        QCOMPARE(rows.size(), status == 200 ? 16 : 15);

        // The password shows in no process listing and in no log.
        QVERIFY(!m_server->requestLog().join(u'\n').contains(u"s3gr3d0"_s));
        // On a system without /proc the list is empty and the loop checks nothing.
        const QDir processes(u"/proc"_s);
        for (const QString& pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile commandLine(processes.filePath(pid + u"/cmdline"_s));
            // A process may end between the listing and this line, so a file that cannot be opened
            // is passed over.
            if (commandLine.open(QIODevice::ReadOnly))
                QVERIFY2(!commandLine.readAll().contains("s3gr3d0"), qPrintable(pid));
        }
    }

    void requestSizeLimit() {
        QVERIFY2(startOwnServer({u"--max-request-bytes"_s, u"2000"_s}),
                 qPrintable(m_server->errorText()));
        const QByteArray small = getRecords(u"DspPesquisa"_s, u"select 1 from rdb$database"_s);
        QCOMPARE(post(small).status, 200);
        // The 3000 characters sit in an SQL comment, so the command stays valid and only its size
        // can be the reason for the 413.
        const QByteArray large = getRecords(
            u"DspPesquisa"_s, u"select 1 from rdb$database /* %1 */"_s.arg(QString(3000, u'x')));
        QCOMPARE(post(large).status, 413);
        QCOMPARE(allLayouts().size(), 15);
    }

    // Bodies the size limit cannot hold as they are read are refused before
    // any of them is read: a compressed one (here a gzip bomb of 256 KiB that
    // expands to 256 MiB) and a chunked one.
    void unboundedBodies() {
        QVERIFY2(startOwnServer({u"--max-request-bytes"_s, u"2000"_s}),
                 qPrintable(m_server->errorText()));
        // The peak never falls while the process lives, so it is taken before the requests, and
        // the difference below is what they added.
        const qint64 idlePeakKiB = m_server->peakResidentKiB();
        const QByteArray plain = getRecords(u"DspPesquisa"_s, u"select 1 from rdb$database"_s);
        const Headers gzipCoding{{"Content-Encoding", "gzip"}};
        QCOMPARE(post(plain, {{"Content-Encoding", "identity"}}).status, 200);
        // This body is far below the limit once unpacked and is refused all the same, so the
        // coding is the reason and not the size.
        QCOMPARE(post(testsupport::gzipped(plain), gzipCoding).status, 415);
        const QByteArray bomb = testsupport::gzipped(QByteArray(256 * 1024 * 1024, ' '));
        QCOMPARE(post(bomb, gzipCoding).status, 415);
        QCOMPARE(chunkedPostStatus(plain), 411);
        // The figures are in KiB, so 64 * 1024 allows 64 MiB. Unpacking the 256 MiB body in memory
        // would go far beyond that.
        QVERIFY2(
            m_server->peakResidentKiB() - idlePeakKiB < 64 * 1024,
            qPrintable(
                u"peak %1 KiB, idle %2 KiB"_s.arg(m_server->peakResidentKiB()).arg(idlePeakKiB)));
        QCOMPARE(allLayouts().size(), 15);
    }

    // SIGTERM ends the server at once, with code 0, even with an idle
    // kept-alive connection open; the data stays.
    void stopsOnSigterm() {
        QVERIFY2(startOwnServer(), qPrintable(m_server->errorText()));
        // Gives the restarted server a change to show: 15 + 1 = 16 layouts at the end.
        post(applyUpdates(u"DspCadRelatorios"_s, delta(kInsert)));
        QTcpSocket idle;
        idle.connectToHost(u"127.0.0.1"_s, static_cast<quint16>(m_server->port()));
        // The connection sends nothing and stays open until the slot returns, so the stop has to
        // happen with this client still attached.
        QVERIFY(idle.waitForConnected());
        QElapsedTimer timer;
        timer.start();
        m_server->stop();
        // Five seconds is the allowance for "at once"; a server that waited for the idle client to
        // leave would exceed it.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(m_server->exitCode(), 0);
        QVERIFY(m_server->restart());
        QCOMPARE(allLayouts().size(), 16);
    }
};

// The main function made here uses QCoreApplication, so the tests run without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(ServerProtocolTest)
#include "tst_serverprotocol.moc"

// The remote dataset and its SOAP connection against a scripted HTTP server:
// every failure message, the requests the dataset sends, its change log and
// the deltas built from it, and the grid's data source.
#include "fakeserver.h"
#include "gzipdata.h"
#include "printers.h"
#include "remotedata/datasetmodel.h"
#include "remotedata/error.h"
#include "remotedata/gunzip.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "wire/datapacket.h"
#include "wire/soapmessages.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using remotedata::RemoteDataset;
using wire::Value;

namespace {

// A few kilobytes that expand to 64 MiB.
QByteArray gzipBomb() {
    // Blanks compress to about a thousandth of their size, so the answer is small on the wire and
    // the limit is met only while expanding.
    return testsupport::gzipped(QByteArray(64 * 1024 * 1024, ' '));
}

const QString kCatalogueList =
    u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s;

// The fixed answer that many tests count on by position: rows 0, 1 and 2 have the keys 7, 9 and
// 12, and only row 1 has a null ARQUIVO. Changing the order or the values breaks the expectations
// in locate(), the delta tests and others.
wire::DataPacket cataloguePacket() {
    using wire::FieldType;
    wire::DataPacket packet;
    // The numbers 50, 15 and 1 are the widths that textIsCutToWidth() relies on, and the true
    // marks IDRELATORIO as the required field that stops a post in editingRules().
    packet.fields = {{u"IDRELATORIO"_s, FieldType::Int32, 0, 0, true, false},
                     {u"NOME"_s, FieldType::String, 50, 0, false, false},
                     {u"TIPO"_s, FieldType::String, 15, 0, false, false},
                     {u"ARQUIVO"_s, FieldType::Binary, 0, 0, false, false},
                     {u"STATUS"_s, FieldType::FixedChar, 1, 0, false, false}};
    // A null byte array becomes a null Value. The test is isNull() and not isEmpty(), so a
    // template that is present but empty would stay a value.
    const auto row = [](int id, const QString& name, const QByteArray& file) {
        return wire::Row{Value::fromInt(id), Value::fromString(name), Value::fromString(u"VENDA"_s),
                         file.isNull() ? Value() : Value::fromBytes(file),
                         Value::fromString(u"A"_s)};
    };
    packet.rows = {row(7, u"Pedido de Venda"_s, QByteArrayLiteral("\x00\x01\x02")),
                   row(9, u"Relatório Especial"_s, {}), row(12, u"Orçamento"_s, "RTM")};
    return packet;
}

// Takes the packet as bytes, so a test can also send one that it has altered by hand.
QByteArray answerWith(const QByteArray& packet) {
    wire::GetRecordsResponse response;
    response.packet = packet;
    return wire::writeResponse(response);
}

FakeAnswer packetAnswer(const wire::DataPacket& packet) {
    return FakeAnswer{200, answerWith(wire::writeDataPacket(packet)), {}};
}

// Answers fetches with the catalogue packet, resets with an empty return and
// applies with whatever the test sets; keeps every request for inspection.
class CatalogueServer {
public:
    // The handler runs on the HTTP server's side while the test goes on in its own thread, which
    // is why what the two share is guarded by m_mutex.
    CatalogueServer()
        : m_server([this](const httplib::Request& request) { return answer(request); }) {}

    QString url() const { return m_server.url(); }
    void setApplyAnswer(const wire::ApplyUpdatesResponse& response) {
        std::lock_guard lock(m_mutex);
        m_applyAnswer = response;
    }
    // The next `count` applies are answered 503, as by a proxy whose server is gone.
    void failApplies(int count) {
        std::lock_guard lock(m_mutex);
        m_failedApplies = count;
    }
    QList<httplib::Headers> headers() const { return m_server.headers(); }
    QList<QByteArray> bodies() const { return m_server.bodies(); }
    // Parses the kept bodies again at each call. Fetches, resets and applies come out in the order
    // they arrived, so tests can address them by index.
    QList<wire::Request> requests() const {
        QList<wire::Request> requests;
        for (const QByteArray& body : m_server.bodies())
            requests.append(wire::readRequest(body));
        return requests;
    }
    // The last request must be an apply; after a fetch or a reset, std::get throws.
    wire::Delta lastDelta() const {
        return wire::readDelta(std::get<wire::ApplyUpdatesRequest>(requests().last()).delta);
    }

private:
    FakeAnswer answer(const httplib::Request& request) {
        const wire::Request call = wire::readRequest(QByteArray::fromStdString(request.body));
        if (const auto* fetch = std::get_if<wire::GetRecordsRequest>(&call)) {
            wire::GetRecordsResponse response;
            // A count of 0 marks the reset that close() sends, and it gets no packet. Any other
            // count, such as the -1 of open(), gets the whole catalogue.
            if (fetch->count != 0)
                response.packet = wire::writeDataPacket(cataloguePacket());
            response.params = fetch->params;
            return {200, wire::writeResponse(response), {}};
        }
        std::lock_guard lock(m_mutex);
        // Counts down, so after failApplies(1) the first apply gets the 503 and the next one is
        // answered normally.
        if (m_failedApplies > 0) {
            --m_failedApplies;
            return {503, QByteArrayLiteral("Service Unavailable"), {}};
        }
        return {200, wire::writeResponse(m_applyAnswer), {}};
    }

    // Guards the two members below, which the test sets and the handler reads.
    mutable std::mutex m_mutex;
    int m_failedApplies = 0;
    // Left as constructed it reports no errors, so a test that sets nothing sees its changes
    // accepted.
    wire::ApplyUpdatesResponse m_applyAnswer;
    // Declared last, so it is built after the members its handler uses and destroyed before them;
    // a request can never meet a missing mutex or answer.
    FakeServer m_server;
};

// Lets a test compare the outcome of a call as text, whether it fails or not. Only
// remotedata::Error is caught.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const remotedata::Error& error) {
        return error.message();
    }
    return u"(no error)"_s;
}

} // namespace

// Most tests share the catalogue server set up in init(). Those that need a special answer build a
// FakeServer, connection and dataset of their own.
class TestRemoteDataset : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void failures_data();
    void failures();
    void gunzipLimits_data();
    void gunzipLimits();
    void requestHeaders();
    void eventsGoOnDuringACall();
    void callFromInsideAnotherCall();
    void authentication_data();
    void authentication();
    void answerInSmallPiecesReadsTheSame_data();
    void answerInSmallPiecesReadsTheSame();
    void answerCutMidTemplate();

    void openSendsTypedParams();
    void openWithoutMarkersLeavesParamsOut();
    void closeResetsOnlyWhenOpen();
    void deltaHoldsEachChangeOnce();
    void saveKeyRepeatsOnlyForTheSameChanges();
    void appliedChangesLeaveTheLog_data();
    void appliedChangesLeaveTheLog();
    void editingRules();
    void textIsCutToWidth_data();
    void textIsCutToWidth();
    void locate_data();
    void locate();
    void blobs();
    void modelFollowsDataset();

private:
    std::unique_ptr<CatalogueServer> m_server;
    std::unique_ptr<remotedata::SoapConnection> m_connection;
    std::unique_ptr<RemoteDataset> m_dataset;

    void openCatalogue();
};

// Sets everything up but sends nothing, so tests can count requests from zero;
// closeResetsOnlyWhenOpen() depends on that.
void TestRemoteDataset::init() {
    m_server = std::make_unique<CatalogueServer>();
    m_connection = std::make_unique<remotedata::SoapConnection>();
    m_connection->setUrl(m_server->url());
    m_dataset = std::make_unique<RemoteDataset>(u"CdsRelatorio"_s, m_connection.get());
    m_dataset->setProviderName(u"DspCadRelatorios"_s);
}

// Goes from user to used: the dataset holds a raw pointer to the connection, and the connection
// may still hold a socket open to the server.
void TestRemoteDataset::cleanup() {
    m_dataset.reset();
    m_connection.reset();
    m_server.reset();
}

// Sends exactly one fetch and leaves the cursor on row 0, the row with key 7. Tests that count
// requests or edit without moving first rely on both.
void TestRemoteDataset::openCatalogue() {
    m_dataset->setCommandText(kCatalogueList);
    m_dataset->setParamValue(u"TIPO"_s, Value::fromString(u"VENDA"_s), wire::ParamDataType::String);
    m_dataset->open();
}

// Three kinds of message meet here: a fault is shown as it stands, an HTTP error without a fault
// shows its status and URL, and a 200 with unusable content gets a message about compression or
// the packet.
void TestRemoteDataset::failures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // %1: the endpoint
    QTest::addColumn<QByteArray>("contentEncoding");

    wire::GetRecordsResponse empty;
    wire::GetRecordsResponse tiny;
    tiny.packet = "0123456789";
    wire::GetRecordsResponse broken;
    broken.packet = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA>";
    // The line break inside the text checks that a fault of more than one line arrives unchanged.
    const QByteArray fault = wire::writeFault({u"soap:Server"_s, u"Table unknown\nFOO"_s});

    // A fault saying "Table unknown", gzipped; and the same cut short.
    const QByteArray gzippedFault = QByteArray::fromBase64(
        "H4sIAAAAAAACA1WPYQ6CMAyFr0I4AP2/1P4w0QvoBSZUMI522QbK7XG4RPzVl++9vqYY1Xpz"
        "kpmdeq7eo5NoMjvUQ0reAMR24NHG5mNl3mjoIQvgsgQ14dZy1G4p8mwnlwjvebTaMW30wmHm"
        "gPDD30RM4SE9Xe3NcTXJU/QlJVUshH0t7M7B3wO0AtUnTk7QAAAA");

    QTest::newRow("500 with a fault") << 500 << fault << u"Table unknown\nFOO"_s << QByteArray();
    QTest::newRow("500 with a gzipped fault")
        << 500 << gzippedFault << u"Table unknown"_s << QByteArray("gzip");
    // A gzip stream ends in an 8-byte checksum and length, so dropping 12 bytes removes these and
    // the last 4 bytes before them.
    QTest::newRow("damaged gzip")
        << 200 << gzippedFault.chopped(12)
        << u"Damaged compressed answer - URL:%1 - SOAPAction:\"urn:IAppServerSOAP\""_s
        << QByteArray("gzip");
    QTest::newRow("gzip bomb")
        << 200 << gzipBomb()
        << u"Compressed answer expands too far - URL:%1 - SOAPAction:\"urn:IAppServerSOAP\""_s
        << QByteArray("gzip");
    // The body is no SOAP fault, so the message falls back to the status line and the page's text
    // is not shown.
    QTest::newRow("500 without a fault") << 500 << QByteArray("<html>crash</html>")
                                         << u"Internal Server Error (500) - '%1'"_s << QByteArray();
    QTest::newRow("404") << 404 << QByteArray("no such page") << u"Not Found (404) - '%1'"_s
                         << QByteArray();
    QTest::newRow("redirect is not followed")
        << 302 << QByteArray() << u"Found (302) - '%1'"_s << QByteArray();
    QTest::newRow("503") << 503 << QByteArray() << u"Service Unavailable (503) - '%1'"_s
                         << QByteArray();
    // The HTTP call itself succeeded, so the message names the dataset and not the URL.
    QTest::newRow("empty return") << 200 << wire::writeResponse(empty)
                                  << u"CdsRelatorio: Missing data provider or data packet"_s
                                  << QByteArray();
    QTest::newRow("10-byte packet")
        << 200 << wire::writeResponse(tiny) << u"Invalid data packet"_s << QByteArray();
    QTest::newRow("truncated packet")
        << 200 << wire::writeResponse(broken) << u"Invalid data packet"_s << QByteArray();
}

void TestRemoteDataset::gunzipLimits_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<bool>("refused");
    QByteArray varied;
    // The unsigned product wraps at 32 bits and scatters the digits, so this text shrinks far less
    // than blanks do while staying the same on each run.
    for (int i = 0; varied.size() < 12 * 1024 * 1024; ++i)
        varied += QByteArray::number(i * 2654435761U).toBase64();
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one byte") << QByteArray("x") << false;
    QTest::newRow("5 KiB of varied text") << varied.left(5 * 1024) << false;
    QTest::newRow("300 KiB of blanks, far past the first guess")
        << QByteArray(300 * 1024, ' ') << false;
    // Stays below the 10 MiB from which the ratio counts, so it expands although its ratio is as
    // extreme as that of the refused row.
    QTest::newRow("9 MiB of blanks") << QByteArray(9 * 1024 * 1024, ' ') << false;
    QTest::newRow("12 MiB of varied text") << varied << false;
    // As long as the varied text above, which is accepted: past 10 MiB it is the ratio that
    // refuses this one, not the size.
    QTest::newRow("12 MiB of blanks") << QByteArray(12 * 1024 * 1024, ' ') << true;
}

// Expanding is held to a ratio only past 10 MiB of output, so small answers
// expand whatever their ratio and large real ones are never refused.
void TestRemoteDataset::gunzipLimits() {
    QFETCH(QByteArray, plain);
    QFETCH(bool, refused);
    // The result is either the expanded bytes or the reason for refusing, so the test first checks
    // which of the two it holds.
    const auto result = remotedata::gunzip(testsupport::gzipped(plain));
    if (refused) {
        QVERIFY(std::holds_alternative<remotedata::GunzipFailure>(result));
        QCOMPARE(std::get<remotedata::GunzipFailure>(result),
                 remotedata::GunzipFailure::TooExpanded);
    } else {
        QVERIFY(std::holds_alternative<QByteArray>(result));
        QVERIFY(std::get<QByteArray>(result) == plain);
    }
}

// A failed open raises the contract's message and leaves the dataset closed.
void TestRemoteDataset::failures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(QByteArray, contentEncoding);
    // Gives the same answer to whatever is sent; each data row needs just one fetch.
    FakeServer server([&](const httplib::Request&) {
        FakeAnswer answer{status, body, {}};
        if (!contentEncoding.isEmpty()) {
            answer.headers.append({QByteArrayLiteral("Content-Encoding"), contentEncoding});
            // A type cpp-httplib does not compress again on its own.
            answer.headers.append(
                {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/soap+xml")});
        }
        return answer;
    });
    // Declared after the server so that it goes first and the server need
    // not wait out a kept-alive connection.
    remotedata::SoapConnection connection;
    connection.setUrl(server.url());
    RemoteDataset dataset(u"CdsRelatorio"_s, &connection);
    dataset.setProviderName(u"DspCadRelatorios"_s);
    dataset.setCommandText(u"select * from RELATORIOS"_s);
    // Some expected texts contain no %1, and replace() leaves those untouched.
    QCOMPARE(errorOf([&] { dataset.open(); }), QString(expected).replace(u"%1"_s, server.url()));
    QVERIFY(!dataset.isOpen());
    QVERIFY(dataset.isEmpty());
    QCOMPARE(dataset.state(), RemoteDataset::State::Inactive);
}

// Every call carries the contract's headers, accepts gzip and reuses one
// connection.
void TestRemoteDataset::requestHeaders() {
    // Opening and closing make two calls, the fetch and the reset, which is enough to compare
    // their connections.
    openCatalogue();
    m_dataset->close();
    const QList<httplib::Headers> calls = m_server->headers();
    QCOMPARE(calls.size(), 2);
    for (const httplib::Headers& headers : calls) {
        QCOMPARE(headers.find("Content-Type")->second, "text/xml; charset=utf-8");
        QCOMPARE(headers.find("SOAPAction")->second, "\"urn:IAppServerSOAP\"");
        QVERIFY(
            QByteArray::fromStdString(headers.find("Accept-Encoding")->second).contains("gzip"));
    }
    // cpp-httplib adds REMOTE_PORT itself, with the client's port. A new connection would come
    // from another port, so equal values mean the first one was reused.
    QCOMPARE(calls[0].find("REMOTE_PORT")->second, calls[1].find("REMOTE_PORT")->second);
}

// A call blocks its caller, but the event loop keeps running meanwhile (the
// windows go on painting), and the caller sees the answer only at the end.
void TestRemoteDataset::eventsGoOnDuringACall() {
    // With 300 ms of waiting and a 20 ms timer there is time for about 15 ticks. Asking for 3
    // below leaves room for a slow machine, yet still fails if the call blocks the event loop.
    FakeServer slow([](const httplib::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return packetAnswer(cataloguePacket());
    });
    remotedata::SoapConnection connection;
    connection.setUrl(slow.url());
    RemoteDataset dataset(u"CdsRelatorio"_s, &connection);
    dataset.setProviderName(u"DspCadRelatorios"_s);
    dataset.setCommandText(u"select * from RELATORIOS"_s);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        // Runs while open() is still waiting, so it proves that the dataset does not count as open
        // before its answer is complete.
        QVERIFY(!dataset.isOpen());
        ++ticks;
    });
    timer.start();
    dataset.open();
    timer.stop();
    QVERIFY(ticks >= 3);
    QCOMPARE(dataset.rowCount(), 3);
}

// A timer may make a call while another waits for its answer: each gets its
// own answer.
void TestRemoteDataset::callFromInsideAnotherCall() {
    FakeServer slow([](const httplib::Request& request) {
        const bool first = QByteArray::fromStdString(request.body).contains("FIRST");
        if (first)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        wire::DataPacket packet = cataloguePacket();
        // The slow answer has 2 rows and the quick one 3, so answers handed to the wrong dataset
        // would show in the row counts.
        if (first)
            packet.rows.removeLast();
        return packetAnswer(packet);
    });
    remotedata::SoapConnection connection;
    connection.setUrl(slow.url());
    RemoteDataset outer(u"CdsOuter"_s, &connection);
    outer.setProviderName(u"DspCadRelatorios"_s);
    outer.setCommandText(u"select * from FIRST"_s);
    RemoteDataset inner(u"CdsInner"_s, &connection);
    inner.setProviderName(u"DspCadRelatorios"_s);
    inner.setCommandText(u"select * from SECOND"_s);
    // Tells a timer that never fired from an inner call that ran without error.
    QString innerError = u"(not run)"_s;
    // Fires 50 ms into the outer call's wait of 300 ms, so the inner call starts and can finish
    // while the outer one is pending.
    QTimer::singleShot(50, this, [&] { innerError = errorOf([&] { inner.open(); }); });
    outer.open();
    QCOMPARE(innerError, u"(no error)"_s);
    QCOMPARE(outer.rowCount(), 2);
    QCOMPARE(inner.rowCount(), 3);
    // The kept-alive connection still serves the next call.
    outer.close();
    outer.open();
    QCOMPARE(outer.rowCount(), 2);
}

void TestRemoteDataset::authentication_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("challenge");
    // A null expected text stands for success, and the test turns it into the text errorOf() gives
    // then.
    QTest::newRow("credentials given")
        << true << QString() << QByteArray("Basic realm=\"Brivola\"");
    QTest::newRow("cancelled") << false << u"Unauthorized (401) - '%1'"_s
                               << QByteArray("Basic realm=\"Brivola\"");
    // The realm must read the same with or without quotes in the challenge.
    QTest::newRow("realm unquoted") << true << QString() << QByteArray("Basic realm=Brivola");
}

void TestRemoteDataset::authentication() {
    QFETCH(bool, answer);
    QFETCH(QString, expected);
    QFETCH(QByteArray, challenge);
    // Basic authentication sends the Base64 of name, colon and password. The server compares the
    // whole header, so a wrong encoding would get another 401.
    const std::string wanted = "Basic " + QByteArray("ana:s3gr3do").toBase64().toStdString();
    FakeServer server([&](const httplib::Request& request) {
        if (request.get_header_value("Authorization") != wanted)
            return FakeAnswer{401, {}, {{"WWW-Authenticate", challenge}}};
        return packetAnswer(cataloguePacket());
    });
    QStringList realms;
    remotedata::SoapConnection connection;
    connection.setUrl(server.url());
    // The prompt fills in a valid login even when it returns false, so the cancelled row shows
    // that the returned value decides and not the filled fields.
    connection.setCredentialsPrompt(
        [&](const QString& realm, remotedata::Credentials& credentials) {
            realms.append(realm);
            credentials = {u"ana"_s, u"s3gr3do"_s};
            return answer;
        });
    RemoteDataset dataset(u"CdsRelatorio"_s, &connection);
    dataset.setProviderName(u"DspCadRelatorios"_s);
    dataset.setCommandText(u"select * from RELATORIOS"_s);
    const QString error = errorOf([&] { dataset.open(); });
    QCOMPARE(error, expected.isNull() ? u"(no error)"_s : expected.arg(server.url()));
    // Comparing the whole list checks the realm's text and also that the prompt was shown exactly
    // once.
    QCOMPARE(realms, QStringList{u"Brivola"_s});
    QCOMPARE(dataset.rowCount(), answer ? 3 : 0);
}

namespace {

// The catalogue packet with a template of some kilobytes, so that an answer
// in small pieces breaks it many times over.
wire::DataPacket packetWithALongTemplate() {
    wire::DataPacket packet = cataloguePacket();
    QByteArray file;
    // Digits that keep changing make a lost, repeated or swapped piece show up in the comparison,
    // which a run of equal bytes could hide.
    for (int i = 0; file.size() < 6000; ++i)
        file += QByteArray::number(i * 2654435761U);
    // Column 3 is ARQUIVO, and row 0 is the first row to be read.
    packet.rows[0][3] = Value::fromBytes(file);
    return packet;
}

// The answer with `edit` applied to the Base64 between <return> and </return>.
QByteArray editReturn(const QByteArray& answer, const std::function<QByteArray(QByteArray)>& edit) {
    // The 8 is the length of the opening tag, so both tags stay outside the edited part. The
    // answer must contain a return element with content.
    const qsizetype begin = answer.indexOf("<return>") + 8;
    const qsizetype end = answer.indexOf("</return>");
    return answer.first(begin) + edit(answer.mid(begin, end - begin)) + answer.sliced(end);
}

} // namespace

void TestRemoteDataset::answerInSmallPiecesReadsTheSame_data() {
    QTest::addColumn<QByteArray>("answer");
    const QByteArray packet = wire::writeDataPacket(packetWithALongTemplate());
    const QByteArray plain = answerWith(packet);
    QTest::newRow("plain") << plain;
    QTest::newRow("Base64 in lines") << editReturn(plain, [](QByteArray text) {
        // Makes lines of 76 characters. Each break adds two characters, so the next position is 78
        // further on: 76, then 154, and so on.
        for (qsizetype at = 76; at < text.size(); at += 78)
            text.insert(at, "\r\n");
        return text;
    });
    // 4001 is one past a multiple of four, so the comment splits a Base64 group of four
    // characters; a reader that decodes each stretch of text on its own would fail.
    QTest::newRow("comment inside the Base64")
        << editReturn(plain, [](QByteArray text) { return text.insert(4001, "<!-- a -->"); });
    QTest::newRow("reference inside the Base64") << editReturn(plain, [](QByteArray text) {
        // Writes one character as a numeric reference, for example A as &#65;, which an XML reader
        // must turn back before the Base64 is decoded.
        return text.replace(4001, 1, "&#" + QByteArray::number(int(text[4001])) + ';');
    });
    QByteArray commented = packet;
    commented.insert(commented.indexOf("<ROW", commented.indexOf("<ROW") + 1), "<!-- c -->");
    QTest::newRow("comment between rows") << answerWith(commented);
}

// However the answer is cut into pieces on the way, and whatever form its
// Base64 and packet take, the rows are those of the whole answer.
void TestRemoteDataset::answerInSmallPiecesReadsTheSame() {
    QFETCH(QByteArray, answer);
    // Pieces of 13 do not line up with Base64 groups of four, so the breaks fall at shifting
    // places within the groups and the tags.
    FakeServer server([&](const httplib::Request&) { return FakeAnswer{200, answer, {}, 13}; });
    remotedata::SoapConnection connection;
    connection.setUrl(server.url());
    RemoteDataset dataset(u"CdsRelatorio"_s, &connection);
    dataset.setProviderName(u"DspCadRelatorios"_s);
    dataset.setCommandText(u"select * from RELATORIOS"_s);
    QCOMPARE(errorOf([&] { dataset.open(); }), u"(no error)"_s);
    const wire::DataPacket expected = packetWithALongTemplate();
    QCOMPARE(dataset.fields(), expected.fields);
    QCOMPARE(dataset.rowCount(), expected.rows.size());
    // Every value is compared, because a fault at a piece's edge could damage one field and leave
    // the row count right.
    for (int row = 0; row < dataset.rowCount(); ++row)
        for (int field = 0; field < expected.fields.size(); ++field)
            QCOMPARE(dataset.value(row, field), expected.rows[row][field]);
}

// An answer whose connection drops in the middle of a template is no answer.
void TestRemoteDataset::answerCutMidTemplate() {
    const QByteArray answer = answerWith(wire::writeDataPacket(packetWithALongTemplate()));
    FakeServer server([&](const httplib::Request&) {
        // Breaks off 4000 bytes after the opening tag. The status 200 has arrived by then, but the
        // dataset must still report a lost connection and keep none of the rows.
        return FakeAnswer{200, answer, {}, 0, answer.indexOf("<return>") + 4000};
    });
    remotedata::SoapConnection connection;
    connection.setUrl(server.url());
    RemoteDataset dataset(u"CdsRelatorio"_s, &connection);
    dataset.setProviderName(u"DspCadRelatorios"_s);
    dataset.setCommandText(u"select * from RELATORIOS"_s);
    QCOMPARE(errorOf([&] { dataset.open(); }),
             u"Connection closed - URL:%1 - SOAPAction:\"urn:IAppServerSOAP\""_s.arg(server.url()));
    QVERIFY(!dataset.isOpen());
    QCOMPARE(dataset.rowCount(), 0);
}

void TestRemoteDataset::openSendsTypedParams() {
    // The first and third markers differ only in case. Setting CODVENDA once fills both, yet each
    // travels as its own parameter with its own spelling.
    m_dataset->setCommandText(u"select * from t where a=:CODVENDA and b=:TIPO and c=:codvenda"_s);
    m_dataset->setParamValue(u"CODVENDA"_s, Value::fromInt(1234), wire::ParamDataType::Integer);
    m_dataset->setParamValue(u"TIPO"_s, Value::fromString(u"PORTA"_s), wire::ParamDataType::String);
    m_dataset->open();

    const auto fetch = std::get<wire::GetRecordsRequest>(m_server->requests().constFirst());
    QCOMPARE(fetch.providerName, u"DspCadRelatorios"_s);
    QCOMPARE(fetch.count, -1);
    QCOMPARE(fetch.options, 1);
    QCOMPARE(fetch.commandText, m_dataset->commandText());
    QVERIFY(fetch.params);
    QCOMPARE(fetch.params->size(), 3);
    QCOMPARE(wire::toString(fetch.params->at(0).dataType),
             wire::toString(wire::ParamDataType::Integer));
    QCOMPARE(fetch.params->at(0).value, Value::fromInt(1234));
    QCOMPARE(fetch.params->at(1).value, Value::fromString(u"PORTA"_s));
    QCOMPARE(fetch.params->at(2).name, u"codvenda"_s);
    QCOMPARE(fetch.params->at(2).value, Value::fromInt(1234));

    QVERIFY(m_dataset->isOpen());
    QCOMPARE(m_dataset->rowCount(), 3);
    QCOMPARE(m_dataset->currentRow(), 0);
    // Field names are found whatever their case, like parameter names.
    QCOMPARE(m_dataset->fieldValue(u"idrelatorio"_s), Value::fromInt(7));
    QCOMPARE(m_dataset->state(), RemoteDataset::State::Browse);
}

// Without markers the request has no Params at all; an empty provider name
// fails before anything is sent.
void TestRemoteDataset::openWithoutMarkersLeavesParamsOut() {
    m_dataset->setCommandText(u"select  * from empresas"_s);
    m_dataset->open();
    // Params is optional in the request. The parsed form shows it is absent, and the check of the
    // raw body shows that no empty element was written either.
    QVERIFY(!std::get<wire::GetRecordsRequest>(m_server->requests().constFirst()).params);
    QVERIFY(!m_server->bodies().constFirst().contains("Params"));

    RemoteDataset noProvider(u"CdsQ1"_s, m_connection.get());
    noProvider.setCommandText(u"select  * from empresas"_s);
    QCOMPARE(errorOf([&] { noProvider.open(); }), u"CdsQ1: Missing data provider or data packet"_s);
    // Still only the first dataset's fetch, so the missing provider was noticed before any call.
    QCOMPARE(m_server->requests().size(), 1);
}

void TestRemoteDataset::closeResetsOnlyWhenOpen() {
    m_dataset->setCommandText(kCatalogueList);
    // Nothing is open yet, so there is nothing to reset and no request may go out.
    m_dataset->close();
    QCOMPARE(m_server->requests().size(), 0);

    openCatalogue();
    // Leaves one posted change in the log and an unposted insert. Closing must drop both without
    // an apply: the server sees only the fetch and the reset.
    m_dataset->edit();
    m_dataset->setFieldValue(u"NOME"_s, Value::fromString(u"Outro"_s));
    m_dataset->post();
    m_dataset->append();
    m_dataset->close();
    QVERIFY(!m_dataset->isOpen());
    QVERIFY(m_dataset->isEmpty());
    QCOMPARE(m_dataset->changeCount(), 0);
    QCOMPARE(m_dataset->state(), RemoteDataset::State::Inactive);
    // The fields go with the data, and fieldIndex() answers -1 for an unknown name where
    // fieldValue() raises.
    QCOMPARE(m_dataset->fieldIndex(u"NOME"_s), -1);

    const QList<wire::Request> requests = m_server->requests();
    QCOMPARE(requests.size(), 2);
    const auto reset = std::get<wire::GetRecordsRequest>(requests[1]);
    QCOMPARE(reset.count, 0);
    QCOMPARE(reset.options, 2);
    QVERIFY(reset.commandText.isEmpty());
    QVERIFY(reset.params);
    // The reset repeats the parameters of the fetch although its command text is empty.
    QCOMPARE(reset.params->constFirst().value, Value::fromString(u"VENDA"_s));

    m_dataset->close();
    QCOMPARE(m_server->requests().size(), 2);
}

// An insert edited again goes once, as an insert with its latest values; a row
// edited twice goes once, its original image as fetched; changes keep the
// order in which they were first made; unchanged rows never travel.
void TestRemoteDataset::deltaHoldsEachChangeOnce() {
    openCatalogue();
    // The image of row 1 before any edit, which the delta must carry as its original even after
    // two edits.
    const wire::Row fetched = cataloguePacket().rows[1];
    m_dataset->setCurrentRow(1);
    m_dataset->edit();
    m_dataset->setFieldValue(u"NOME"_s, Value::fromString(u"Primeira"_s));
    m_dataset->post();
    m_dataset->append();
    m_dataset->setFieldValue(u"IDRELATORIO"_s, Value::fromInt(0));
    m_dataset->setFieldValue(u"NOME"_s, Value::fromString(u"Nova"_s));
    m_dataset->post();
    // The cursor is still on the new row, so this edits an insert that the server has not seen.
    m_dataset->edit();
    m_dataset->setFieldValue(u"TIPO"_s, Value::fromString(u"ROMANEIO"_s));
    m_dataset->post();
    m_dataset->setCurrentRow(1);
    m_dataset->edit();
    m_dataset->setFieldValue(u"STATUS"_s, Value::fromString(u"I"_s));
    // Left pending: apply posts it first.
    QCOMPARE(m_dataset->changeCount(), 2);

    QCOMPARE(m_dataset->applyUpdates(0), 0);
    const wire::Delta delta = m_server->lastDelta();
    QCOMPARE(delta.fields, cataloguePacket().fields);
    QCOMPARE(delta.rows.size(), 3);
    // A changed row takes two delta rows, the original followed by the modified one, and an insert
    // takes one. Two logged changes therefore give three rows here.
    QCOMPARE(delta.rows[0].state, wire::RowState::Original);
    QCOMPARE(delta.rows[0].values, fetched);
    QCOMPARE(delta.rows[1].state, wire::RowState::Modified);
    wire::Row edited = fetched;
    // The modified image is the full row with both edits in it: the name from the first and the
    // status from the one that apply posted.
    edited[1] = Value::fromString(u"Primeira"_s);
    edited[4] = Value::fromString(u"I"_s);
    QCOMPARE(delta.rows[1].values, edited);
    QCOMPARE(delta.rows[2].state, wire::RowState::Inserted);
    // ARQUIVO and STATUS were never set, so the new row carries them as nulls.
    const wire::Row inserted{Value::fromInt(0), Value::fromString(u"Nova"_s),
                             Value::fromString(u"ROMANEIO"_s), Value(), Value()};
    QCOMPARE(delta.rows[2].values, inserted);
    QCOMPARE(m_dataset->changeCount(), 0);
    QCOMPARE(m_dataset->state(), RemoteDataset::State::Browse);

    // Nothing pending: nothing sent.
    const qsizetype sent = m_server->requests().size();
    QCOMPARE(m_dataset->applyUpdates(0), 0);
    QCOMPARE(m_server->requests().size(), sent);
}

void TestRemoteDataset::appliedChangesLeaveTheLog_data() {
    QTest::addColumn<int>("maxErrors");
    QTest::addColumn<QList<int>>("rejected");
    QTest::addColumn<int>("pending");
    // With no error tolerated the server rolls the whole delta back: nothing
    // was stored, so every change stays.
    QTest::newRow("stored") << 0 << QList<int>{} << 0;
    QTest::newRow("rolled back") << 0 << QList<int>{1} << 2;
    // One error is tolerated, so the accepted change is stored and leaves the log, and only the
    // rejected one stays.
    QTest::newRow("one rejected within tolerance") << 1 << QList<int>{1} << 1;
}

void TestRemoteDataset::appliedChangesLeaveTheLog() {
    QFETCH(int, maxErrors);
    QFETCH(QList<int>, rejected);
    QFETCH(int, pending);
    wire::ApplyUpdatesResponse answer;
    QList<wire::ApplyError> errors;
    // The index counts changes in the order they were made: 1 is the second change below, on the
    // row with key 12.
    for (int index : rejected)
        errors.append({index, 335544665, u"Record not found or changed by another user"_s});
    if (!errors.isEmpty())
        answer.errorPacket = wire::writeErrorPacket(errors);
    answer.errorCount = errors.size();
    m_server->setApplyAnswer(answer);

    openCatalogue();
    for (int row : {0, 2}) {
        m_dataset->setCurrentRow(row);
        m_dataset->edit();
        m_dataset->setFieldValue(u"STATUS"_s, Value::fromString(u"I"_s));
        m_dataset->post();
    }
    // The return value is the number of rejected changes. It is 1 both after a rollback and after
    // a tolerated error, so changeCount() is what tells the two apart.
    QCOMPARE(m_dataset->applyUpdates(maxErrors), rejected.size());
    QCOMPARE(m_dataset->changeCount(), pending);
    // Applying again must send the rejected change alone: two delta rows, original and modified,
    // for key 12 and none for key 7.
    if (pending == 1) {
        m_dataset->applyUpdates(maxErrors);
        const wire::Delta resent = m_server->lastDelta();
        QCOMPARE(resent.rows.size(), 2);
        QCOMPARE(resent.rows[0].values[0], Value::fromInt(12));
    }
}

// A save that got no answer is sent again under the same key, so that a
// server that did store it can tell; any other save has a key of its own.
void TestRemoteDataset::saveKeyRepeatsOnlyForTheSameChanges() {
    // Only applies carry the key, so the fetch is skipped and the list holds one entry for each
    // save attempt.
    const auto keysSent = [this] {
        QList<std::string> keys;
        for (const httplib::Headers& headers : m_server->headers()) {
            const auto key = headers.find("Idempotency-Key");
            if (key != headers.end())
                keys.append(key->second);
        }
        return keys;
    };
    // Makes one posted change. The status differs from call to call where the test needs the set
    // of pending changes to change.
    const auto retire = [this](int row, const QString& status) {
        m_dataset->setCurrentRow(row);
        m_dataset->edit();
        m_dataset->setFieldValue(u"STATUS"_s, Value::fromString(status));
        m_dataset->post();
    };
    openCatalogue();
    retire(0, u"I"_s);
    m_server->failApplies(1);
    QVERIFY(
        errorOf([this] { m_dataset->applyUpdates(0); }).startsWith(u"Service Unavailable (503)"_s));
    m_dataset->applyUpdates(0); // the same changes, answered this time
    retire(1, u"I"_s);
    m_server->failApplies(1);
    // The failure is expected and its text was checked above, so errorOf() serves only to swallow
    // it here.
    errorOf([this] { m_dataset->applyUpdates(0); });
    retire(1, u"X"_s); // changed after the failure: a new save
    m_dataset->applyUpdates(0);

    const QList<std::string> keys = keysSent();
    QCOMPARE(keys.size(), 4);
    // The four attempts are the failed save, its repeat, the second failure and the save after a
    // further edit. The first two share a key, so keys 1 to 3 must all differ.
    QCOMPARE(keys[1], keys[0]);
    QCOMPARE(QSet<std::string>(keys.begin() + 1, keys.end()).size(), 3);
    // A UUID written without braces has 32 hexadecimal digits and 4 hyphens.
    QCOMPARE(QByteArray::fromStdString(keys[0]).size(), 36); // a UUID
}

void TestRemoteDataset::editingRules() {
    QCOMPARE(errorOf([this] { m_dataset->append(); }),
             u"CdsRelatorio: Cannot perform this operation on a closed dataset"_s);
    openCatalogue();
    QCOMPARE(errorOf([this] { m_dataset->setFieldValue(u"NOME"_s, Value::fromString(u"x"_s)); }),
             u"CdsRelatorio: Dataset not in edit or insert mode"_s);
    QCOMPARE(errorOf([this] { m_dataset->fieldValue(u"NADA"_s); }),
             u"CdsRelatorio: Field 'NADA' not found"_s);

    // A required field without value stops the post and keeps the insert.
    m_dataset->append();
    // The catalogue fills rows 0 to 2, so an appended row is row 3 and becomes current at once.
    QCOMPARE(m_dataset->currentRow(), 3);
    m_dataset->setFieldValue(u"NOME"_s, Value::fromString(u"Sem chave"_s));
    QCOMPARE(errorOf([this] { m_dataset->post(); }),
             u"CdsRelatorio: Field 'IDRELATORIO' must have a value"_s);
    QCOMPARE(m_dataset->state(), RemoteDataset::State::Insert);
    QCOMPARE(m_dataset->changeCount(), 0);

    // Cancel drops the unposted row.
    m_dataset->cancel();
    QCOMPARE(m_dataset->rowCount(), 3);
    QCOMPARE(m_dataset->state(), RemoteDataset::State::Browse);

    // Cancel of an edit puts the values back and logs nothing.
    m_dataset->first();
    m_dataset->edit();
    m_dataset->setFieldValue(u"NOME"_s, Value::fromString(u"Rascunho"_s));
    // Clearing a required field is allowed while editing, because the check comes with the post.
    // The cancel therefore meets no error.
    m_dataset->setFieldValue(u"IDRELATORIO"_s, Value());
    m_dataset->cancel();
    QCOMPARE(m_dataset->fieldValue(u"NOME"_s), Value::fromString(u"Pedido de Venda"_s));
    QCOMPARE(m_dataset->changeCount(), 0);

    // Values take the field's type.
    m_dataset->append();
    // The text "0" must be stored as the integer 0, since the field is an Int32; the comparison
    // below would fail if it stayed text.
    m_dataset->setFieldValue(u"IDRELATORIO"_s, Value::fromString(u"0"_s));
    m_dataset->post();
    QCOMPARE(m_dataset->fieldValue(u"IDRELATORIO"_s), Value::fromInt(0));
    QCOMPARE(m_dataset->changeCount(), 1);
}

void TestRemoteDataset::textIsCutToWidth_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    const QString sixty = u"Relatório de vendas por vendedor, filial e período - 2026 A"_s + u"!"_s;
    QTest::newRow("60 characters into 50") << u"NOME"_s << sixty << sixty.left(50);
    QTest::newRow("exactly the width") << u"TIPO"_s << u"FABRICACAO12345"_s << u"FABRICACAO12345"_s;
    QTest::newRow("one character field") << u"STATUS"_s << u"Inativo"_s << u"I"_s;
    // Each clef takes two UTF-16 units, so the text has 16 characters in 18 units. Cutting at the
    // width of 15 characters keeps the first clef whole, while cutting at 15 units would split it.
    const QString clefs = QString(14, u'x') + u"\U0001D11E\U0001D11E"_s;
    QTest::newRow("characters outside the BMP count once")
        << u"TIPO"_s << clefs << QString(14, u'x') + u"\U0001D11E"_s;
}

void TestRemoteDataset::textIsCutToWidth() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    openCatalogue();
    m_dataset->edit();
    m_dataset->setFieldValue(field, Value::fromString(text));
    m_dataset->post();
    // The value is read back after the post, with no server involved, so the cut is the dataset's
    // own.
    QCOMPARE(m_dataset->fieldValue(field).toString(), stored);
}

void TestRemoteDataset::locate_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QList<Value>>("values");
    QTest::addColumn<int>("found");
    // The Ç lies outside ASCII, so ignoring case has to follow Unicode here.
    QTest::newRow("name ignoring case")
        << QStringList{u"NOME"_s} << QList<Value>{Value::fromString(u"ORÇAMENTO"_s)} << 2;
    QTest::newRow("part of a name is no match")
        << QStringList{u"NOME"_s} << QList<Value>{Value::fromString(u"Pedido"_s)} << -1;
    // Both fields must match in the same row: all three rows have this type, and the key picks row
    // 1.
    QTest::newRow("two fields") << QStringList{u"tipo"_s, u"IDRELATORIO"_s}
                                << QList<Value>{Value::fromString(u"venda"_s), Value::fromInt(9)}
                                << 1;
    QTest::newRow("key given as text")
        << QStringList{u"IDRELATORIO"_s} << QList<Value>{Value::fromString(u"12"_s)} << 2;
    // Row 1 is the only one without a template, so a null searched for finds exactly that row.
    QTest::newRow("null matches null") << QStringList{u"ARQUIVO"_s} << QList<Value>{Value()} << 1;
    QTest::newRow("absent key") << QStringList{u"IDRELATORIO"_s} << QList<Value>{Value::fromInt(8)}
                                << -1;
}

void TestRemoteDataset::locate() {
    QFETCH(QStringList, fields);
    QFETCH(QList<Value>, values);
    QFETCH(int, found);
    openCatalogue();
    // Starting away from row 0 makes a miss visible: the cursor must stay on 1, neither reset to
    // the start nor left at the end.
    m_dataset->setCurrentRow(1);
    m_dataset->edit();
    // Changes only the case of the type, so the "two fields" row still matches after the pending
    // edit is posted.
    m_dataset->setFieldValue(u"TIPO"_s, Value::fromString(u"Venda"_s));
    QCOMPARE(m_dataset->locate(fields, values, true), found >= 0);
    QCOMPARE(m_dataset->currentRow(), found >= 0 ? found : 1);
    // The pending edit was posted first.
    QCOMPARE(m_dataset->state(), RemoteDataset::State::Browse);
    QCOMPARE(m_dataset->changeCount(), 1);
}

void TestRemoteDataset::blobs() {
    // A closed dataset has no fields, so the message is the one for an unknown name.
    QCOMPARE(errorOf([this] { m_dataset->readBlob(u"ARQUIVO"_s); }),
             u"CdsRelatorio: Field 'ARQUIVO' not found"_s);
    openCatalogue();
    QCOMPARE(m_dataset->readBlob(u"ARQUIVO"_s), QByteArrayLiteral("\x00\x01\x02"));

    QTemporaryFile file;
    QVERIFY(file.open());
    QByteArray bytes(70000, '\0');
    // The cast keeps the low byte, so 9 * 31 = 279 is stored as 23. As 31 is odd, each run of 256
    // bytes holds every byte value once, zero included.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31);
    file.write(bytes);
    file.close();
    m_dataset->edit();
    m_dataset->loadBlobFromFile(u"ARQUIVO"_s, file.fileName());
    m_dataset->post();
    QCOMPARE(m_dataset->readBlob(u"ARQUIVO"_s), bytes);

    m_dataset->edit();
    // Only the start is compared, which leaves the rest of the message free.
    QVERIFY(errorOf([this] {
                m_dataset->loadBlobFromFile(u"ARQUIVO"_s, u"/nonexistent/a.rtm"_s);
            }).startsWith(u"Cannot open file \"/nonexistent/a.rtm\""_s));
}

void TestRemoteDataset::modelFollowsDataset() {
    // The model shows the named fields in the given order, 2 of the 5, so model columns are not
    // field indexes of the dataset.
    remotedata::DatasetModel model(m_dataset.get(), {u"IDRELATORIO"_s, u"NOME"_s});
    // Checks the model's signals and indexes at each change from here on, so rows added or removed
    // without the proper notice fail the test even where the counts below are right.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    // The heading comes from the names given to the model, as the dataset is still closed and has
    // no fields.
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), u"NOME"_s);

    openCatalogue();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.data(model.index(1, 1), Qt::DisplayRole).toString(), u"Relatório Especial"_s);
    QCOMPARE(model.data(model.index(2, 0), Qt::DisplayRole).toString(), u"12"_s);

    // Created after the open, so it counts only what editing causes: one signal for the single
    // value set, before any post.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    m_dataset->edit();
    m_dataset->setFieldValue(u"NOME"_s, Value::fromString(u"Renomeado"_s));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole).toString(), u"Renomeado"_s);

    m_dataset->append();
    // An appended row is visible before it is posted, so cancel() has to take it out of the model
    // again.
    QCOMPARE(model.rowCount(), 4);
    m_dataset->cancel();
    QCOMPARE(model.rowCount(), 3);
    m_dataset->close();
    QCOMPARE(model.rowCount(), 0);
}

// No model test needs a widget, so a QCoreApplication is enough, and the tests run without a
// display.
QTEST_GUILESS_MAIN(TestRemoteDataset)
#include "tst_remotedataset.moc"

// The stand-in server's memory: its resident size after 1, 10 and 100 opens
// of a catalogue list of 1,000 layouts whose templates total 100 MiB, its
// peak while answering them, and its peak while taking one, then three, saves
// of a 100 MB request. The calls are made by a plain HTTP client over
// loopback that counts the answer's bytes and keeps none of them.
//
//   bench_server_memory [OPENS]     (default 100)
//   BENCH_APPSERVER=PATH bench_server_memory ...   the same against another server build
#include "directfetch.h"
#include "serverprocess.h"
#include "wire/datapacket.h"
#include "wire/soapmessages.h"

#include <cstdio>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The templates share the payload evenly, with integer division: 104857600 / 1000 gives 104857
// bytes each, so the list carries 104857000 bytes, 600 short of the constant.
constexpr int kLayouts = 1000;
constexpr qint64 kPayloadBytes = 100LL * 1024 * 1024;
const QString kType = u"BENCH"_s;

// Sends one POST and reads its answer, counting the body's bytes; throws
// unless the status is 200 and the body is whole.
qint64 call(quint16 port, const QByteArray& envelope) {
    // The socket lives and dies within the call, so several threads can run this at once without
    // sharing any connection.
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    if (!socket.waitForConnected(10000))
        throw std::runtime_error("cannot connect");
    // The length sent must be the envelope's exact byte count, since nothing else marks where the
    // body ends.
    socket.write("POST /brivola/quindar.dll/soap/IDmServer HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                 "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(envelope.size()) + "\r\nConnection: close\r\n\r\n");
    // The write only queues the bytes; the waits for the answer below also push them out, so no
    // separate wait for sending is needed.
    socket.write(envelope);
    QByteArray head;
    // The 120 seconds bound each wait for more bytes, not the whole answer, so a slow answer that
    // keeps moving does not time out.
    while (!head.contains("\r\n\r\n") && socket.waitForReadyRead(120000))
        head += socket.read(64 * 1024);
    const qsizetype headEnd = head.indexOf("\r\n\r\n") + 4;
    // The 16 is the length of "Content-Length: ", so `at` points to the first digit and the number
    // runs up to the line's end.
    const qsizetype at = head.indexOf("Content-Length: ") + 16;
    const qint64 length = head.mid(at, head.indexOf("\r\n", at) - at).toLongLong();
    // The last read of the head may already hold the start of the body. With a head of 200 bytes
    // and 1000 bytes read, 800 already count as received.
    qint64 received = head.size() - headEnd;
    char buffer[256 * 1024];
    // Bytes already buffered are checked first, because waitForReadyRead waits for new data and
    // would stall or fail once the last of the answer has arrived. The buffer is overwritten on
    // each pass, so the client's memory does not grow with the answer.
    while (received < length && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(120000)))
        received += socket.read(buffer, sizeof buffer);
    if (!head.startsWith("HTTP/1.1 200 ") || received != length)
        throw std::runtime_error("a call failed: " + head.left(64).toStdString());
    return length;
}

QByteArray listRequest() {
    wire::GetRecordsRequest request;
    request.providerName = u"DspCadRelatorios"_s;
    request.commandText =
        u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s;
    // The type must be the one the layouts were inserted with, or the list would come back without
    // them and the figures would measure an almost empty answer.
    request.params =
        wire::ParamList{wire::Param{u"TIPO"_s, wire::ParamDataType::String, wire::ParamKind::Input,
                                    wire::Value::fromString(kType)}};
    return wire::writeRequest(request);
}

// A save of one new layout whose template makes a request of about `bytes`.
QByteArray saveRequest(qint64 bytes) {
    // Base64 is applied twice, to the template inside the packet and to the packet inside the
    // envelope, and each pass grows the data by 4/3. Hence 9/16: for 104857600 bytes the template
    // is 58982400, which becomes 78643200 and then 104857600, plus a little for the text around
    // it.
    QByteArray file(bytes * 9 / 16, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>((i * 7919) % 251);
    wire::Delta delta;
    delta.fields = {
        wire::FieldDef{u"IDRELATORIO"_s, wire::FieldType::Int32, 0, 0, true, false},
        wire::FieldDef{u"NOME"_s, wire::FieldType::String, 50, 0, false, false},
        wire::FieldDef{u"TIPO"_s, wire::FieldType::String, 15, 0, false, false},
        wire::FieldDef{u"ARQUIVO"_s, wire::FieldType::Binary, 0, 0, false, false},
    };
    // The values follow the order of the fields above. The type differs from the list's, so a
    // saved layout does not match the list's filter.
    delta.rows = {
        wire::DeltaRow{wire::RowState::Inserted,
                       {wire::Value::fromInt(0), wire::Value::fromString(u"Grande"_s),
                        wire::Value::fromString(u"SAVE"_s), wire::Value::fromBytes(file)}}};
    wire::ApplyUpdatesRequest request;
    request.providerName = u"DspCadRelatorios"_s;
    request.delta = wire::writeDelta(delta);
    return wire::writeRequest(request);
}

// Sends the same envelope from `atOnce` threads and compares the server's peak with its resident
// size just before. The threads hold references to the server and the envelope, so all of them
// must be joined before this returns.
void saves(const bench::ServerProcess& server, int atOnce, const QByteArray& envelope) {
    const double before = server.memoryMiB("VmRSS");
    QList<QThread*> threads;
    for (int i = 0; i < atOnce; ++i)
        threads.append(QThread::create([&] { call(server.port(), envelope); }));
    for (QThread* thread : threads)
        thread->start();
    // Each thread is waited for before it is deleted, as destroying a running QThread aborts the
    // program.
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    const double bodyMiB = envelope.size() / (1024.0 * 1024);
    // VmHWM is the highest value since the process started, so it also covers earlier saves on the
    // same server. The ratio is per byte sent: 450 MiB above the start for three bodies of 100 MiB
    // prints 1.50x.
    std::printf("%d save(s) of %.1f MiB at once: peak %.1f MiB, %.1f MiB above the %.1f MiB "
                "before (%.2fx the bodies)\n",
                atOnce, bodyMiB, server.memoryMiB("VmHWM"), server.memoryMiB("VmHWM") - before,
                before, (server.memoryMiB("VmHWM") - before) / (bodyMiB * atOnce));
}

int run(int opens) {
    QTemporaryDir folder;
    const QString data = folder.filePath(u"data"_s);
    { bench::ServerProcess createsTheDatabases(data); }
    bench::insertLayouts(data + u"/brivola.fdb"_s, kType, kLayouts,
                         static_cast<int>(kPayloadBytes / kLayouts));

    {
        bench::ServerProcess server(data);
        // Taken before the first call, as the base for every "above idle" figure.
        const double idle = server.memoryMiB("VmRSS");
        std::printf("idle: resident %.1f MiB, peak %.1f MiB\n", idle, server.memoryMiB("VmHWM"));
        const QByteArray request = listRequest();
        QElapsedTimer timer;
        timer.start();
        qint64 answerBytes = 0;
        for (int open = 1; open <= opens; ++open) {
            answerBytes = call(server.port(), request);
            // With 100 opens this reports after 1, 10 and 100; with 5, after 1 and 5. The time is
            // the average over all opens so far, not that of the latest one.
            if (open == 1 || open == 10 || open == opens)
                std::printf("after %3d list opens: resident %.1f MiB, peak %.1f MiB (%.1f above "
                            "idle), %.2f s an open, answer %.1f MiB\n",
                            open, server.memoryMiB("VmRSS"), server.memoryMiB("VmHWM"),
                            server.memoryMiB("VmHWM") - idle, timer.elapsed() / 1000.0 / open,
                            answerBytes / (1024.0 * 1024));
        }
    }
    {
        // A new process starts with its own peak; on the server above, the peak of the list opens
        // would hide that of the saves. The single save goes first for the same reason, as the
        // peak of three would cover it.
        bench::ServerProcess server(data);
        const QByteArray envelope = saveRequest(100LL * 1024 * 1024);
        saves(server, 1, envelope);
        saves(server, 3, envelope);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    try {
        // An argument that is not a number becomes 0, which skips the list opens but still runs
        // the saves.
        return run(argc > 1 ? std::atoi(argv[1]) : 100);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

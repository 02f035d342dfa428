// The stand-in server's request handling, in process and without sockets:
// the credentials check, the SOAP handler over a sample database and the
// answer as it would go out (gzipped when the client accepts it).
//
// Input layout: three lines (Authorization header, Accept-Encoding header,
// a byte whose low bit turns authentication on and whose next bit says an
// Idempotency-Key line follows), then the request body.
#include "compression.h"
#include "databases.h"
#include "httphandlers.h"
#include "soapservice.h"
#include "wire/soapmessages.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The sample database is made once per process: creating it takes seconds.
struct Server {
    QTemporaryDir folder;
    appserver::Databases databases;
    appserver::SoapService service;
    appserver::SoapHandler soap;
    appserver::BasicAuthentication authentication;

    Server()
        : databases(appserver::Databases::openOrCreate(prepared(folder))), service(databases),
          soap(service, nullptr),
          authentication(QStringLiteral("fuzz"), QByteArrayLiteral("s3nha")) {}

    static QString prepared(const QTemporaryDir& folder) {
        if (!folder.isValid())
            std::abort();
        if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
            qputenv("FIREBIRD_LOCK", folder.filePath(QStringLiteral("lock")).toLocal8Bit());
        return folder.path();
    }
};

Server& server() {
    static Server* instance = new Server; // lives until the process ends
    return *instance;
}

// Takes bytes up to the next line feed (or the end) off the front of `rest`.
QByteArray takeLine(QByteArray& rest) {
    const qsizetype end = rest.indexOf('\n');
    const QByteArray line = end < 0 ? rest : rest.left(end);
    rest = end < 0 ? QByteArray() : rest.mid(end + 1);
    return line;
}

void answer(const appserver::HttpReply& reply, const QByteArray& acceptEncoding) {
    QByteArray body = reply.answer ? reply.answer->toByteArray() : reply.body;
    for (const auto& header : reply.headers)
        body += header.first + header.second;
    if (appserver::acceptsGzip(acceptEncoding))
        appserver::gzip(body);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray rest(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    appserver::HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.path = QByteArray(wire::kEndpointPath);
    request.authorization = takeLine(rest);
    const QByteArray acceptEncoding = takeLine(rest);
    const QByteArray switches = takeLine(rest);
    const bool authenticate = !switches.isEmpty() && (switches.front() & 1) != 0;
    if (!switches.isEmpty() && (switches.front() & 2) != 0)
        request.saveKey = takeLine(rest);
    request.body = rest;

    Server& instance = server();
    if (authenticate) {
        if (const auto refusal = instance.authentication.refuse(request)) {
            answer(*refusal, acceptEncoding);
            return 0;
        }
    }
    const appserver::HttpReply reply = instance.soap.handle(request);
    answer(reply, acceptEncoding);
    return 0;
}

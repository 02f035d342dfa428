/*
 * Turns parsed requests into replies and holds the checks that can turn a request away. The SOAP
 * handler passes the body to the service and wraps the outcome, while the description handler
 * serves an embedded resource. Both checks share one convention: an empty optional lets the
 * request go on, and a filled one is the finished refusal.
 */
#include "httphandlers.h"

#include <QCryptographicHash>
#include <QFile>

namespace appserver {

namespace {

const QByteArray kXmlContentType = QByteArrayLiteral("text/xml; charset=utf-8");

QByteArray digestOf(const QByteArray& credentials) {
    return QCryptographicHash::hash(credentials, QCryptographicHash::Sha256);
}

// Both sides are digests of equal length; every byte is looked at.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    // SHA-256 digests are both 32 bytes, so this only keeps the loop's indexing within b.
    if (a.size() != b.size())
        return false;
    // Collects differing bits from all positions; leaving at the first mismatch would make the
    // time depend on the data.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

HttpReply SoapHandler::handle(HttpRequest request) {
    SoapOutcome outcome = m_service.call(std::move(request.body), request.saveKey);
    // The log is optional. Faults are recorded too, since this runs before the status is chosen.
    if (m_log)
        m_log->write(outcome.logFields);
    HttpReply reply;
    reply.status = outcome.fault ? 500 : 200;
    reply.contentType = kXmlContentType;
    reply.answer = std::move(outcome.envelope);
    return reply;
}

HttpReply WsdlHandler::handle(HttpRequest) {
    QFile wsdl(QStringLiteral(":/appserver/IAppServerSOAP.wsdl"));
    HttpReply reply;
    if (!wsdl.open(QIODevice::ReadOnly)) {
        reply.status = 500;
        return reply;
    }
    reply.contentType = kXmlContentType;
    reply.body = wsdl.readAll();
    return reply;
}

// Only the digest of "user:password" is kept, the same form a client sends in Base64.
BasicAuthentication::BasicAuthentication(const QString& user, const QByteArray& password)
    : m_expectedDigest(digestOf(user.toUtf8() + ':' + password)) {}

std::optional<HttpReply> refuseUnboundedBody(const HttpRequest& request) {
    const auto isPlain = [](const QByteArray& coding) {
        // An absent header arrives empty and passes, as does "Identity" in any case. A list such
        // as "gzip, identity" is not plain.
        const QByteArray trimmed = coding.trimmed();
        return trimmed.isEmpty() ||
               trimmed.compare(QByteArrayLiteral("identity"), Qt::CaseInsensitive) == 0;
    };
    HttpReply reply;
    reply.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    // Tested first, so a request that is both chunked and compressed gets 411, not 415.
    if (!isPlain(request.transferEncoding)) {
        reply.status = 411;
        reply.body = QByteArrayLiteral("Request bodies are accepted only with Content-Length\n");
        return reply;
    }
    if (!isPlain(request.contentEncoding)) {
        reply.status = 415;
        reply.body = QByteArrayLiteral("Request bodies are accepted only uncompressed\n");
        reply.headers.append({QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity")});
        return reply;
    }
    return std::nullopt;
}

std::optional<HttpReply> BasicAuthentication::refuse(const HttpRequest& request) const {
    const QByteArray scheme = QByteArrayLiteral("Basic ");
    const QByteArray header = request.authorization.trimmed();
    // The strict size test demands something after the scheme; a bare "Basic" falls through to the
    // 401.
    if (header.size() > scheme.size() &&
        header.left(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0) {
        // Malformed Base64 yields a false result instead of partly decoded bytes.
        const auto decoded = QByteArray::fromBase64Encoding(
            header.mid(scheme.size()).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && equalInConstantTime(digestOf(*decoded), m_expectedDigest))
            return std::nullopt;
    }
    HttpReply reply;
    reply.status = 401;
    reply.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    reply.body = QByteArrayLiteral("Authentication required\n");
    reply.headers.append({QByteArrayLiteral("WWW-Authenticate"),
                          QByteArrayLiteral("Basic realm=\"brivola-appserver\"")});
    return reply;
}

} // namespace appserver

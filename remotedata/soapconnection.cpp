#include "soapconnection.h"

#include "error.h"
#include "gunzip.h"
#include "wire/error.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace remotedata {

namespace {

constexpr qint64 kReadAheadBytes = 4 * 1024 * 1024;
// A declared length is trusted for reserving only up to this much.
constexpr qint64 kLargestReserve = 1024LL * 1024 * 1024;

// Reads what has arrived straight into the end of `body`, with no chunk copy
// in between.
void drainInto(QByteArray& body, QNetworkReply& reply) {
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return;
    const qsizetype start = body.size();
    body.resize(start + available);
    const qint64 read = reply.read(body.data() + start, available);
    body.resize(start + std::max<qint64>(read, 0));
}

// The answer's declared length (compressed, if it is) sizes the buffer once,
// instead of letting it grow by doubling.
void reserveForAnswer(QByteArray& body, const QNetworkReply& reply) {
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > 0)
        body.reserve(std::min(length, kLargestReserve));
}

bool isGzipped(const QNetworkReply& reply) {
    return reply.rawHeader(QByteArrayLiteral("Content-Encoding"))
               .trimmed()
               .compare(QByteArrayLiteral("gzip"), Qt::CaseInsensitive) == 0;
}

QString gunzipFailureText(GunzipFailure failure) {
    switch (failure) {
    case GunzipFailure::TooExpanded:
        return QStringLiteral("Compressed answer expands too far");
    case GunzipFailure::Damaged:
        break;
    }
    return QStringLiteral("Damaged compressed answer");
}

// A 500 whose body is no SOAP fault is reported by its status like any other.
std::optional<wire::Fault> readableFault(const QByteArray& body) {
    try {
        return wire::readFault(body);
    } catch (const wire::Error&) {
        return std::nullopt;
    }
}

} // namespace

struct SoapConnection::Private {
    // One manager for the connection's life, so HTTP keep-alive reuses the
    // socket between calls.
    QNetworkAccessManager manager;
    QString url;
    CredentialsPrompt prompt;

    // Leaving the authenticator untouched makes the reply end with the 401
    // (or 407), which then surfaces as an HTTP failure.
    void askCredentials(QAuthenticator* authenticator) const {
        Credentials credentials{authenticator->user(), {}};
        if (prompt && prompt(authenticator->realm(), credentials)) {
            authenticator->setUser(credentials.user);
            authenticator->setPassword(credentials.password);
        }
    }

    QString noAnswerMessage(const QString& systemText) const {
        return QStringLiteral("%1 - URL:%2 - SOAPAction:%3")
            .arg(systemText, url, QLatin1String(wire::kSoapAction));
    }

    QString noAnswerMessage(const QNetworkReply& reply) const {
        return noAnswerMessage(reply.errorString());
    }

    QString httpStatusMessage(const QNetworkReply& reply, int status) const {
        const QByteArray reason =
            reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        // One multi-argument arg(), so that a '%' in the URL stays as it is.
        return QStringLiteral("%1 (%2) - '%3'")
            .arg(QString::fromLatin1(reason), QString::number(status), url);
    }

    QNetworkRequest request() const {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("text/xml; charset=utf-8"));
        request.setRawHeader(QByteArrayLiteral("SOAPAction"), QByteArray(wire::kSoapAction));
        // Asked for here, not left to the network layer: when it decompresses
        // by itself it drops the answer's length, and an answer cut short in
        // transit then passes for a whole, shorter one.
        request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip"));
        // The server speaks HTTP/1.1, and a redirect is a failure of the call.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        return request;
    }
};

SoapConnection::SoapConnection(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    connect(&d->manager, &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply*, QAuthenticator* authenticator) {
                d->askCredentials(authenticator);
            });
    connect(&d->manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy&, QAuthenticator* authenticator) {
                d->askCredentials(authenticator);
            });
}

SoapConnection::~SoapConnection() = default;

void SoapConnection::setUrl(const QString& url) {
    d->url = url;
}

QString SoapConnection::url() const {
    return d->url;
}

void SoapConnection::setCredentialsPrompt(CredentialsPrompt prompt) {
    d->prompt = std::move(prompt);
}

wire::GetRecordsResponse SoapConnection::getRecords(const wire::GetRecordsRequest& request) {
    std::variant<wire::GetRecordsResponse, wire::Fault> answer;
    try {
        answer = wire::readGetRecordsResponse(post(wire::writeRequest(request)));
    } catch (const wire::Error& error) {
        throw Error(error.message());
    }
    if (const auto* fault = std::get_if<wire::Fault>(&answer))
        throw Error(fault->string);
    return std::get<wire::GetRecordsResponse>(std::move(answer));
}

wire::ApplyUpdatesResponse SoapConnection::applyUpdates(const wire::ApplyUpdatesRequest& request,
                                                        const QByteArray& saveKey) {
    std::variant<wire::ApplyUpdatesResponse, wire::Fault> answer;
    try {
        answer = wire::readApplyUpdatesResponse(post(wire::writeRequest(request), saveKey));
    } catch (const wire::Error& error) {
        throw Error(error.message());
    }
    if (const auto* fault = std::get_if<wire::Fault>(&answer))
        throw Error(fault->string);
    return std::get<wire::ApplyUpdatesResponse>(std::move(answer));
}

// Blocks until the answer is in. The local loop keeps painting but holds user
// input off. The body is drained as it arrives, so the manager's own buffer
// never holds a second copy of a large answer.
QByteArray SoapConnection::post(const QByteArray& envelope, const QByteArray& saveKey) {
    QNetworkRequest request = d->request();
    if (!saveKey.isEmpty())
        request.setRawHeader(QByteArray(wire::kSaveKeyHeader), saveKey);
    std::unique_ptr<QNetworkReply> reply(d->manager.post(request, envelope));
    // Back-pressure: the network side reads ahead no more than this.
    reply->setReadBufferSize(kReadAheadBytes);
    QByteArray body;
    connect(reply.get(), &QNetworkReply::metaDataChanged, this,
            [&body, &reply] { reserveForAnswer(body, *reply); });
    connect(reply.get(), &QNetworkReply::readyRead, this,
            [&body, &reply] { drainInto(body, *reply); });
    QEventLoop loop;
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    drainInto(body, *reply);
    reply->disconnect(this);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw Error(d->noAnswerMessage(*reply));
    if (isGzipped(*reply)) {
        auto whole = gunzip(body);
        if (const auto* failure = std::get_if<GunzipFailure>(&whole)) {
            throw Error(d->noAnswerMessage(reply->error() != QNetworkReply::NoError
                                               ? reply->errorString()
                                               : gunzipFailureText(*failure)));
        }
        body = std::get<QByteArray>(std::move(whole));
    }
    const int code = status.toInt();
    if (code == 500) {
        if (const auto fault = readableFault(body))
            throw Error(fault->string);
    }
    if (code >= 300)
        throw Error(d->httpStatusMessage(*reply, code));
    // A connection broken in the middle of the answer is no answer either.
    if (reply->error() != QNetworkReply::NoError)
        throw Error(d->noAnswerMessage(*reply));
    return body;
}

} // namespace remotedata

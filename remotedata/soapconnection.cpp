#include "soapconnection.h"

#include "error.h"
#include "fetchanswer.h"
#include "gunzip.h"
#include "httpchannel.h"
#include "wire/error.h"

#include <QNetworkProxyFactory>
#include <QScopeGuard>
#include <QUrl>

namespace remotedata {

namespace {

// A declared length is trusted for reserving only up to this much.
constexpr qint64 kLargestReserve = 1024LL * 1024 * 1024;

// Keeps a whole answer body, sized once from its declared length.
class BodyBuffer : public AnswerSink {
public:
    void begin(const HttpHead& head) override {
        const qint64 length = head.field("Content-Length").toLongLong();
        if (length > 0)
            m_body.reserve(std::min(length, kLargestReserve));
    }
    void append(QByteArrayView bytes) override { m_body.append(bytes); }
    QByteArray take() { return std::move(m_body); }

private:
    QByteArray m_body;
};

bool isGzipped(const HttpHead& head) {
    return head.field("Content-Encoding")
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

// The realm of a Basic challenge; nullopt for any other scheme.
std::optional<QString> basicRealm(const QByteArray& challenge) {
    if (!challenge.trimmed().toLower().startsWith("basic"))
        return std::nullopt;
    const qsizetype at = challenge.toLower().indexOf("realm=");
    if (at < 0)
        return QString();
    QByteArray realm = challenge.mid(at + 6).trimmed();
    if (realm.startsWith('"'))
        realm = realm.mid(1, realm.indexOf('"', 1) - 1);
    else
        realm = realm.first(realm.contains(',') ? realm.indexOf(',') : realm.size()).trimmed();
    return QString::fromLatin1(realm);
}

// What a server or a proxy asks a login with, and where the login goes.
struct Login {
    QByteArray challengeField;
    QByteArray answerField;
    QString user;
    QByteArray authorization; // the field's value, empty before any login
};

} // namespace

struct SoapConnection::Private {
    HttpChannel channel;
    bool calling = false; // a call waits in its event loop
    QString url;
    CredentialsPrompt prompt;
    Login serverLogin{"WWW-Authenticate", "Authorization", {}, {}};
    Login proxyLogin{"Proxy-Authenticate", "Proxy-Authorization", {}, {}};

    // Asks the prompt for the login the answer demands. False when the user
    // cancels or gives again the login just refused: the call then ends with
    // the 401 (or 407).
    bool askLogin(const HttpHead& head, Login& login) const {
        const std::optional<QString> realm = basicRealm(head.field(login.challengeField));
        if (!realm || !prompt)
            return false;
        Credentials credentials{login.user, {}};
        if (!prompt(*realm, credentials))
            return false;
        const QByteArray authorization =
            "Basic " + (credentials.user + u':' + credentials.password).toUtf8().toBase64();
        if (authorization == login.authorization)
            return false;
        login.user = credentials.user;
        login.authorization = authorization;
        return true;
    }

    QString noAnswerMessage(const QString& systemText) const {
        return QStringLiteral("%1 - URL:%2 - SOAPAction:%3")
            .arg(systemText, url, QLatin1String(wire::kSoapAction));
    }

    QString httpStatusMessage(const HttpHead& head) const {
        // One multi-argument arg(), so that a '%' in the URL stays as it is.
        return QStringLiteral("%1 (%2) - '%3'")
            .arg(QString::fromLatin1(head.reason), QString::number(head.status), url);
    }

    QList<QPair<QByteArray, QByteArray>> fields(const QByteArray& saveKey) const {
        QList<QPair<QByteArray, QByteArray>> fields{
            {"Content-Type", "text/xml; charset=utf-8"},
            {"SOAPAction", QByteArray(wire::kSoapAction)},
            // The answer's length must stay known: an answer cut short in
            // transit must not pass for a whole, shorter one.
            {"Accept-Encoding", "gzip"},
        };
        if (!saveKey.isEmpty())
            fields.append({QByteArray(wire::kSaveKeyHeader), saveKey});
        for (const Login* login : {&serverLogin, &proxyLogin})
            if (!login->authorization.isEmpty())
                fields.append({login->answerField, login->authorization});
        return fields;
    }

    // Posts until an answer that asks for no further login.
    Exchanged exchange(const QByteArray& envelope, const QByteArray& saveKey,
                       const std::function<AnswerSink&()>& freshSink) {
        // A call made from the event loop of another (a timer's, say) must
        // not write into the kept-alive connection in the middle of an
        // answer: it goes over a connection of its own.
        std::optional<HttpChannel> nested;
        HttpChannel& through = calling ? nested.emplace() : channel;
        const bool outer = !calling;
        calling = true;
        const auto done = qScopeGuard([&] { calling = !outer; });
        for (;;) {
            Exchanged exchanged;
            try {
                exchanged = through.post(QUrl(url), fields(saveKey), envelope, freshSink());
            } catch (const NoAnswer& none) {
                throw Error(noAnswerMessage(none.text));
            }
            const int status = exchanged.head.status;
            const bool whole = exchanged.failure.isEmpty();
            if (whole && status == 401 && askLogin(exchanged.head, serverLogin))
                continue;
            if (whole && status == 407 && askLogin(exchanged.head, proxyLogin))
                continue;
            return exchanged;
        }
    }
};

SoapConnection::SoapConnection(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {
    QNetworkProxyFactory::setUseSystemConfiguration(true);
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

namespace {

wire::GetRecordsResponse readResponse(QByteArray envelope) {
    std::variant<wire::GetRecordsResponse, wire::Fault> answer;
    try {
        answer = wire::readGetRecordsResponse(std::move(envelope));
    } catch (const wire::Error& error) {
        throw Error(error.message());
    }
    if (const auto* fault = std::get_if<wire::Fault>(&answer))
        throw Error(fault->string);
    return std::get<wire::GetRecordsResponse>(std::move(answer));
}

std::optional<wire::DataPacket> finishPacket(wire::PacketStream& stream) {
    if (stream.isEmpty())
        return std::nullopt;
    try {
        return stream.finish();
    } catch (const wire::Error& error) {
        throw Error(error.message());
    }
}

} // namespace

// The envelope is read before the packet, so its faults and failures come
// first, as when the answer is read whole.
SoapConnection::Fetched SoapConnection::fetch(const wire::GetRecordsRequest& request) {
    std::optional<FetchAnswer> answer;
    const Exchanged exchanged = d->exchange(wire::writeRequest(request), {},
                                            [&]() -> AnswerSink& { return answer.emplace(); });
    Fetched fetched;
    wire::PacketStream whole;
    wire::PacketStream* packet = &whole;
    if (answer->isStreamed()) {
        if (!exchanged.failure.isEmpty())
            throw Error(d->noAnswerMessage(exchanged.failure));
        fetched.response = readResponse(answer->envelopeRest());
        packet = &answer->packet();
    } else {
        fetched.response = readResponse(checkedBody(exchanged, answer->takeBody()));
    }
    packet->append(fetched.response.packet);
    fetched.response.packet.clear();
    fetched.packet = finishPacket(*packet);
    return fetched;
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

// Blocks until the answer is in; the channel's loop keeps painting but
// holds user input off.
QByteArray SoapConnection::post(const QByteArray& envelope, const QByteArray& saveKey) {
    BodyBuffer buffer;
    const Exchanged exchanged = d->exchange(envelope, saveKey, [&]() -> AnswerSink& {
        buffer = BodyBuffer();
        return buffer;
    });
    return checkedBody(exchanged, buffer.take());
}

QByteArray SoapConnection::checkedBody(const Exchanged& exchanged, QByteArray body) const {
    const HttpHead& head = exchanged.head;
    if (isGzipped(head)) {
        auto whole = gunzip(body);
        if (const auto* failure = std::get_if<GunzipFailure>(&whole)) {
            throw Error(d->noAnswerMessage(
                !exchanged.failure.isEmpty() ? exchanged.failure : gunzipFailureText(*failure)));
        }
        body = std::get<QByteArray>(std::move(whole));
    }
    if (head.status == 500) {
        if (const auto fault = readableFault(body))
            throw Error(fault->string);
    }
    if (head.status >= 300)
        throw Error(d->httpStatusMessage(head));
    // A connection broken in the middle of the answer is no answer either.
    if (!exchanged.failure.isEmpty())
        throw Error(d->noAnswerMessage(exchanged.failure));
    return body;
}

} // namespace remotedata

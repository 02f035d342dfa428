#pragma once

#include "params.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace wire {

inline constexpr char kSoapNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kServiceNamespace[] = "urn:IAppServerSOAP";
inline constexpr char kSoapAction[] = "\"urn:IAppServerSOAP\"";
inline constexpr char kEndpointPath[] = "/brivola/quindar.dll/soap/IDmServer";
inline constexpr char kWsdlPath[] = "/brivola/quindar.dll/wsdl/IAppServerSOAP";
// An HTTP header beside the envelope of SAS_ApplyUpdates: a key naming one
// save, repeated when the same changes are sent again after their answer was
// lost, so that a server that knows it stores them once. A server that does
// not know it ignores it; the envelope is the same either way.
inline constexpr char kSaveKeyHeader[] = "Idempotency-Key";

struct GetRecordsRequest {
    QString providerName;
    int count = -1;
    int options = 1;
    QString commandText;
    std::optional<ParamList> params; // left out when the command has no marker
    QString ownerData;
};

struct GetRecordsResponse {
    QByteArray packet; // the decoded data packet; empty for an empty return
    int recsOut = 0;
    std::optional<ParamList> params;
    QString ownerData;
};

struct ApplyUpdatesRequest {
    QString providerName;
    QByteArray delta; // the decoded delta packet
    int maxErrors = 0;
    QString ownerData;
};

struct ApplyUpdatesResponse {
    QByteArray errorPacket; // empty when every change was stored
    int errorCount = 0;
    QString ownerData;
};

struct Fault {
    QString code; // "soap:Client" or "soap:Server"
    QString string;
};

using Request = std::variant<GetRecordsRequest, ApplyUpdatesRequest>;

// Client side: build requests, read answers (an answer holding a fault is
// returned as Fault; an unreadable answer throws wire::Error).
QByteArray writeRequest(const GetRecordsRequest& request);
QByteArray writeRequest(const ApplyUpdatesRequest& request);
std::variant<GetRecordsResponse, Fault> readGetRecordsResponse(const QByteArray& envelope);
// Decodes the packet in the envelope's own buffer (the envelope is consumed).
std::variant<GetRecordsResponse, Fault> readGetRecordsResponse(QByteArray&& envelope);
std::variant<ApplyUpdatesResponse, Fault> readApplyUpdatesResponse(const QByteArray& envelope);
std::optional<Fault> readFault(const QByteArray& envelope); // for HTTP 500 answers

// The text of a SOAP answer whose one large Base64 element is encoded only as
// the text is read out: a server sending the answer of a large fetch holds
// the packet, never its envelope as well.
class AnswerText {
public:
    AnswerText() = default;
    explicit AnswerText(QByteArray text) : m_head(std::move(text)) {}
    AnswerText(QByteArray head, QByteArray payload, QByteArray tail)
        : m_head(std::move(head)), m_payload(std::move(payload)), m_tail(std::move(tail)) {}

    qsizetype size() const;
    // Copies up to `length` bytes of the text from `offset` into `out`;
    // answers how many (0 at the end).
    qsizetype read(qsizetype offset, char* out, qsizetype length) const;
    QByteArray toByteArray() const;
    // The text before and after the Base64 element's content.
    const QByteArray& head() const { return m_head; }
    const QByteArray& tail() const { return m_tail; }

private:
    QByteArray m_head;
    QByteArray m_payload; // written as Base64 between head and tail
    QByteArray m_tail;
};

// Server side: read requests (throws wire::Error with a message for the
// client's fault), write answers and faults.
Request readRequest(const QByteArray& envelope);
// Decodes a delta in the envelope's own buffer (the envelope is consumed).
Request readRequest(QByteArray&& envelope);
QByteArray writeResponse(const GetRecordsResponse& response);
AnswerText writeAnswer(const GetRecordsResponse& response);
QByteArray writeResponse(const ApplyUpdatesResponse& response);
QByteArray writeFault(const Fault& fault);

} // namespace wire

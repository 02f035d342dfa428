#pragma once

#include "answerbody.h"
#include "requestlog.h"
#include "soapservice.h"

#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QPair>

namespace appserver {

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray body;
    QByteArray authorization;    // the Authorization header, empty when absent
    QByteArray saveKey;          // the Idempotency-Key header, empty when absent
    QByteArray contentEncoding;  // the Content-Encoding header, empty when absent
    QByteArray transferEncoding; // the Transfer-Encoding header, empty when absent
    QByteArray acceptEncoding;   // the Accept-Encoding header, empty when absent
};

struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // A SOAP answer, sent in place of body and written only as it goes out.
    std::shared_ptr<AnswerBody> answer;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// One kind of request the server answers.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    virtual HttpReply handle(HttpRequest request) = 0;
};

// POST of a SOAP envelope: the answer, or a fault with HTTP status 500.
class SoapHandler : public RequestHandler {
public:
    SoapHandler(SoapService& service, RequestLog* log) : m_service(service), m_log(log) {}
    HttpReply handle(HttpRequest request) override;

private:
    SoapService& m_service;
    RequestLog* m_log;
};

// GET of the service description.
class WsdlHandler : public RequestHandler {
public:
    HttpReply handle(HttpRequest request) override;
};

// Nothing when the request's body can be held to the request size limit as
// it is read, else the refusal, sent before any of the body is read. The
// server frames and limits a body by its Content-Length alone: a compressed
// body (a few megabytes of gzip make gigabytes) or a chunked one would pass
// that limit unseen. Clients send plain envelopes with their length, so a
// compressed body gets 415 and a chunked one 411.
std::optional<HttpReply> refuseUnboundedBody(const HttpRequest& request);

// HTTP Basic authentication against one user name and password. The check
// takes the same time however much of the credentials is right.
class BasicAuthentication {
public:
    BasicAuthentication(const QString& user, const QByteArray& password);

    // Nothing when the request may pass, else the 401 answer.
    std::optional<HttpReply> refuse(const HttpRequest& request) const;

private:
    QByteArray m_expectedDigest;
};

} // namespace appserver

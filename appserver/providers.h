#pragma once

#include "databases.h"
#include "streamedanswer.h"
#include "wire/soapmessages.h"

#include <QString>
#include <stdexcept>

namespace appserver {

// A request the server cannot read or act on as sent: answered with a
// soap:Client fault carrying this message.
class ClientFault : public std::runtime_error {
public:
    explicit ClientFault(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A request the server read but refuses: answered with a soap:Server fault.
class ServerFault : public std::runtime_error {
public:
    explicit ServerFault(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// What a fetch answers: the response's fields, and the packet written as it
// is sent (none for the close of a dataset).
struct Fetched {
    wire::GetRecordsResponse response;
    std::shared_ptr<PacketStream> packet;
};

// A named data provider of the application server. Database failures leave
// as db::DatabaseError, refusals as ClientFault or ServerFault.
class Provider {
public:
    virtual ~Provider() = default;
    virtual Fetched getRecords(const wire::GetRecordsRequest& request) = 0;
    // `delta` is the request's delta, already read; `saveKey` the key the
    // client sent beside it (HTTP header Idempotency-Key), empty when none.
    virtual wire::ApplyUpdatesResponse applyUpdates(const wire::ApplyUpdatesRequest& request,
                                                    const wire::Delta& delta,
                                                    const QByteArray& saveKey) = 0;
};

// Runs the client's command text in a read-only transaction; refuses writes.
class QueryProvider : public Provider {
public:
    QueryProvider(QString name, SharedDatabase& database)
        : m_name(std::move(name)), m_database(database) {}

    Fetched getRecords(const wire::GetRecordsRequest& request) override;
    wire::ApplyUpdatesResponse applyUpdates(const wire::ApplyUpdatesRequest& request,
                                            const wire::Delta& delta,
                                            const QByteArray& saveKey) override;

protected:
    SharedDatabase& database() { return m_database; }

private:
    QString m_name;
    SharedDatabase& m_database;
};

// The layout catalogue: reads like any query provider, and stores inserted
// and modified rows of table RELATORIOS. A save sent again under the key of
// one already committed gets that save's answer and stores nothing.
class CatalogueProvider : public QueryProvider {
public:
    explicit CatalogueProvider(SharedDatabase& database)
        : QueryProvider(QStringLiteral("DspCadRelatorios"), database) {}

    wire::ApplyUpdatesResponse applyUpdates(const wire::ApplyUpdatesRequest& request,
                                            const wire::Delta& delta,
                                            const QByteArray& saveKey) override;
};

// The values bound to a command's markers: for each marker, in order, the
// parameter of that name (ignoring case); a name given several times binds
// its occurrences in order. A marker without a parameter is a ClientFault.
wire::ParamList bindMarkers(const QStringList& markerNames, const wire::ParamList& params);

} // namespace appserver

#pragma once

#include "wire/datapacket.h"
#include "wire/soapmessages.h"

#include <functional>
#include <memory>
#include <QObject>
#include <QString>
#include <QUrl>

namespace remotedata {

struct Exchanged;

// Asked when the server or a proxy demands a name and password; answers
// false when the user cancels.
struct Credentials {
    QString user;
    QString password;
};
using CredentialsPrompt = std::function<bool(const QString& realm, Credentials& credentials)>;

// The SOAP connection to the application server. Every call blocks the
// caller until the answer is in, while the event loop goes on painting with
// user input held off. Failures raise remotedata::Error with the contract's
// messages. Setting the URL sends nothing; the first call connects, and the
// connection is kept alive between calls.
class SoapConnection : public QObject {
    Q_OBJECT
public:
    explicit SoapConnection(QObject* parent = nullptr);
    ~SoapConnection() override;

    void setUrl(const QString& url); // inserted as given; nothing validated
    QString url() const;

    void setCredentialsPrompt(CredentialsPrompt prompt);

    wire::GetRecordsResponse getRecords(const wire::GetRecordsRequest& request);
    // The same, with the packet read as the answer arrives: `response.packet`
    // stays empty and the rows come in `packet`, nullopt when the answer
    // held no packet. A packet that cannot be read raises its message.
    struct Fetched {
        wire::GetRecordsResponse response;
        std::optional<wire::DataPacket> packet;
    };
    Fetched fetch(const wire::GetRecordsRequest& request);
    // `saveKey`, when given, travels in the Idempotency-Key header.
    wire::ApplyUpdatesResponse applyUpdates(const wire::ApplyUpdatesRequest& request,
                                            const QByteArray& saveKey = {});

private:
    QByteArray post(const QByteArray& envelope, const QByteArray& saveKey = {});
    // The body of a whole answer with status 200, expanded when gzipped;
    // otherwise throws the failure's message.
    QByteArray checkedBody(const Exchanged& exchanged, QByteArray body) const;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace remotedata

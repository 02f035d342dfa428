#pragma once

#include "answerbody.h"
#include "databases.h"
#include "providers.h"

#include <map>
#include <memory>
#include <QByteArray>
#include <QStringList>

namespace appserver {

// What one SOAP call answers: the envelope (a response or a fault) and the
// fields of its request log line.
struct SoapOutcome {
    bool fault = false;
    std::shared_ptr<AnswerBody> envelope;
    QStringList logFields;
};

// Reads a SOAP request envelope, hands it to the named provider and writes
// the answer. Never throws: every failure becomes a fault. `saveKey` is the
// Idempotency-Key header that came with the envelope, empty when none.
class SoapService {
public:
    explicit SoapService(Databases& databases);

    // The envelope is consumed: a large delta is decoded in its buffer.
    SoapOutcome call(QByteArray requestEnvelope, const QByteArray& saveKey = {});

private:
    Provider& provider(const QString& name);

    std::map<QString, std::unique_ptr<Provider>> m_providers;
};

} // namespace appserver

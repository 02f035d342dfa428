#include "soapservice.h"

#include "streamedanswer.h"
#include "wire/error.h"

#include <algorithm>

namespace appserver {

namespace {

QString paramsText(const std::optional<wire::ParamList>& params) {
    QStringList pairs;
    for (const wire::Param& param : params.value_or(wire::ParamList{}))
        pairs.append(
            param.name + u'=' +
            (param.value.isNull() ? QStringLiteral("<null>") : wire::paramValueToText(param)));
    return pairs.join(QStringLiteral("; "));
}

QStringList getRecordsLogFields(const wire::GetRecordsRequest& request) {
    return {QStringLiteral("SAS_GetRecords"), request.providerName, request.commandText,
            paramsText(request.params)};
}

// An update pair counts as one change.
qsizetype changeCount(const wire::Delta& delta) {
    return std::count_if(delta.rows.begin(), delta.rows.end(), [](const wire::DeltaRow& row) {
        return row.state != wire::RowState::Modified;
    });
}

wire::Delta readDelta(const QByteArray& bytes) {
    try {
        return wire::readDelta(bytes);
    } catch (const wire::Error& error) {
        throw ClientFault(error.message());
    }
}

std::shared_ptr<AnswerBody> textAnswer(QByteArray text) {
    return std::make_shared<TextAnswer>(wire::AnswerText(std::move(text)));
}

SoapOutcome faultOutcome(const char* code, const QString& message, QStringList logFields) {
    return {true, textAnswer(wire::writeFault(wire::Fault{QLatin1String(code), message})),
            std::move(logFields)};
}

// The envelope around a fetch's packet, written as the packet is.
std::shared_ptr<AnswerBody> fetchAnswer(Fetched fetched) {
    if (!fetched.packet)
        return std::make_shared<TextAnswer>(wire::writeAnswer(fetched.response));
    fetched.response.packet = QByteArrayLiteral("-"); // stands for the packet
    const wire::AnswerText text = wire::writeAnswer(fetched.response);
    return std::make_shared<ListAnswer>(text.head(), std::move(fetched.packet), text.tail());
}

} // namespace

SoapService::SoapService(Databases& databases) {
    m_providers[QStringLiteral("DspCadRelatorios")] =
        std::make_unique<CatalogueProvider>(*databases.business);
    m_providers[QStringLiteral("DspPesquisa")] =
        std::make_unique<QueryProvider>(QStringLiteral("DspPesquisa"), *databases.business);
    m_providers[QStringLiteral("DspNorvex")] =
        std::make_unique<QueryProvider>(QStringLiteral("DspNorvex"), *databases.product);
}

Provider& SoapService::provider(const QString& name) {
    const auto found = m_providers.find(name);
    if (found == m_providers.end())
        throw ClientFault(QStringLiteral("Provider not found: %1").arg(name));
    return *found->second;
}

SoapOutcome SoapService::call(QByteArray requestEnvelope, const QByteArray& saveKey) {
    wire::Request request;
    try {
        request = wire::readRequest(std::move(requestEnvelope));
    } catch (const wire::Error& error) {
        return faultOutcome("soap:Client", error.message(),
                            {QStringLiteral("INVALID"), QString(), error.message()});
    }
    QStringList logFields;
    try {
        if (const auto* get = std::get_if<wire::GetRecordsRequest>(&request)) {
            logFields = getRecordsLogFields(*get);
            // The packet is written only as the answer is sent.
            return {false, fetchAnswer(provider(get->providerName).getRecords(*get)), logFields};
        }
        const auto& apply = std::get<wire::ApplyUpdatesRequest>(request);
        logFields = {QStringLiteral("SAS_ApplyUpdates"), apply.providerName, QStringLiteral("?")};
        Provider& target = provider(apply.providerName);
        const wire::Delta delta = readDelta(apply.delta);
        logFields[2] = QString::number(changeCount(delta));
        return {false, textAnswer(wire::writeResponse(target.applyUpdates(apply, delta, saveKey))),
                logFields};
    } catch (const ClientFault& fault) {
        return faultOutcome("soap:Client", fault.message(), logFields);
    } catch (const ServerFault& fault) {
        return faultOutcome("soap:Server", fault.message(), logFields);
    } catch (const db::DatabaseError& error) {
        return faultOutcome("soap:Server", error.message(), logFields);
    } catch (const wire::Error& error) {
        return faultOutcome("soap:Server", error.message(), logFields);
    } catch (const std::exception& error) {
        return faultOutcome("soap:Server", QString::fromUtf8(error.what()), logFields);
    }
}

} // namespace appserver

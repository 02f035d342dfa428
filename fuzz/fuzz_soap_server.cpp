// SOAP requests as the stand-in server reads them. A request that reads must
// write and read back to the same request.
#include "wire/error.h"
#include "wire/soapmessages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool sameRequest(const wire::GetRecordsRequest& a, const wire::GetRecordsRequest& b) {
    return a.providerName == b.providerName && a.count == b.count && a.options == b.options &&
           a.commandText == b.commandText && a.params == b.params && a.ownerData == b.ownerData;
}

bool sameRequest(const wire::ApplyUpdatesRequest& a, const wire::ApplyUpdatesRequest& b) {
    return a.providerName == b.providerName && a.delta == b.delta && a.maxErrors == b.maxErrors &&
           a.ownerData == b.ownerData;
}

void checkRoundTrip(const wire::Request& request) {
    std::visit(
        [](const auto& read) {
            const wire::Request reread = wire::readRequest(wire::writeRequest(read));
            const auto* same = std::get_if<std::decay_t<decltype(read)>>(&reread);
            if (!same || !sameRequest(read, *same)) {
                std::fprintf(stderr, "request changed on a write and read\n");
                std::abort();
            }
        },
        request);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    wire::Request request;
    try {
        request = wire::readRequest(bytes);
    } catch (const wire::Error&) {
        return 0; // refused with its message: the expected answer to bad bytes
    }
    checkRoundTrip(request);
    return 0;
}

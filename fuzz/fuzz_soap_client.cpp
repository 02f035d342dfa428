// SOAP answers as the client reads them: a fetch's answer, an apply's answer
// and the fault of an HTTP 500. Each reader gets every input; an input in
// gzip form is also expanded, as a compressed answer is, and read again.
#include "remotedata/gunzip.h"
#include "wire/error.h"
#include "wire/soapmessages.h"

#include <cstdint>
#include <variant>

namespace {

template <typename Read> void readRefusing(Read read) {
    try {
        read();
    } catch (const wire::Error&) {
        // refused with its message: the expected answer to bad bytes
    }
}

void readAnswer(const QByteArray& bytes) {
    readRefusing([&] { wire::readGetRecordsResponse(bytes); });
    // The overload that decodes in the envelope's own buffer takes a copy of its own.
    readRefusing(
        [&] { wire::readGetRecordsResponse(QByteArray(bytes.constData(), bytes.size())); });
    readRefusing([&] { wire::readApplyUpdatesResponse(bytes); });
    readRefusing([&] { wire::readFault(bytes); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readAnswer(bytes);
    if (bytes.startsWith("\x1f\x8b")) {
        const auto expanded = remotedata::gunzip(bytes);
        if (const auto* whole = std::get_if<QByteArray>(&expanded))
            readAnswer(*whole);
    }
    return 0;
}

// SOAP answers as the client reads them: a fetch's answer, an apply's answer
// and the fault of an HTTP 500. Each reader gets every input; an input in
// gzip form is also expanded, as a compressed answer is, and read again. A
// fetch's answer is also read as it arrives, in pieces of sizes the input
// chooses, and must give the same packet as when read whole.
#include "remotedata/fetchanswer.h"
#include "remotedata/gunzip.h"
#include "wire/error.h"
#include "wire/soapmessages.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <variant>

namespace {

template <typename Read> void readRefusing(Read read) {
    try {
        read();
    } catch (const wire::Error&) {
        // refused with its message: the expected answer to bad bytes
    }
}

std::optional<wire::DataPacket> packetOf(const QByteArray& envelope, wire::PacketStream& stream) {
    const auto answer = wire::readGetRecordsResponse(envelope);
    const auto* response = std::get_if<wire::GetRecordsResponse>(&answer);
    if (!response)
        return std::nullopt;
    stream.append(response->packet);
    return stream.finish();
}

std::optional<wire::DataPacket> packetReadWhole(const QByteArray& bytes) {
    wire::PacketStream stream;
    return packetOf(bytes, stream);
}

// As the client's fetch does: the answer handed over in pieces, then the
// envelope's rest read and the packet finished.
std::optional<wire::DataPacket> packetReadInPieces(const QByteArray& bytes) {
    remotedata::FetchAnswer answer;
    remotedata::HttpHead head;
    head.status = 200;
    answer.begin(head);
    qsizetype at = 0;
    for (qsizetype piece = 0; at < bytes.size(); ++piece) {
        // 1 to 64 bytes, then a large piece now and then, by the input's own bytes.
        const auto chooser = static_cast<unsigned char>(bytes.at(piece % bytes.size()));
        const qsizetype size = chooser % 8 == 0 ? 4096 : 1 + chooser % 64;
        answer.append(QByteArrayView(bytes).sliced(at, std::min(size, bytes.size() - at)));
        at += size;
    }
    if (!answer.isStreamed())
        return packetReadWhole(answer.takeBody());
    return packetOf(answer.envelopeRest(), answer.packet());
}

template <typename Read> auto readOrNothing(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const wire::Error&) {
        return std::nullopt;
    }
}

void readInPieces(const QByteArray& bytes) {
    const auto whole = readOrNothing([&] { return packetReadWhole(bytes); });
    const auto pieces = readOrNothing([&] { return packetReadInPieces(bytes); });
    if (whole && pieces && (whole->fields != pieces->fields || whole->rows != pieces->rows))
        std::abort(); // the two ways of reading an answer disagree
}

void readAnswer(const QByteArray& bytes) {
    readRefusing([&] { wire::readGetRecordsResponse(bytes); });
    // The overload that decodes in the envelope's own buffer takes a copy of its own.
    readRefusing(
        [&] { wire::readGetRecordsResponse(QByteArray(bytes.constData(), bytes.size())); });
    readRefusing([&] { wire::readApplyUpdatesResponse(bytes); });
    readRefusing([&] { wire::readFault(bytes); });
    readInPieces(bytes);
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

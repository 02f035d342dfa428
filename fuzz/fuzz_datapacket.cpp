// Data packets from outside: the server's answers to a fetch, the deltas a
// client sends, the error packets of an apply. Every reader gets every
// input; a packet that reads must write and read back to the same packet.
#include "wire/datapacket.h"
#include "wire/error.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void readPacket(const QByteArray& bytes) {
    wire::DataPacket packet;
    try {
        packet = wire::readDataPacket(bytes);
    } catch (const wire::Error&) {
        return;
    }
    const QByteArray written = wire::writeDataPacket(packet);
    const wire::DataPacket reread = wire::readDataPacket(written);
    if (reread.fields != packet.fields || reread.rows != packet.rows)
        fail("data packet changed on a write and read");
}

// The device reader is the one a fetch streams through; it must agree with
// the reader of a whole buffer.
void readPacketFromDevice(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        wire::readDataPacket(buffer);
    } catch (const wire::Error&) {
    }
}

void readDelta(const QByteArray& bytes) {
    wire::Delta delta;
    try {
        delta = wire::readDelta(bytes);
    } catch (const wire::Error&) {
        return;
    }
    const wire::Delta reread = wire::readDelta(wire::writeDelta(delta));
    if (reread.fields != delta.fields || reread.rows.size() != delta.rows.size())
        fail("delta changed on a write and read");
    for (qsizetype i = 0; i < delta.rows.size(); ++i)
        if (reread.rows[i].state != delta.rows[i].state ||
            reread.rows[i].values != delta.rows[i].values)
            fail("delta row changed on a write and read");
}

void readErrors(const QByteArray& bytes) {
    try {
        wire::readErrorPacket(bytes);
    } catch (const wire::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readPacket(bytes);
    readPacketFromDevice(bytes);
    readDelta(bytes);
    readErrors(bytes);
    return 0;
}

#pragma once

#include "datapacket.h"

#include <memory>
#include <QByteArrayView>

namespace wire {

// Reads a data packet from its bytes as they arrive. Rows in the plain form
// are read as each one completes, blobs decoded straight into their own
// buffers, and their text dropped; only the row under way is held. Anything
// else (a packet in another form, a row the plain form does not cover) is
// read by the XML reader at the end, with the rows already read written back
// in front of the rest, so the outcome is always what readDataPacket() makes
// of the whole bytes.
class PacketStream {
public:
    PacketStream();
    ~PacketStream();
    PacketStream(const PacketStream&) = delete;
    PacketStream& operator=(const PacketStream&) = delete;

    void append(QByteArrayView bytes);
    bool isEmpty() const; // no byte appended yet

    // The packet; throws wire::Error as readDataPacket() does.
    DataPacket finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace wire

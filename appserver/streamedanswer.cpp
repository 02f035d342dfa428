#include "streamedanswer.h"

#include "wire/base64.h"
#include "wire/datapacket.h"
#include "wire/error.h"
#include "wire/packetfields.h"

namespace appserver {

namespace {

// Base64 of the bytes put into it, handed on in pieces of about kPiece
// through one reused buffer; up to two bytes wait for the next put.
class Base64Encoder {
public:
    explicit Base64Encoder(const Sink& next) : m_next(next) { m_out.reserve(kPiece + 4); }

    bool put(const char* data, qsizetype size) {
        while (size > 0) {
            if (m_carried > 0 || size < 3) {
                m_carry[m_carried++] = *data++;
                --size;
                if (m_carried == 3 && !encode(QByteArrayView(m_carry, 3)))
                    return false;
                continue;
            }
            const qsizetype whole = std::min(size - size % 3, kPiece / 4 * 3);
            if (!encode(QByteArrayView(data, whole)))
                return false;
            data += whole;
            size -= whole;
        }
        return true;
    }

    bool finish() {
        if (m_carried > 0)
            wire::base64::append(m_out, QByteArrayView(m_carry, m_carried));
        m_carried = 0;
        return flush();
    }

private:
    static constexpr qsizetype kPiece = 256 * 1024;

    bool encode(QByteArrayView bytes) {
        m_carried = 0;
        wire::base64::append(m_out, bytes);
        return m_out.size() < kPiece || flush();
    }

    bool flush() {
        const bool ok = m_out.isEmpty() || m_next(m_out.constData(), m_out.size());
        m_out.resize(0); // keeps the buffer for the next piece
        return ok;
    }

    const Sink& m_next;
    QByteArray m_out;
    char m_carry[3] = {};
    int m_carried = 0;
};

} // namespace

// The packet is written once with every deferred blob as empty bytes, then
// cut where each blob's Base64 goes: just inside its ` NAME=""`. Attribute
// values have their quotes escaped, so that text stands only where a value
// of that field was written empty, and every non-null binary blob is a
// deferred one: the n-th such text after the previous cut is the n-th blob.
PacketStream::PacketStream(db::Connection::DeferredQuery rows, db::Transaction transaction,
                           std::unique_ptr<SharedDatabase::Session> session)
    : m_session(std::move(session)), m_transaction(std::move(transaction)),
      m_blobs(std::move(rows.blobs)) {
    const QByteArray text = wire::writeDataPacket(rows.packet);
    const QStringList names = wire::packet::attributeNames(rows.packet.fields);
    rows.packet = {};
    qsizetype from = 0;
    for (const db::Connection::DeferredBlob& blob : m_blobs) {
        const QByteArray marker = ' ' + names.at(blob.column).toUtf8() + "=\"\"";
        const qsizetype at = text.indexOf(marker, from);
        if (at < 0)
            throw wire::Error(QStringLiteral("A blob of the answer could not be placed"));
        const qsizetype valueAt = at + marker.size() - 1; // at the closing quote
        m_pieces.append({text.sliced(from, valueAt - from), nullptr});
        m_pieces.append({QByteArray(), &blob});
        m_size += valueAt - from + wire::base64::encodedLength(blob.length);
        from = valueAt;
    }
    m_pieces.append({text.sliced(from), nullptr});
    m_size += text.size() - from;
}

PacketStream::~PacketStream() = default;

bool PacketStream::writeTo(const Sink& sink) {
    for (const Piece& piece : m_pieces) {
        if (!piece.blob) {
            if (!sink(piece.text.constData(), piece.text.size()))
                return false;
            continue;
        }
        Base64Encoder encoder(sink);
        qint64 read = 0;
        bool whole = false;
        try {
            whole = m_session->connection().readBlob(
                *m_transaction, piece.blob->id, [&](const char* data, qsizetype size) {
                    read += size;
                    return read <= piece.blob->length && encoder.put(data, size);
                });
        } catch (const db::DatabaseError&) {
            return false;
        }
        // A blob that is not the length announced would make the answer's
        // length a lie: the answer is cut short instead.
        if (!whole || read != piece.blob->length || !encoder.finish())
            return false;
    }
    return true;
}

qsizetype ListAnswer::size() const {
    return m_head.size() + wire::base64::encodedLength(m_packet->size()) + m_tail.size();
}

bool ListAnswer::writeTo(const Sink& sink) {
    if (!sink(m_head.constData(), m_head.size()))
        return false;
    Base64Encoder encoder(sink);
    const Sink intoEncoder = [&](const char* data, qsizetype size) {
        return encoder.put(data, size);
    };
    return m_packet->writeTo(intoEncoder) && encoder.finish() &&
           sink(m_tail.constData(), m_tail.size());
}

} // namespace appserver

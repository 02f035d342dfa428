#pragma once

#include "answerbody.h"
#include "databases.h"

#include <memory>
#include <optional>

namespace appserver {

// The data packet of a fetch, written as it is sent: the rows' text is held
// (small), each binary blob stays in the database until its turn comes and
// is read segment by segment in the fetch's own transaction, its Base64
// written as it is read. The size is exact before anything is written: a
// blob's Base64 length follows from its length.
class PacketStream {
public:
    // Throws wire::Error when a value cannot be written in a packet.
    PacketStream(db::Connection::DeferredQuery rows, db::Transaction transaction,
                 std::unique_ptr<SharedDatabase::Session> session);
    ~PacketStream();

    qsizetype size() const { return m_size; }
    bool writeTo(const Sink& sink);

private:
    struct Piece {
        QByteArray text;
        const db::Connection::DeferredBlob* blob = nullptr; // in place of text
    };

    std::unique_ptr<SharedDatabase::Session> m_session;
    std::optional<db::Transaction> m_transaction;
    QList<db::Connection::DeferredBlob> m_blobs;
    QList<Piece> m_pieces;
    qsizetype m_size = 0;
};

// The answer of a fetch: the envelope's text around the packet's Base64,
// encoded as the packet is written.
class ListAnswer : public AnswerBody {
public:
    ListAnswer(QByteArray head, std::shared_ptr<PacketStream> packet, QByteArray tail)
        : m_head(std::move(head)), m_packet(std::move(packet)), m_tail(std::move(tail)) {}
    qsizetype size() const override;
    bool writeTo(const Sink& sink) override;

private:
    QByteArray m_head;
    std::shared_ptr<PacketStream> m_packet;
    QByteArray m_tail;
};

} // namespace appserver

#pragma once

#include "httpchannel.h"
#include "wire/packetstream.h"

#include <QByteArray>

namespace remotedata {

// Takes the answer of a fetch as it arrives. A whole plain answer (200, not
// compressed) is decoded on the way: the Base64 of its `return` is decoded
// as the bytes come and handed to a packet stream, so neither the answer's
// text nor the packet's is ever held whole. The rest of the envelope is kept
// for reading at the end, with the return's content left out of it; whatever
// the content holds past plain Base64 (a reference, a comment) stays in it
// too, so that the envelope reader judges that part as it always does. Any
// other answer, or one whose start is not the usual envelope, is kept whole.
class FetchAnswer : public AnswerSink {
public:
    void begin(const HttpHead& head) override;
    void append(QByteArrayView bytes) override;

    bool isStreamed() const { return m_stage != Stage::Whole; }
    // A whole answer's body (not streamed).
    QByteArray takeBody() { return std::move(m_text); }
    // The streamed answer's envelope without the content already decoded.
    QByteArray envelopeRest() const { return m_head + m_text; }
    wire::PacketStream& packet() { return m_packet; }

private:
    enum class Stage { Whole, Head, Content, Rest };

    void readHead();
    void readContent(QByteArrayView bytes);
    QByteArrayView decodeUnbrokenRun(QByteArrayView bytes);
    qsizetype decodeLeadingQuartets(QByteArrayView text);
    bool decodeQuartets(QByteArrayView quartets);
    void decodeCarefully();
    void keepTheRest();

    Stage m_stage = Stage::Whole;
    QByteArray m_head;    // the envelope through the return's start tag
    QByteArray m_text;    // Whole: the body; Content: Base64 not yet decoded; Rest: the rest
    QByteArray m_decoded; // reused for each piece of the packet
    wire::PacketStream m_packet;
};

} // namespace remotedata

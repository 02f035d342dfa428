#pragma once

#include "wire/soapmessages.h"

#include <functional>
#include <QByteArray>

namespace appserver {

// Takes the next piece of an answer; answers false when it cannot (the peer
// went away), which stops the writing.
using Sink = std::function<bool(const char* data, qsizetype size)>;

// The body of an answer, written piece by piece as the socket takes it. Its
// size is known before the first byte is written, so it goes out with its
// Content-Length.
class AnswerBody {
public:
    virtual ~AnswerBody() = default;
    virtual qsizetype size() const = 0;
    // Hands exactly size() bytes to `sink`; false when the sink or reading
    // what the body is made of failed, the body then cut short.
    virtual bool writeTo(const Sink& sink) = 0;

    QByteArray toByteArray(); // the whole body, for small answers and tests
};

// An envelope held as text, its one large Base64 element encoded only as it
// is written.
class TextAnswer : public AnswerBody {
public:
    explicit TextAnswer(wire::AnswerText text) : m_text(std::move(text)) {}
    qsizetype size() const override { return m_text.size(); }
    bool writeTo(const Sink& sink) override;

private:
    wire::AnswerText m_text;
};

} // namespace appserver

/*
 * Copies a text answer to a sink in pieces of at most 256 KiB, or gathers a whole body in memory
 * through the same writeTo.
 */
#include "answerbody.h"

#include <vector>

namespace appserver {

QByteArray AnswerBody::toByteArray() {
    QByteArray bytes;
    bytes.reserve(size());
    writeTo([&](const char* data, qsizetype length) {
        bytes.append(data, length);
        return true;
    });
    return bytes;
}

bool TextAnswer::writeTo(const Sink& sink) {
    constexpr qsizetype kChunk = 256 * 1024;
    std::vector<char> chunk(kChunk);
    for (qsizetype offset = 0; offset < m_text.size();) {
        const qsizetype read = m_text.read(offset, chunk.data(), kChunk);
        // A read that yields nothing ends the loop as a failure, because the offset would never
        // advance.
        if (read <= 0 || !sink(chunk.data(), read))
            return false;
        offset += read;
    }
    return true;
}

} // namespace appserver

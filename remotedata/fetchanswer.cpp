#include "fetchanswer.h"

#include "wire/base64.h"

#include <algorithm>
#include <cstring>

namespace remotedata {

namespace {

// An envelope that has not reached its return after this much is kept whole.
constexpr qsizetype kLongestHead = 64 * 1024;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum class HeadVerdict { NeedMore, Found, Other };

// Index of the '>' ending the tag whose name ends at `from`, stepping over
// quoted attribute values; -1 for a '<' inside, -2 when the bytes end first.
qsizetype endOfTag(const QByteArray& head, qsizetype from) {
    char quote = 0;
    for (qsizetype i = from; i < head.size(); ++i) {
        const char c = head[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>' || c == '<') {
            return c == '>' ? i : -1;
        }
    }
    return -2;
}

// Finds the start tag of the return in an answer's first bytes: after the
// XML declaration, exactly Envelope, Body, the operation and then return,
// start tags all, nothing else marked up between them. `contentStart` is
// where the return's content begins.
HeadVerdict findReturn(const QByteArray& head, qsizetype& contentStart) {
    qsizetype at = 0;
    if (head.startsWith("<?xml")) {
        const qsizetype end = head.indexOf("?>");
        if (end < 0)
            return HeadVerdict::NeedMore;
        at = end + 2;
    }
    static const QByteArrayView expected[] = {"Envelope", "Body", {}, "return"};
    for (const QByteArrayView localName : expected) {
        const qsizetype open = head.indexOf('<', at);
        if (open < 0 || open + 1 >= head.size())
            return HeadVerdict::NeedMore;
        const char first = head[open + 1];
        if (first == '!' || first == '?' || first == '/')
            return HeadVerdict::Other;
        qsizetype nameEnd = open + 1;
        while (nameEnd < head.size() && !isBlank(head[nameEnd]) && head[nameEnd] != '>' &&
               head[nameEnd] != '/')
            ++nameEnd;
        const qsizetype close = endOfTag(head, nameEnd);
        if (close == -2)
            return HeadVerdict::NeedMore;
        const QByteArrayView name = QByteArrayView(head).sliced(open + 1, nameEnd - open - 1);
        const QByteArrayView local = name.sliced(name.lastIndexOf(':') + 1);
        if (close < 0 || head[close - 1] == '/' || (!localName.isEmpty() && local != localName))
            return HeadVerdict::Other;
        at = close + 1;
    }
    contentStart = at;
    return HeadVerdict::Found;
}

} // namespace

void FetchAnswer::begin(const HttpHead& head) {
    const bool plain = head.field("Content-Encoding").isEmpty() ||
                       head.field("Content-Encoding").compare("identity", Qt::CaseInsensitive) == 0;
    m_stage = head.status == 200 && plain ? Stage::Head : Stage::Whole;
    if (m_stage == Stage::Whole) {
        const qint64 length = head.field("Content-Length").toLongLong();
        if (length > 0)
            m_text.reserve(std::min<qint64>(length, 1024LL * 1024 * 1024));
    }
}

void FetchAnswer::append(QByteArrayView bytes) {
    switch (m_stage) {
    case Stage::Head:
        m_head.append(bytes);
        readHead();
        break;
    case Stage::Content:
        readContent(bytes);
        break;
    case Stage::Whole:
    case Stage::Rest:
        m_text.append(bytes);
        break;
    }
}

void FetchAnswer::readHead() {
    qsizetype contentStart = 0;
    switch (findReturn(m_head, contentStart)) {
    case HeadVerdict::NeedMore:
        if (m_head.size() <= kLongestHead)
            return;
        [[fallthrough]];
    case HeadVerdict::Other:
        m_text = std::move(m_head);
        m_head.clear();
        m_stage = Stage::Whole;
        return;
    case HeadVerdict::Found:
        break;
    }
    const QByteArray content = m_head.sliced(contentStart);
    m_head.truncate(contentStart);
    m_stage = Stage::Content;
    readContent(content);
}

// Plain Base64 is decoded up to the first '<' or '&'; from there on the
// text is kept for the envelope reader. The unbroken run of whole quartets a
// piece usually is goes first, in one pass; the checks below see only what
// stopped it.
void FetchAnswer::readContent(QByteArrayView bytes) {
    bytes = decodeUnbrokenRun(bytes);
    if (bytes.isEmpty())
        return;
    const char* data = bytes.data();
    const auto* lt = static_cast<const char*>(std::memchr(data, '<', std::size_t(bytes.size())));
    const qsizetype stop = lt ? lt - data : bytes.size();
    const auto* amp = static_cast<const char*>(std::memchr(data, '&', std::size_t(stop)));
    const qsizetype end = amp ? amp - data : stop;
    QByteArrayView text = bytes.first(end);
    if (!m_text.isEmpty()) {
        // Complete the quartet the last piece began.
        const qsizetype missing = std::clamp<qsizetype>(4 - m_text.size(), 0, text.size());
        m_text.append(text.first(missing));
        text = text.sliced(missing);
        if (m_text.size() == 4 && decodeQuartets(m_text))
            m_text.clear();
    }
    if (m_text.isEmpty()) {
        const qsizetype whole = text.size() / 4 * 4;
        if (decodeQuartets(text.first(whole)))
            text = text.sliced(whole);
    }
    if (!text.isEmpty()) {
        m_text.append(text);
        if (m_text.size() >= 4)
            decodeCarefully();
    }
    if (end < bytes.size()) {
        keepTheRest();
        m_text.append(bytes.sliced(end));
    }
}

// Completes the quartet the last piece began when it is plain Base64, then
// decodes the whole quartets that follow up to the first that is not;
// answers what is left of the piece.
QByteArrayView FetchAnswer::decodeUnbrokenRun(QByteArrayView bytes) {
    const qsizetype missing = 4 - m_text.size();
    if (!m_text.isEmpty() && missing > 0 && bytes.size() >= missing) {
        char quartet[4];
        std::memcpy(quartet, m_text.constData(), std::size_t(m_text.size()));
        std::memcpy(quartet + m_text.size(), bytes.data(), std::size_t(missing));
        if (decodeLeadingQuartets(QByteArrayView(quartet, 4)) == 4) {
            m_text.clear();
            bytes = bytes.sliced(missing);
        }
    }
    return m_text.isEmpty() ? bytes.sliced(decodeLeadingQuartets(bytes)) : bytes;
}

qsizetype FetchAnswer::decodeLeadingQuartets(QByteArrayView text) {
    m_decoded.resize(text.size() / 4 * 3);
    const qsizetype decoded = wire::base64::decodeLeadingQuartets(text, m_decoded.data());
    if (decoded > 0)
        m_packet.append(QByteArrayView(m_decoded).first(decoded / 4 * 3));
    return decoded;
}

bool FetchAnswer::decodeQuartets(QByteArrayView quartets) {
    if (quartets.isEmpty())
        return true;
    // Padding ends the Base64: a quartet holding it waits for the end.
    if (std::memchr(quartets.data(), '=', std::size_t(quartets.size())) != nullptr)
        return false;
    m_decoded.resize(quartets.size() / 4 * 3);
    const std::optional<qsizetype> length = wire::base64::decode(quartets, m_decoded.data());
    if (!length)
        return false;
    m_packet.append(QByteArrayView(m_decoded).first(*length));
    return true;
}

// Text with blanks inside, or that is not Base64 at all: blanks go, whole
// quartets are decoded, and text that still does not decode is kept.
void FetchAnswer::decodeCarefully() {
    m_text.removeIf([](char c) { return isBlank(c); });
    const qsizetype whole = m_text.size() / 4 * 4;
    if (decodeQuartets(QByteArrayView(m_text).first(whole)))
        m_text.remove(0, whole);
    else
        keepTheRest();
}

// What is not decoded yet stays in m_text, and all that follows joins it.
void FetchAnswer::keepTheRest() {
    m_stage = Stage::Rest;
}

} // namespace remotedata

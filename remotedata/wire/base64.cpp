#include "base64.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace wire::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kInvalid = 0xFF000000u;

// For each character position in a quartet, the character's six bits already
// shifted into place, or kInvalid; OR-ing four look-ups gives the three bytes
// and, in the top byte, whether any character was not in the alphabet.
using ShiftedTable = std::array<std::uint32_t, 256>;

constexpr ShiftedTable shiftedTable(int shift) {
    ShiftedTable table{};
    for (std::uint32_t& entry : table)
        entry = kInvalid;
    for (std::uint32_t value = 0; value < 64; ++value)
        table[static_cast<unsigned char>(kAlphabet[value])] = value << shift;
    return table;
}

constexpr ShiftedTable kShift18 = shiftedTable(18);
constexpr ShiftedTable kShift12 = shiftedTable(12);
constexpr ShiftedTable kShift6 = shiftedTable(6);
constexpr ShiftedTable kShift0 = shiftedTable(0);

// The two characters of every 12 bits, so that three bytes encode with two
// look-ups.
using PairTable = std::array<std::array<char, 2>, 4096>;

constexpr PairTable pairTable() {
    PairTable table{};
    for (std::size_t bits = 0; bits < table.size(); ++bits)
        table[bits] = {kAlphabet[bits >> 6], kAlphabet[bits & 63]};
    return table;
}

constexpr PairTable kPairs = pairTable();

std::uint32_t quartetBits(const unsigned char* in) {
    return kShift18[in[0]] | kShift12[in[1]] | kShift6[in[2]] | kShift0[in[3]];
}

bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Decodes whole quartets of alphabet characters up to the first that is not
// one (padding, a blank, anything else) and answers how many characters were
// consumed. Each quartet is read before its bytes are stored, so `out` may
// be `in` itself or lie before it.
qsizetype decodeQuartets(const unsigned char* in, qsizetype length, char* out) {
    qsizetype at = 0;
    for (; at + 4 <= length; at += 4, out += 3) {
        const std::uint32_t bits = quartetBits(in + at);
        if ((bits & kInvalid) != 0)
            break;
        out[0] = static_cast<char>(bits >> 16);
        out[1] = static_cast<char>(bits >> 8);
        out[2] = static_cast<char>(bits);
    }
    return at;
}

// The group of two or three characters that ends an unpadded text (or the
// padded last quartet, without its '='), as one or two bytes.
bool decodeTail(const unsigned char* in, qsizetype count, char* out) {
    std::uint32_t bits = kShift18[in[0]] | kShift12[in[1]];
    if (count == 3)
        bits |= kShift6[in[2]];
    if ((bits & kInvalid) != 0)
        return false;
    out[0] = static_cast<char>(bits >> 16);
    if (count == 3)
        out[1] = static_cast<char>(bits >> 8);
    return true;
}

} // namespace

qsizetype encodedLength(qsizetype byteCount) {
    return (byteCount + 2) / 3 * 4;
}

void append(QByteArray& out, QByteArrayView bytes) {
    const qsizetype start = out.size();
    out.resize(start + encodedLength(bytes.size()));
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    char* to = out.data() + start;
    const qsizetype whole = bytes.size() - bytes.size() % 3;
    for (qsizetype at = 0; at < whole; at += 3, to += 4) {
        const std::uint32_t bits = std::uint32_t(in[at]) << 16 | std::uint32_t(in[at + 1]) << 8 |
                                   std::uint32_t(in[at + 2]);
        std::memcpy(to, kPairs[bits >> 12].data(), 2);
        std::memcpy(to + 2, kPairs[bits & 4095].data(), 2);
    }
    const qsizetype left = bytes.size() - whole;
    if (left == 0)
        return;
    const std::uint32_t bits =
        std::uint32_t(in[whole]) << 16 | (left == 2 ? std::uint32_t(in[whole + 1]) << 8 : 0);
    to[0] = kAlphabet[bits >> 18];
    to[1] = kAlphabet[(bits >> 12) & 63];
    to[2] = left == 2 ? kAlphabet[(bits >> 6) & 63] : '=';
    to[3] = '=';
}

std::optional<qsizetype> decode(QByteArrayView text, char* out) {
    qsizetype significant = text.size();
    while (significant > 0 && text[significant - 1] == '=')
        --significant;
    const qsizetype padding = text.size() - significant;
    // Padding fills the last quartet; a lone character left over encodes no
    // byte, so the text was cut or is not Base64 at all.
    if (padding > 2 || (padding > 0 && text.size() % 4 != 0) || significant % 4 == 1)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype whole = significant - significant % 4;
    if (decodeQuartets(in, whole, out) != whole)
        return std::nullopt;
    char* to = out + whole / 4 * 3;
    const qsizetype left = significant - whole;
    if (left == 0)
        return to - out;
    if (!decodeTail(in + whole, left, to))
        return std::nullopt;
    return to - out + left - 1;
}

std::optional<qsizetype> decodeInPlace(char* data, qsizetype from, qsizetype length) {
    const auto* in = reinterpret_cast<const unsigned char*>(data + from);
    const qsizetype consumed = decodeQuartets(in, length, data);
    // What follows the unbroken run (the padded end, or text broken by
    // blanks) moves down without its blanks and is decoded as a whole; it
    // never overtakes the text still to be moved.
    char* rest = data + consumed / 4 * 3;
    qsizetype kept = 0;
    for (qsizetype at = consumed; at < length; ++at) {
        if (!isBlank(in[at]))
            rest[kept++] = static_cast<char>(in[at]);
    }
    const std::optional<qsizetype> last = decode(QByteArrayView(rest, kept), rest);
    if (!last)
        return std::nullopt;
    return consumed / 4 * 3 + *last;
}

} // namespace wire::base64

#include "base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define WIRE_BASE64_AVX2 1
#endif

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
qsizetype decodeQuartetsScalar(const unsigned char* in, qsizetype length, char* out) {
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

// Encodes whole triples, three bytes to four characters.
void encodeTriplesScalar(const unsigned char* in, qsizetype length, char* to) {
    for (qsizetype at = 0; at + 3 <= length; at += 3, to += 4) {
        const std::uint32_t bits = std::uint32_t(in[at]) << 16 | std::uint32_t(in[at + 1]) << 8 |
                                   std::uint32_t(in[at + 2]);
        std::memcpy(to, kPairs[bits >> 12].data(), 2);
        std::memcpy(to + 2, kPairs[bits & 4095].data(), 2);
    }
}

#ifdef WIRE_BASE64_AVX2

// 24 bytes to 32 characters and back per step, in the two 128-bit lanes of
// AVX2 registers: the bits of each triple are spread over four bytes with a
// shuffle and two multiplications, and the alphabet's ranges are told apart
// with a comparison and a table of offsets. A block holding any character
// outside the alphabet stops the run where the scalar loop takes over.

__attribute__((target("avx2"))) __m256i sixBitGroups(__m256i bytes) {
    // Each lane's twelve bytes a b c, ... become b a c b per triple, so that
    // every six-bit group lies within one 16-bit half.
    const __m256i spread = _mm256_shuffle_epi8(
        bytes, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2, 1, 4, 3,
                                5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
    const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(spread, _mm256_set1_epi32(0x0fc0fc00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(spread, _mm256_set1_epi32(0x003f03f0)),
                                           _mm256_set1_epi32(0x01000010));
    return _mm256_or_si256(high, low);
}

__attribute__((target("avx2"))) __m256i alphabetOf(__m256i groups) {
    // 0..25 take 'A', 26..51 'a' - 26, 52..61 '0' - 52, 62 '+' - 62, 63 '/' - 63.
    __m256i range = _mm256_subs_epu8(groups, _mm256_set1_epi8(51));
    const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), groups);
    range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
    const __m256i offsets =
        _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                         'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                         '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), groups);
}

// Answers how many input bytes were encoded (a multiple of 24); each step
// reads 28 bytes.
__attribute__((target("avx2"))) qsizetype encodeAvx2(const unsigned char* in, qsizetype length,
                                                     char* to) {
    qsizetype at = 0;
    for (; at + 28 <= length; at += 24, to += 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at + 12));
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), alphabetOf(sixBitGroups(bytes)));
    }
    return at;
}

// Answers how many characters were decoded (a multiple of 32). Each step
// stores 32 bytes of which 24 count, so the loop stops while at least 12
// characters are left; the store never passes the characters not yet read,
// which keeps decoding in place safe.
__attribute__((target("avx2"))) qsizetype decodeAvx2(const unsigned char* in, qsizetype length,
                                                     char* out) {
    const __m256i nibbleMask = _mm256_set1_epi8(0x2f);
    const __m256i lowCheck =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highCheck =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i packLane =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i packLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
    qsizetype at = 0;
    for (; at + 44 <= length; at += 32, out += 24) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibbleMask);
        const __m256i low = _mm256_and_si256(text, nibbleMask);
        if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowCheck, low),
                                _mm256_shuffle_epi8(highCheck, high)))
            break;
        const __m256i slash = _mm256_cmpeq_epi8(text, nibbleMask);
        const __m256i groups =
            _mm256_add_epi8(text, _mm256_shuffle_epi8(roll, _mm256_add_epi8(slash, high)));
        const __m256i pairs = _mm256_maddubs_epi16(groups, _mm256_set1_epi32(0x01400140));
        const __m256i triples = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(triples, packLane), packLanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    }
    return at;
}

bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#endif

qsizetype decodeQuartets(const unsigned char* in, qsizetype length, char* out) {
    qsizetype at = 0;
#ifdef WIRE_BASE64_AVX2
    if (hasAvx2())
        at = decodeAvx2(in, length, out);
#endif
    return at + decodeQuartetsScalar(in + at, length - at, out + at / 4 * 3);
}

void encodeTriples(const unsigned char* in, qsizetype length, char* to) {
    qsizetype at = 0;
#ifdef WIRE_BASE64_AVX2
    if (hasAvx2())
        at = encodeAvx2(in, length, to);
#endif
    encodeTriplesScalar(in + at, length - at, to + at / 3 * 4);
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
    encodeTriples(in, whole, to);
    to += whole / 3 * 4;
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

qsizetype decodeLeadingQuartets(QByteArrayView text, char* out) {
    return decodeQuartets(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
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

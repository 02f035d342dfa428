#include "gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace remotedata {

namespace {

constexpr int kGzipWindow = 16 + MAX_WBITS; // zlib's switch for the gzip wrapper
constexpr qsizetype kChunk = 256 * 1024;
// Past this much output, an answer may be at most kLargestRatio times what it
// took in. Qt Network holds its own decompression to the same rule; XML
// answers stay well below it.
constexpr qsizetype kRatioCheckAfter = 10 * 1024 * 1024;
constexpr qsizetype kLargestRatio = 40;

bool expandsTooFar(const z_stream& stream) {
    return stream.total_out > static_cast<uLong>(kRatioCheckAfter) &&
           stream.total_out / kLargestRatio > stream.total_in;
}

// zlib counts its input in uInt: a larger answer goes in pieces.
void feed(z_stream& stream, QByteArrayView& rest) {
    if (stream.avail_in > 0 || rest.isEmpty())
        return;
    const auto piece = std::min<qsizetype>(rest.size(), std::numeric_limits<uInt>::max());
    // zlib takes non-const input pointers but does not write through them.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
    stream.avail_in = static_cast<uInt>(piece);
    rest = rest.sliced(piece);
}

} // namespace

std::variant<QByteArray, GunzipFailure> gunzip(QByteArrayView compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        return GunzipFailure::Damaged;
    QByteArray output;
    // Most answers are a few kilobytes: the first room is a guess from the
    // input, not a whole chunk taken and given back on every call.
    qsizetype room = std::clamp<qsizetype>(compressed.size() * 8, 4096, kChunk);
    int result = Z_OK;
    while (result == Z_OK && !expandsTooFar(stream)) {
        feed(stream, compressed);
        const qsizetype start = output.size();
        output.resize(start + room);
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + start);
        stream.avail_out = static_cast<uInt>(room);
        result = inflate(&stream, Z_NO_FLUSH);
        output.resize(start + room - static_cast<qsizetype>(stream.avail_out));
        room = kChunk;
    }
    const bool tooExpanded = expandsTooFar(stream);
    inflateEnd(&stream);
    if (tooExpanded)
        return GunzipFailure::TooExpanded;
    if (result != Z_STREAM_END)
        return GunzipFailure::Damaged;
    return output;
}

} // namespace remotedata

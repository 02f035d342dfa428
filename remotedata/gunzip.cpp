#include "gunzip.h"

#include <zlib.h>

namespace remotedata {

namespace {

constexpr int kGzipWindow = 16 + MAX_WBITS; // zlib's switch for the gzip wrapper
constexpr qsizetype kChunk = 256 * 1024;

} // namespace

std::optional<QByteArray> gunzip(QByteArrayView compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        return std::nullopt;
    // zlib takes non-const input pointers but does not write through them.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    QByteArray output;
    int result = Z_OK;
    while (result == Z_OK) {
        const qsizetype start = output.size();
        output.resize(start + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(output.data() + start);
        stream.avail_out = static_cast<uInt>(kChunk);
        result = inflate(&stream, Z_NO_FLUSH);
        output.resize(start + kChunk - static_cast<qsizetype>(stream.avail_out));
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return output;
}

} // namespace remotedata

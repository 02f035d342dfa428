/*
 * Compresses and expands whole byte arrays in memory with zlib, both directions sharing one window
 * setting so that each reads what the other writes. Failure comes back as an empty array, never as
 * partial data.
 */
#include "gzipdata.h"

#include <zlib.h>

namespace testsupport {

namespace {

constexpr int kGzipWindow = 16 + MAX_WBITS; // zlib's switch for the gzip wrapper

Bytef* bytesOf(const QByteArray& bytes) {
    // zlib takes non-const input pointers but does not write through them.
    return reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
}

} // namespace

QByteArray gzipped(const QByteArray& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))),
                   Qt::Uninitialized);
    // deflateBound() gave the worst-case size for this stream's settings, so one deflate() call
    // with Z_FINISH can take all the input and end the stream.
    stream.next_in = bytesOf(bytes);
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const bool finished = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(finished ? static_cast<qsizetype>(stream.total_out) : 0);
    deflateEnd(&stream);
    return out;
}

QByteArray gunzipped(const QByteArray& compressed) {
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        return {};
    QByteArray output;
    char buffer[16384];
    stream.next_in = bytesOf(compressed);
    stream.avail_in = static_cast<uInt>(compressed.size());
    // The expanded size is unknown, so output is gathered in chunks. Input that is cut short or
    // empty ends the loop too: inflate() then makes no progress and returns Z_BUF_ERROR.
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        output.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? output : QByteArray();
}

} // namespace testsupport

#include "compression.h"

#include <algorithm>
#include <QList>
#include <stdexcept>
#include <zlib.h>

namespace appserver {

bool acceptsGzip(const QByteArray& acceptEncoding) {
    for (const QByteArray& coding : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = coding.split(';');
        if (parts.first().trimmed().toLower() != "gzip")
            continue;
        bool refused = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts[i].trimmed().toLower();
            if (parameter.startsWith("q=") && parameter.mid(2).toDouble() == 0.0)
                refused = true;
        }
        return !refused;
    }
    return false;
}

namespace {

// The window need not be larger than the input: a window and hash table of
// the input's size compress it exactly as well, and a small answer is not
// made to set up (and clear) the half megabyte of the largest ones.
int windowBitsFor(qsizetype size) {
    int bits = 9; // the smallest window zlib writes in gzip form
    while (bits < MAX_WBITS && (qsizetype(1) << bits) < size)
        ++bits;
    return bits;
}

} // namespace

QByteArray gzip(const QByteArray& bytes) {
    z_stream stream{};
    const int windowBits = windowBitsFor(bytes.size());
    const int memoryLevel = std::max(1, windowBits - 7); // 8 at the largest window
    // 16 more: gzip header and trailer.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + windowBits, memoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start the gzip compressor");
    QByteArray output(
        static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))),
        Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    const auto written = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("gzip compression failed");
    output.truncate(written);
    return output;
}

} // namespace appserver

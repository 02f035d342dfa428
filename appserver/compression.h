#pragma once

#include <QByteArray>

namespace appserver {

// Whether an Accept-Encoding header value lets the answer travel gzipped
// (a "gzip" coding without q=0).
bool acceptsGzip(const QByteArray& acceptEncoding);

// The bytes in gzip format (RFC 1952), at zlib's fastest level: answers are
// mostly Base64 of report templates, where the slower levels gain little.
// Qt has no gzip writer (qCompress writes its own framing), hence zlib.
QByteArray gzip(const QByteArray& bytes);

} // namespace appserver

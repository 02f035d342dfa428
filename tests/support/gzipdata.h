#pragma once

#include <QByteArray>

namespace testsupport {

// The bytes in gzip format, as a server or a client would send them.
QByteArray gzipped(const QByteArray& bytes);

// The bytes of a whole gzip stream; empty when it is damaged or cut short.
QByteArray gunzipped(const QByteArray& compressed);

} // namespace testsupport

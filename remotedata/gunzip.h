#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>

namespace remotedata {

// The bytes of a whole gzip stream (RFC 1952), or nothing when the stream is
// damaged or ends before its last block: an answer cut short in transit must
// not pass for a shorter one.
std::optional<QByteArray> gunzip(QByteArrayView compressed);

} // namespace remotedata

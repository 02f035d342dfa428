#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <variant>

namespace remotedata {

enum class GunzipFailure {
    Damaged,     // not gzip, or ends before its last block
    TooExpanded, // grows past the ratio no real answer reaches
};

// The bytes of a whole gzip stream (RFC 1952), or why there are none: an
// answer cut short in transit must not pass for a shorter one, and a few
// kilobytes that expand to gigabytes must not be expanded.
std::variant<QByteArray, GunzipFailure> gunzip(QByteArrayView compressed);

} // namespace remotedata

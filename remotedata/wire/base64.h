#pragma once

// Base64 (standard alphabet) for the large payloads of the wire: blobs in a
// data packet and the packet inside an envelope, each tens of megabytes.
//
// Written by hand because Qt's codec goes through a chain of comparisons for
// every character and the packaged C libraries are no faster (or are built
// for constant time instead); whole groups here take one table look-up per
// character, or, on processors with AVX2, go 24 bytes a step through vector
// registers, and decoding can run in place in the buffer that holds the text.

#include <optional>
#include <QByteArray>
#include <QByteArrayView>

namespace wire::base64 {

qsizetype encodedLength(qsizetype byteCount);

// Appends the Base64 form of `bytes`, with '=' padding.
void append(QByteArray& out, QByteArrayView bytes);

// Decodes `text` into `out`, which has room for text.size() * 3 / 4 bytes;
// `out` may be text.data() itself or lie before it in the same buffer. The
// text is whole quartets, the last one padded with one or two '=', or
// unpadded with a final group of two or three characters; anything else
// (blanks included) gives nullopt. Answers the number of bytes written.
std::optional<qsizetype> decode(QByteArrayView text, char* out);

// Decodes the whole quartets at the start of `text` up to the first that
// holds anything but alphabet characters (padding, a blank, markup) into
// `out`, which has room for text.size() * 3 / 4 bytes; answers how many
// characters were decoded, a multiple of four.
qsizetype decodeLeadingQuartets(QByteArrayView text, char* out);

// Decodes the text at data[from, from + length) into data[0, ...), with
// ASCII blanks and line breaks anywhere in the text ignored; otherwise as
// strict as decode(). The text's bytes are overwritten either way.
std::optional<qsizetype> decodeInPlace(char* data, qsizetype from, qsizetype length);

} // namespace wire::base64

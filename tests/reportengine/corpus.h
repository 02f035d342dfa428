#pragma once

#include <QByteArray>
#include <QString>

namespace enginetest {

// Folder of the template corpus and the broken inputs, beside the sources.
QString corpusDir();
QString brokenDir();

QByteArray readFile(const QString& path);

// The golden listing kept at `expectedPath`; with FOLHASTRO_UPDATE_GOLDEN=1
// in the environment it is first rewritten with `listing`, after a deliberate
// change (then read the diff).
QString goldenListing(const QString& expectedPath, const QString& listing);

// Annotated hex as kept in the corpus: hex byte pairs, 'quoted' ASCII text,
// and '#' comments to the end of the line.
QByteArray parseAnnotatedHex(const QByteArray& source);

// A corpus file as template bytes: .hex files are decoded, others taken as they are.
QByteArray templateBytes(const QString& path);

} // namespace enginetest

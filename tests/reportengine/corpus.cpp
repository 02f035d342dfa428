/*
 * Finds and reads the test inputs: plain files, listings to compare with, and templates kept as
 * annotated hex.
 */
#include "corpus.h"

#include <QFile>
#include <QList>

namespace enginetest {

QString corpusDir() {
    return QStringLiteral(ENGINE_TEST_DIR "/corpus");
}

QString brokenDir() {
    return QStringLiteral(ENGINE_TEST_DIR "/broken");
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// The answer comes from disk even after a rewrite, so an update run compares the listing with what
// was really stored.
QString goldenListing(const QString& expectedPath, const QString& listing) {
    if (qEnvironmentVariableIntValue("FOLHASTRO_UPDATE_GOLDEN") == 1) {
        QFile file(expectedPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(listing.toUtf8());
    }
    return QString::fromUtf8(readFile(expectedPath));
}

// For example, "41 'BC' # note" gives the three bytes ABC. Comments are cut and words split at
// spaces before quotes are looked at, so quoted text can hold neither '#' nor a space.
QByteArray parseAnnotatedHex(const QByteArray& source) {
    QByteArray bytes;
    for (QByteArray line : source.split('\n')) {
        if (const qsizetype comment = line.indexOf('#'); comment >= 0)
            line.truncate(comment);
        for (const QByteArray& word : line.simplified().split(' ')) {
            if (word.startsWith('\'') && word.endsWith('\'') && word.size() >= 2)
                bytes += word.mid(1, word.size() - 2);
            else if (!word.isEmpty())
                bytes += QByteArray::fromHex(word);
        }
    }
    return bytes;
}

QByteArray templateBytes(const QString& path) {
    const QByteArray content = readFile(path);
    return path.endsWith(u".hex") ? parseAnnotatedHex(content) : content;
}

} // namespace enginetest

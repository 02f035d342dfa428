#pragma once

#include <QString>

namespace folhastro::signtool {

// A failed step of the tool; the text is what the maker reads.
struct ToolError {
    QString message;
};

// Makes a new key pair: the public key goes to `publicKeyPath` as hex text,
// the secret key to `secretKeyPath` only, created with owner-only
// permissions. Neither file may exist beforehand, so a key is never
// overwritten and never lands in a file someone else can already read.
void makeKeyPair(const QString& publicKeyPath, const QString& secretKeyPath);

// Signs `filePath` with the secret key read from `secretKeyPath` and writes
// the detached signature (64 raw bytes) to `filePath` + ".sig". Answers the
// signature file's path.
QString signFile(const QString& secretKeyPath, const QString& filePath);

} // namespace folhastro::signtool

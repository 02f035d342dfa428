/*
 * Makes an Ed25519 key pair as two hex text files, and signs a whole file into a raw signature
 * file beside it. Both entry points initialise libsodium first and keep the binary secret key in a
 * holder that clears itself, also when an exception leaves the function. The hex line that
 * makeKeyPair writes is the form signFile reads back. A failed step throws ToolError with the path
 * or cause, so a normal return means the output was written.
 */
#include "signing.h"

#include <QFile>
#include <QSaveFile>
#include <sodium.h>

using namespace Qt::StringLiterals;

namespace folhastro::signtool {

namespace {

// Holds a secret key and wipes it from memory on every way out.
class SecretKey {
public:
    SecretKey() = default;
    ~SecretKey() { sodium_memzero(bytes, sizeof bytes); }
    // A copy would put the key into a second buffer, so functions fill the one holder by
    // reference.
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;

    unsigned char bytes[crypto_sign_SECRETKEYBYTES];
};

void initSodium() {
    // sodium_init answers 1 when the library is already set up, so only a negative result is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0)
        throw ToolError{u"libsodium could not be initialised"_s};
}

QByteArray toHex(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex also writes a terminating NUL and needs room for it: 32 bytes take a buffer
    // of 65, and the chop leaves 64 digits.
    QByteArray hex(static_cast<qsizetype>(size * 2 + 1), '\0');
    sodium_bin2hex(hex.data(), static_cast<size_t>(hex.size()), bytes, size);
    hex.chop(1);
    return hex;
}

// Writes `text` plus a line end to a file that must not exist yet.
void writeNewFile(const QString& path, const QByteArray& text, QFileDevice::Permissions mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode))
        throw ToolError{u"cannot create %1: %2"_s.arg(path, file.errorString())};
    // The flush brings a late write error, such as a full disk, to light here, where it can still
    // be thrown.
    if (file.write(text + '\n') != text.size() + 1 || !file.flush())
        throw ToolError{u"cannot write %1: %2"_s.arg(path, file.errorString())};
}

void readSecretKey(const QString& path, SecretKey& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError{u"cannot read %1: %2"_s.arg(path, file.errorString())};
    // Trimming drops the line end that writeNewFile adds; with a null end pointer sodium_hex2bin
    // fails on any text left unparsed.
    QByteArray hex = file.readAll().trimmed();
    size_t length = 0;
    const int decoded = sodium_hex2bin(key.bytes, sizeof key.bytes, hex.constData(),
                                       static_cast<size_t>(hex.size()), nullptr, &length, nullptr);
    sodium_memzero(hex.data(), static_cast<size_t>(hex.size()));
    // Shorter hex decodes without an error, so the length is checked too: a public key's 64 digits
    // give 32 bytes, not the 64 needed.
    if (decoded != 0 || length != sizeof key.bytes)
        throw ToolError{u"%1 does not hold a secret key"_s.arg(path)};
}

} // namespace

void makeKeyPair(const QString& publicKeyPath, const QString& secretKeyPath) {
    initSodium();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    SecretKey secretKey;
    crypto_sign_keypair(publicKey, secretKey.bytes);

    QByteArray secretHex = toHex(secretKey.bytes, sizeof secretKey.bytes);
    try {
        writeNewFile(secretKeyPath, secretHex, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (...) {
        // QByteArray does not clear its memory when freed, so the hex text is wiped on the failure
        // path as well.
        sodium_memzero(secretHex.data(), static_cast<size_t>(secretHex.size()));
        throw;
    }
    sodium_memzero(secretHex.data(), static_cast<size_t>(secretHex.size()));
    writeNewFile(publicKeyPath, toHex(publicKey, sizeof publicKey),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::ReadOther);
}

QString signFile(const QString& secretKeyPath, const QString& filePath) {
    initSodium();
    SecretKey secretKey;
    readSecretKey(secretKeyPath, secretKey);

    // Mapping the file spares reading a large executable into memory.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw ToolError{u"cannot read %1: %2"_s.arg(filePath, file.errorString())};
    // An empty file cannot be mapped, so it gets a message of its own.
    if (file.size() == 0)
        throw ToolError{u"%1 is empty"_s.arg(filePath)};
    const uchar* content = file.map(0, file.size());
    if (!content)
        throw ToolError{u"cannot read %1: %2"_s.arg(filePath, file.errorString())};

    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, content, static_cast<unsigned long long>(file.size()),
                         secretKey.bytes);

    const QString signaturePath = filePath + u".sig"_s;
    // QSaveFile writes to a temporary file that takes the final name only on commit, so a failed
    // write leaves an earlier signature as it was.
    QSaveFile output(signaturePath);
    if (!output.open(QIODevice::WriteOnly) ||
        output.write(reinterpret_cast<const char*>(signature), sizeof signature) !=
            static_cast<qint64>(sizeof signature) ||
        !output.commit())
        throw ToolError{u"cannot write %1: %2"_s.arg(signaturePath, output.errorString())};
    return signaturePath;
}

} // namespace folhastro::signtool

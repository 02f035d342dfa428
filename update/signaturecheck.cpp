/*
 * Decodes a hex public key and checks a file's detached Ed25519 signature against it with
 * libsodium. A key of the wrong size is accepted at construction and makes every check answer
 * false.
 */
#include "signaturecheck.h"

#include <QFile>
#include <sodium.h>
#include <utility>

namespace folhastro {

SignatureCheck::SignatureCheck(QByteArray publicKey) : m_publicKey(std::move(publicKey)) {}

std::optional<QByteArray> SignatureCheck::publicKeyFromHex(const QString& hex) {
    const QByteArray key = QByteArray::fromHex(hex.toLatin1());
    // fromHex skips characters that are not hex digits, so sizes alone do not suffice: 63 digits
    // and a space still decode to 32 bytes, and only the comparison with the re-encoded key
    // rejects them.
    if (hex.size() != 2 * crypto_sign_PUBLICKEYBYTES || key.size() != crypto_sign_PUBLICKEYBYTES ||
        key.toHex().compare(hex.toLatin1(), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return key;
}

bool SignatureCheck::verifiesFile(const QString& path, const QByteArray& signature) const {
    // libsodium gets bare pointers for key and signature and reads fixed lengths, so both sizes
    // must be right beforehand.
    if (sodium_init() < 0 || m_publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        signature.size() != crypto_sign_BYTES)
        return false;
    // Mapping the file spares reading a large executable into memory.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    const uchar* content = file.map(0, file.size());
    if (!content)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()), content,
               static_cast<unsigned long long>(file.size()),
               reinterpret_cast<const unsigned char*>(m_publicKey.constData())) == 0;
}

} // namespace folhastro

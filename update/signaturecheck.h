#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace folhastro {

// Checks the maker's Ed25519 detached signature (64 raw bytes) over a whole
// file, with the maker's public key.
class SignatureCheck {
public:
    // `publicKey` holds the key's 32 raw bytes.
    explicit SignatureCheck(QByteArray publicKey);

    // The raw key from its 64 hex digits; nothing when the text is not one.
    static std::optional<QByteArray> publicKeyFromHex(const QString& hex);

    // Whether `signature` was made by the key's owner over exactly the
    // file's content. A missing, empty or unreadable file does not verify.
    bool verifiesFile(const QString& path, const QByteArray& signature) const;

private:
    QByteArray m_publicKey;
};

} // namespace folhastro

/*
 * Makes a new libsodium signing key pair for each instance and signs content with its secret half.
 */
#pragma once

// A key pair made for one test run, standing in for the maker's.
#include <QByteArray>
#include <sodium.h>

struct TestKeys {
    // Both arrays get their full length here because crypto_sign_keypair() writes through raw
    // pointers and cannot resize them.
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};

    TestKeys() {
        // A repeated call answers 1, so only a negative result is a failure.
        if (sodium_init() < 0)
            qFatal("libsodium could not be initialised");
        crypto_sign_keypair(bytes(publicKey), bytes(secretKey));
    }

    QByteArray sign(const QByteArray& content) const {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(bytes(signature), nullptr,
                             reinterpret_cast<const unsigned char*>(content.constData()),
                             static_cast<unsigned long long>(content.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }

private:
    static unsigned char* bytes(QByteArray& array) {
        return reinterpret_cast<unsigned char*>(array.data());
    }
};

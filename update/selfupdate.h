#pragma once

#include "signaturecheck.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QUrl;

namespace folhastro {

class ExecutableSwap;

// What became of one update.
enum class UpdateStatus {
    Installed,            // the new executable is in place, the previous one kept beside it
    ExecutableInUse,      // a previous executable that cannot be deleted holds its name
    SignatureUnavailable, // no signature could be fetched (none published, no server)
    DownloadFailed,       // the executable did not arrive whole
    SignatureMismatch,    // the file is not what the maker signed
    NotMarkedRunnable,    // the new file could not be made executable
    NotPutInPlace,        // the new file could not take the executable's name
};

// One run of the update: downloads the new executable beside the program
// folder's one and accepts it only when the maker's signature, published at
// the same URL + ".sig", verifies; only then does it take the executable's
// name, the previous one kept beside it. Whatever fails, or wherever the run
// is killed, the executable's name holds a whole program.
class SelfUpdate : public QObject {
    Q_OBJECT
public:
    SelfUpdate(QNetworkAccessManager& network, SignatureCheck check);

    UpdateStatus run(const QUrl& url, const QString& programFolder, const QString& baseName);

    // The URL of the signature published beside `url`.
    static QUrl signatureUrl(const QUrl& url);

Q_SIGNALS:
    // The previous executable's name is free and the download begins.
    void downloading();
    // Progress of the executable's download; a total the server does not
    // announce is 0.
    void progress(qint64 received, qint64 total);

private:
    UpdateStatus downloadAndInstall(const QUrl& url, const ExecutableSwap& swap);

    QNetworkAccessManager& m_network;
    SignatureCheck m_check;
};

} // namespace folhastro

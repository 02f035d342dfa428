#pragma once

#include "signaturecheck.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QUrl;

namespace folhastro {

// What became of one update.
enum class UpdateStatus {
    Installed,            // the new executable is in place, the previous one kept beside it
    ExecutableInUse,      // the current executable could not be moved aside
    SignatureUnavailable, // no signature could be fetched (none published, no server)
    DownloadFailed,       // the executable did not arrive whole
    SignatureMismatch,    // the file is not what the maker signed
    NotMarkedRunnable,    // the new file could not be made executable
};

// One run of the update: moves the program folder's executable aside,
// downloads the new one under its name and accepts it only when the maker's
// signature, published at the same URL + ".sig", verifies. Whatever fails,
// the previous executable is back under its own name afterwards.
class SelfUpdate : public QObject {
    Q_OBJECT
public:
    SelfUpdate(QNetworkAccessManager& network, SignatureCheck check);

    UpdateStatus run(const QUrl& url, const QString& programFolder, const QString& baseName);

    // The URL of the signature published beside `url`.
    static QUrl signatureUrl(const QUrl& url);

Q_SIGNALS:
    // The executable has been moved aside and the download begins.
    void downloading();
    // Progress of the executable's download; a total the server does not
    // announce is 0.
    void progress(qint64 received, qint64 total);

private:
    QNetworkAccessManager& m_network;
    SignatureCheck m_check;
};

} // namespace folhastro

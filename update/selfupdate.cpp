#include "selfupdate.h"

#include "executablefiles.h"
#include "httpdownload.h"

#include <QFile>
#include <QUrl>
#include <utility>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

// A detached signature is 64 bytes; anything much larger is not one.
constexpr qint64 maxSignatureSize = 1024;

} // namespace

SelfUpdate::SelfUpdate(QNetworkAccessManager& network, SignatureCheck check)
    : m_network(network), m_check(std::move(check)) {}

QUrl SelfUpdate::signatureUrl(const QUrl& url) {
    QUrl signature = url;
    signature.setPath(url.path() + u".sig"_s);
    return signature;
}

UpdateStatus SelfUpdate::run(const QUrl& url, const QString& programFolder,
                             const QString& baseName) {
    const ExecutableSwap swap(programFolder, baseName);
    const bool previousNameFree = swap.freePreviousName();
    Q_EMIT downloading();
    // The previous executable would have nowhere to go.
    if (!previousNameFree)
        return UpdateStatus::ExecutableInUse;
    const UpdateStatus status = downloadAndInstall(url, swap);
    if (status != UpdateStatus::Installed)
        swap.discardDownload();
    return status;
}

// The new executable is written beside the current one and checked there;
// the program's own name changes only in the final rename.
UpdateStatus SelfUpdate::downloadAndInstall(const QUrl& url, const ExecutableSwap& swap) {
    // The signature comes first, so an unsigned file is never written.
    QByteArray signature;
    if (!HttpDownload(m_network)
             .toMemory(signatureUrl(url), maxSignatureSize, signature)
             .succeeded())
        return UpdateStatus::SignatureUnavailable;

    HttpDownload download(m_network);
    connect(&download, &HttpDownload::progress, this, &SelfUpdate::progress);
    if (!download.toFile(url, swap.downloadPath()).succeeded())
        return UpdateStatus::DownloadFailed;
    if (!m_check.verifiesFile(swap.downloadPath(), signature))
        return UpdateStatus::SignatureMismatch;
    if (!swap.markDownloadRunnable())
        return UpdateStatus::NotMarkedRunnable;
    if (!swap.install())
        return UpdateStatus::NotPutInPlace;
    return UpdateStatus::Installed;
}

} // namespace folhastro

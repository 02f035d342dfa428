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
    ExecutableSwap swap(programFolder, baseName);
    const bool nameFree = swap.moveCurrentAside();
    Q_EMIT downloading();
    // Writing over an executable that could not be moved aside would ruin
    // the only working program in the folder.
    if (!nameFree)
        return UpdateStatus::ExecutableInUse;

    // The signature comes first, so an unsigned file never lands in the
    // program folder.
    QByteArray signature;
    if (!HttpDownload(m_network)
             .toMemory(signatureUrl(url), maxSignatureSize, signature)
             .succeeded()) {
        swap.restorePrevious();
        return UpdateStatus::SignatureUnavailable;
    }

    HttpDownload download(m_network);
    connect(&download, &HttpDownload::progress, this, &SelfUpdate::progress);
    if (!download.toFile(url, swap.currentPath()).succeeded()) {
        swap.restorePrevious();
        return UpdateStatus::DownloadFailed;
    }
    if (!m_check.verifiesFile(swap.currentPath(), signature)) {
        swap.restorePrevious();
        return UpdateStatus::SignatureMismatch;
    }
    if (!swap.markNewExecutable()) {
        swap.restorePrevious();
        return UpdateStatus::NotMarkedRunnable;
    }
    return UpdateStatus::Installed;
}

} // namespace folhastro

// Runs one update as the updater dialog does, in a process of its own, so a
// test can kill it midway: updaterun URL PROGRAM_FOLDER PUBLIC_KEY_HEX.
// Exits with 0 when the new executable is in place, 1 when the update failed.
#include "update/selfupdate.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QUrl>

using namespace Qt::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const auto key = arguments.size() == 4
                         ? folhastro::SignatureCheck::publicKeyFromHex(arguments[3])
                         : std::nullopt;
    if (!key)
        return 2;
    QNetworkAccessManager network;
    folhastro::SelfUpdate update(network, folhastro::SignatureCheck(*key));
    const auto status = update.run(QUrl(arguments[1]), arguments[2], u"Folhastro"_s);
    return status == folhastro::UpdateStatus::Installed ? 0 : 1;
}

#pragma once

#include <QByteArray>
#include <QDialog>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

class QLabel;
class QProgressBar;
class QPushButton;

namespace folhastro {

// Where the updater takes its executable from and how it checks it.
struct UpdaterSettings {
    QString programFolder; // folder of the executable that is replaced
    QUrl url;              // the published executable; its signature is at url + ".sig"
    QByteArray publicKey;  // the maker's Ed25519 public key, 32 raw bytes
};

// The build's settings: the running executable's folder, the update host and
// port and the maker's public key chosen when the program was built.
UpdaterSettings builtInUpdaterSettings();

// The updater: replaces the program's executable with the newest published
// one and restarts the program. The download and its checks live in
// SelfUpdate; the dialog only shows them.
class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    explicit TForm1(UpdaterSettings settings, QWidget* parent = nullptr);

    // Downloads `url` as the executable `name` in the program folder, keeps
    // the previous one beside it and offers the restart when all went well.
    // Failures are not shown: the buttons and the label tell.
    void BaixarAtualizacao(const QUrl& url, const QString& name);

    // Download progress: the bar's maximum and position; an unknown total
    // (0) shows an empty bar.
    void MostrarProgresso(qint64 progress, qint64 progressMax);

    // Controls, for the tests that drive the dialog.
    QLabel* lbProgresso() const { return m_lbProgresso; }
    QProgressBar* progressBar1() const { return m_progressBar1; }
    QPushButton* bitBtn1() const { return m_bitBtn1; }     // "Iniciar"
    QPushButton* btnFechar() const { return m_btnFechar; } // closes the dialog
    QPushButton* btnInciar() const { return m_btnInciar; } // ends and restarts the program

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void setStatus(const QString& text);
    void offerRestart(bool restart);
    void bitBtn1Click();
    void btnInciarClick();

    UpdaterSettings m_settings;
    QNetworkAccessManager m_network;

    QLabel* m_lbProgresso = nullptr;
    QProgressBar* m_progressBar1 = nullptr;
    QPushButton* m_bitBtn1 = nullptr;
    QPushButton* m_btnFechar = nullptr;
    QPushButton* m_btnInciar = nullptr;
};

} // namespace folhastro

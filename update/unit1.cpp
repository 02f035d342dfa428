#include "unit1.h"

#include "app/fixedwindow.h"
#include "executablefiles.h"
#include "selfupdate.h"
#include "update/updatesettings.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

const QString executableBaseName = u"Folhastro"_s;

// The path is the one the maker publishes under, whatever the platform.
QUrl builtInUpdateUrl() {
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(QString::fromLatin1(updatesettings::host));
    url.setPort(updatesettings::port);
    url.setPath(u"/repositorio/diversos/Folhastro.exe"_s);
    return url;
}

QPushButton* addButton(const QString& text, const QRect& geometry, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(geometry);
    return button;
}

} // namespace

UpdaterSettings builtInUpdaterSettings() {
    // CMake has checked the key's form; an unusable key would only make
    // every download fail its check.
    return {QCoreApplication::applicationDirPath(), builtInUpdateUrl(),
            SignatureCheck::publicKeyFromHex(QString::fromLatin1(updatesettings::publicKeyHex))
                .value_or(QByteArray())};
}

TForm1::TForm1(QWidget* parent) : TForm1(builtInUpdaterSettings(), parent) {}

TForm1::TForm1(UpdaterSettings settings, QWidget* parent)
    : QDialog(parent), m_settings(std::move(settings)) {
    setUpFixedWindow(*this, QSize(486, 127), u"Atualizar Aplicativo"_s,
                     QFont(u"MS Sans Serif"_s, 8));
    createControls();
}

void TForm1::createControls() {
    m_lbProgresso = new QLabel(this);
    m_lbProgresso->setFont(QFont(u"MS Sans Serif"_s, 10));
    m_lbProgresso->move(17, 14);
    m_progressBar1 = new QProgressBar(this);
    m_progressBar1->setGeometry(15, 40, 456, 22);
    m_progressBar1->setTextVisible(false);
    // Created in tab order: progress bar, BtnInciar, "Iniciar", BtnFechar.
    m_btnInciar = addButton(u"Fechar"_s, {370, 80, 101, 25}, this);
    m_bitBtn1 = addButton(u"Iniciar"_s, {15, 80, 111, 25}, this);
    m_btnFechar = addButton(u"Fechar"_s, {370, 80, 101, 25}, this);

    connect(m_bitBtn1, &QPushButton::clicked, this, &TForm1::bitBtn1Click);
    connect(m_btnFechar, &QPushButton::clicked, this, &QDialog::close);
    connect(m_btnInciar, &QPushButton::clicked, this, &TForm1::btnInciarClick);
    offerRestart(false);
}

void TForm1::showEvent(QShowEvent* event) {
    setStatus(u"Clique em iniciar "_s);
    offerRestart(false);
    QDialog::showEvent(event);
}

void TForm1::setStatus(const QString& text) {
    m_lbProgresso->setText(text);
    m_lbProgresso->adjustSize();
}

// The two buttons share one place and one caption; exactly one shows.
void TForm1::offerRestart(bool restart) {
    m_btnInciar->setVisible(restart);
    m_btnFechar->setVisible(!restart);
}

void TForm1::bitBtn1Click() {
    BaixarAtualizacao(m_settings.url, executableBaseName);
}

void TForm1::BaixarAtualizacao(const QUrl& url, const QString& name) {
    m_progressBar1->setValue(0);
    bool installed = false;
    try {
        SelfUpdate update(m_network, SignatureCheck(m_settings.publicKey));
        connect(&update, &SelfUpdate::downloading, this,
                [this, &name] { setStatus(u"Baixando "_s + name); });
        connect(&update, &SelfUpdate::progress, this, &TForm1::MostrarProgresso);
        installed = update.run(url, m_settings.programFolder, name) == UpdateStatus::Installed;
    } catch (const std::exception&) {
        // Not shown: the label and the buttons tell that the update failed.
    }
    if (installed)
        setStatus(u"Concluído feche o aplicativo"_s);
    offerRestart(installed);
}

void TForm1::MostrarProgresso(qint64 progress, qint64 progressMax) {
    // A total the server did not announce comes as 0, which would turn the
    // bar into a busy animation: it shows no progress until the end instead.
    if (progressMax <= 0) {
        m_progressBar1->setRange(0, 1);
        m_progressBar1->setValue(0);
        return;
    }
    // The bar counts in int; a file beyond its range is shown in coarser steps.
    while (progressMax > std::numeric_limits<int>::max()) {
        progressMax /= 1024;
        progress /= 1024;
    }
    m_progressBar1->setMaximum(static_cast<int>(progressMax));
    m_progressBar1->setValue(static_cast<int>(std::min(progress, progressMax)));
}

// Ends the program without closing the main window through its close path,
// so the working files stay, and starts the new executable while this one is
// still ending.
void TForm1::btnInciarClick() {
    QCoreApplication::exit(0);
    QProcess::startDetached(
        QDir::cleanPath(m_settings.programFolder + u'/' + executableFileName(executableBaseName)),
        {}, m_settings.programFolder);
}

} // namespace folhastro

#include "udadosrelatorio.h"

#include "app/errorguard.h"
#include "app/fixedwindow.h"
#include "app/waitcursor.h"
#include "remotedata/remotedataset.h"
#include "reportengine/designer/designerwindow.h"
#include "reportengine/designer/tppdesigner.h"
#include "reportengine/model/report.h"
#include "reportworkspace.h"
#include "workingfiles.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

const QString nomeField = u"NOME"_s;
constexpr int nomeSize = 50;

QPushButton* addButton(QWidget* parent, const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(geometry);
    // No button carries a dialog result: Enter in the name box closes nothing.
    button->setAutoDefault(false);
    return button;
}

} // namespace

void carregarModelo(ReportWorkspace& workspace, const QString& path) {
    reportengine::Report& report = workspace.report();
    report.templateSettings().fileName = path;
    report.loadFromFile(path);
    report.bindPipelines(workspace.pipelines());
}

TFDadosRelatorio::TFDadosRelatorio(QWidget* parent) : QDialog(parent) {
    setUpFixedWindow(*this, QSize(507, 149), u"Configurar Relatório"_s, QFont(u"Tahoma"_s, 8));
    createControls();
}

void TFDadosRelatorio::createControls() {
    m_label1 = new QLabel(u"Nome"_s, this);
    m_label1->move(24, 21);
    m_dbEdit1 = new QLineEdit(this);
    m_dbEdit1->setGeometry(24, 40, 465, 21);
    m_dbEdit1->setMaxLength(nomeSize);
    m_button1 = addButton(this, u"Configurar"_s, {24, 88, 121, 39});
    m_button3 = addButton(this, u"Cancelar"_s, {224, 88, 121, 39});
    m_button2 = addButton(this, u"Salvar"_s, {368, 88, 121, 39});
    setTabOrder(m_dbEdit1, m_button1);
    setTabOrder(m_button1, m_button2);
    setTabOrder(m_button2, m_button3);

    // textEdited, not textChanged: showing the row's name is no edit.
    connect(m_dbEdit1, &QLineEdit::textEdited, this,
            [this](const QString& text) { guarded([&] { nomeEdited(text); }); });
    connect(m_button1, &QPushButton::clicked, this,
            [this] { guarded([this] { button1Click(); }); });
    connect(m_button2, &QPushButton::clicked, this,
            [this] { guarded([this] { button2Click(); }); });
    connect(m_button3, &QPushButton::clicked, this,
            [this] { guarded([this] { button3Click(); }); });
}

void TFDadosRelatorio::setWorkspace(ReportWorkspace* workspace) {
    m_workspace = workspace;
    if (!m_workspace)
        return;
    // The box shows the current row's name, whatever moves or changes it.
    const auto* catalogo = &m_workspace->catalogo();
    connect(catalogo, &remotedata::RemoteDataset::dataReset, this, &TFDadosRelatorio::mostrarNome);
    connect(catalogo, &remotedata::RemoteDataset::currentRowChanged, this,
            &TFDadosRelatorio::mostrarNome);
    connect(catalogo, &remotedata::RemoteDataset::rowChanged, this, &TFDadosRelatorio::mostrarNome);
    connect(catalogo, &remotedata::RemoteDataset::stateChanged, this,
            &TFDadosRelatorio::mostrarNome);
}

void TFDadosRelatorio::showEvent(QShowEvent* event) {
    mostrarNome();
    m_dbEdit1->setFocus();
    QDialog::showEvent(event);
}

void TFDadosRelatorio::mostrarNome() {
    if (!m_workspace)
        return;
    const remotedata::RemoteDataset& catalogo = m_workspace->catalogo();
    const bool hasRow = catalogo.isOpen() && catalogo.currentRow() >= 0;
    const QString nome = hasRow ? catalogo.fieldValue(nomeField).toString() : QString();
    if (m_dbEdit1->text() != nome)
        m_dbEdit1->setText(nome);
}

// As a data-aware edit box does: the first keystroke puts the row into edit
// state, each one sets the field.
void TFDadosRelatorio::nomeEdited(const QString& text) {
    if (!m_workspace)
        return;
    remotedata::RemoteDataset& catalogo = m_workspace->catalogo();
    if (catalogo.state() == remotedata::RemoteDataset::State::Browse)
        catalogo.edit();
    catalogo.setFieldValue(nomeField, wire::Value::fromString(text));
}

void TFDadosRelatorio::button1Click() {
    m_workspace->designer().showModal();
}

// The row takes the bytes of whatever file the template names now: the
// designer's "Salvar Como" and "Abrir" may have pointed it elsewhere.
// A save that failed in sending has already posted the row into the change
// log; a second "Salvar" opens it for editing again instead of failing, so
// the pending change is sent once, with the file's current bytes.
void TFDadosRelatorio::button2Click() {
    {
        WaitCursor wait;
        remotedata::RemoteDataset& catalogo = m_workspace->catalogo();
        // The name becomes a working file name at the layout's next Alter or
        // Copy; a name those would refuse is refused before anything is sent.
        WorkingFiles::verificarNomeArquivo(catalogo.fieldValue(nomeField).toString());
        if (catalogo.state() == remotedata::RemoteDataset::State::Browse)
            catalogo.edit();
        catalogo.loadBlobFromFile(u"ARQUIVO"_s, m_workspace->report().templateSettings().fileName);
        catalogo.post();
        catalogo.applyUpdates(0);
        m_workspace->reabrir();
    }
    close();
}

// Closing drops the change (closeEvent), also when "Cancelar" closes.
void TFDadosRelatorio::button3Click() {
    close();
}

// Drops the row's pending insert or edit, and a change a failed "Salvar"
// already posted into the change log: reopening the list drops the log even
// when the server cannot be reached. After a save nothing is pending and
// nothing happens.
void TFDadosRelatorio::descartarAlteracao() {
    if (!m_workspace)
        return;
    remotedata::RemoteDataset& catalogo = m_workspace->catalogo();
    catalogo.cancel();
    if (catalogo.changeCount() > 0)
        m_workspace->reabrir();
}

void TFDadosRelatorio::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// However the dialog closes, by "Cancelar", the close box or after "Salvar",
// nothing of the row stays pending; the dialog closes even when reopening
// the list fails.
void TFDadosRelatorio::closeEvent(QCloseEvent* event) {
    guarded([this] { descartarAlteracao(); });
    QDialog::closeEvent(event);
}

} // namespace folhastro

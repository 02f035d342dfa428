#include "uprincipal.h"

#include "catalogue/comandoscatalogo.h"
#include "catalogue/uescolhatipo.h"
#include "credentialsdialog.h"
#include "designdata/designdata.h"
#include "errorguard.h"
#include "fixedwindow.h"
#include "inifile.h"
#include "prompts.h"
#include "recordgrid.h"
#include "remotedata/datasetmodel.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "reportengine/designer/designerwindow.h"
#include "reportengine/designer/tppdesigner.h"
#include "reportengine/model/report.h"
#include "templates/udadosrelatorio.h"
#include "templates/workingfiles.h"
#include "updateglyph.h"
#include "waitcursor.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFont>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

constexpr QSize clientSize(507, 409);
// The update button lies beyond the client width; the window scrolls its
// content, a surface as wide as the rightmost control reaches.
constexpr QSize contentSize(556, 409);

const QString confSection = u"CONF"_s;
const QString addressKey = u"IP"_s;

} // namespace

QString endpointUrl(const QString& address) {
    return u"http://"_s + address + u"/brivola/quindar.dll/soap/IDmServer"_s;
}

TFPrincipal::TFPrincipal(const QString& programFolder, QWidget* parent)
    : QWidget(parent), m_programFolder(programFolder) {
    if (!m_programFolder.endsWith(u'/'))
        m_programFolder += u'/';
    setUpFixedWindow(*this, clientSize, u"Gerenciador de Relatorios Brivola \\ Norvex"_s,
                     QFont(u"MS Sans Serif"_s, 8));
    createData();
    createReport();
    createControls();
    connectCommands();
    guarded([this] { formCreate(); });
}

TFPrincipal::~TFPrincipal() = default;

// The report keeps its template in binary form in files; its initial main
// pipeline is the master slot's. The designer's name joins the report's in
// the data slots' name scope, so no pipeline can take either.
void TFPrincipal::createReport() {
    m_report = std::make_unique<reportengine::Report>();
    m_report->templateSettings().format = reportengine::TemplateForm::Binary;
    m_report->templateSettings().saveTo = reportengine::TemplateSettings::SaveTo::File;
    m_report->root().setValue("DataPipeline", u"PipeMaster"_s);
    m_report->root().setValue("DataPipelineName", u"PipeMaster"_s);
    m_report->bindPipelines(pipelines());
    m_designData->nameScope().setReport(m_report.get());
    m_designData->nameScope().addObjectName(u"Designer"_s);
    m_arquivos = std::make_unique<WorkingFiles>(m_programFolder);
    m_comandos = std::make_unique<ComandosCatalogo>(*this);
}

void TFPrincipal::connectCommands() {
    const auto run = [this](void (ComandosCatalogo::*command)()) {
        return [this, command] {
            guarded([&] { (m_comandos.get()->*command)(); });
        };
    };
    connect(m_button1, &QPushButton::clicked, this, run(&ComandosCatalogo::novo));
    connect(m_btnAlterar, &QPushButton::clicked, this, run(&ComandosCatalogo::alterar));
    connect(m_dbGrid1, &RecordGrid::doubleClickedAnywhere, this, run(&ComandosCatalogo::alterar));
    connect(m_copiar, &QAction::triggered, this, run(&ComandosCatalogo::copiar));
    connect(m_button3, &QPushButton::clicked, this, run(&ComandosCatalogo::excluir));
}

void TFPrincipal::setDialogs(TFDadosRelatorio* dadosRelatorio, TFEscolhaTipo* escolhaTipo) {
    m_dadosRelatorio = dadosRelatorio;
    m_escolhaTipo = escolhaTipo;
    m_dadosRelatorio->setWorkspace(this);
    m_escolhaTipo->setTipoSetter([this](const QString& tipo) { setTipoAtual(tipo); });
}

TFDadosRelatorio& TFPrincipal::dadosRelatorio() const {
    Q_ASSERT(m_dadosRelatorio);
    return *m_dadosRelatorio;
}

TFEscolhaTipo& TFPrincipal::escolhaTipo() const {
    Q_ASSERT(m_escolhaTipo);
    return *m_escolhaTipo;
}

reportengine::TppDesigner& TFPrincipal::designer() {
    if (!m_designer)
        m_designer = std::make_unique<reportengine::TppDesigner>(*m_report, pipelines(), this);
    return *m_designer;
}

QList<reportengine::Pipeline*> TFPrincipal::pipelines() const {
    return m_designData->pipelines();
}

// Closing the window ends the program; the working files go with it. The
// updater's restart ends the program without closing the window, so they
// stay until the next close.
void TFPrincipal::closeEvent(QCloseEvent* event) {
    m_arquivos->limparTemp(showMessage);
    QWidget::closeEvent(event);
}

void TFPrincipal::createData() {
    m_connection = new remotedata::SoapConnection(this);
    m_connection->setCredentialsPrompt(
        [](const QString& realm, remotedata::Credentials& credentials) {
            return askCredentials(realm, credentials.user, credentials.password);
        });
    m_cdsRelatorio = new remotedata::RemoteDataset(u"CdsRelatorio"_s, m_connection, this);
    m_cdsRelatorio->setProviderName(u"DspCadRelatorios"_s);
    m_cdsRelatorio->setCommandText(
        u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s);
    m_dsRelatorios =
        new remotedata::DatasetModel(m_cdsRelatorio, {u"IDRELATORIO"_s, u"NOME"_s}, this);
    m_designData = new designdata::DesignData(m_connection, designdata::askSaleCode, this);
}

QToolButton* TFPrincipal::addTypeButton(const QString& text, const QRect& geometry,
                                        const QString& tipo) {
    auto* button = new QToolButton(m_scrollArea->widget());
    button->setText(text);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    m_typeButtons->addButton(button);
    // Clicked, not toggled: setting a button pressed from the program selects
    // nothing, and a click on the pressed button selects its type again.
    connect(button, &QToolButton::clicked, this,
            [this, tipo] { guarded([&] { selecionarTipo(tipo); }); });
    return button;
}

void TFPrincipal::createControls() {
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setGeometry(QRect(QPoint(0, 0), clientSize));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setFixedSize(contentSize);
    m_scrollArea->setWidget(content);

    createTypeButtons();
    createUpdateButton(content);
    createGrid(content);
    createCommandButtons(content);
}

void TFPrincipal::createTypeButtons() {
    m_typeButtons = new QButtonGroup(this);
    m_typeButtons->setExclusive(true);
    m_sbVendas = addTypeButton(u"Vendas"_s, {24, 16, 81, 34}, u"VENDA"_s);
    m_sbRom = addTypeButton(u"Romaneios"_s, {107, 16, 81, 34}, u"ROMANEIO"_s);
    m_sbFabrica = addTypeButton(u"Fabricação"_s, {189, 16, 81, 34}, u"FABRICACAO"_s);
    m_speedButton2 = addTypeButton(u"Produtos"_s, {274, 16, 81, 34}, u"PRODUTOS"_s);
    m_speedButton3 = addTypeButton(u"Romaneio de Toras"_s, {354, 16, 127, 34}, u"ROM_TORAS"_s);
}

void TFPrincipal::createUpdateButton(QWidget* content) {
    m_speedButton1 = new QToolButton(content);
    m_speedButton1->setGeometry(515, 16, 41, 34);
    m_speedButton1->setAutoRaise(true);
    m_speedButton1->setFocusPolicy(Qt::NoFocus);
    m_speedButton1->setIcon(updateGlyph());
    m_speedButton1->setIconSize(QSize(16, 15));
    m_speedButton1->setToolTip(u"Atualizar"_s);
}

void TFPrincipal::createGrid(QWidget* content) {
    m_dbGrid1 = new RecordGrid(content);
    m_dbGrid1->setGeometry(24, 56, 457, 297);
    m_dbGrid1->setModel(m_dsRelatorios);
    m_popupMenu1 = new QMenu(this);
    m_copiar = m_popupMenu1->addAction(u"Copiar"_s);
    m_dbGrid1->setContextMenu(m_popupMenu1);
    followCurrentRow();
}

void TFPrincipal::createCommandButtons(QWidget* content) {
    m_button1 = new QPushButton(u"Novo"_s, content);
    m_button1->setGeometry(24, 368, 105, 25);
    m_btnAlterar = new QPushButton(u"Alterar"_s, content);
    m_btnAlterar->setGeometry(143, 368, 105, 25);
    m_button3 = new QPushButton(u"Excluir"_s, content);
    m_button3->setGeometry(262, 368, 105, 25);
    m_button4 = new QPushButton(u"Sair"_s, content);
    m_button4->setGeometry(373, 368, 108, 25);
    connect(m_button4, &QPushButton::clicked, this, &QWidget::close);

    // The flat buttons take no focus: the grid and the push buttons are the
    // whole tab order.
    setTabOrder(m_dbGrid1, m_button1);
    setTabOrder(m_button1, m_btnAlterar);
    setTabOrder(m_btnAlterar, m_button3);
    setTabOrder(m_button3, m_button4);
    m_dbGrid1->setFocus();
}

// The grid's current row and the dataset's current row are one: the commands
// act on the dataset's row, the user picks it in the grid.
void TFPrincipal::followCurrentRow() {
    connect(m_dbGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() != m_cdsRelatorio->currentRow())
                    guarded([&] { m_cdsRelatorio->setCurrentRow(current.row()); });
            });
    const auto showDatasetRow = [this] {
        const int row = m_cdsRelatorio->currentRow();
        if (row >= 0 && row != m_dbGrid1->currentIndex().row())
            m_dbGrid1->setCurrentIndex(
                m_dsRelatorios->index(row, qMax(0, m_dbGrid1->currentIndex().column())));
    };
    connect(m_cdsRelatorio, &remotedata::RemoteDataset::currentRowChanged, this, showDatasetRow);
    connect(m_cdsRelatorio, &remotedata::RemoteDataset::dataReset, this, showDatasetRow);
}

QString TFPrincipal::lerConf(const QString& section, const QString& key) const {
    return IniFile(m_arquivoConf).readString(section, key);
}

void TFPrincipal::gravarConf(const QString& section, const QString& key, const QString& value) {
    IniFile(m_arquivoConf).writeString(section, key, value);
}

void TFPrincipal::abrirLista(const QString& tipo) {
    m_cdsRelatorio->close();
    m_cdsRelatorio->setParamValue(u"TIPO"_s, wire::Value::fromString(tipo),
                                  wire::ParamDataType::String);
    m_cdsRelatorio->open();
}

void TFPrincipal::reabrir() {
    m_cdsRelatorio->close();
    m_cdsRelatorio->open();
}

// Start-up: the address from conf.ini, or asked for and stored there; then
// the endpoint and the first list. A cancelled prompt ends the program before
// anything is sent to the server.
void TFPrincipal::formCreate() {
    m_arquivoConf = m_programFolder + u"conf.ini"_s;
    QString address = lerConf(confSection, addressKey);
    if (address.isEmpty()) {
        QString typed;
        if (!inputQuery(u"Cofigurar"_s, u"Digite o IP DO SERVIDOR"_s, typed)) {
            m_startupCancelled = true;
            return;
        }
        gravarConf(confSection, addressKey, typed);
        // What the file gives back is used: blanks and quotes typed around
        // the address are not part of it.
        address = lerConf(confSection, addressKey);
    }
    m_connection->setUrl(endpointUrl(address));
    selecionarTipo(u"VENDA"_s);
    m_sbVendas->setChecked(true);
}

void TFPrincipal::selecionarTipo(const QString& tipo) {
    WaitCursor wait;
    m_tipoAtual = tipo;
    abrirLista(m_tipoAtual);
}

} // namespace folhastro

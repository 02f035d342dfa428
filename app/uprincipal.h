#pragma once

#include "catalogue/workspace.h"

#include <memory>
#include <QString>
#include <QWidget>

class QAction;
class QButtonGroup;
class QMenu;
class QPushButton;
class QScrollArea;
class QTableView;
class QToolButton;

namespace remotedata {
class DatasetModel;
class RemoteDataset;
class SoapConnection;
} // namespace remotedata

namespace designdata {
class DesignData;
}

namespace reportengine {
class Report;
class TppDesigner;
} // namespace reportengine

namespace folhastro {

class ComandosCatalogo;
class RecordGrid;
class WorkingFiles;

// The program's main window: the active layouts of one report type in a
// grid, five buttons that choose the type, the catalogue command buttons and
// the update button. It owns what the dialogs work on: the current type, the
// catalogue dataset with its data source, the data slots and the server
// connection, the report with its template settings and the designer over
// it, and the working files.
//
// Creating it runs the program's start-up: conf.ini in the program folder,
// the server address (asked for when missing), the server endpoint and the
// list of "VENDA" layouts. Closing it deletes the working files.
class TFPrincipal : public QWidget, public CatalogueWorkspace {
    Q_OBJECT
public:
    explicit TFPrincipal(const QString& programFolder, QWidget* parent = nullptr);
    ~TFPrincipal() override;

    // True when the address prompt was cancelled: the program is to end.
    bool startupCancelled() const { return m_startupCancelled; }

    QString arquivoConf() const { return m_arquivoConf; }
    QString lerConf(const QString& section, const QString& key) const;
    void gravarConf(const QString& section, const QString& key, const QString& value);

    QString tipoAtual() const override { return m_tipoAtual; }
    void setTipoAtual(const QString& tipo) override { m_tipoAtual = tipo; }

    // The catalogue list: close, TIPO := tipo, open; and close, open.
    void abrirLista(const QString& tipo);
    void reabrir() override;

    // The dialogs the commands open, created after this window.
    void setDialogs(TFDadosRelatorio* dadosRelatorio, TFEscolhaTipo* escolhaTipo);

    // CatalogueWorkspace
    remotedata::RemoteDataset& catalogo() const override { return *m_cdsRelatorio; }
    reportengine::Report& report() const override { return *m_report; }
    reportengine::TppDesigner& designer() override;
    QList<reportengine::Pipeline*> pipelines() const override;
    designdata::DesignData& dadosDesenho() const override { return *m_designData; }
    const WorkingFiles& arquivos() const override { return *m_arquivos; }
    TFDadosRelatorio& dadosRelatorio() const override;
    TFEscolhaTipo& escolhaTipo() const override;
    QWidget* janela() override { return this; }
    ComandosCatalogo& comandos() const { return *m_comandos; }

    remotedata::SoapConnection* connection() const { return m_connection; }
    remotedata::RemoteDataset* cdsRelatorio() const { return m_cdsRelatorio; }
    remotedata::DatasetModel* dsRelatorios() const { return m_dsRelatorios; }
    // The nineteen data slots the designer sees, and the data plans that fill them.
    designdata::DesignData* designData() const { return m_designData; }

    // Controls, for the commands and dialogs that act on them.
    QScrollArea* scrollArea() const { return m_scrollArea; }
    QButtonGroup* typeButtons() const { return m_typeButtons; }
    QToolButton* sbVendas() const { return m_sbVendas; }
    QToolButton* sbRom() const { return m_sbRom; }
    QToolButton* sbFabrica() const { return m_sbFabrica; }
    QToolButton* speedButton2() const { return m_speedButton2; }
    QToolButton* speedButton3() const { return m_speedButton3; }
    QToolButton* speedButton1() const { return m_speedButton1; } // update
    RecordGrid* dbGrid1() const { return m_dbGrid1; }
    QPushButton* button1() const { return m_button1; }       // "Novo"
    QPushButton* btnAlterar() const { return m_btnAlterar; } // "Alterar"
    QPushButton* button3() const { return m_button3; }       // "Excluir"
    QPushButton* button4() const { return m_button4; }       // "Sair"
    QMenu* popupMenu1() const { return m_popupMenu1; }
    QAction* copiar() const { return m_copiar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createData();
    void createReport();
    void connectCommands();
    void createControls();
    void createTypeButtons();
    void createUpdateButton(QWidget* content);
    void createGrid(QWidget* content);
    void createCommandButtons(QWidget* content);
    QToolButton* addTypeButton(const QString& text, const QRect& geometry, const QString& tipo);
    void followCurrentRow();
    void formCreate();
    void selecionarTipo(const QString& tipo);

    QString m_programFolder;
    QString m_arquivoConf;
    QString m_tipoAtual;
    bool m_startupCancelled = false;

    remotedata::SoapConnection* m_connection = nullptr;
    remotedata::RemoteDataset* m_cdsRelatorio = nullptr;
    remotedata::DatasetModel* m_dsRelatorios = nullptr;
    designdata::DesignData* m_designData = nullptr;
    std::unique_ptr<reportengine::Report> m_report;
    std::unique_ptr<reportengine::TppDesigner> m_designer;
    std::unique_ptr<WorkingFiles> m_arquivos;
    std::unique_ptr<ComandosCatalogo> m_comandos;
    TFDadosRelatorio* m_dadosRelatorio = nullptr;
    TFEscolhaTipo* m_escolhaTipo = nullptr;

    QScrollArea* m_scrollArea = nullptr;
    QButtonGroup* m_typeButtons = nullptr;
    QToolButton* m_sbVendas = nullptr;
    QToolButton* m_sbRom = nullptr;
    QToolButton* m_sbFabrica = nullptr;
    QToolButton* m_speedButton2 = nullptr;
    QToolButton* m_speedButton3 = nullptr;
    QToolButton* m_speedButton1 = nullptr;
    RecordGrid* m_dbGrid1 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_btnAlterar = nullptr;
    QPushButton* m_button3 = nullptr;
    QPushButton* m_button4 = nullptr;
    QMenu* m_popupMenu1 = nullptr;
    QAction* m_copiar = nullptr;
};

// "http://" + address + the fixed path of the application server's remote
// data interface; the address is inserted as read.
QString endpointUrl(const QString& address);

} // namespace folhastro

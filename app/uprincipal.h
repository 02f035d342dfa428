#pragma once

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

namespace folhastro {

class RecordGrid;

// The program's main window: the active layouts of one report type in a
// grid, five buttons that choose the type, the catalogue command buttons and
// the update button. It owns what the dialogs work on: the current type, the
// catalogue dataset with its data source, the data slots and the server
// connection.
//
// Creating it runs the program's start-up: conf.ini in the program folder,
// the server address (asked for when missing), the server endpoint and the
// list of "VENDA" layouts.
class TFPrincipal : public QWidget {
    Q_OBJECT
public:
    explicit TFPrincipal(const QString& programFolder, QWidget* parent = nullptr);
    ~TFPrincipal() override;

    // True when the address prompt was cancelled: the program is to end.
    bool startupCancelled() const { return m_startupCancelled; }

    QString arquivoConf() const { return m_arquivoConf; }
    QString lerConf(const QString& section, const QString& key) const;
    void gravarConf(const QString& section, const QString& key, const QString& value);

    QString tipoAtual() const { return m_tipoAtual; }
    void setTipoAtual(const QString& tipo) { m_tipoAtual = tipo; }

    // The catalogue list: close, TIPO := tipo, open; and close, open.
    void abrirLista(const QString& tipo);
    void reabrir();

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

private:
    void createData();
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

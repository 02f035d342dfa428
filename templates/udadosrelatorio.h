#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace folhastro {

class ReportWorkspace;

// Points the report's template at `path` and loads it: the whole layout is
// replaced and its data-aware components bound to the workspace's pipelines
// by component name. The file name is set first, so it names the file even
// when the load fails; the layout then stays as it was.
void carregarModelo(ReportWorkspace& workspace, const QString& path);

// The report details dialog: names, designs and saves the layout of the
// catalogue row a command has put in insert or edit state. The name box
// edits the row's NOME in place; "Configurar" opens the designer; "Salvar"
// checks the name, stores the working file in ARQUIVO and sends the row;
// "Cancelar" and the close box drop the row's pending change, so nothing the
// user abandoned goes out with a later save. Esc does nothing: the dialog has
// no cancel button.
class TFDadosRelatorio : public QDialog {
    Q_OBJECT
public:
    explicit TFDadosRelatorio(QWidget* parent = nullptr);

    void setWorkspace(ReportWorkspace* workspace);

    QLabel* label1() const { return m_label1; }
    QLineEdit* dbEdit1() const { return m_dbEdit1; }   // NOME
    QPushButton* button1() const { return m_button1; } // "Configurar"
    QPushButton* button3() const { return m_button3; } // "Cancelar"
    QPushButton* button2() const { return m_button2; } // "Salvar"

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void nomeEdited(const QString& text);
    void mostrarNome();
    void button1Click();
    void button2Click();
    void button3Click();
    void descartarAlteracao();

    ReportWorkspace* m_workspace = nullptr;
    QLabel* m_label1 = nullptr;
    QLineEdit* m_dbEdit1 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button3 = nullptr;
    QPushButton* m_button2 = nullptr;
};

} // namespace folhastro

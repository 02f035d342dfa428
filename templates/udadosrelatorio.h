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
// stores the working file in ARQUIVO and sends the row; "Cancelar" drops
// the row's pending change. The close box runs no code: the row stays in
// its state until the list is next closed.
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

private:
    void createControls();
    void nomeEdited(const QString& text);
    void mostrarNome();
    void button1Click();
    void button2Click();
    void button3Click();

    ReportWorkspace* m_workspace = nullptr;
    QLabel* m_label1 = nullptr;
    QLineEdit* m_dbEdit1 = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button3 = nullptr;
    QPushButton* m_button2 = nullptr;
};

} // namespace folhastro

#pragma once

#include <functional>
#include <QDialog>

class QPushButton;

namespace folhastro {

// The type chooser: picks the report type of a new layout. A type button
// writes the main window's current type and closes with OK; "Cancelar" and
// the close box close with Cancel and change nothing. It neither reloads the
// list nor moves the pressed type button of the main window.
class TFEscolhaTipo : public QDialog {
    Q_OBJECT
public:
    using TipoSetter = std::function<void(const QString&)>;

    explicit TFEscolhaTipo(QWidget* parent = nullptr);

    void setTipoSetter(TipoSetter setter) { m_setTipoAtual = std::move(setter); }

    QPushButton* bitBtn1() const { return m_bitBtn1; } // "Venda"
    QPushButton* bitBtn2() const { return m_bitBtn2; } // "Romaneio"
    QPushButton* bitBtn4() const { return m_bitBtn4; } // "Fabricação"
    QPushButton* bitBtn5() const { return m_bitBtn5; } // "Produtos"
    QPushButton* bitBtn6() const { return m_bitBtn6; } // "Rom. Toras"
    QPushButton* bitBtn3() const { return m_bitBtn3; } // "Cancelar"

private:
    QPushButton* addButton(const QString& text, const QRect& geometry);
    QPushButton* addTypeButton(const QString& text, const QRect& geometry, const QString& tipo);

    TipoSetter m_setTipoAtual;
    QPushButton* m_bitBtn1 = nullptr;
    QPushButton* m_bitBtn2 = nullptr;
    QPushButton* m_bitBtn4 = nullptr;
    QPushButton* m_bitBtn5 = nullptr;
    QPushButton* m_bitBtn6 = nullptr;
    QPushButton* m_bitBtn3 = nullptr;
};

} // namespace folhastro

/*
 * Builds the chooser's window with its buttons at fixed places. Each type button carries its own
 * type code, which it hands to the setter before closing the dialog as accepted; the cancel button
 * only rejects.
 */
#include "uescolhatipo.h"

#include "app/fixedwindow.h"

#include <QFont>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace folhastro {

TFEscolhaTipo::TFEscolhaTipo(QWidget* parent) : QDialog(parent) {
    setUpFixedWindow(*this, QSize(323, 272), u"Escolha o Tipo"_s, QFont(u"Tahoma"_s, 8));
    m_bitBtn1 = addTypeButton(u"Venda"_s, {35, 21, 126, 37}, u"VENDA"_s);
    m_bitBtn2 = addTypeButton(u"Romaneio"_s, {35, 64, 126, 37}, u"ROMANEIO"_s);
    m_bitBtn4 = addTypeButton(u"Fabricação"_s, {165, 23, 126, 37}, u"FABRICACAO"_s);
    m_bitBtn5 = addTypeButton(u"Produtos"_s, {165, 63, 126, 37}, u"PRODUTOS"_s);
    m_bitBtn6 = addTypeButton(u"Rom. Toras"_s, {35, 110, 126, 31}, u"ROM_TORAS"_s);
    m_bitBtn3 = addButton(u"Cancelar"_s, {35, 168, 256, 38});
    connect(m_bitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    // The tab order follows the numbers in the button names, so "Cancelar" comes third, before
    // "Fabricação".
    setTabOrder(m_bitBtn1, m_bitBtn2);
    setTabOrder(m_bitBtn2, m_bitBtn3);
    setTabOrder(m_bitBtn3, m_bitBtn4);
    setTabOrder(m_bitBtn4, m_bitBtn5);
    setTabOrder(m_bitBtn5, m_bitBtn6);
}

QPushButton* TFEscolhaTipo::addButton(const QString& text, const QRect& geometry) {
    auto* button = new QPushButton(text, this);
    button->setGeometry(geometry);
    return button;
}

QPushButton* TFEscolhaTipo::addTypeButton(const QString& text, const QRect& geometry,
                                          const QString& tipo) {
    QPushButton* button = addButton(text, geometry);
    // The code is captured by value because the reference parameter is gone by the time of a
    // click. The setter runs before accept(), so a caller returning from exec() already finds the
    // new current type. An empty std::function would throw if called, hence the test.
    connect(button, &QPushButton::clicked, this, [this, tipo] {
        if (m_setTipoAtual)
            m_setTipoAtual(tipo);
        accept();
    });
    return button;
}

} // namespace folhastro

#include "uescolhatipo.h"

#include "app/fixedwindow.h"

#include <QFont>

using namespace Qt::StringLiterals;

namespace folhastro {

TFEscolhaTipo::TFEscolhaTipo(QWidget* parent) : QDialog(parent) {
    setUpFixedWindow(*this, QSize(323, 272), u"Escolha o Tipo"_s, QFont(u"Tahoma"_s, 8));
}

} // namespace folhastro

#include "udadosrelatorio.h"

#include "app/fixedwindow.h"

#include <QFont>

using namespace Qt::StringLiterals;

namespace folhastro {

TFDadosRelatorio::TFDadosRelatorio(QWidget* parent) : QDialog(parent) {
    setUpFixedWindow(*this, QSize(507, 149), u"Configurar Relatório"_s, QFont(u"Tahoma"_s, 8));
}

} // namespace folhastro

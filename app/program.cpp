/*
 * Creates the four windows up front, gives the main window pointers to two of the dialogs and runs
 * the event loop.
 */
#include "program.h"

#include "catalogue/uescolhatipo.h"
#include "errorguard.h"
#include "templates/udadosrelatorio.h"
#include "update/unit1.h"
#include "uprincipal.h"

#include <QApplication>
#include <QToolButton>

namespace folhastro {

Program::Program(const QString& programFolder)
    : m_principal(std::make_unique<TFPrincipal>(programFolder)),
      m_dadosRelatorio(std::make_unique<TFDadosRelatorio>()),
      m_escolhaTipo(std::make_unique<TFEscolhaTipo>()), m_form1(std::make_unique<TForm1>()) {
    // The main window is the first member and so is destroyed last, after these dialogs; its
    // destructor must not use the pointers.
    m_principal->setDialogs(m_dadosRelatorio.get(), m_escolhaTipo.get());
    // The update button is the updater's only way in.
    QObject::connect(m_principal->speedButton1(), &QToolButton::clicked, m_form1.get(),
                     [this] { guarded([this] { m_form1->exec(); }); });
}

// Defined here because the unique_ptr members need the complete window classes.
Program::~Program() = default;

int Program::run() {
    if (m_principal->startupCancelled())
        return 0;
    m_principal->show();
    return QApplication::exec();
}

} // namespace folhastro

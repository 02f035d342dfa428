#pragma once

#include "templates/reportworkspace.h"

#include <QString>

namespace designdata {
class DesignData;
}

namespace folhastro {

class TFDadosRelatorio;
class TFEscolhaTipo;
class WorkingFiles;

// What the catalogue commands work on, owned by the main window: beside the
// report workspace, the current report type, the data slots with their data
// plans, the working files and the dialogs the commands open.
class CatalogueWorkspace : public ReportWorkspace {
public:
    virtual QString tipoAtual() const = 0;
    virtual void setTipoAtual(const QString& tipo) = 0;
    virtual designdata::DesignData& dadosDesenho() const = 0;
    virtual const WorkingFiles& arquivos() const = 0;
    virtual TFDadosRelatorio& dadosRelatorio() const = 0;
    virtual TFEscolhaTipo& escolhaTipo() const = 0;
    // The window the commands' questions open over.
    virtual QWidget* janela() = 0;

protected:
    ~CatalogueWorkspace() = default;
};

} // namespace folhastro

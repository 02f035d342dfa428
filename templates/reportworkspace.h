#pragma once

#include <QList>

class QWidget;

namespace remotedata {
class RemoteDataset;
}

namespace reportengine {
class Pipeline;
class Report;
class TppDesigner;
} // namespace reportengine

namespace folhastro {

// What the report details dialog works on, all owned by the main window:
// the catalogue list, the report with its template settings, the designer
// over it and the pipelines layouts bind to. The dialogs keep no state of
// their own beyond their controls.
class ReportWorkspace {
public:
    virtual remotedata::RemoteDataset& catalogo() const = 0;
    virtual reportengine::Report& report() const = 0;
    // Created on first use and kept for the program's life.
    virtual reportengine::TppDesigner& designer() = 0;
    virtual QList<reportengine::Pipeline*> pipelines() const = 0;
    // Close and open the catalogue list with its parameter unchanged.
    virtual void reabrir() = 0;

protected:
    ~ReportWorkspace() = default;
};

} // namespace folhastro

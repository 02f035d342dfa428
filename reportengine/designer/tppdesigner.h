#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

namespace reportengine {

class Pipeline;
class Report;

namespace designer {
class DesignerWindow;
}

// The report designer over one report object. Its window is created the
// first time it is shown and kept, hidden, for later uses; each showing is
// modal and returns when the window closes. The designer offers only the
// pipelines it is given; what reaches the template file is decided by its
// own file commands.
class TppDesigner {
public:
    // `settingsFile` empty: "RBuilder/RBuilder.ini" in the user's local
    // application data folder.
    TppDesigner(Report& report, QList<Pipeline*> pipelines, QWidget* parent = nullptr,
                QString settingsFile = {});
    ~TppDesigner();
    TppDesigner(const TppDesigner&) = delete;
    TppDesigner& operator=(const TppDesigner&) = delete;

    void setPipelines(QList<Pipeline*> pipelines);
    void showModal();
    // Null until the first showing.
    designer::DesignerWindow* window() const { return m_window; }
    // The window, created when it does not exist yet.
    designer::DesignerWindow* ensureWindow();

private:
    Report& m_report;
    QList<Pipeline*> m_pipelines;
    QWidget* m_parent;
    QString m_settingsFile;
    QPointer<designer::DesignerWindow> m_window;
};

} // namespace reportengine

/*
 * Builds the designer window the first time it is needed from the stored report, pipelines, parent
 * and settings file, then hands back the same one while it lives.
 */
#include "reportengine/designer/tppdesigner.h"

#include "reportengine/designer/designerwindow.h"

namespace reportengine {

TppDesigner::TppDesigner(Report& report, QList<Pipeline*> pipelines, QWidget* parent,
                         QString settingsFile)
    : m_report(report), m_pipelines(std::move(pipelines)), m_parent(parent),
      m_settingsFile(std::move(settingsFile)) {}

TppDesigner::~TppDesigner() {
    // A parent widget may already have destroyed the window; the QPointer is then null and the
    // delete does nothing.
    delete m_window.data();
}

void TppDesigner::setPipelines(QList<Pipeline*> pipelines) {
    m_pipelines = std::move(pipelines);
    // Without a window, storing the list is enough, because ensureWindow passes it on.
    if (m_window)
        m_window->setPipelines(m_pipelines);
}

designer::DesignerWindow* TppDesigner::ensureWindow() {
    if (!m_window) {
        designer::DesignerSettings settings(
            m_settingsFile.isEmpty() ? designer::DesignerSettings::defaultPath() : m_settingsFile);
        m_window =
            new designer::DesignerWindow(m_report, m_pipelines, std::move(settings), m_parent);
    }
    return m_window;
}

void TppDesigner::showModal() {
    ensureWindow()->showModal();
}

} // namespace reportengine

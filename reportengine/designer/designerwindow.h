#pragma once

#include "reportengine/designer/designersettings.h"
#include "reportengine/designer/document/designdocument.h"
#include "reportengine/model/classtable.h"

#include <QDialog>

class QAction;
class QComboBox;
class QMenu;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QToolBar;

namespace reportengine {

class Pipeline;
class Report;

namespace designer {

class CalcPage;
class DataTree;
class DesignCanvas;
class PreviewPage;
class PropertyEditor;
class ReportTree;

// The designer's window, caption "ReportBuilder": pages "Cálculo",
// "Desenho" and "Visualizar Impressão", the file commands, editing and
// the close question.
class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    enum Page { CalcPageIndex = 0, DesignPageIndex = 1, PreviewPageIndex = 2 };

    DesignerWindow(Report& report, QList<Pipeline*> pipelines, DesignerSettings settings,
                   QWidget* parent = nullptr);
    ~DesignerWindow() override;

    // Shows the window modally over the report as it is now; returns when closed.
    int showModal();
    // Brings the window up to date with the report and pipelines (as showModal does).
    void prepare();
    void setPipelines(QList<Pipeline*> pipelines);

    DesignDocument& document() { return m_document; }
    DesignCanvas* canvas() const { return m_canvas; }
    PropertyEditor* propertyEditor() const { return m_properties; }
    DataTree* dataTree() const { return m_dataTree; }
    PreviewPage* previewPage() const { return m_preview; }
    QTabWidget* pages() const { return m_pages; }
    const DesignerSettings& settings() const { return m_settings; }

    // File commands; each false when it did not complete.
    bool save();
    bool saveAs();
    bool openTemplate();
    bool openFile(const QString& path);
    bool newReport();
    // Asks for a pipeline, fields, a group and totals, then starts a new
    // report holding a grouped list of them; false when cancelled.
    bool newListReport();

    // The question closing asks, or empty when closing asks nothing now.
    QString closeQuestion() const;

    void reject() override;

private:
    void buildMenus();
    QToolBar* buildPalette();
    QToolBar* buildArrangeBar();
    QToolBar* buildStandardBar();
    QWidget* buildDesignPage();
    QAction* makeAction(QMenu* menu, const QString& name, const QString& text,
                        const QKeySequence& shortcut = {});
    bool mayDiscardChanges();
    bool writeTo(const QString& path);
    void showError(const QString& message);
    void rememberFile(const QString& path);
    void refreshRecentMenu();
    void refreshBandActions();
    void refreshLayoutTabs();
    void toggleBand(BandType type, bool present);
    void addGroup();
    ItemId currentBand() const;
    void insertComponent(ComponentType type);
    void cut();
    void copy();
    void paste();
    void pasteAtContextPoint();
    void deleteSelection();
    QList<ItemId> selectedComponents() const;
    void selectAll();
    void pageChanged(int index);

    Report& m_report;
    DesignerSettings m_settings;
    DesignDocument m_document;
    QTabWidget* m_pages = nullptr;
    QStatusBar* m_statusBar = nullptr;
    DesignCanvas* m_canvas = nullptr;
    PropertyEditor* m_properties = nullptr;
    DataTree* m_dataTree = nullptr;
    ReportTree* m_reportTree = nullptr;
    CalcPage* m_calc = nullptr;
    PreviewPage* m_preview = nullptr;
    QMenu* m_recentMenu = nullptr;
    QComboBox* m_zoom = nullptr;
    QTabBar* m_layoutTabs = nullptr;
    QList<std::pair<BandType, QAction*>> m_bandActions;
};

} // namespace designer
} // namespace reportengine

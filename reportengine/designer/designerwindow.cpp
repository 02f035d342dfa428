/*
 * The designer's main window: a dialog with pages for calculations, layout and preview around one
 * shared document. Menus, toolbars and panels turn user actions into calls on that document or on
 * the canvas, and the document's signals then bring the band checks, the layout tabs and the
 * preview up to date. Actions are tied together by object name: the menus create them, and the
 * toolbar, the canvas's context menu and the page switch find them again by that name. Operations
 * that would replace the layout or close the window first ask about unsaved changes, and a
 * cancelled question or a failed save stops them.
 */
#include "reportengine/designer/designerwindow.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/designer/canvas/designcanvas.h"
#include "reportengine/designer/canvas/fielddrag.h"
#include "reportengine/designer/document/editing.h"
#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/designer/document/listwizard.h"
#include "reportengine/designer/panels/calcpage.h"
#include "reportengine/designer/panels/datatree.h"
#include "reportengine/designer/panels/listwizarddialog.h"
#include "reportengine/designer/panels/propertyeditor.h"
#include "reportengine/designer/panels/reporttree.h"
#include "reportengine/designer/preview/previewpage.h"
#include "reportengine/error.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace reportengine::designer {

namespace {

// An icon of the desktop's icon theme, else of Breeze where it is
// installed; null (the button shows its text) where neither has it.
QIcon themedIcon(const char* name) {
    // A function-local static runs its initialiser once, when the first icon is asked for; the
    // search paths and theme names it sets hold for the whole application. Folders already on the
    // list are not added again, and a theme name that is already set is kept, with Breeze as the
    // fallback.
    static const bool themed = [] {
        // Platforms without a desktop theme look only in the resources.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory)) {
            if (!paths.contains(folder))
                paths << folder;
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QStringLiteral("breeze"));
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        return true;
    }();
    Q_UNUSED(themed);
    return QIcon::fromTheme(QString::fromLatin1(name));
}

// Tooltips name the shortcut, so the keyboard is learnt from the mouse.
void describe(QAction* action) {
    // text() returns a copy, so the menu keeps its mnemonic. "&Salvar" with Ctrl+S becomes "Salvar
    // (Ctrl+S)". The shortcut must be set before this runs, or the tooltip lacks it.
    const QString text = action->text().remove(u'&');
    action->setToolTip(action->shortcut().isEmpty()
                           ? text
                           : QStringLiteral("%1 (%2)").arg(
                                 text, action->shortcut().toString(QKeySequence::NativeText)));
}

const QString templateFilter =
    QStringLiteral("Modelos de relatório (*.rtm);;Todos os arquivos (*)");

// The bands a new layout starts with.
constexpr BandType newLayoutBands[] = {BandType::Header, BandType::Detail, BandType::Footer};
constexpr int newBandHeight = 13229; // half an inch

} // namespace

DesignerWindow::DesignerWindow(Report& report, QList<Pipeline*> pipelines,
                               DesignerSettings settings, QWidget* parent)
    : QDialog(parent), m_report(report), m_settings(std::move(settings)),
      m_document(report, std::move(pipelines)) {
    setObjectName(QStringLiteral("designerWindow"));
    setWindowTitle(QStringLiteral("ReportBuilder"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);
    resize(1100, 750);

    // The build order matters from here on. The design page creates the canvas, which buildMenus
    // asks for its grid state and gives its context actions; buildMenus creates the actions that
    // buildStandardBar looks up by name. Moving one of these calls ahead of what it depends on
    // would leave it working on null pointers.
    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("designerPages"));
    m_calc = new CalcPage(m_document);
    m_preview = new PreviewPage(m_report);
    m_pages->addTab(m_calc, QStringLiteral("Cálculo"));
    m_pages->addTab(buildDesignPage(), QStringLiteral("Desenho"));
    m_pages->addTab(m_preview, QStringLiteral("Visualizar Impressão"));
    // Connected after the tabs are in, because QTabWidget already emits currentChanged when it
    // gets its first tab. pageChanged would then look for zoom actions that buildMenus has not
    // created yet.
    connect(m_pages, &QTabWidget::currentChanged, this, &DesignerWindow::pageChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    buildMenus();
    layout->addWidget(buildStandardBar());
    layout->addWidget(m_pages);
    m_statusBar = new QStatusBar;
    m_statusBar->setObjectName(QStringLiteral("designerStatus"));
    m_statusBar->setSizeGripEnabled(false);
    layout->addWidget(m_statusBar);
    // The preview's run: its pages so far, then the total for a moment.
    connect(m_preview, &PreviewPage::runProgressed, this,
            [this](const QString& text, bool running) {
                // An empty text clears the bar. A timeout of 0 keeps the message until another
                // replaces it, which suits a run still going; the final text goes away after 5000
                // ms, five seconds.
                if (text.isEmpty())
                    m_statusBar->clearMessage();
                else
                    m_statusBar->showMessage(text, running ? 0 : 5000);
            });
    // What a run reads must not change under it.
    for (auto changed : {&DesignDocument::structureChanged, &DesignDocument::layoutReset})
        connect(&m_document, changed, m_preview, &PreviewPage::reportEdited);
    connect(&m_document, &DesignDocument::valuesChanged, m_preview, &PreviewPage::reportEdited);

    connect(&m_document, &DesignDocument::structureChanged, this,
            &DesignerWindow::refreshBandActions);
    connect(&m_document, &DesignDocument::layoutReset, this, &DesignerWindow::refreshBandActions);
    connect(&m_document, &DesignDocument::structureChanged, this,
            &DesignerWindow::refreshLayoutTabs);
    connect(&m_document, &DesignDocument::layoutReset, this, &DesignerWindow::refreshLayoutTabs);
    // No signal has fired yet for the layout the report came with, so the checks, the tabs and the
    // recent files are filled in once by hand.
    refreshBandActions();
    refreshLayoutTabs();
    refreshRecentMenu();
}

// The pages go first, while the document they show still exists: a field
// losing the focus as its window goes away still finishes its edit.
DesignerWindow::~DesignerWindow() {
    // Left to Qt, the child widgets would be deleted by the QWidget destructor, which runs after
    // the members, m_document among them, are already gone.
    delete m_pages;
}

QWidget* DesignerWindow::buildDesignPage() {
    m_canvas = new DesignCanvas(m_document);
    m_properties = new PropertyEditor(m_document);
    m_dataTree = new DataTree(m_document);
    m_reportTree = new ReportTree(m_document);
    connect(m_dataTree, &DataTree::fieldChosen, this,
            [this](const QString& pipeline, const QString& field) {
                // Id 0 means there is no band to receive the field, and the choice is then
                // ignored. Otherwise the field lands at the band's top left corner, since a choice
                // in the tree carries no position.
                if (const ItemId band = currentBand())
                    dropField(m_document, band, QPoint(0, 0), {pipeline, field});
            });
    // Right button: the editing commands where the mouse is.
    m_canvas->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* canvasScroll = new QScrollArea;
    canvasScroll->setObjectName(QStringLiteral("canvasScroll"));
    // This scroll area keeps the default of not resizing its widget, so the canvas has its own
    // size and is scrolled. The property editor below is resizable instead and follows the width
    // of its panel.
    canvasScroll->setWidget(m_canvas);
    canvasScroll->setBackgroundRole(QPalette::Dark);
    auto* propertyScroll = new QScrollArea;
    propertyScroll->setWidget(m_properties);
    propertyScroll->setWidgetResizable(true);
    propertyScroll->setMinimumWidth(280);

    m_layoutTabs = new QTabBar;
    m_layoutTabs->setObjectName(QStringLiteral("layoutTabs"));
    m_layoutTabs->setShape(QTabBar::RoundedSouth);
    m_layoutTabs->setExpanding(false);
    // tabBarClicked comes from the mouse alone, so rebuilding the tabs in refreshLayoutTabs does
    // not switch the canvas to another container. A click beside the tabs gives index -1. The
    // tab's data, not its position, names the container, because positions shift as subreports
    // come and go.
    connect(m_layoutTabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            m_canvas->setContainer(m_layoutTabs->tabData(index).value<ItemId>());
    });
    connect(m_canvas, &DesignCanvas::containerChanged, this, &DesignerWindow::refreshLayoutTabs);
    auto* canvasBox = new QWidget;
    auto* canvasLayout = new QVBoxLayout(canvasBox);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->setSpacing(0);
    canvasLayout->addWidget(canvasScroll, 1);
    canvasLayout->addWidget(m_layoutTabs);

    auto* trees = new QSplitter(Qt::Vertical);
    trees->addWidget(m_reportTree);
    trees->addWidget(m_dataTree);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(trees);
    split->addWidget(canvasBox);
    split->addWidget(propertyScroll);
    // Extra width goes to the canvas in the middle; the trees and the property panel have stretch
    // factor 0.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 600, 280});

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildPalette());
    layout->addWidget(buildArrangeBar());
    layout->addWidget(split, 1);
    return page;
}

// Makes a menu action and hands it back for the caller to connect. The object name is more than a
// label: buildStandardBar, the context menu and pageChanged find the action by it, so a renamed
// action has to be renamed there too. An empty key sequence means no shortcut.
QAction* DesignerWindow::makeAction(QMenu* menu, const QString& name, const QString& text,
                                    const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    menu->addAction(action);
    QWidget::addAction(action); // shortcuts work wherever the focus is in the window
    return action;
}

void DesignerWindow::buildMenus() {
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);

    QMenu* file = bar->addMenu(QStringLiteral("&Arquivo"));
    connect(makeAction(file, QStringLiteral("actionNew"), QStringLiteral("&Novo..."),
                       QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, &DesignerWindow::newReport);
    connect(makeAction(file, QStringLiteral("actionNewReport"), QStringLiteral("Novo &Relatório")),
            &QAction::triggered, this, &DesignerWindow::newReport);
    connect(makeAction(file, QStringLiteral("actionNewList"),
                       QStringLiteral("Nova &lista com assistente...")),
            &QAction::triggered, this, &DesignerWindow::newListReport);
    connect(makeAction(file, QStringLiteral("actionOpen"), QStringLiteral("&Abrir..."),
                       QKeySequence(Qt::CTRL | Qt::Key_O)),
            &QAction::triggered, this, &DesignerWindow::openTemplate);
    m_recentMenu = file->addMenu(QStringLiteral("Arquivos &recentes"));
    file->addSeparator();
    connect(makeAction(file, QStringLiteral("actionSave"), QStringLiteral("&Salvar"),
                       QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, &DesignerWindow::save);
    connect(makeAction(file, QStringLiteral("actionSaveAs"), QStringLiteral("Salvar &Como...")),
            &QAction::triggered, this, &DesignerWindow::saveAs);
    file->addSeparator();
    connect(makeAction(file, QStringLiteral("actionClose"), QStringLiteral("&Fechar")),
            &QAction::triggered, this, &DesignerWindow::reject);

    QMenu* edit = bar->addMenu(QStringLiteral("&Editar"));
    // The undo stack makes these two actions itself and keeps their text and enabled state in step
    // with the history. They do not pass through makeAction, so the name, the shortcut and the
    // registration with the window are done here by hand.
    QAction* undo = m_document.undoStack().createUndoAction(this, QStringLiteral("&Desfazer"));
    undo->setObjectName(QStringLiteral("actionUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_document.undoStack().createRedoAction(this, QStringLiteral("&Refazer"));
    redo->setObjectName(QStringLiteral("actionRedo"));
    redo->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addAction(undo);
    edit->addAction(redo);
    QWidget::addActions({undo, redo});
    edit->addSeparator();
    connect(makeAction(edit, QStringLiteral("actionCut"), QStringLiteral("Recor&tar"),
                       QKeySequence::Cut),
            &QAction::triggered, this, &DesignerWindow::cut);
    connect(makeAction(edit, QStringLiteral("actionCopy"), QStringLiteral("&Copiar"),
                       QKeySequence::Copy),
            &QAction::triggered, this, &DesignerWindow::copy);
    connect(makeAction(edit, QStringLiteral("actionPaste"), QStringLiteral("C&olar"),
                       QKeySequence::Paste),
            &QAction::triggered, this, &DesignerWindow::paste);
    connect(makeAction(edit, QStringLiteral("actionDelete"), QStringLiteral("E&xcluir"),
                       QKeySequence::Delete),
            &QAction::triggered, this, &DesignerWindow::deleteSelection);
    connect(makeAction(edit, QStringLiteral("actionSelectAll"), QStringLiteral("Selecionar &tudo"),
                       QKeySequence::SelectAll),
            &QAction::triggered, this, &DesignerWindow::selectAll);
    edit->addSeparator();
    connect(makeAction(edit, QStringLiteral("actionBringToFront"),
                       QStringLiteral("Trazer para &frente"),
                       QKeySequence(Qt::CTRL | Qt::Key_BracketRight)),
            &QAction::triggered, this, [this] { m_document.restack(selectedComponents(), true); });
    connect(makeAction(edit, QStringLiteral("actionSendToBack"),
                       QStringLiteral("Enviar para t&rás"),
                       QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)),
            &QAction::triggered, this, [this] { m_document.restack(selectedComponents(), false); });
    // Not made with makeAction, since it belongs in the context menu alone and has no shortcut.
    // Its parent is the window, so the loop below can find it by name like the others.
    auto* pasteHere = new QAction(QStringLiteral("Colar &aqui"), this);
    pasteHere->setObjectName(QStringLiteral("actionPasteHere"));
    connect(pasteHere, &QAction::triggered, this, &DesignerWindow::pasteAtContextPoint);
    // The canvas shares the menu's own action objects, so text, shortcut and handler exist once.
    // The order of the names is the order in the context menu.
    for (const char* name : {"actionCut", "actionCopy", "actionPaste", "actionPasteHere",
                             "actionDelete", "actionBringToFront", "actionSendToBack"})
        m_canvas->addAction(findChild<QAction*>(QString::fromLatin1(name)));

    QMenu* report = bar->addMenu(QStringLiteral("&Relatório"));
    const std::pair<BandType, const char*> bands[] = {{BandType::Title, "actionTitleBand"},
                                                      {BandType::Header, "actionHeaderBand"},
                                                      {BandType::Detail, "actionDetailBand"},
                                                      {BandType::Summary, "actionSummaryBand"},
                                                      {BandType::Footer, "actionFooterBand"}};
    for (const auto& [type, name] : bands) {
        QAction* action = makeAction(report, QString::fromLatin1(name), bandCaption(type));
        action->setCheckable(true);
        // Before C++20 a lambda cannot capture a structured binding, hence the plain copy.
        const BandType bandType = type;
        // triggered fires when the user picks the entry, not on setChecked. With toggled,
        // refreshBandActions would insert or remove bands merely by showing the current state, for
        // instance after an undo.
        connect(action, &QAction::triggered, this,
                [this, bandType](bool checked) { toggleBand(bandType, checked); });
        m_bandActions.append({type, action});
    }

    report->addSeparator();
    connect(makeAction(report, QStringLiteral("actionAddGroup"), QStringLiteral("Incluir &grupo")),
            &QAction::triggered, this, &DesignerWindow::addGroup);

    QMenu* insert = bar->addMenu(QStringLiteral("&Inserir"));
    // The menu and the palette are both filled from componentKinds(), so a kind added there
    // appears in both.
    for (const ComponentKind& kind : componentKinds()) {
        QAction* action =
            makeAction(insert, QStringLiteral("insert") + kind.baseName, kind.caption);
        const ComponentType type = kind.type;
        connect(action, &QAction::triggered, this, [this, type] { insertComponent(type); });
    }

    QMenu* view = bar->addMenu(QStringLiteral("E&xibir"));
    QAction* grid =
        makeAction(view, QStringLiteral("actionSnapToGrid"), QStringLiteral("&Ajustar à grade"));
    grid->setCheckable(true);
    // Set before the connection below, so showing the canvas's present state does not call back
    // into the canvas.
    grid->setChecked(m_canvas->snapsToGrid());
    connect(grid, &QAction::toggled, this, [this](bool on) { m_canvas->setSnapToGrid(on); });
    view->addSeparator();
    connect(makeAction(view, QStringLiteral("actionZoomIn"), QStringLiteral("A&proximar"),
                       QKeySequence::ZoomIn),
            &QAction::triggered, this, [this] { m_canvas->stepZoom(1); });
    connect(makeAction(view, QStringLiteral("actionZoomOut"), QStringLiteral("A&fastar"),
                       QKeySequence::ZoomOut),
            &QAction::triggered, this, [this] { m_canvas->stepZoom(-1); });
    // Ctrl with the = key (the plus without Shift) zooms in too.
    findChild<QAction*>(QStringLiteral("actionZoomIn"))
        ->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
}

QToolBar* DesignerWindow::buildPalette() {
    auto* palette = new QToolBar(QStringLiteral("Componentes"));
    palette->setObjectName(QStringLiteral("componentPalette"));
    palette->setToolButtonStyle(Qt::ToolButtonIconOnly); // a button without an icon shows its text
    auto* group = new QActionGroup(palette);
    // At most one button is down, and a click on the one that is down lifts it again. The plain
    // exclusive policy would not allow that, and the branch that disarms the canvas could not be
    // reached by clicking.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const ComponentKind& kind : componentKinds()) {
        QAction* action = palette->addAction(themedIcon(kind.icon), kind.caption);
        action->setObjectName(QStringLiteral("palette") + kind.baseName);
        action->setToolTip(
            QStringLiteral("Inserir %1: clique depois numa faixa").arg(kind.caption));
        action->setCheckable(true);
        group->addAction(action);
        const ComponentType type = kind.type;
        connect(action, &QAction::triggered, this, [this, type](bool checked) {
            if (checked)
                m_canvas->armPlacement(type);
            else
                m_canvas->disarmPlacement();
        });
    }
    // Once the canvas reports that placing is over, the button comes up. setChecked does not emit
    // triggered, so this does not disarm the canvas a second time.
    connect(m_canvas, &DesignCanvas::placementFinished, this, [group] {
        if (QAction* checked = group->checkedAction())
            checked->setChecked(false);
    });
    return palette;
}

// The file, editing and zoom commands of the menus, as icons.
QToolBar* DesignerWindow::buildStandardBar() {
    auto* bar = new QToolBar(QStringLiteral("Padrão"));
    bar->setObjectName(QStringLiteral("standardBar"));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const std::pair<const char*, const char*> commands[] = {{"actionNew", "document-new"},
                                                            {"actionNewList", "tools-wizard"},
                                                            {"actionOpen", "document-open"},
                                                            {"actionSave", "document-save"},
                                                            {nullptr, nullptr},
                                                            {"actionUndo", "edit-undo"},
                                                            {"actionRedo", "edit-redo"},
                                                            {"actionCut", "edit-cut"},
                                                            {"actionCopy", "edit-copy"},
                                                            {"actionPaste", "edit-paste"},
                                                            {"actionDelete", "edit-delete"},
                                                            {nullptr, nullptr},
                                                            {"actionZoomIn", "zoom-in"},
                                                            {"actionZoomOut", "zoom-out"}};
    // A null name stands for a separator. The other entries are the menu's actions themselves, so
    // a button is enabled or disabled together with its menu entry. The undo and redo actions are
    // found here as well, because buildMenus gave them names and this window as parent.
    for (const auto& [name, icon] : commands) {
        if (!name) {
            bar->addSeparator();
            continue;
        }
        QAction* action = findChild<QAction*>(QString::fromLatin1(name));
        action->setIcon(themedIcon(icon));
        describe(action);
        bar->addAction(action);
    }
    findChild<QAction*>(QStringLiteral("actionSaveAs"))->setIcon(themedIcon("document-save-as"));
    return bar;
}

QToolBar* DesignerWindow::buildArrangeBar() {
    auto* bar = new QToolBar(QStringLiteral("Alinhamento"));
    bar->setObjectName(QStringLiteral("arrangeBar"));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    struct Step {
        Arrangement arrangement;
        const char* name;
        const char* text;
        const char* icon;
    };
    const Step arrangements[] = {
        {Arrangement::AlignLeft, "alignLeft", "Alinhar à esquerda", "align-horizontal-left"},
        {Arrangement::AlignRight, "alignRight", "Alinhar à direita", "align-horizontal-right"},
        {Arrangement::AlignTop, "alignTop", "Alinhar pelo topo", "align-vertical-top"},
        {Arrangement::AlignBottom, "alignBottom", "Alinhar pela base", "align-vertical-bottom"},
        {Arrangement::CenterHorizontally, "centerHorizontally", "Centralizar na horizontal",
         "align-horizontal-center"},
        {Arrangement::CenterVertically, "centerVertically", "Centralizar na vertical",
         "align-vertical-center"},
        {Arrangement::SameWidth, "sameWidth", "Mesma largura", "zoom-fit-width"},
        {Arrangement::SameHeight, "sameHeight", "Mesma altura", "zoom-fit-height"}};
    for (const Step& step : arrangements) {
        // The captions contain accented letters and are read as UTF-8; the object names are plain
        // ASCII, for which Latin-1 is enough.
        QAction* action = bar->addAction(themedIcon(step.icon), QString::fromUtf8(step.text));
        action->setObjectName(QString::fromLatin1(step.name));
        const Arrangement chosen = step.arrangement;
        connect(action, &QAction::triggered, this, [this, chosen] { arrange(m_document, chosen); });
    }
    const std::pair<Qt::Orientation, const char*> spreads[] = {
        {Qt::Horizontal, "distributeHorizontally"}, {Qt::Vertical, "distributeVertically"}};
    for (const auto& [orientation, name] : spreads) {
        const bool across = orientation == Qt::Horizontal;
        QAction* action =
            bar->addAction(themedIcon(across ? "distribute-horizontal-x" : "distribute-vertical-y"),
                           across ? QStringLiteral("Distribuir na horizontal")
                                  : QStringLiteral("Distribuir na vertical"));
        action->setObjectName(QString::fromLatin1(name));
        const Qt::Orientation chosen = orientation;
        connect(action, &QAction::triggered, this,
                [this, chosen] { distribute(m_document, chosen); });
    }
    bar->addSeparator();
    m_zoom = new QComboBox;
    m_zoom->setObjectName(QStringLiteral("designZoom"));
    m_zoom->setToolTip(QStringLiteral("Zoom (Ctrl+roda do mouse, Ctrl++, Ctrl+-)"));
    // An entry shows the percentage and stores the factor: 150 appears as "150%" and carries 1.5,
    // the form setZoom takes.
    for (int percent : DesignCanvas::zoomSteps())
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    m_zoom->setCurrentIndex(m_zoom->findData(1.0));
    // activated is emitted for a choice by the user, not for setCurrentIndex. A zoom made on the
    // canvas therefore updates the box through zoomChanged without being sent back to the canvas.
    // A factor that is not in the list gives index -1, which leaves the box without a selection.
    connect(m_zoom, &QComboBox::activated, this,
            [this](int index) { m_canvas->setZoom(m_zoom->itemData(index).toDouble()); });
    connect(m_canvas, &DesignCanvas::zoomChanged, this,
            [this](double zoom) { m_zoom->setCurrentIndex(m_zoom->findData(zoom)); });
    bar->addWidget(m_zoom);
    return bar;
}

void DesignerWindow::setPipelines(QList<Pipeline*> pipelines) {
    m_document.setPipelines(std::move(pipelines));
    // The tree was built on the document, so it is reloaded after the document has the new
    // pipelines.
    m_dataTree->reload();
}

// Brings the window in step with a report that may have changed since the window was built or last
// shown. The document is synchronised first, because the data tree and the canvas both work from
// it.
void DesignerWindow::prepare() {
    m_document.syncWithReport();
    m_dataTree->reload();
    m_pages->setCurrentIndex(DesignPageIndex);
    m_canvas->update();
}

int DesignerWindow::showModal() {
    prepare();
    const QByteArray geometry = m_settings.windowGeometry();
    // Without a stored placement the size given in the constructor stays.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    return exec();
}

// An empty result means there is nothing to ask: the report is not kept as a template, or the
// document is unmodified. mayDiscardChanges relies on that meaning.
QString DesignerWindow::closeQuestion() const {
    if (!m_report.saveAsTemplate() || !m_document.isModified())
        return {};
    // Without a pipeline object on the root, the name stored in the report is used. Both names go
    // into one arg call, which fills the places in a single pass, so a "%2" inside a pipeline name
    // stays as it is.
    const Pipeline* main = m_report.root().pipeline();
    const QString pipelineName = main ? main->displayName() : m_report.mainPipelineName();
    return QStringLiteral("Salvar as alterações em Principal: %1: %2 ?")
        .arg(pipelineName, m_report.templateSettings().fileName);
}

bool DesignerWindow::mayDiscardChanges() {
    const QString question = closeQuestion();
    if (question.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Question, windowTitle(), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    // Yes counts as permission only if the save works, so a failed write or a cancelled file
    // dialog keeps the layout open. Escape in the box counts as Cancel and falls to the default
    // branch.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return save();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// QDialog sends Escape and the title bar's close button here as well, so these ask the same
// question as the menu's close entry. The placement is stored just when the window really closes.
void DesignerWindow::reject() {
    if (!mayDiscardChanges())
        return;
    m_settings.setWindowGeometry(saveGeometry());
    QDialog::reject();
}

// Marks the document saved and remembers the file after the write has succeeded; an error is shown
// and leaves the document modified. The report's own file name is not touched here: save() passes
// the one it has, and saveAs() sets the new one afterwards.
bool DesignerWindow::writeTo(const QString& path) {
    try {
        m_report.saveToFile(path);
    } catch (const Error& error) {
        showError(error.message());
        return false;
    }
    m_document.markSaved();
    rememberFile(path);
    return true;
}

bool DesignerWindow::save() {
    const QString path = m_report.templateSettings().fileName;
    if (path.isEmpty())
        return saveAs(); // a new layout has no file yet
    return writeTo(path);
}

bool DesignerWindow::saveAs() {
    QFileDialog dialog(this, QStringLiteral("Salvar Como"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(templateFilter);
    // A name typed without an extension gets one, so "vendas" is written as "vendas.rtm".
    dialog.setDefaultSuffix(QStringLiteral("rtm"));
    const QString current = m_report.templateSettings().fileName;
    if (!current.isEmpty())
        dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().first();
    if (!writeTo(path))
        return false;
    // Set after the write, so that when saving under a new name fails, a later save() still goes
    // to the former file.
    m_report.templateSettings().fileName = path;
    return true;
}

bool DesignerWindow::openTemplate() {
    // The question comes before the file dialog. Answering Yes saves at once, even if no file is
    // then chosen.
    if (!mayDiscardChanges())
        return false;
    QFileDialog dialog(this, QStringLiteral("Abrir"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(templateFilter);
    const QString current = m_report.templateSettings().fileName;
    if (!current.isEmpty())
        dialog.setDirectory(QFileInfo(current).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return openFile(dialog.selectedFiles().first());
}

// Loads without asking about unsaved changes; openTemplate and the recent files menu call
// mayDiscardChanges first, and a new caller has to do the same. When loading fails, the file name
// is not changed, the document is not told of a new layout and the file does not enter the recent
// list.
bool DesignerWindow::openFile(const QString& path) {
    try {
        m_report.loadFromFile(path);
    } catch (const Error& error) {
        showError(error.message());
        return false;
    }
    m_report.templateSettings().fileName = path;
    m_document.layoutReplaced();
    rememberFile(path);
    return true;
}

bool DesignerWindow::newReport() {
    if (!mayDiscardChanges())
        return false;
    // The new layout keeps printing the report's own rows.
    const QString mainPipeline = m_report.mainPipelineName();
    // The pipeline name had to be read before this call, which empties the report. The root is
    // fetched afterwards for the same reason: it is the cleared report's root that gets the bands.
    m_report.clear();
    ReportItem& root = m_report.root();
    root.setValue("DataPipeline", mainPipeline);
    root.setValue("DataPipelineName", mainPipeline);
    for (BandType type : newLayoutBands) {
        // Dropping the first three characters turns a class name into a base for object names, as
        // TppGroup would give Group. Each band is inserted before the next name is chosen, so
        // uniqueName can take it into account.
        const QString base = QString::fromLatin1(bandClassName(type)).mid(3);
        root.insertChild(root.children().size(),
                         createBand(type, m_document.uniqueName(base), newBandHeight));
    }
    // With no file name, the next save() asks for one instead of overwriting the file of the
    // previous layout.
    m_report.templateSettings().fileName.clear();
    m_document.layoutReplaced();
    return true;
}

bool DesignerWindow::newListReport() {
    ListWizardDialog wizard(m_document.pipelines(), this);
    // The wizard comes first and the unsaved changes are asked about in newReport, which is not
    // called when the wizard is cancelled. Its choices are applied to the new layout once that is
    // in place.
    if (wizard.exec() != QDialog::Accepted || !newReport())
        return false;
    buildList(m_document, wizard.choices());
    return true;
}

void DesignerWindow::showError(const QString& message) {
    QMessageBox::critical(this, windowTitle(), message);
}

void DesignerWindow::rememberFile(const QString& path) {
    // The absolute path keeps the entry usable when the program later runs from another folder,
    // and lets addRecentFile recognise a file that was given by a relative path before.
    m_settings.addRecentFile(QFileInfo(path).absoluteFilePath());
    refreshRecentMenu();
}

void DesignerWindow::refreshRecentMenu() {
    m_recentMenu->clear();
    for (const QString& path : m_settings.recentFiles()) {
        QAction* action = m_recentMenu->addAction(path);
        // The path is captured by value, since the list it comes from ends with this function
        // while the action lives on in the menu.
        connect(action, &QAction::triggered, this, [this, path] {
            if (mayDiscardChanges())
                openFile(path);
        });
    }
    m_recentMenu->setEnabled(!m_recentMenu->isEmpty());
}

void DesignerWindow::refreshBandActions() {
    // The checks are derived from the layout and not from the last click, so they are also right
    // after an undo or a newly opened file. Only direct children of the root count; the bands of a
    // group sit one level deeper and have no entry in this menu.
    for (const auto& [type, action] : std::as_const(m_bandActions)) {
        bool present = false;
        for (const auto& child : m_report.root().children())
            present = present || (child->kind() == ItemKind::Band && child->bandType() == type);
        action->setChecked(present);
    }
}

// One tab for the report and one per subreport, named after the subreport.
void DesignerWindow::refreshLayoutTabs() {
    // Removing and adding tabs changes the current one several times over; the blocker keeps those
    // steps from being announced.
    const QSignalBlocker quiet(m_layoutTabs);
    while (m_layoutTabs->count() > 0)
        m_layoutTabs->removeTab(0);
    m_layoutTabs->addTab(QStringLiteral("Principal"));
    // Id 0 stands for the report's own layout, the same value the canvas gives as its container in
    // that case.
    m_layoutTabs->setTabData(0, QVariant::fromValue(ItemId(0)));
    for (const ReportItem* item : m_report.items()) {
        if (item->kind() != ItemKind::ChildReport || !item->parent())
            continue;
        // The caption comes from the parent, the subreport object on the page, while the data
        // holds the id of the child report inside it, which is what setContainer receives on a
        // click.
        const int index = m_layoutTabs->addTab(item->parent()->userName());
        m_layoutTabs->setTabData(index, QVariant::fromValue(item->id()));
        if (item->id() == m_canvas->container())
            m_layoutTabs->setCurrentIndex(index);
    }
    if (m_canvas->container() == 0)
        m_layoutTabs->setCurrentIndex(0);
    // With no subreport there is a single tab and nothing to choose, so the bar is hidden.
    m_layoutTabs->setVisible(m_layoutTabs->count() > 1);
}

// Adding appends one new band to the root. Removing collects all bands of the type that sit
// directly under the root, so none is left to keep the entry checked. Both go through the
// document, whose structureChanged then sets the menu checks again.
void DesignerWindow::toggleBand(BandType type, bool present) {
    ReportItem& root = m_report.root();
    if (present) {
        const QString base = QString::fromLatin1(bandClassName(type)).mid(3);
        std::vector<std::unique_ptr<ReportItem>> items;
        items.push_back(createBand(type, m_document.uniqueName(base), newBandHeight));
        m_document.insertItems(root.id(), int(root.children().size()), std::move(items),
                               QStringLiteral("Incluir %1").arg(bandCaption(type)));
        return;
    }
    QList<ItemId> bands;
    for (const auto& child : root.children()) {
        if (child->kind() == ItemKind::Band && child->bandType() == type)
            bands << child->id();
    }
    m_document.removeItems(bands, QStringLiteral("Excluir %1").arg(bandCaption(type)));
}

// A group with its header and footer; its break field is then chosen in
// the property editor.
void DesignerWindow::addGroup() {
    ReportItem& root = m_report.root();
    StreamObject record;
    record.className = "TppGroup";
    // The new names are collected here because the group is not in the document until the end, so
    // uniqueName could not find them there. Passing them along keeps a later name from repeating
    // an earlier one.
    QStringList given{m_document.uniqueName(QStringLiteral("Group"))};
    record.name = given.first().toUtf8();
    auto group = std::make_unique<ReportItem>(std::move(record));
    for (BandType type : {BandType::GroupHeader, BandType::GroupFooter}) {
        const QString name =
            m_document.uniqueName(QString::fromLatin1(bandClassName(type)).mid(3), given);
        given << name;
        group->insertChild(group->children().size(), createBand(type, name, newBandHeight));
    }
    // The group goes in complete with both bands as a single insertion.
    std::vector<std::unique_ptr<ReportItem>> items;
    items.push_back(std::move(group));
    m_document.insertItems(root.id(), int(root.children().size()), std::move(items),
                           QStringLiteral("Incluir grupo"));
}

// The band new things go to when no click says where: the selected one, or
// the first band shown.
ItemId DesignerWindow::currentBand() const {
    const QList<BandSlot> shown = m_canvas->bandSlots();
    // If the canvas shows no bands, 0 is passed as the fallback. Callers therefore have to be
    // ready for an id that names no band.
    return targetBand(m_document, shown.isEmpty() ? 0 : shown.first().band->id());
}

// From the menu (the keyboard's way to the palette): at the band's top left.
void DesignerWindow::insertComponent(ComponentType type) {
    const ItemId band = currentBand();
    const ReportItem* target = m_document.item(band);
    const ComponentKind* kind = componentKind(type);
    if (!target || !kind)
        return;
    std::vector<std::unique_ptr<ReportItem>> items;
    items.push_back(createComponent(type, m_document.uniqueName(kind->baseName),
                                    QRect(QPoint(0, 0), kind->defaultSize)));
    // The new component goes behind the band's existing children, and what comes last is drawn
    // last, so it appears on top. Giving the canvas the focus lets the arrow keys reach it
    // straight after the insertion from the menu.
    m_document.insertItems(band, int(target->children().size()), std::move(items),
                           QStringLiteral("Inserir %1").arg(kind->caption));
    m_canvas->setFocus();
}

void DesignerWindow::copy() {
    const QByteArray copied = copyComponents(m_document, m_document.selection());
    // With nothing to copy, the clipboard keeps what it had. Otherwise setMimeData takes ownership
    // of the data object, so it is not deleted here.
    if (copied.isEmpty())
        return;
    auto* data = new QMimeData;
    data->setData(componentsMimeType(), copied);
    QApplication::clipboard()->setMimeData(data);
}

void DesignerWindow::cut() {
    // Copying has to come first, while the selected objects are still in the layout.
    copy();
    deleteSelection();
}

namespace {

QByteArray copiedComponents() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // The clipboard may have no data at all, or data of another kind such as text from another
    // program. Both give an empty array, which the two paste methods take as nothing to paste.
    return data && data->hasFormat(componentsMimeType()) ? data->data(componentsMimeType())
                                                         : QByteArray();
}

} // namespace

void DesignerWindow::paste() {
    const QByteArray copied = copiedComponents();
    if (const ItemId band = currentBand(); band && !copied.isEmpty())
        pasteComponents(m_document, copied, band);
}

// From the canvas's context menu: the copies go where the menu was opened,
// into the band under it.
void DesignerWindow::pasteAtContextPoint() {
    const QByteArray copied = copiedComponents();
    const std::optional<QPointF> point = m_canvas->contextPoint();
    // A slot is looked up only when there is a context point, so testing the slot below covers the
    // point too. It stays empty when the menu was opened outside the bands.
    const std::optional<BandSlot> slot = point ? m_canvas->slotAt(*point) : std::nullopt;
    if (!slot || copied.isEmpty())
        return;
    pasteComponents(m_document, copied, slot->band->id(), m_canvas->bandPosition(*slot, *point));
}

QList<ItemId> DesignerWindow::selectedComponents() const {
    QList<ItemId> components;
    // Bands and groups in a mixed selection are left out, so restacking moves components alone.
    for (const ReportItem* item : m_document.selectedItems()) {
        if (item->kind() == ItemKind::Component)
            components << item->id();
    }
    return components;
}

void DesignerWindow::deleteSelection() {
    // Bands go through the report menu; components and groups go here.
    QList<ItemId> removable;
    for (const ReportItem* item : m_document.selectedItems()) {
        if (item->kind() == ItemKind::Component || item->kind() == ItemKind::Group)
            removable << item->id();
    }
    m_document.removeItems(removable, QStringLiteral("Excluir"));
}

void DesignerWindow::selectAll() {
    QList<ItemId> all;
    // Goes by the bands on the canvas, so components in a layout that is open on another tab are
    // not selected. The selection is replaced in one call, not extended band by band.
    for (const BandSlot& slot : m_canvas->bandSlots()) {
        for (const ReportItem* item : m_canvas->componentsIn(slot))
            all << item->id();
    }
    m_document.setSelection(all);
}

void DesignerWindow::pageChanged(int index) {
    // Opening the preview page refreshes it. A change to another page cancels the run, so it does
    // not go on behind a page where the layout can be edited.
    if (index == PreviewPageIndex)
        m_preview->refresh();
    else
        m_preview->cancelRun();
    // The preview zooms its pages with the same keys; two live owners of a
    // shortcut would leave both of them deaf to it.
    for (const char* name : {"actionZoomIn", "actionZoomOut"})
        findChild<QAction*>(QString::fromLatin1(name))->setEnabled(index == DesignPageIndex);
}

} // namespace reportengine::designer

/*
 * Shows the calculation code of a report as objects, their events and the source of the chosen
 * handler, and writes edits back as they are typed. The code lives in the ProgramStream of the
 * code module and is decoded again whenever it is needed, so the page keeps no copy of its own.
 * Loading runs one way: reloadObjects() ends in reloadEvents(), which ends in showSource(). Edits
 * run the other way through sourceEdited(). Two flags keep the directions apart: `m_loading` while
 * the page fills the editor, `m_editing` while it stores what was typed.
 */
#include "reportengine/designer/panels/calcpage.h"

#include "reportengine/designer/panels/codeeditor.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"
#include "reportengine/script/compiler.h"
#include "reportengine/script/reportscript.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>

namespace reportengine::designer {

namespace {

// Passed with each stored edit, so that successive keystrokes can merge into one undo step.
constexpr int sourceMergeKey = 50;

// An empty list keeps the object out of the page's object list. The first event is the one
// selected when no earlier choice can be kept.
QStringList eventsFor(const ReportItem& item) {
    switch (item.kind()) {
    case ItemKind::Report:
    case ItemKind::ChildReport:
        return {QStringLiteral("BeforePrint"), QStringLiteral("AfterPrint"),
                QStringLiteral("OnStartPage"), QStringLiteral("OnEndPage")};
    case ItemKind::Band:
        return {QStringLiteral("BeforePrint"), QStringLiteral("AfterPrint")};
    case ItemKind::Component:
        if (item.componentType() == ComponentType::Variable)
            return {QStringLiteral("OnCalc"), QStringLiteral("OnPrint"),
                    QStringLiteral("OnGetText")};
        return {QStringLiteral("OnPrint"), QStringLiteral("OnGetText")};
    default:
        return {};
    }
}

QStringList globalEvents() {
    return {QStringLiteral("Declarations"), QStringLiteral("Procedures")};
}

bool isGlobal(const QString& component) {
    return component.compare(script::globalComponentName(), Qt::CaseInsensitive) == 0;
}

// Component and event names are compared without case, as Pascal identifiers are.
bool sameHandler(const EventCode& code, const QString& component, const QString& event) {
    return code.component.compare(component, Qt::CaseInsensitive) == 0 &&
           code.event.compare(event, Qt::CaseInsensitive) == 0;
}

// The routine a new handler starts from; the cursor goes on its empty line.
QString headingFor(const QString& component, const QString& event) {
    // The global entries hold free text rather than one routine, so they start empty.
    if (isGlobal(component) || event.isEmpty())
        return {};
    QString name;
    // A display name may contain characters an identifier cannot, and these are dropped: "Total 1"
    // with OnPrint gives Total1OnPrint.
    for (QChar c : component + event) {
        if (c.isLetterOrNumber() || c == u'_')
            name += c;
    }
    QString parameters;
    if (event.compare(u"OnCalc", Qt::CaseInsensitive) == 0)
        parameters = QStringLiteral("(var Value: Variant)");
    else if (event.compare(u"OnGetText", Qt::CaseInsensitive) == 0)
        parameters = QStringLiteral("(var Text: String)");
    // showSource() puts the cursor on the third line, after its two spaces, so a change to this
    // layout has to be matched there.
    return QStringLiteral("procedure %1%2;\nbegin\n  \nend;").arg(name, parameters);
}

// This text is both what the object list shows and the component name under which handlers are
// stored and looked up.
QString displayName(const ReportItem& item, const Report& report) {
    return item.userName().isEmpty() ? report.componentName() : item.userName();
}

} // namespace

CalcPage::CalcPage(DesignDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_objects(new QListWidget), m_events(new QListWidget),
      m_source(new CodeEditor), m_note(new QLabel), m_status(new QLabel) {
    setObjectName(QStringLiteral("calcPage"));
    m_objects->setObjectName(QStringLiteral("calcObjects"));
    m_events->setObjectName(QStringLiteral("calcEvents"));
    m_source->setObjectName(QStringLiteral("calcSource"));
    m_status->setObjectName(QStringLiteral("calcStatus"));
    m_note->setWordWrap(true);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* compileButton = new QPushButton(QStringLiteral("Compilar"));
    compileButton->setObjectName(QStringLiteral("calcCompile"));
    compileButton->setToolTip(QStringLiteral("Verifica todo o código de cálculo (Ctrl+F9)"));
    auto* compileAction = new QAction(QStringLiteral("Compilar"), this);
    compileAction->setObjectName(QStringLiteral("actionCompile"));
    compileAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
    // Lets the shortcut work while the focus is in the lists or the editor, not just on the page
    // itself.
    compileAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(compileAction);

    auto* splitter = new QSplitter;
    splitter->addWidget(m_objects);
    splitter->addWidget(m_events);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_status, 1);
    bar->addWidget(compileButton);
    rightLayout->addWidget(m_note);
    rightLayout->addWidget(m_source);
    rightLayout->addLayout(bar);
    splitter->addWidget(right);
    // The source pane takes the extra room when the page grows.
    splitter->setStretchFactor(2, 1);
    splitter->setSizes({220, 160, 700});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    connect(compileButton, &QPushButton::clicked, this, &CalcPage::compile);
    connect(compileAction, &QAction::triggered, this, &CalcPage::compile);
    connect(m_objects, &QListWidget::currentRowChanged, this, &CalcPage::reloadEvents);
    connect(m_events, &QListWidget::currentRowChanged, this, &CalcPage::showSource);
    connect(m_source, &QPlainTextEdit::textChanged, this, &CalcPage::sourceEdited);
    connect(&document, &DesignDocument::layoutReset, this, &CalcPage::reloadObjects);
    connect(&document, &DesignDocument::structureChanged, this, &CalcPage::reloadObjects);
    connect(&document, &DesignDocument::valuesChanged, this,
            [this](const QList<ItemId>&, const QList<QByteArray>& properties) {
                // A change made elsewhere, such as an undo, reloads the code. The page's own edits
                // are skipped, because the editor already shows them.
                if (!m_editing && properties.contains("ProgramStream"))
                    reloadEvents();
            });
    reloadObjects();
}

// Looks among the direct children of the root and returns null when there is no module. The
// document owns the result, so it is looked up anew at each use instead of being stored.
ReportItem* CalcPage::codeModule() const {
    for (const auto& child : m_document.report().root().children()) {
        if (child->className().toUtf8().compare(codeModuleClassName(), Qt::CaseInsensitive) == 0)
            return child.get();
    }
    return nullptr;
}

// A missing module and a stream that cannot be read both give an empty list; reloadObjects() makes
// the distinction itself.
QList<EventCode> CalcPage::currentCode() const {
    const ReportItem* module = codeModule();
    return module ? readEventCode(module->value("ProgramStream").toByteArray())
                        .value_or(QList<EventCode>())
                  : QList<EventCode>();
}

QString CalcPage::currentComponent() const {
    const QListWidgetItem* entry = m_objects->currentItem();
    return entry ? entry->text() : QString();
}

// Empty when no event is selected, which sourceEdited() takes as having nowhere to store the text.
QString CalcPage::currentEvent() const {
    const QListWidgetItem* entry = m_events->currentItem();
    return entry ? entry->data(Qt::UserRole).toString() : QString();
}

// Used both to show the heading and to recognise it again in sourceEdited(); the two must agree,
// or an untouched heading would be stored as code.
QString CalcPage::currentHeading() const {
    return headingFor(currentComponent(), currentEvent());
}

void CalcPage::reloadObjects() {
    // Read before the list is cleared, since afterwards there is no current entry to ask.
    const QString kept = currentComponent();
    const ReportItem* module = codeModule();
    // A layout without a module counts as readable, so that its first handler can be typed.
    const bool readable =
        !module || readEventCode(module->value("ProgramStream").toByteArray()).has_value();
    m_note->setText(readable ? QString()
                             : QStringLiteral("O código de cálculo deste modelo está num formato "
                                              "que o designer não lê; ele é mantido como está."));
    m_note->setVisible(!readable);
    // Besides blocking the keyboard, read-only makes showSource() leave out the heading and
    // sourceEdited() return at once, which keeps the unread stream unchanged.
    m_source->setReadOnly(!readable);

    {
        // Clearing and selecting would otherwise emit currentRowChanged and run reloadEvents() on
        // a half-filled list. The call at the end of the method does that work once.
        const QSignalBlocker quiet(m_objects);
        const QList<EventCode> code = currentCode();
        m_objects->clear();
        // The global entry is row 0 and the report row 1; the fallback selection below depends on
        // this order.
        QStringList names{script::globalComponentName(),
                          displayName(m_document.report().root(), m_document.report())};
        for (const ReportItem* item : m_document.report().items()) {
            if (!eventsFor(*item).isEmpty())
                names << displayName(*item, m_document.report());
        }
        for (const QString& name : std::as_const(names)) {
            auto* entry = new QListWidgetItem(name, m_objects);
            // Bold marks the objects that have code.
            QFont font = entry->font();
            font.setBold(std::any_of(code.begin(), code.end(), [&](const EventCode& each) {
                return each.component.compare(name, Qt::CaseInsensitive) == 0 &&
                       !each.source.isEmpty();
            }));
            entry->setFont(font);
            if (name == kept)
                m_objects->setCurrentItem(entry);
        }
        if (m_objects->currentRow() < 0 && m_objects->count() > 1)
            m_objects->setCurrentRow(1); // the report, as before there was a Global entry
    }
    reloadEvents();
}

// Lists the standard events of the selected object, followed by other events its stored code has,
// and keeps the current event if it is still there.
void CalcPage::reloadEvents() {
    const QString kept = currentEvent();
    const QString component = currentComponent();
    QStringList events;
    if (isGlobal(component)) {
        events = globalEvents();
    } else {
        QList<ReportItem*> all = m_document.report().items();
        // The report itself is added so that its own row finds its events as well.
        all.prepend(&m_document.report().root());
        for (const ReportItem* item : std::as_const(all)) {
            if (displayName(*item, m_document.report()) == component)
                events = eventsFor(*item);
        }
    }
    const QList<EventCode> code = currentCode();
    // A handler for an event outside the standard list still gets a row, so its code can be seen
    // and edited.
    for (const EventCode& each : code) {
        if (each.component.compare(component, Qt::CaseInsensitive) == 0 &&
            !events.contains(each.event, Qt::CaseInsensitive))
            events << each.event;
    }
    {
        const QSignalBlocker quiet(m_events);
        m_events->clear();
        for (const QString& event : std::as_const(events)) {
            auto* entry = new QListWidgetItem(event, m_events);
            // currentEvent() reads the name from this role.
            entry->setData(Qt::UserRole, event);
            const bool hasCode = std::any_of(code.begin(), code.end(), [&](const EventCode& each) {
                return sameHandler(each, component, event) && !each.source.isEmpty();
            });
            QFont font = entry->font();
            font.setBold(hasCode);
            entry->setFont(font);
            if (event == kept)
                m_events->setCurrentItem(entry);
        }
        if (!m_events->currentItem() && m_events->count() > 0)
            m_events->setCurrentRow(0);
    }
    showSource();
}

void CalcPage::showSource() {
    if (m_editing)
        return; // the editor holds the text being stored
    QString source;
    // No match leaves the source empty, which is what brings up the heading.
    for (const EventCode& each : currentCode()) {
        if (sameHandler(each, currentComponent(), currentEvent()))
            source = each.source;
    }
    const bool showsHeading = source.isEmpty() && !m_source->isReadOnly();
    if (showsHeading)
        source = currentHeading();
    // Filling the editor emits textChanged; while this flag is set sourceEdited() ignores it, so
    // showing a heading does not store it.
    const QScopedValueRollback loading(m_loading, true);
    // Setting the same text again would still reset the cursor and the editor's undo history.
    if (m_source->toPlainText() != source)
        m_source->setPlainText(source);
    if (showsHeading && !source.isEmpty())
        m_source->moveCursorTo(3, 3);
}

// Selects a handler by name, ignoring case. A false result can still leave another object
// selected, when the object was found but the event was not.
bool CalcPage::selectHandler(const QString& component, const QString& event) {
    for (int i = 0; i < m_objects->count(); ++i) {
        if (m_objects->item(i)->text().compare(component, Qt::CaseInsensitive) != 0)
            continue;
        // The signal this emits refills `m_events` before the inner loop reads it. If the row was
        // already current there is no signal, but the list then already belongs to this object.
        m_objects->setCurrentRow(i);
        for (int e = 0; e < m_events->count(); ++e) {
            if (m_events->item(e)->text().compare(event, Qt::CaseInsensitive) == 0) {
                m_events->setCurrentRow(e);
                return true;
            }
        }
    }
    return false;
}

void CalcPage::setStatus(const QString& text, bool isError) {
    m_status->setText(text);
    // An empty style sheet takes the red of an earlier error away.
    m_status->setStyleSheet(isError ? QStringLiteral("color: #b00000;") : QString());
}

// Checking stops at the first error thrown. Its handler is selected first, because that loads the
// source in which the line and column are meaningful; an error in a handler the lists do not show
// leaves just the message.
bool CalcPage::compile() {
    try {
        script::checkReportCode(m_document.report());
    } catch (const script::CompileError& error) {
        setStatus(error.message(), true);
        if (selectHandler(error.component(), error.event())) {
            m_source->moveCursorTo(error.line(), error.column());
            m_source->setFocus();
        }
        return false;
    }
    setStatus(QStringLiteral("Compilado sem erros."), false);
    return true;
}

// A layout without code gets its module on the first keystroke, as a step
// of its own, so that typing stays one step that merges.
void CalcPage::insertCodeModule() {
    StreamObject record;
    record.className = codeModuleClassName();
    record.name = m_document.uniqueName(QStringLiteral("raCodeModule")).toUtf8();
    std::vector<std::unique_ptr<ReportItem>> items;
    items.push_back(std::make_unique<ReportItem>(std::move(record)));
    const ItemId root = m_document.report().root().id();
    // Saved and put back around the insertion, so that typing code does not change what is
    // selected in the document.
    const QList<ItemId> selection = m_document.selection();
    m_document.insertItems(root, int(m_document.report().root().children().size()),
                           std::move(items), QStringLiteral("Incluir código de cálculo"));
    m_document.setSelection(selection);
}

void CalcPage::sourceEdited() {
    // Text put there by the page, text that may not be edited and text without an event are not
    // stored.
    if (m_loading || m_source->isReadOnly() || currentEvent().isEmpty())
        return;
    QString source = m_source->toPlainText();
    // A heading left as it was shown is no code.
    if (source == currentHeading())
        source.clear();
    // Component and event are taken before a module is inserted, because the insertion can rebuild
    // the lists they are read from.
    const EventCode code{currentComponent(), currentEvent(), source};
    // Set before any change to the document, so that the notifications it causes do not overwrite
    // the editor. The earlier value comes back on each way out.
    const QScopedValueRollback editing(m_editing, true);
    if (!codeModule()) {
        // An empty text needs no module, so clearing an untouched heading adds nothing to the
        // layout.
        if (source.isEmpty())
            return;
        insertCodeModule();
    }
    // Looked up again, as the module may have been created just above.
    if (ReportItem* module = codeModule()) {
        const QByteArray stream = withEventCode(module->value("ProgramStream").toByteArray(), code);
        m_document.setValue({module->id()}, "ProgramStream", stream, QStringLiteral("Cálculo"),
                            sourceMergeKey);
    }
    // Bold marks the events and objects that have code.
    const QList<EventCode> stored = currentCode();
    const bool objectHasCode =
        std::any_of(stored.begin(), stored.end(), [&](const EventCode& each) {
            return each.component.compare(code.component, Qt::CaseInsensitive) == 0;
        });
    // Updates the fonts of the two current rows in place, since the reload that would otherwise
    // set them is held off during editing.
    for (QListWidget* list : {m_events, m_objects}) {
        if (QListWidgetItem* entry = list->currentItem()) {
            QFont font = entry->font();
            font.setBold(list == m_events ? !code.source.isEmpty() : objectHasCode);
            entry->setFont(font);
        }
    }
}

} // namespace reportengine::designer

#include "reportengine/designer/panels/calcpage.h"

#include "reportengine/script/codemodule.h"
#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>

namespace reportengine::designer {

namespace {

constexpr int sourceMergeKey = 50;

QStringList eventsFor(const ReportItem& item) {
    switch (item.kind()) {
    case ItemKind::Report:
    case ItemKind::ChildReport:
        return {QStringLiteral("BeforePrint"), QStringLiteral("AfterPrint"),
                QStringLiteral("OnStartPage"), QStringLiteral("OnEndPage")};
    case ItemKind::Band:
        return {QStringLiteral("BeforePrint"), QStringLiteral("AfterPrint")};
    case ItemKind::Component:
        return {QStringLiteral("OnPrint"), QStringLiteral("OnGetText")};
    default:
        return {};
    }
}

} // namespace

CalcPage::CalcPage(DesignDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_objects(new QListWidget), m_events(new QListWidget),
      m_source(new QPlainTextEdit), m_note(new QLabel) {
    setObjectName(QStringLiteral("calcPage"));
    m_objects->setObjectName(QStringLiteral("calcObjects"));
    m_events->setObjectName(QStringLiteral("calcEvents"));
    m_source->setObjectName(QStringLiteral("calcSource"));
    m_source->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_note->setWordWrap(true);

    auto* splitter = new QSplitter;
    splitter->addWidget(m_objects);
    splitter->addWidget(m_events);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_note);
    rightLayout->addWidget(m_source);
    splitter->addWidget(right);
    splitter->setStretchFactor(2, 1);
    splitter->setSizes({220, 160, 700});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    connect(m_objects, &QListWidget::currentRowChanged, this, &CalcPage::reloadEvents);
    connect(m_events, &QListWidget::currentRowChanged, this, &CalcPage::showSource);
    connect(m_source, &QPlainTextEdit::textChanged, this, &CalcPage::sourceEdited);
    connect(&document, &DesignDocument::layoutReset, this, &CalcPage::reloadObjects);
    connect(&document, &DesignDocument::structureChanged, this, &CalcPage::reloadObjects);
    connect(&document, &DesignDocument::valuesChanged, this,
            [this](const QList<ItemId>&, const QList<QByteArray>& properties) {
                if (!m_editing && properties.contains("ProgramStream"))
                    reloadEvents();
            });
    reloadObjects();
}

ReportItem* CalcPage::codeModule() const {
    for (const auto& child : m_document.report().root().children()) {
        if (child->className().toUtf8().compare(codeModuleClassName(), Qt::CaseInsensitive) == 0)
            return child.get();
    }
    return nullptr;
}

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

QString CalcPage::currentEvent() const {
    const QListWidgetItem* entry = m_events->currentItem();
    return entry ? entry->data(Qt::UserRole).toString() : QString();
}

void CalcPage::reloadObjects() {
    const QString kept = currentComponent();
    const ReportItem* module = codeModule();
    const bool readable =
        !module || readEventCode(module->value("ProgramStream").toByteArray()).has_value();
    m_note->setText(readable ? QString()
                             : QStringLiteral("O código de cálculo deste modelo está num formato "
                                              "que o designer não lê; ele é mantido como está."));
    m_note->setVisible(!readable);
    m_source->setReadOnly(!readable);

    {
        const QSignalBlocker quiet(m_objects);
        const QList<EventCode> code = currentCode();
        m_objects->clear();
        QList<const ReportItem*> objects{&m_document.report().root()};
        for (const ReportItem* item : m_document.report().items()) {
            if (!eventsFor(*item).isEmpty())
                objects << item;
        }
        for (const ReportItem* item : objects) {
            const QString name =
                item->userName().isEmpty() ? m_document.report().componentName() : item->userName();
            m_objects->addItem(name);
            QListWidgetItem* entry = m_objects->item(m_objects->count() - 1);
            // Bold marks the objects that have code.
            QFont font = entry->font();
            font.setBold(std::any_of(code.begin(), code.end(), [&](const EventCode& each) {
                return each.component.compare(name, Qt::CaseInsensitive) == 0;
            }));
            entry->setFont(font);
            if (name == kept)
                m_objects->setCurrentRow(m_objects->count() - 1);
        }
        if (m_objects->currentRow() < 0 && m_objects->count() > 0)
            m_objects->setCurrentRow(0);
    }
    reloadEvents();
}

void CalcPage::reloadEvents() {
    const QString kept = currentEvent();
    const QString component = currentComponent();
    QStringList events;
    QList<ReportItem*> all = m_document.report().items();
    all.prepend(&m_document.report().root());
    for (const ReportItem* item : std::as_const(all)) {
        const QString name =
            item->userName().isEmpty() ? m_document.report().componentName() : item->userName();
        if (name == component)
            events = eventsFor(*item);
    }
    const QList<EventCode> code = currentCode();
    for (const EventCode& each : code) {
        if (each.component.compare(component, Qt::CaseInsensitive) == 0 &&
            !events.contains(each.event, Qt::CaseInsensitive))
            events << each.event;
    }
    {
        const QSignalBlocker quiet(m_events);
        m_events->clear();
        for (const QString& event : events) {
            auto* entry = new QListWidgetItem(event, m_events);
            entry->setData(Qt::UserRole, event);
            const bool hasCode = std::any_of(code.begin(), code.end(), [&](const EventCode& each) {
                return each.component.compare(component, Qt::CaseInsensitive) == 0 &&
                       each.event.compare(event, Qt::CaseInsensitive) == 0;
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
    for (const EventCode& each : currentCode()) {
        if (each.component.compare(currentComponent(), Qt::CaseInsensitive) == 0 &&
            each.event.compare(currentEvent(), Qt::CaseInsensitive) == 0)
            source = each.source;
    }
    const bool wasLoading = std::exchange(m_loading, true);
    if (m_source->toPlainText() != source)
        m_source->setPlainText(source);
    m_loading = wasLoading;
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
    const QList<ItemId> selection = m_document.selection();
    m_document.insertItems(root, int(m_document.report().root().children().size()),
                           std::move(items), QStringLiteral("Incluir código de cálculo"));
    m_document.setSelection(selection);
}

void CalcPage::sourceEdited() {
    if (m_loading || m_source->isReadOnly() || currentEvent().isEmpty())
        return;
    const EventCode code{currentComponent(), currentEvent(), m_source->toPlainText()};
    const QScopedValueRollback editing(m_editing, true);
    if (!codeModule())
        insertCodeModule();
    if (ReportItem* module = codeModule()) {
        const QByteArray stream = withEventCode(module->value("ProgramStream").toByteArray(), code);
        m_document.setValue({module->id()}, "ProgramStream", stream, QStringLiteral("Cálculo"),
                            sourceMergeKey);
    }
    // Bold marks the events that have code.
    for (int i = 0; i < m_events->count(); ++i) {
        QListWidgetItem* entry = m_events->item(i);
        if (entry->data(Qt::UserRole).toString() == code.event) {
            QFont font = entry->font();
            font.setBold(!code.source.isEmpty());
            entry->setFont(font);
        }
    }
}

} // namespace reportengine::designer

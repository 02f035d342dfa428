/*
 * Holds a report layout and moves it between stored templates, the item tree and the data
 * pipelines. Loading from a file, from bytes or from the empty layout ends in adopt, which checks
 * the root, builds the tree, binds the pipelines and clears the modified flag. Saving turns the
 * tree back into a document, together with the trailing bytes it was loaded with. The pipeline
 * list outlives a layout, so a new tree is bound to the same pipelines.
 */
#include "reportengine/model/report.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/formats/templatefile.h"

namespace reportengine {

namespace {

// The class name must be one the class table lists as a report, or adopt would throw, even from
// the constructor.
StreamDocument emptyLayout() {
    StreamDocument document;
    document.root.className = QByteArrayLiteral("TppReport");
    return document;
}

} // namespace

Report::Report(QString componentName) : m_componentName(std::move(componentName)) {
    clear();
}

void Report::loadFromFile(const QString& path) {
    adopt(loadTemplateFile(path).document);
}

void Report::loadFromBytes(const QByteArray& bytes) {
    adopt(readTemplate(bytes));
}

// Called only with a completely read document, so a failed read never
// touches the current layout.
void Report::adopt(StreamDocument document) {
    // A well-formed stream of some other object (a form, a lone component)
    // is not a report template either.
    const ClassInfo* rootClass = reportengine::classInfo(document.root.className);
    // Checked before a member is assigned, so a refused root also leaves the current layout in
    // place.
    if (!rootClass || rootClass->kind != ItemKind::Report)
        throw TemplateError(invalidTemplateMessage(),
                            QStringLiteral("o objeto raiz não é um relatório"), 0,
                            decodeName(document.root.className));
    // Moving the root out leaves trailingBytes intact for the next line, since it is a separate
    // member.
    m_root = std::make_unique<ReportItem>(std::move(document.root));
    m_trailingBytes = std::move(document.trailingBytes);
    bindPipelines(m_pipelines);
    m_modified = false;
}

void Report::saveToFile(const QString& path) const {
    saveTemplateFile(path, StreamDocument{m_root->toStream(), m_trailingBytes}, m_settings.format);
}

QByteArray Report::saveToBytes(TemplateForm form) const {
    return formatFor(form).write(StreamDocument{m_root->toStream(), m_trailingBytes});
}

void Report::clear() {
    adopt(emptyLayout());
}

QStringList Report::itemUserNames() const {
    QStringList names;
    for (const ReportItem* item : items())
        names << item->userName();
    return names;
}

ReportItem* Report::itemById(quint64 id) const {
    // items() starts below the root, so the root is tested on its own.
    if (m_root->id() == id)
        return m_root.get();
    for (ReportItem* item : items()) {
        if (item->id() == id)
            return item;
    }
    return nullptr;
}

bool Report::saveAsTemplate() const {
    return m_root->value("SaveAsTemplate").toBool();
}

PrinterSetup Report::printerSetup() const {
    auto number = [this](const char* name) {
        return m_root->value(name).toInt();
    };
    PrinterSetup setup;
    setup.paperName = m_root->value("PrinterSetup.PaperName").toString();
    setup.printerName = m_root->value("PrinterSetup.PrinterName").toString();
    // Any value but poLandscape counts as portrait, an empty one included.
    setup.orientation = m_root->value("PrinterSetup.Orientation")
                                    .toString()
                                    .compare(u"poLandscape", Qt::CaseInsensitive) == 0
                            ? Orientation::Landscape
                            : Orientation::Portrait;
    setup.paperWidth = number("PrinterSetup.mmPaperWidth");
    setup.paperHeight = number("PrinterSetup.mmPaperHeight");
    setup.marginTop = number("PrinterSetup.mmMarginTop");
    setup.marginBottom = number("PrinterSetup.mmMarginBottom");
    setup.marginLeft = number("PrinterSetup.mmMarginLeft");
    setup.marginRight = number("PrinterSetup.mmMarginRight");
    return setup;
}

QString Report::mainPipelineName() const {
    return m_root->dataPipelineName();
}

void Report::bindPipelines(const QList<Pipeline*>& pipelines) {
    m_pipelines = pipelines;
    QList<ReportItem*> bindable = items();
    bindable.prepend(m_root.get());
    for (ReportItem* item : bindable) {
        if (!item->isDataAware())
            continue;
        const QString wanted = item->dataPipelineName();
        // The search runs through the whole list, so the last of several pipelines with the same
        // component name wins.
        Pipeline* match = nullptr;
        for (Pipeline* pipeline : pipelines) {
            if (!wanted.isEmpty() &&
                pipeline->componentName().compare(wanted, Qt::CaseInsensitive) == 0)
                match = pipeline;
        }
        // Also runs with null, so an item whose name no longer matches loses its earlier binding.
        item->setPipeline(match);
    }
}

} // namespace reportengine

#pragma once

#include "reportengine/formats/templateformat.h"
#include "reportengine/model/reportitem.h"

#include <memory>
#include <QList>
#include <QString>

namespace reportengine {

class Pipeline;

// Where and how the report's template is kept. These belong to the report
// object and are set by the program; loading a template never changes them.
struct TemplateSettings {
    enum class SaveTo { File };
    QString fileName;
    TemplateForm format = TemplateForm::Binary;
    SaveTo saveTo = SaveTo::File;
};

enum class Orientation { Portrait, Landscape };

// Page setup in thousandths of a millimetre.
struct PrinterSetup {
    QString paperName;
    QString printerName;
    Orientation orientation = Orientation::Portrait;
    int paperWidth = 0;
    int paperHeight = 0;
    int marginTop = 0;
    int marginBottom = 0;
    int marginLeft = 0;
    int marginRight = 0;
};

// The report object: a layout (bands, groups, components, subreports, page
// setup) kept as a lossless item tree, its template settings, and the
// binding of its data-aware components to pipelines.
class Report {
public:
    explicit Report(QString componentName = QStringLiteral("Report"));

    QString componentName() const { return m_componentName; }
    TemplateSettings& templateSettings() { return m_settings; }
    const TemplateSettings& templateSettings() const { return m_settings; }

    // Replaces the whole layout with the file's and marks the report as not
    // changed. On any failure the previous layout stays as it was.
    void loadFromFile(const QString& path);
    void loadFromBytes(const QByteArray& bytes);
    // Writes the layout in the form the template settings name, atomically.
    void saveToFile(const QString& path) const;
    QByteArray saveToBytes(TemplateForm form) const;
    void clear(); // an empty report, as a new layout starts

    ReportItem& root() { return *m_root; }
    const ReportItem& root() const { return *m_root; }
    // Every object of the layout below the report, depth first.
    QList<ReportItem*> items() const { return m_root->descendants(); }
    QStringList itemUserNames() const;
    // The report itself or the layout object with that id; null when absent.
    ReportItem* itemById(quint64 id) const;

    bool saveAsTemplate() const;
    PrinterSetup printerSetup() const;
    QString mainPipelineName() const; // component name of the report's own pipeline

    // Binds every data-aware item (and the report and child reports) to the
    // pipeline whose component name equals the stored one, ignoring case;
    // an unknown name leaves the item unbound.
    void bindPipelines(const QList<Pipeline*>& pipelines);
    const QList<Pipeline*>& pipelines() const { return m_pipelines; }

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

private:
    void adopt(StreamDocument document);

    QString m_componentName;
    TemplateSettings m_settings;
    std::unique_ptr<ReportItem> m_root;
    QByteArray m_trailingBytes;
    QList<Pipeline*> m_pipelines;
    bool m_modified = false;
};

} // namespace reportengine

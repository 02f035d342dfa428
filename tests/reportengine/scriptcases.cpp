/*
 * Puts calculation code from a folder into a report and reloads the report from its own binary
 * form, keeping its pipelines.
 */
#include "scriptcases.h"

#include "corpus.h"
#include "reportengine/script/reportscript.h"

#include <QDir>

namespace enginetest {

QString scriptPagesDir() {
    return corpusDir() + QStringLiteral("/../script-pages");
}

void addCodeFromFolder(reportengine::Report& report, const QString& folder) {
    using namespace reportengine;
    QList<EventCode> handlers;
    const QDir code(folder + QStringLiteral("/code"));
    for (const QFileInfo& file : code.entryInfoList({QStringLiteral("*.pas")}, QDir::Files)) {
        // "Total.OnPrint.pas" gives component "Total" and event "OnPrint"; value() yields an empty
        // event if the dot is missing.
        const QStringList name = file.completeBaseName().split(u'.');
        handlers.append(
            {name.value(0), name.value(1), QString::fromUtf8(readFile(file.filePath()))});
    }
    script::setReportCode(report, handlers);
    // Taken before the reload so that the same pipelines can be bound again after it.
    const QList<Pipeline*> pipelines = report.pipelines();
    report.loadFromBytes(report.saveToBytes(TemplateForm::Binary));
    report.bindPipelines(pipelines);
}

} // namespace enginetest

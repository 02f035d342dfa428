#include "scriptcases.h"

#include "corpus.h"
#include "reportengine/script/codemodule.h"

#include <QDir>

namespace enginetest {

QString scriptPagesDir() {
    return corpusDir() + QStringLiteral("/../script-pages");
}

void addCodeFromFolder(reportengine::Report& report, const QString& folder) {
    using namespace reportengine;
    QByteArray stream;
    const QDir code(folder + QStringLiteral("/code"));
    for (const QFileInfo& file : code.entryInfoList({QStringLiteral("*.pas")}, QDir::Files)) {
        const QStringList name = file.completeBaseName().split(u'.');
        stream = withEventCode(
            stream, {name.value(0), name.value(1), QString::fromUtf8(readFile(file.filePath()))});
    }
    StreamObject record;
    record.className = codeModuleClassName();
    record.name = "raCodeModule1";
    auto module = std::make_unique<ReportItem>(std::move(record));
    module->setValue("ProgramStream", stream);
    report.root().insertChild(report.root().children().size(), std::move(module));
    const QList<Pipeline*> pipelines = report.pipelines();
    report.loadFromBytes(report.saveToBytes(TemplateForm::Binary));
    report.bindPipelines(pipelines);
}

} // namespace enginetest

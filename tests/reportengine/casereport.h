#pragma once

#include "corpus.h"

#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/model/report.h"

#include <QDir>

#include <memory>
#include <vector>

namespace enginetest {

// A report over the JSON rows of one case folder, as rtmtool renders it:
// its template.txt (or the given template text) and a pipeline for each
// data/<Pipeline>.json.
struct CaseReport {
    reportengine::Report report;
    std::vector<std::unique_ptr<reportengine::MemoryDataSource>> sources;
    std::vector<std::unique_ptr<reportengine::Pipeline>> pipelines;

    explicit CaseReport(const QString& folder, const QByteArray& templateText = {}) {
        if (templateText.isEmpty())
            report.loadFromFile(folder + QStringLiteral("/template.txt"));
        else
            report.loadFromBytes(templateText);
        QList<reportengine::Pipeline*> bound;
        const QDir data(folder + QStringLiteral("/data"));
        for (const QFileInfo& file : data.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
            sources.push_back(reportengine::rowsFromJson(readFile(file.filePath())));
            pipelines.push_back(std::make_unique<reportengine::Pipeline>(file.completeBaseName(),
                                                                         sources.back().get()));
            bound << pipelines.back().get();
        }
        report.bindPipelines(bound);
    }
};

} // namespace enginetest

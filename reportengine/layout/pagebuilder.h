#pragma once

#include "reportengine/layout/page.h"

#include <QDateTime>
#include <QHash>

#include <vector>

namespace reportengine {

class Pipeline;
class Report;
class ReportItem;

// Lays a report out over the rows of its pipelines: the title once, header
// and footer on every page, the detail band once per record of the main
// pipeline with group headers and footers around changes of the break
// field, the summary at the end, and subreports printing the rows of their
// own pipelines after the band that holds them. Bands that do not fit move
// to the next page; memos and subreports stretch their band.
class PageBuilder {
public:
    explicit PageBuilder(const Report& report, QDateTime printTime = QDateTime::currentDateTime());

    std::vector<Page> build();

private:
    struct Calc {
        qint64 count = 0;
        double sum = 0;
        double min = 0;
        double max = 0;
        bool hasValue = false;
    };
    struct Group {
        const ReportItem* item = nullptr;
        const ReportItem* header = nullptr;
        const ReportItem* footer = nullptr;
        QString breakField;
        QVariant lastValue;
    };

    void printReportBody(const ReportItem& report);
    void printRows(Pipeline* pipeline, const ReportItem* detail, std::vector<Group>& groups);
    void printGroupFooters(std::vector<Group>& groups, std::size_t fromIndex, Pipeline* pipeline,
                           int row);
    void printBand(const ReportItem* band, Pipeline* pipeline, int row);
    void startPage();
    void finishPage();

    int bandHeight(const ReportItem& band, Pipeline* pipeline, int row) const;
    int componentHeight(const ReportItem& component, Pipeline* pipeline, int row) const;
    void drawComponents(const ReportItem& container, int bandTop, Pipeline* pipeline, int row);
    void drawComponent(const ReportItem& component, int bandTop, Pipeline* pipeline, int row);
    void printSubReports(const ReportItem& band);
    QString componentText(const ReportItem& component, Pipeline* pipeline, int row) const;
    QStringList componentLines(const ReportItem& component, Pipeline* pipeline, int row) const;
    QString systemVariableText(const ReportItem& component) const;
    QString calcText(const ReportItem& component) const;
    void accumulate(Pipeline* pipeline, int row);
    void resetCalcs(const ReportItem& group);

    const Report& m_report;
    QDateTime m_printTime;
    std::vector<Page> m_pages;
    const ReportItem* m_pageHeader = nullptr;
    const ReportItem* m_pageFooter = nullptr;
    QSize m_pageSize;
    int m_pageTop = 0;
    int m_bodyLimit = 0; // where the footer begins
    int m_cursor = 0;
    QList<const ReportItem*> m_calcs;
    QHash<const ReportItem*, Calc> m_calcValues;
};

} // namespace reportengine

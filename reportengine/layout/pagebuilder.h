#pragma once

#include "reportengine/layout/componentdraw.h"
#include "reportengine/layout/displayformat.h"
#include "reportengine/layout/page.h"
#include "reportengine/layout/printstate.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <functional>
#include <vector>

namespace reportengine {

class Pipeline;
class PrintEvents;
class Report;
class ReportItem;

// Lays a report out over the rows of its pipelines: the title once, header
// and footer on every page, the detail band once per record of the main
// pipeline (in columns when the report has several) with group headers and
// footers around changes of the break field, the summary at the end, and
// subreports printing the rows of their own pipelines after the band that
// holds them. Bands that do not fit move to the next page; memos and
// subreports stretch their band.
//
// Every printed property is read through the run's PrintState, and the
// report's calculation code (when `events` is given) is called at each
// point of the run. Look-ahead values and the page count come from a first
// pass whose pages are thrown away; that pass measures and paginates but
// makes no draw commands. Text is measured in the system's fonts: build()
// needs a QGuiApplication and throws Error without one.
class PageBuilder {
public:
    // Told of each page once it is complete, in print order, while the run
    // goes on; false stops the run. A total of pages not known yet (one
    // pass, "Página X de Y") shows as provisionalPageCount: the pages build()
    // returns carry the real totals.
    using PageSink = std::function<bool(Page page)>;
    static const QString provisionalPageCount;

    explicit PageBuilder(const Report& report, QDateTime printTime = QDateTime::currentDateTime(),
                         PrintEvents* events = nullptr);

    std::vector<Page> build();
    // As build(), handing each page to `sink` as it completes; returns no
    // pages when the sink stopped the run (stopped() then says so).
    std::vector<Page> build(const PageSink& sink);
    bool stopped() const { return m_stopped; }

    // What the last build left for the user (components not printed,
    // messages of the calculation code), each once.
    const QStringList& messages() const { return m_state.messages(); }
    const PrintState& state() const { return m_state; }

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
    // One component of a band about to print: its content (taken once, so
    // the events run once) and where it lands relative to the band's top.
    struct Placed {
        const ReportItem* item = nullptr;
        ComponentContent content;
        // What the text shows, when a number, or a date or time (`moment`)
        // as its day count.
        std::optional<double> number;
        MomentKind moment = MomentKind::None;
        int top = 0;
        int height = 0;
    };
    // Detail bands side by side: where the next one goes.
    struct Columns {
        int count = 1;
        std::vector<int> lefts; // offsets from the margin
        bool acrossFirst = false;
        int index = 0;
        int rowTop = 0;  // ctLeftToRight: top of the current row of bands
        int areaTop = 0; // ctTopToBottom: top of the columns on this page
        int lowest = 0;  // bottom of the lowest band printed in columns
        bool active = false;
    };

    void runPass();
    void handOver(const Page& page);
    void printReportBody(const ReportItem& report);
    void printRows(const ReportItem& report, Pipeline* pipeline, const ReportItem* detail,
                   std::vector<Group>& groups);
    void printGroupFooters(std::vector<Group>& groups, std::size_t fromIndex, Pipeline* pipeline,
                           int row);
    void printGroupHeader(const Group& group, const ReportItem* detail, Pipeline* pipeline, int row,
                          int lastRow);
    void printBand(const ReportItem* band, Pipeline* pipeline, int row);
    void printDetail(const ReportItem* detail, Pipeline* pipeline, int row);
    void newPage();
    void restartPage();
    void startPage();
    void finishPage();
    void endColumns();

    std::vector<Placed> placeComponents(const ReportItem& band, Pipeline* pipeline, int row,
                                        bool runEvents);
    void collectComponents(const ReportItem& container, Pipeline* pipeline, int row, bool runEvents,
                           std::vector<Placed>& placed);
    int bandHeight(const ReportItem& band, const std::vector<Placed>& placed) const;
    int measureBand(const ReportItem* band, Pipeline* pipeline, int row);
    QVariant calcValue(const ReportItem& component) const;
    void recordFinalValues();
    void drawBand(const ReportItem& band, std::vector<Placed>& placed, int height, int left);
    void drawPlaced(const std::vector<Placed>& placed, int bandTop, int left, int fromTop,
                    int toTop, int detailRow);
    void printBandHere(const ReportItem& band, Pipeline* pipeline, int row);
    void reprintGroupHeaders();
    int lastRowOfGroup(Pipeline* pipeline, const std::vector<Group>& groups, std::size_t index,
                       int row);
    int measureGroup(const Group& group, const ReportItem* detail, Pipeline* pipeline, int row,
                     int lastRow);
    void shiftRelative(std::vector<Placed>& placed) const;
    void printSubReports(const ReportItem& band);

    ComponentContent contentOf(const ReportItem& component, Pipeline* pipeline, int row,
                               bool runEvents, std::optional<double>& number, MomentKind& moment);
    QString componentText(const ReportItem& component, Pipeline* pipeline, int row,
                          QVariant& value) const;
    QVariant fieldValue(const ReportItem& component, Pipeline* pipeline, int row) const;
    QString systemVariableText(const ReportItem& component) const;
    QString calcText(const ReportItem& component) const;
    QString variableText(const ReportItem& component) const;
    QVariant lookAheadValue(const ReportItem& component) const;
    void accumulate(Pipeline* pipeline, int row);
    void calcVariables(const ReportItem& report);
    void resetTotals(const ReportItem& group);
    void resetTotal(const ReportItem& item);
    void noteNotPrinted(const ReportItem& item);
    void noteBarCodeErrors(const ReportItem& item, const std::vector<DrawCommand>& commands,
                           std::size_t first);

    const Report& m_report;
    QDateTime m_printTime;
    PrintEvents* m_events;
    PrintState m_state;
    std::vector<Page> m_pages;
    const ReportItem* m_pageHeader = nullptr;
    const ReportItem* m_pageFooter = nullptr;
    QSize m_pageSize;
    int m_pageTop = 0;
    int m_marginLeft = 0;
    int m_bodyTop = 0;   // below the page header and reprinted group headers
    int m_bodyLimit = 0; // where the footer begins
    int m_cursor = 0;
    int m_detailsOnPage = 0;
    int m_mainDetailRows = 0; // detail bands of the main report printed in this pass
    bool m_resetPageNumber = false;
    Columns m_columns;
    std::vector<const Group*> m_openGroups;        // groups whose header printed, outermost first
    std::vector<const ReportItem*> m_childReports; // child reports printing, outermost first
    QList<const ReportItem*> m_calcs;
    QList<const ReportItem*> m_variables;
    QHash<const ReportItem*, Calc> m_calcValues;
    // Look-ahead: the final value of each reset span, in order, from the
    // first pass, and which span each item is in now.
    QHash<const ReportItem*, QVariantList> m_finalValues;
    QHash<const ReportItem*, int> m_spans;
    bool m_lookAheadPass = false;
    // Off in the first of two passes, which only needs where pages end and
    // what totals come to.
    bool m_drawing = true;
    const PageSink* m_sink = nullptr; // in the pass whose pages are kept
    bool m_stopped = false;
    // Page numbering restarts where a group says so: the size of each run of
    // pages numbered from 1, and which run each page belongs to.
    std::vector<int> m_pageSetSizes;
    std::vector<int> m_pageSetOfPage;
    QSet<quint64> m_notPrinted;
    QStringList m_notPrintedClasses;
};

} // namespace reportengine

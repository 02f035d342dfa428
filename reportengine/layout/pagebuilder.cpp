/*
 * Lays a report out as pages of drawing commands. build works out the page geometry and runs one
 * pass or two; a pass opens a page and walks the report's title, rows, groups and summary, and a
 * band that holds subreports enters the same walk again for each child report. A band goes through
 * its event, the placing of its components, the measuring of its height, a possible page change
 * and the drawing. All of them share m_cursor, the height at which the next band starts, and
 * m_state, which holds the values events may change. With two passes, the first only counts pages
 * and keeps final totals, and the second draws with them.
 */
#include "reportengine/layout/pagebuilder.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/layout/bandfitting.h"
#include "reportengine/layout/displayformat.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/layout/printevents.h"
#include "reportengine/model/report.h"
#include "reportengine/render/symbolpainting.h"

#include <QGuiApplication>

#include <algorithm>
#include <climits>
#include <cmath>

namespace reportengine {

namespace {

// Stands for the page count in texts laid out before the count is known.
const QChar pageCountMark(char16_t(0xE000));

// Unwinds a run whose pages are no longer wanted.
struct RunStopped {};
// How far one ShiftRelativeTo chain is followed (a loop in a layout ends here).
constexpr int maxShiftChain = 16;

// Returns the first direct child band of that type, or null, which printBand takes as nothing to
// print.
const ReportItem* bandOf(const ReportItem& parent, BandType type) {
    for (const auto& child : parent.children()) {
        if (child->kind() == ItemKind::Band && child->bandType() == type)
            return child.get();
    }
    return nullptr;
}

const ReportItem* childReportOf(const ReportItem& subreport) {
    for (const auto& child : subreport.children()) {
        if (child->kind() == ItemKind::ChildReport)
            return child.get();
    }
    return nullptr;
}

// The report or child report a component belongs to.
const ReportItem* ownerReport(const ReportItem& item) {
    // The search starts at the parent, so a child report's own owner is the report around it, not
    // itself.
    const ReportItem* owner = item.parent();
    while (owner && owner->kind() != ItemKind::Report && owner->kind() != ItemKind::ChildReport)
        owner = owner->parent();
    return owner;
}

bool isBlank(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

bool isNumber(const QVariant& value) {
    return isNumericType(value.metaType());
}

// Says where each text line from `first` on came from; a number or a date
// stays one only when it printed on one line.
void tagTexts(std::vector<DrawCommand>& commands, std::size_t first, TextSource source) {
    const auto isText = [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::Text;
    };
    // Counts the text lines this component added: a value wrapped over two lines loses its number,
    // but both lines still get the source.
    if (std::count_if(commands.begin() + std::ptrdiff_t(first), commands.end(), isText) != 1)
        source.number.reset();
    for (std::size_t i = first; i < commands.size(); ++i) {
        if (isText(commands[i]))
            commands[i].source = source;
    }
}

bool named(const QVariant& value, const char16_t* name) {
    return value.toString().compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0;
}

// A number typed by code or read from text: pt-BR writes a decimal comma.
double toNumber(const QVariant& value) {
    // "12,5" is read as 12.5; text that is no number gives 0.
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().trimmed().replace(u',', u'.').toDouble();
    return value.toDouble();
}

// A variable's value converted to its DataType, ready for DisplayFormat.
QVariant typedValue(const QVariant& value, const QString& dataType) {
    // A blank stays an invalid value instead of turning into 0 or False.
    if (isBlank(value))
        return {};
    const QString type = dataType.toLower();
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (type == u"dtinteger")
        return QVariant(qint64(std::llround(toNumber(value))));
    if (type == u"dtdouble" || type == u"dtcurrency" || type == u"dtsingle" ||
        type == u"dtextended")
        return QVariant(toNumber(value));
    if (type == u"dtdate")
        return QVariant(value.toDate().isValid() ? value.toDate() : value.toDateTime().date());
    if (type == u"dttime")
        return QVariant(value.toTime().isValid() ? value.toTime() : value.toDateTime().time());
    if (type == u"dtdatetime")
        return QVariant(value.toDateTime());
    // The result is a string, which componentText returns as it is, without applying a mask.
    if (type == u"dtboolean")
        return QVariant(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
    return QVariant(value.toString());
}

bool hasLookAhead(const Report& report) {
    const auto items = report.items();
    return std::any_of(items.begin(), items.end(), [](const ReportItem* item) {
        // Only components whose layout stores LookAhead as true ask for a second pass.
        return item->kind() == ItemKind::Component && item->isStored("LookAhead") &&
               item->value("LookAhead").toBool();
    });
}

} // namespace

// Shown in place of a total on pages handed over before the total is known.
const QString PageBuilder::provisionalPageCount = QStringLiteral("…");

PageBuilder::PageBuilder(const Report& report, QDateTime printTime, PrintEvents* events)
    : m_report(report), m_printTime(std::move(printTime)), m_events(events) {}

std::vector<Page> PageBuilder::build() {
    return build(PageSink());
}

// The sink gets each page as soon as it is finished, while the returned pages have their totals
// filled in. A sink that answers false stops the run, and the result is then empty.
std::vector<Page> PageBuilder::build(const PageSink& sink) {
    // Text is measured in real fonts, which only a GUI application has.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Error(QStringLiteral("A paginação do relatório precisa das fontes do sistema: "
                                   "o programa não iniciou a interface gráfica"));
    const ReportItem& root = m_report.root();
    const PrinterSetup setup = m_report.printerSetup();
    m_pageSize = QSize(setup.paperWidth, setup.paperHeight);
    // The paper size may be stored upright for a landscape report: 210000 x 297000 becomes 297000
    // x 210000. A size that is already wider than high is left alone.
    if (setup.orientation == Orientation::Landscape && m_pageSize.width() < m_pageSize.height())
        m_pageSize.transpose();
    m_pageTop = setup.marginTop;
    m_marginLeft = setup.marginLeft;
    m_pageHeader = bandOf(root, BandType::Header);
    m_pageFooter = bandOf(root, BandType::Footer);
    const int footerHeight = m_pageFooter ? m_pageFooter->value("mmHeight").toInt() : 0;
    // Bands must end above this line; the footer's design height is kept free below it. A page
    // 297000 high with a bottom margin of 10000 and a footer of 15000 gives 272000.
    m_bodyLimit = m_pageSize.height() - setup.marginBottom - footerHeight;
    m_calcs.clear();
    m_variables.clear();
    // Totals and variables are gathered once for both passes, so that each detail row does not
    // search the whole report for them.
    for (const ReportItem* item : m_report.items()) {
        if (item->componentType() == ComponentType::DBCalc)
            m_calcs.append(item);
        else if (item->componentType() == ComponentType::Variable)
            m_variables.append(item);
    }
    // These are cleared here and not in runPass, because the first pass fills the final values and
    // page set sizes that the second one reads.
    m_notPrinted.clear();
    m_notPrintedClasses.clear();
    m_finalValues.clear();
    m_pageSetSizes.clear();
    m_pageSetOfPage.clear();

    // Code may read the page count and look-ahead values need the totals'
    // ends: both come from a first pass.
    const bool twoPasses = (m_events && m_events->readsPageCount()) || hasLookAhead(m_report);
    m_lookAheadPass = false;
    m_stopped = false;
    // Zero means the count is not known yet; systemVariableText then writes the mark instead of a
    // number.
    m_state.setPageCount(0);
    try {
        // The first of two passes neither draws nor hands pages over, otherwise the sink would get
        // each page twice.
        m_drawing = !twoPasses;
        m_sink = sink && m_drawing ? &sink : nullptr;
        runPass();
        if (twoPasses) {
            m_lookAheadPass = true;
            m_drawing = true;
            m_sink = sink ? &sink : nullptr;
            runPass();
        }
    } catch (const RunStopped&) {
        // handOver throws from deep inside nested bands; the unfinished pages are dropped and
        // m_stopped records why the result is empty.
        m_stopped = true;
        m_pages.clear();
        return {};
    }
    m_sink = nullptr;
    if (!twoPasses) {
        // With a single pass, the marks are replaced once each page set is complete. With sets of
        // 3 and 2 pages, the fourth page belongs to the second set and shows 2. A second pass
        // needs none of this, as startPage gives it the counts.
        for (std::size_t i = 0; i < m_pages.size(); ++i) {
            const QString total = QString::number(m_pageSetSizes[std::size_t(m_pageSetOfPage[i])]);
            for (DrawCommand& command : m_pages[i].commands)
                command.text.replace(pageCountMark, total);
        }
    }
    // Added once after the last pass, so that a component repeated on many rows makes one message
    // and not hundreds.
    if (!m_notPrinted.isEmpty())
        m_state.addMessage(QStringLiteral("%1 componentes não impressos: %2")
                               .arg(m_notPrinted.size())
                               .arg(m_notPrintedClasses.join(QStringLiteral(", "))));
    return std::move(m_pages);
}

void PageBuilder::runPass() {
    // Everything a pass builds up is cleared, so that the second one starts as the first did;
    // totals left over would be counted twice.
    m_state.clearValues();
    m_state.setPrintTime(m_printTime);
    m_state.setPageNumber(0);
    m_calcValues.clear();
    m_spans.clear();
    m_openGroups.clear();
    m_childReports.clear();
    m_pages.clear();
    m_mainDetailRows = 0;
    m_resetPageNumber = false;
    const ReportItem& root = m_report.root();
    m_columns = Columns();
    // A missing, zero or negative column count means one column.
    m_columns.count = std::max(1, int(root.value("Columns").toInt()));
    if (m_events)
        m_events->startPass(m_state);
    startPage();
    printReportBody(root);
    endColumns();
    // The last page is not followed by newPage, so its footer, end events and handing over are
    // done here.
    finishPage();
    handOver(m_pages.back());
    // Totals still running at the end of the report have their final value only now.
    if (!m_lookAheadPass)
        recordFinalValues();
}

// A finished page to whoever shows pages as they come, its unknown totals
// marked as such.
void PageBuilder::handOver(const Page& page) {
    if (!m_sink)
        return;
    // Works on a copy: the page kept in m_pages must hold on to its marks until build knows the
    // real totals.
    Page shown = page;
    for (DrawCommand& command : shown.commands) {
        if (command.text.contains(pageCountMark))
            command.text.replace(pageCountMark, provisionalPageCount);
    }
    if (!(*m_sink)(std::move(shown)))
        throw RunStopped();
}

void PageBuilder::printReportBody(const ReportItem& report) {
    std::vector<Group> groups;
    for (const auto& child : report.children()) {
        if (child->kind() != ItemKind::Group)
            continue;
        // Groups stay in layout order, outermost first, which the break logic in printRows relies
        // on. The vector must not grow after this loop, because m_openGroups keeps pointers into
        // it.
        groups.push_back({child.get(),
                          bandOf(*child, BandType::GroupHeader),
                          bandOf(*child, BandType::GroupFooter),
                          child->value("BreakName").toString(),
                          {}});
    }
    if (m_events)
        m_events->beforePrint(report);
    // The stack of child reports being printed tells startPage and finishPage whose page events to
    // run. The main report is not on it, since those methods name it themselves.
    if (&report != &m_report.root())
        m_childReports.push_back(&report);
    Pipeline* pipeline = report.pipeline();
    printBand(bandOf(report, BandType::Title), pipeline, 0);
    printRows(report, pipeline, bandOf(report, BandType::Detail), groups);
    printBand(bandOf(report, BandType::Summary), pipeline, 0);
    if (&report != &m_report.root())
        m_childReports.pop_back();
    if (m_events)
        m_events->afterPrint(report);
}

void PageBuilder::printRows(const ReportItem& report, Pipeline* pipeline, const ReportItem* detail,
                            std::vector<Group>& groups) {
    // A report without a pipeline prints its detail once; one whose pipeline is empty prints no
    // detail and no group bands.
    const int rows = pipeline ? pipeline->rowCount() : 1;
    for (int row = 0; row < rows; ++row) {
        // groups.size() stands for no break on this row.
        std::size_t firstBreak = groups.size();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const QVariant value =
                pipeline ? pipeline->value(row, groups[g].breakField) : QVariant();
            // The outermost group that breaks decides: with region around city, a new region also
            // ends the city group, even if the city's value is the same.
            if (firstBreak == groups.size() && groupBreaks(row == 0, groups[g].lastValue, value))
                firstBreak = g;
            // Updated for every group, also after the break was found, so that the next row is
            // compared with this one.
            groups[g].lastValue = value;
        }
        // The closing groups print before the new row becomes current: their footers belong to the
        // previous record and its totals.
        if (row > 0)
            printGroupFooters(groups, firstBreak, pipeline, row - 1);
        if (pipeline)
            m_state.setCurrentRow(pipeline, row);
        // Headers go from the breaking group inwards, outer before inner.
        for (std::size_t g = firstBreak; g < groups.size(); ++g)
            printGroupHeader(groups[g], detail, pipeline, row,
                             lastRowOfGroup(pipeline, groups, g, row));
        // Totals take in the row after the old groups were reset and before the detail prints, so
        // a running total in the detail includes its own row, while a group header shows it
        // without the row.
        accumulate(pipeline, row);
        calcVariables(report);
        printDetail(detail, pipeline, row);
    }
    // No later row breaks the groups still open after the last record, so all of them are closed
    // here.
    if (rows > 0)
        printGroupFooters(groups, 0, pipeline, rows - 1);
    // Its rows printed, a pipeline stands on its first record again: the
    // summary and what prints after it read the record a data plan fills
    // its dependent pipelines from.
    if (pipeline)
        m_state.setCurrentRow(pipeline, 0);
}

// The last row of the group instance that starts at `row`: the row before
// this group or an outer one next breaks.
int PageBuilder::lastRowOfGroup(Pipeline* pipeline, const std::vector<Group>& groups,
                                std::size_t index, int row) {
    // The last row matters only for measuring a group that is kept together; for others the scan
    // through the rows is saved.
    if (!pipeline || !groups[index].item->value("KeepTogether").toBool())
        return row;
    const int rows = pipeline->rowCount();
    for (int next = row + 1; next < rows; ++next) {
        // Outer groups are compared as well, since their break ends this one too. If rows 5 to 8
        // share their values and row 9 differs, a group starting at 5 ends at 8.
        for (std::size_t g = 0; g <= index; ++g) {
            if (groupBreaks(false, pipeline->value(next - 1, groups[g].breakField),
                            pipeline->value(next, groups[g].breakField)))
                return next - 1;
        }
    }
    return rows - 1;
}

void PageBuilder::printGroupHeader(const Group& group, const ReportItem* detail, Pipeline* pipeline,
                                   int row, int lastRow) {
    // Columns must be closed first, so that the cursor stands below the lowest one when the
    // position is tested.
    endColumns();
    const ReportItem& item = *group.item;
    // At the top of the body nothing has been printed yet, and another page change would leave an
    // empty page behind.
    const bool atTop = m_cursor == m_bodyTop;
    if (item.value("ResetPageNumber").toBool()) {
        // startPage reads this flag, so it must be set before either page method is called.
        m_resetPageNumber = true;
        if (!atTop)
            newPage();
        else if (m_state.pageNumber() != 1)
            restartPage();
        // Cleared again in case no page was started, because the current one already has number 1;
        // otherwise the next ordinary page would restart the numbering.
        m_resetPageNumber = false;
    } else if (item.value("NewPage").toBool() && !atTop) {
        newPage();
    } else if (item.value("KeepTogether").toBool() && !atTop) {
        // A group that does not fit the rest of the page starts on the next,
        // unless it would not fit a whole page either.
        const int height = measureGroup(group, detail, pipeline, row, lastRow);
        // With the cursor at 200000, a limit of 270000 and the body starting at 30000, a group
        // 90000 high would end at 290000 here but at 120000 on a fresh page, so it moves.
        if (m_cursor + height > m_bodyLimit && m_bodyTop + height <= m_bodyLimit)
            newPage();
    }
    printBand(group.header, pipeline, row);
    // The group counts as open only after its header printed. Were it open earlier, a page change
    // made for the header itself would print the header twice.
    m_openGroups.push_back(&group);
}

int PageBuilder::measureGroup(const Group& group, const ReportItem* detail, Pipeline* pipeline,
                              int row, int lastRow) {
    // Header, every detail row and footer are added up; measureBand runs no events while doing so.
    int height = measureBand(group.header, pipeline, row);
    for (int r = row; r <= lastRow; ++r)
        height += measureBand(detail, pipeline, r);
    return height + measureBand(group.footer, pipeline, lastRow);
}

// Footers of the groups from the innermost out to `fromIndex`, each
// followed by the reset of the totals that restart with that group.
void PageBuilder::printGroupFooters(std::vector<Group>& groups, std::size_t fromIndex,
                                    Pipeline* pipeline, int row) {
    // The footer's fields must read the last record of the closing group, not the one that broke
    // it.
    if (pipeline)
        m_state.setCurrentRow(pipeline, row);
    // The test comes before the decrement, so the unsigned index does not wrap below zero: two
    // groups from index 0 are visited as 1, then 0.
    for (std::size_t g = groups.size(); g-- > fromIndex;) {
        // The group is still open here, so a page started for its footer can show the group's
        // header again.
        printBand(groups[g].footer, pipeline, row);
        const auto open = std::find(m_openGroups.begin(), m_openGroups.end(), &groups[g]);
        m_openGroups.erase(open, m_openGroups.end());
        // Only after the footer has printed the total may it restart.
        resetTotals(*groups[g].item);
    }
}

void PageBuilder::newPage() {
    finishPage();
    // The finished page must be handed over before startPage, which makes another page the last
    // one.
    handOver(m_pages.back());
    startPage();
}

void PageBuilder::startPage() {
    Page page;
    page.number = int(m_pages.size()) + 1;
    page.size = m_pageSize;
    m_pages.push_back(std::move(page));
    // The first page of a pass, or one asked for by a group, gets number 1 and opens a new page
    // set; other pages go on counting.
    const bool numberedFromOne = m_resetPageNumber || m_pages.size() == 1;
    m_state.setPageNumber(numberedFromOne ? 1 : m_state.pageNumber() + 1);
    m_resetPageNumber = false;
    // The counting pass notes the size of each set and which set a page belongs to. The second
    // pass reads them, so its texts can show the total at once.
    if (!m_lookAheadPass) {
        if (numberedFromOne)
            m_pageSetSizes.push_back(0);
        ++m_pageSetSizes.back();
        m_pageSetOfPage.push_back(int(m_pageSetSizes.size()) - 1);
    } else {
        const std::size_t index = m_pages.size() - 1;
        // A page beyond those counted has no set and keeps the page count of the page before it.
        if (index < m_pageSetOfPage.size())
            m_state.setPageCount(m_pageSetSizes[std::size_t(m_pageSetOfPage[index])]);
    }
    m_cursor = m_pageTop;
    m_detailsOnPage = 0;
    // Page events run once the page number and count are set, and before the header prints, so
    // code can prepare what the header shows.
    if (m_events) {
        m_events->startPage(m_report.root());
        for (const ReportItem* child : m_childReports)
            m_events->startPage(*child);
    }
    if (m_pageHeader)
        printBandHere(*m_pageHeader, nullptr, 0);
    reprintGroupHeaders();
    // The body starts below the page header and repeated group headers. A cursor standing here
    // tells the other methods that a page change would gain no room.
    m_bodyTop = m_cursor;
}

// Lays the current page out again from its top, which holds only its
// header so far: used when its number restarts after the header printed.
void PageBuilder::restartPage() {
    // Takes the page out of the old set's count before startPage adds it to a new one. If it was
    // the fourth page of a set, that set goes back to 3 and the new one starts at 1. The page
    // events and header events run again.
    m_pages.pop_back();
    if (!m_lookAheadPass) {
        --m_pageSetSizes.back();
        m_pageSetOfPage.pop_back();
    }
    startPage();
}

void PageBuilder::reprintGroupHeaders() {
    for (const Group* group : m_openGroups) {
        // Open groups may belong to an outer report while a subreport is printing, so the pipeline
        // comes from the group's own report. The row passed is replaced by that pipeline's current
        // one in printBandHere.
        if (group->header && group->item->value("ReprintOnSubsequentPage").toBool())
            printBandHere(*group->header, group->item->parent()->pipeline(), 0);
    }
}

void PageBuilder::finishPage() {
    if (m_pageFooter) {
        // The footer goes into the space kept free below the body, wherever the last band ended;
        // the cursor is put back afterwards.
        const int cursor = m_cursor;
        m_cursor = m_bodyLimit;
        printBandHere(*m_pageFooter, nullptr, 0);
        m_cursor = cursor;
    }
    if (m_events) {
        // The reverse of the order in startPage: the innermost child report ends first and the
        // main report last.
        for (auto child = m_childReports.rbegin(); child != m_childReports.rend(); ++child)
            m_events->endPage(**child);
        m_events->endPage(m_report.root());
    }
}

// Prints a band where the cursor stands, without looking for room: the
// page header and footer, and group headers printed again on a new page.
void PageBuilder::printBandHere(const ReportItem& band, Pipeline* pipeline, int row) {
    if (m_events)
        m_events->beforePrint(band);
    // Read after the event, which may have hidden or shown the band. A hidden band gets no
    // afterPrint.
    if (!m_state.value(band, "Visible").toBool())
        return;
    // The caller does not know the row for a repeated header, so the record the pipeline stands on
    // is used.
    if (pipeline)
        row = m_state.currentRow(pipeline);
    std::vector<Placed> placed = placeComponents(band, pipeline, row, true);
    drawBand(band, placed, bandHeight(band, placed), m_marginLeft);
    if (m_events)
        m_events->afterPrint(band);
}

void PageBuilder::printBand(const ReportItem* band, Pipeline* pipeline, int row) {
    if (!band)
        return;
    // The event comes before anything is read, since its code may change the visibility, texts or
    // sizes used below.
    if (m_events)
        m_events->beforePrint(*band);
    if (!m_state.value(*band, "Visible").toBool())
        return;
    endColumns();
    // Components are placed before the page decision because the band's height depends on how far
    // their contents stretch.
    std::vector<Placed> placed = placeComponents(*band, pipeline, row, true);
    const int height = bandHeight(*band, placed);
    if (placeBand(m_cursor, height, m_bodyLimit, m_bodyTop).startsNewPage)
        newPage();
    drawBand(*band, placed, height, m_marginLeft);
    if (m_events)
        m_events->afterPrint(*band);
    // Child reports print whole bands of their own, so they wait until the cursor stands below
    // this one.
    printSubReports(*band);
}

// The detail band, in columns when the report has several: down each
// column and then across (ctTopToBottom), or across each row of columns
// and then down (ctLeftToRight).
void PageBuilder::printDetail(const ReportItem* detail, Pipeline* pipeline, int row) {
    if (!detail)
        return;
    // PrintCount limits the details on a page, and zero means no limit: with 3, the fourth detail
    // opens a new page.
    const int perPage = detail->value("PrintCount").toInt();
    if (perPage > 0 && m_detailsOnPage >= perPage)
        newPage();
    // Counted after the page change, because startPage sets the count back to zero.
    ++m_detailsOnPage;
    // Only the main report's detail runs in columns; a child report's detail prints as an ordinary
    // band.
    if (m_columns.count <= 1 || ownerReport(*detail) != &m_report.root()) {
        printBand(detail, pipeline, row);
        return;
    }
    if (m_events)
        m_events->beforePrint(*detail);
    if (!m_state.value(*detail, "Visible").toBool())
        return;
    std::vector<Placed> placed = placeComponents(*detail, pipeline, row, true);
    const int height = bandHeight(*detail, placed);
    Columns& columns = m_columns;
    // The first detail after a full-width band opens a new column area where the cursor stands.
    if (!columns.active) {
        columns.active = true;
        columns.index = 0;
        columns.rowTop = columns.areaTop = columns.lowest = m_cursor;
        columns.acrossFirst = named(detail->value("ColumnTraversal"), u"ctLeftToRight");
        const ReportItem& root = m_report.root();
        const QStringList positions = root.value("ColumnPositions.Strings").toStringList();
        const PrinterSetup setup = m_report.printerSetup();
        int width = root.value("mmColumnWidth").toInt();
        // Without a stored width the printable width is shared out: paper of 210000 with side
        // margins of 10000 and two columns gives 95000 each.
        if (width <= 0)
            width = (m_pageSize.width() - setup.marginLeft - setup.marginRight) / columns.count;
        columns.lefts.clear();
        // Lefts are measured from the left margin. A stored position is used where there is one,
        // otherwise the column's index times the width.
        for (int c = 0; c < columns.count; ++c)
            columns.lefts.push_back(c < positions.size() ? positions.at(c).toInt() : c * width);
    }
    int top = 0;
    if (columns.acrossFirst) {
        // The row of columns is full, so the next one starts below its tallest band.
        if (columns.index == columns.count) {
            columns.index = 0;
            columns.rowTop = columns.lowest;
        }
        // A band too high even for an empty page prints at the top anyway; without the second test
        // it would ask for new pages for nothing.
        if (columns.rowTop + height > m_bodyLimit && columns.rowTop != m_bodyTop) {
            newPage();
            columns.index = 0;
            columns.rowTop = columns.areaTop = columns.lowest = m_cursor;
        }
        top = columns.rowTop;
    } else {
        // A full column continues at the top of the next. A band already at the top of the area
        // stays there, since another column offers no more height.
        if (m_cursor + height > m_bodyLimit && m_cursor != columns.areaTop) {
            ++columns.index;
            m_cursor = columns.areaTop;
            // After the last column the area starts again on a new page, at the top of its body
            // and no longer where it began on the old page.
            if (columns.index == columns.count) {
                newPage();
                columns.index = 0;
                columns.areaTop = columns.lowest = m_cursor;
            }
        }
        top = m_cursor;
    }
    const int cursor = m_cursor;
    // drawBand draws at the cursor and moves it, so the cursor is set to the chosen top first.
    m_cursor = top;
    drawBand(*detail, placed, height, m_marginLeft + columns.lefts[std::size_t(columns.index)]);
    columns.lowest = std::max(columns.lowest, m_cursor);
    if (columns.acrossFirst) {
        ++columns.index;
        // Going across, rowTop and lowest lead the way, so the cursor returns to where it was and
        // endColumns moves it on.
        m_cursor = cursor;
    }
    if (m_events)
        m_events->afterPrint(*detail);
}

// Ends the bands printed in columns: what follows starts below the lowest.
void PageBuilder::endColumns() {
    if (!m_columns.active)
        return;
    // Columns that end at 120000 and 90000 let the next band start at 120000.
    m_cursor = std::max(m_cursor, m_columns.lowest);
    m_columns.active = false;
}

std::vector<PageBuilder::Placed>
PageBuilder::placeComponents(const ReportItem& band, Pipeline* pipeline, int row, bool runEvents) {
    std::vector<Placed> placed;
    collectComponents(band, pipeline, row, runEvents, placed);
    // Shifting waits for the whole list, because a component may follow one that stands later in
    // the band and whose final height must be known.
    shiftRelative(placed);
    return placed;
}

void PageBuilder::collectComponents(const ReportItem& container, Pipeline* pipeline, int row,
                                    bool runEvents, std::vector<Placed>& placed) {
    for (const auto& child : container.children()) {
        const ReportItem& item = *child;
        // A component of a class the model does not know is placed when it has a stored width,
        // even if it is not visible.
        const bool unknown = item.kind() == ItemKind::Other && item.isStored("mmWidth");
        if (item.kind() != ItemKind::Component && !unknown)
            continue;
        // Runs before any property is read, so that code can still change visibility, position and
        // content.
        if (runEvents && m_events)
            m_events->print(item);
        if (!m_state.value(item, "Visible").toBool() && !unknown)
            continue;
        Placed place;
        place.item = &item;
        // Content comes before the height, as stretching measures the text that will really print,
        // after getText.
        place.content = contentOf(item, pipeline, row, runEvents, place.number, place.moment);
        place.top = m_state.value(item, "mmTop").toInt();
        place.height = m_state.value(item, "mmHeight").toInt();
        const ComponentType type = item.componentType();
        // Stretching only adds height: a short text keeps the design height.
        if (isTextComponent(type) && m_state.value(item, "Stretch").toBool())
            place.height =
                std::max(place.height, textHeight(item, place.content.text,
                                                  m_state.value(item, "mmWidth").toInt(), m_state));
        if (isRichText(type) && m_state.value(item, "Stretch").toBool())
            place.height = std::max(
                place.height, richTextHeight(item, place.content,
                                             m_state.value(item, "mmWidth").toInt(), m_state));
        placed.push_back(place);
        // The components inside a region join the same flat list, with their own mmTop taken as it
        // is. A hidden region was skipped above, and its contents with it.
        if (type == ComponentType::Region)
            collectComponents(item, pipeline, row, runEvents, placed);
    }
}

// A component whose ShiftRelativeTo names another moves down by as much as
// that one grew (and moved) beyond its design.
void PageBuilder::shiftRelative(std::vector<Placed>& placed) const {
    const auto find = [&](const QString& name) -> Placed* {
        for (Placed& place : placed) {
            if (place.item->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return &place;
        }
        return nullptr;
    };
    for (Placed& place : placed) {
        int shift = 0;
        const Placed* anchor = &place;
        for (int depth = 0; depth < maxShiftChain; ++depth) {
            const QString name = m_state.value(*anchor->item, "ShiftRelativeTo").toString();
            anchor = name.isEmpty() ? nullptr : find(name);
            // An unknown name, the end of the chain or a return to the component itself stops the
            // search.
            if (!anchor || anchor == &place)
                break;
            // Adds up growth along the chain and not positions, so the order of the list does not
            // matter. If A grew by 3000 and B, which follows A, by 1000, then C, which follows B,
            // moves down 4000.
            shift += anchor->height - m_state.value(*anchor->item, "mmHeight").toInt();
        }
        place.top += shift;
    }
}

int PageBuilder::bandHeight(const ReportItem& band, const std::vector<Placed>& placed) const {
    // Stays 0 for a band without visible components; a dynamic band is then only as high as its
    // bottom offset.
    int content = 0;
    for (const Placed& place : placed) {
        if (place.item->componentType() != ComponentType::SubReport) // printed after the band
            content = std::max(content, place.top + place.height);
    }
    // A dynamic band takes its content's height; a static one keeps its
    // design height but still grows around stretched memos, which are never cut.
    if (named(m_state.value(band, "PrintHeight"), u"phDynamic"))
        return content + m_state.value(band, "mmBottomOffset").toInt();
    return stretchedHeight(m_state.value(band, "mmHeight").toInt(), content, true);
}

// The height a band would print at, without running any event.
int PageBuilder::measureBand(const ReportItem* band, Pipeline* pipeline, int row) {
    if (!band || !m_state.value(*band, "Visible").toBool())
        return 0;
    // Placed with events off, so that measuring ahead does not call the print and getText code an
    // extra time for the same row.
    return bandHeight(*band, placeComponents(*band, pipeline, row, false));
}

// Draws a band's components at the cursor and moves the cursor below it.
// A page break inside the band sends what lies below it to the next page.
void PageBuilder::drawBand(const ReportItem& band, std::vector<Placed>& placed, int height,
                           int left) {
    const int grown = height - m_state.value(band, "mmHeight").toInt();
    std::vector<int> breaks;
    for (Placed& place : placed) {
        // Stretching wins over shifting when both are set. In a band 10000 high, a component at
        // 2000 becomes at least 8000 high, while a shifted one moves down by what the band grew.
        if (m_state.value(*place.item, "StretchWithParent").toBool())
            place.height = std::max(place.height, height - place.top);
        else if (m_state.value(*place.item, "ShiftWithParent").toBool() && grown > 0)
            place.top += grown;
        // Collected after the shift, so that a page break moved along with the band cuts at its
        // new place.
        if (place.item->componentType() == ComponentType::PageBreak)
            breaks.push_back(place.top);
    }
    // The list is in layout order, but the band must be cut from top to bottom.
    std::sort(breaks.begin(), breaks.end());
    const bool mainDetail =
        band.bandType() == BandType::Detail && ownerReport(band) == &m_report.root();
    // Counts main detail bands as they are drawn, so hidden ones leave no gap; other bands get -1.
    const int detailRow = mainDetail ? m_mainDetailRows++ : -1;
    int from = 0;
    for (const int at : breaks) {
        // Subtracting `from` puts the part below a break at the new cursor. After a break at 30000
        // with the cursor at 20000, the band's top is -10000 and a component at 35000 lands at
        // 25000.
        drawPlaced(placed, m_cursor - from, left, from, at, detailRow);
        newPage();
        from = at;
    }
    drawPlaced(placed, m_cursor - from, left, from, INT_MAX, detailRow);
    // Only the part below the last break takes up room on the current page.
    m_cursor += height - from;
}

void PageBuilder::drawPlaced(const std::vector<Placed>& placed, int bandTop, int left, int fromTop,
                             int toTop, int detailRow) {
    if (!m_drawing)
        return; // a first pass only paginates
    auto& commands = m_pages.back().commands;
    for (const Placed& place : placed) {
        // The upper bound is exclusive, so a component level with the break goes to the next page
        // and is drawn once.
        if (place.top < fromTop || place.top >= toTop)
            continue;
        const ReportItem& item = *place.item;
        // The design page shows what the engine cannot draw; paper does not,
        // and the run's messages say so.
        if (!engineDraws(item.componentType())) {
            noteNotPrinted(item);
            continue;
        }
        const QRect box(left + m_state.value(item, "mmLeft").toInt(), bandTop + place.top,
                        m_state.value(item, "mmWidth").toInt(), place.height);
        // Marks where this component's commands begin, so that the tagging and the bar code check
        // leave earlier components alone.
        const std::size_t first = commands.size();
        componentCommands(item, box, place.content, m_state, commands);
        QString mask = m_state.value(item, "DisplayFormat").toString();
        if (mask.isEmpty())
            mask = plainMask(place.moment); // a date or time prints with its type's
        tagTexts(commands, first,
                 {item.objectName(), detailRow, place.number, place.moment != MomentKind::None,
                  std::move(mask)});
        noteBarCodeErrors(item, commands, first);
    }
}

// Data a bar code's symbology refuses prints a red cross; the run says why.
void PageBuilder::noteBarCodeErrors(const ReportItem& item,
                                    const std::vector<DrawCommand>& commands, std::size_t first) {
    for (std::size_t i = first; i < commands.size(); ++i) {
        if (commands[i].kind != DrawCommand::Kind::BarCode)
            continue;
        const QString error = barCodeDataError(commands[i]);
        if (!error.isEmpty())
            m_state.addMessage(item.objectName() + QStringLiteral(": ") + error);
    }
}

void PageBuilder::noteNotPrinted(const ReportItem& item) {
    // A component is drawn again for every row and page, but it is noted once by its id, and its
    // class name once in the message.
    if (m_notPrinted.contains(item.id()))
        return;
    m_notPrinted.insert(item.id());
    if (!m_notPrintedClasses.contains(item.className()))
        m_notPrintedClasses << item.className();
}

// Only direct children of the band are looked at, in layout order. Each visible one runs its child
// report through printReportBody, which can come back here for deeper levels.
void PageBuilder::printSubReports(const ReportItem& band) {
    for (const auto& child : band.children()) {
        if (child->componentType() != ComponentType::SubReport ||
            !m_state.value(*child, "Visible").toBool())
            continue;
        if (const ReportItem* childReport = childReportOf(*child))
            printReportBody(*childReport);
    }
}

// `number` is set when the text shows a number or a date (`moment`) that no
// event changed.
ComponentContent PageBuilder::contentOf(const ReportItem& component, Pipeline* pipeline, int row,
                                        bool runEvents, std::optional<double>& number,
                                        MomentKind& moment) {
    ComponentContent content;
    switch (component.componentType()) {
    case ComponentType::DBImage:
    case ComponentType::DBRichText:
        // Pictures and rich text pass on as raw bytes, without formatting.
        content.data = fieldValue(component, pipeline, row).toByteArray();
        return content;
    case ComponentType::BarCode:
    case ComponentType::BarCode2D:
        content.text = m_state.value(component, "Data").toString();
        return content;
    case ComponentType::DBBarCode:
    case ComponentType::DBBarCode2D:
    case ComponentType::DBCheckBox:
        // Printed in the plain form of the field's type, with no mask applied.
        content.text = formatValue(fieldValue(component, pipeline, row), {});
        return content;
    default:
        break;
    }
    if (!isTextComponent(component.componentType()))
        return content;
    QVariant value;
    content.text = componentText(component, pipeline, row, value);
    // Kept to find out afterwards whether the event changed the text.
    const QString formatted = content.text;
    if (runEvents && m_events)
        m_events->getText(component, content.text);
    // A blank or changed text no longer shows the value, so no number is passed on to exports.
    if (content.text.isEmpty() || content.text != formatted)
        return content;
    if (isNumber(value)) {
        number = value.toDouble();
    } else if (const MomentKind kind = momentKind(value); kind != MomentKind::None) {
        number = dayCount(value);
        moment = kind;
    }
    return content;
}

// The value of a data-aware component's field in the current record of its
// own pipeline, wherever the component stands.
QVariant PageBuilder::fieldValue(const ReportItem& component, Pipeline* pipeline, int row) const {
    Pipeline* bound = component.pipeline();
    if (!bound)
        return {};
    // A component bound to the band's own pipeline reads the row being printed; one bound
    // elsewhere reads the record that pipeline stands on.
    const int boundRow = bound == pipeline ? row : m_state.currentRow(bound);
    // An empty pipeline, or a row out of range, gives an invalid value instead of a read past the
    // data.
    if (boundRow < 0 || boundRow >= bound->rowCount())
        return {};
    return bound->value(boundRow, m_state.value(component, "DataField").toString());
}

QString PageBuilder::componentText(const ReportItem& component, Pipeline* pipeline, int row,
                                   QVariant& value) const {
    // `value` is filled only for components that show data; labels, memos and system variables
    // leave it as it came, so contentOf finds no number for them.
    switch (component.componentType()) {
    case ComponentType::Label:
        return m_state.value(component, "Caption").toString();
    case ComponentType::Memo:
        return m_state.value(component, "Lines.Strings").toStringList().join(u'\n');
    case ComponentType::SystemVariable:
        return systemVariableText(component);
    case ComponentType::DBText:
    case ComponentType::DBMemo:
        value = fieldValue(component, pipeline, row);
        break;
    case ComponentType::DBCalc:
        value = calcValue(component);
        break;
    case ComponentType::Variable:
        value = typedValue(m_state.value(component, "Value"),
                           m_state.value(component, "DataType").toString());
        if (value.metaType().id() == QMetaType::QString)
            return value.toString(); // a string prints as it is
        break;
    default:
        return {};
    }
    // Only numeric values are blanked: a text field holding "0" still prints.
    if (m_state.value(component, "BlankWhenZero").toBool() && isNumber(value) &&
        value.toDouble() == 0)
        return {};
    return formatValue(value, m_state.value(component, "DisplayFormat").toString());
}

QString PageBuilder::systemVariableText(const ReportItem& component) const {
    const QString kind = m_state.value(component, "VarType").toString().toLower();
    const QString mask = m_state.value(component, "DisplayFormat").toString();
    const QString page = QString::number(m_state.pageNumber());
    // While the count is unknown the mark stands in its place, to be replaced when the total is
    // known.
    const QString count =
        m_state.pageCount() > 0 ? QString::number(m_state.pageCount()) : QString(pageCountMark);
    if (kind == u"vtpageno")
        return page;
    if (kind == u"vtpagecount")
        return count;
    if (kind == u"vtpagenodesc" || kind == u"vtpagesetdesc")
        return QStringLiteral("Página %1 de %2").arg(page, count);
    if (kind == u"vttime")
        return formatDateTime(m_printTime, mask.isEmpty() ? QStringLiteral("hh:nn:ss") : mask);
    if (kind == u"vtprintdatetime" || kind == u"vtdatetime")
        return formatDateTime(m_printTime,
                              mask.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : mask);
    // Other kinds, an empty one included, print the date.
    return formatDateTime(m_printTime, mask.isEmpty() ? QStringLiteral("dd/mm/yyyy") : mask);
}

// A total as it stands, or its final value when it looks ahead.
QVariant PageBuilder::calcValue(const ReportItem& component) const {
    if (const QVariant ahead = lookAheadValue(component); ahead.isValid())
        return ahead;
    // A component that has not accumulated anything yet gets a default Calc, without adding an
    // entry.
    const Calc calc = m_calcValues.value(&component);
    const QString kind = m_state.value(component, "DBCalcType").toString().toLower();
    // Answered before the hasValue test, because counting records does not set that flag.
    if (kind == u"dccount")
        return QVariant(calc.count);
    // Without any value the result is 0, which also keeps the average from dividing by zero.
    if (!calc.hasValue)
        return QVariant(0.0);
    if (kind == u"dcmin" || kind == u"dcminimum")
        return calc.min;
    if (kind == u"dcmax" || kind == u"dcmaximum")
        return calc.max;
    // Blanks are not counted: 10, a blank and 20 average 15.
    if (kind == u"dcaverage")
        return calc.sum / double(calc.count);
    return calc.sum;
}

QVariant PageBuilder::lookAheadValue(const ReportItem& component) const {
    // In the first pass there are no finals to use, so calcValue falls back to the running total.
    if (!m_lookAheadPass || !m_state.value(component, "LookAhead").toBool())
        return {};
    const QVariantList finals = m_finalValues.value(&component);
    // A span runs from one reset to the next. With group totals of 100 and 250 the finals are 100,
    // 250, and after the first reset the span is 1, which picks 250 for the second group's header.
    const int span = m_spans.value(&component, 0);
    return span < finals.size() ? finals.at(span) : QVariant();
}

void PageBuilder::accumulate(Pipeline* pipeline, int row) {
    if (!pipeline)
        return;
    for (const ReportItem* item : std::as_const(m_calcs)) {
        if (item->pipeline() != pipeline)
            continue;
        Calc& calc = m_calcValues[item];
        const QString field = m_state.value(*item, "DataField").toString();
        // Without a field each record counts, blank or not; with one, only records that hold a
        // value do.
        if (field.isEmpty() && named(m_state.value(*item, "DBCalcType"), u"dcCount")) {
            ++calc.count; // counting records, not values
            continue;
        }
        const QVariant value = pipeline->value(row, field);
        if (isBlank(value))
            continue;
        const double number = toNumber(value);
        // The first value is taken as it is; compared with an initial zero, the minimum of 5 and 8
        // would come out as 0.
        calc.min = calc.hasValue ? std::min(calc.min, number) : number;
        calc.max = calc.hasValue ? std::max(calc.max, number) : number;
        calc.sum += number;
        ++calc.count;
        calc.hasValue = true;
    }
}

// OnCalc of the variables of `report`, once for this detail row.
void PageBuilder::calcVariables(const ReportItem& report) {
    if (!m_events)
        return;
    for (const ReportItem* variable : std::as_const(m_variables)) {
        // A variable is calculated only on the rows of its own report, not while a subreport's
        // rows print.
        if (ownerReport(*variable) != &report)
            continue;
        QVariant value = m_state.value(*variable, "Value");
        m_events->calc(*variable, value);
        // Written back so that the next row's event starts from this value, which lets code keep
        // running sums.
        m_state.setValue(*variable, "Value", value);
    }
}

void PageBuilder::resetTotals(const ReportItem& group) {
    // Groups are matched by name, ignoring case.
    const auto resets = [&](const ReportItem* item) {
        return m_state.value(*item, "ResetGroup")
                   .toString()
                   .compare(group.objectName(), Qt::CaseInsensitive) == 0;
    };
    for (const ReportItem* item : std::as_const(m_calcs)) {
        if (resets(item))
            resetTotal(*item);
    }
    for (const ReportItem* item : std::as_const(m_variables)) {
        if (resets(item))
            resetTotal(*item);
    }
}

// Ends one span of a total: the first pass keeps its final value for the
// look-ahead, then the total starts over.
void PageBuilder::resetTotal(const ReportItem& item) {
    if (!m_lookAheadPass) {
        // The value must be kept before the lines below clear it.
        m_finalValues[&item].append(item.componentType() == ComponentType::DBCalc
                                        ? calcValue(item)
                                        : m_state.value(item, "Value"));
    }
    // Counted in both passes, so that the second one's span numbers match the order in which the
    // first one kept its finals.
    ++m_spans[&item];
    m_calcValues.remove(&item);
    m_state.resetValue(item, "Value");
}

void PageBuilder::recordFinalValues() {
    // Closes the last span of each total. One that was reset by the final group footer gets a
    // further entry, which the summary reads.
    for (const ReportItem* item : std::as_const(m_calcs))
        m_finalValues[item].append(calcValue(*item));
    for (const ReportItem* item : std::as_const(m_variables))
        m_finalValues[item].append(m_state.value(*item, "Value"));
}

} // namespace reportengine

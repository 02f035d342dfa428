#include "reportengine/layout/pagebuilder.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/layout/bandfitting.h"
#include "reportengine/layout/displayformat.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/model/report.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace reportengine {

namespace {

// Stands for the page count in texts laid out before the count is known.
const QChar pageCountMark(char16_t(0xE000));
constexpr double micrometresPerPoint = 25400.0 / 72.0;

QRect rectOf(const ReportItem& item, int bandTop, int height) {
    return QRect(item.value("mmLeft").toInt(), bandTop + item.value("mmTop").toInt(),
                 item.value("mmWidth").toInt(), height);
}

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

// The background a text component paints when a colour was chosen for it,
// and the sides of its border.
void drawFrame(const ReportItem& component, const QRect& rect, std::vector<DrawCommand>& commands) {
    if (component.isStored("Color") && !component.value("Transparent").toBool()) {
        DrawCommand fill;
        fill.kind = DrawCommand::Kind::Rect;
        fill.rect = rect;
        fill.pen = Qt::transparent;
        fill.brush = itemColor(component.value("Color"), Qt::white);
        commands.push_back(fill);
    }
    if (!component.value("Border.Visible").toBool())
        return;
    const QStringList sides = component.value("Border.BorderPositions").toStringList();
    const int right = rect.right() + 1;
    const int bottom = rect.bottom() + 1;
    const std::pair<const char16_t*, QLine> lines[] = {
        {u"bpLeft", QLine(rect.left(), rect.top(), rect.left(), bottom)},
        {u"bpTop", QLine(rect.left(), rect.top(), right, rect.top())},
        {u"bpRight", QLine(right, rect.top(), right, bottom)},
        {u"bpBottom", QLine(rect.left(), bottom, right, bottom)},
    };
    for (const auto& [side, line] : lines) {
        if (!sides.contains(QString::fromUtf16(side), Qt::CaseInsensitive))
            continue;
        DrawCommand border;
        border.kind = DrawCommand::Kind::Line;
        border.line = line;
        border.pen = itemColor(component.value("Border.Color"), Qt::black);
        border.penWidth = 265; // one pixel at 96 dpi
        commands.push_back(border);
    }
}

bool isBlank(const QVariant& value) {
    return !value.isValid() || value.isNull();
}

} // namespace

PageBuilder::PageBuilder(const Report& report, QDateTime printTime)
    : m_report(report), m_printTime(std::move(printTime)) {}

std::vector<Page> PageBuilder::build() {
    const ReportItem& root = m_report.root();
    const PrinterSetup setup = m_report.printerSetup();
    m_pageSize = QSize(setup.paperWidth, setup.paperHeight);
    if (setup.orientation == Orientation::Landscape && m_pageSize.width() < m_pageSize.height())
        m_pageSize.transpose();
    m_pageTop = setup.marginTop;
    m_pageHeader = bandOf(root, BandType::Header);
    m_pageFooter = bandOf(root, BandType::Footer);
    const int footerHeight = m_pageFooter ? m_pageFooter->value("mmHeight").toInt() : 0;
    m_bodyLimit = m_pageSize.height() - setup.marginBottom - footerHeight;
    for (const ReportItem* item : m_report.items()) {
        if (item->componentType() == ComponentType::DBCalc)
            m_calcs.append(item);
    }

    m_pages.clear();
    startPage();
    printReportBody(root);
    finishPage();

    const QString total = QString::number(m_pages.size());
    for (Page& page : m_pages) {
        for (DrawCommand& command : page.commands)
            command.text.replace(pageCountMark, total);
    }
    return std::move(m_pages);
}

void PageBuilder::printReportBody(const ReportItem& report) {
    std::vector<Group> groups;
    for (const auto& child : report.children()) {
        if (child->kind() != ItemKind::Group)
            continue;
        groups.push_back({child.get(),
                          bandOf(*child, BandType::GroupHeader),
                          bandOf(*child, BandType::GroupFooter),
                          child->value("BreakName").toString(),
                          {}});
    }
    Pipeline* pipeline = report.pipeline();
    printBand(bandOf(report, BandType::Title), pipeline, 0);
    printRows(pipeline, bandOf(report, BandType::Detail), groups);
    printBand(bandOf(report, BandType::Summary), pipeline, 0);
}

void PageBuilder::printRows(Pipeline* pipeline, const ReportItem* detail,
                            std::vector<Group>& groups) {
    const int rows = pipeline ? pipeline->rowCount() : 1;
    for (int row = 0; row < rows; ++row) {
        std::size_t firstBreak = groups.size();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const QVariant value =
                pipeline ? pipeline->value(row, groups[g].breakField) : QVariant();
            if (firstBreak == groups.size() && groupBreaks(row == 0, groups[g].lastValue, value))
                firstBreak = g;
            groups[g].lastValue = value;
        }
        if (row > 0)
            printGroupFooters(groups, firstBreak, pipeline, row - 1);
        for (std::size_t g = firstBreak; g < groups.size(); ++g)
            printBand(groups[g].header, pipeline, row);
        accumulate(pipeline, row);
        printBand(detail, pipeline, row);
    }
    if (rows > 0)
        printGroupFooters(groups, 0, pipeline, rows - 1);
}

// Footers of the groups from the innermost out to `fromIndex`, each
// followed by the reset of the totals that restart with that group.
void PageBuilder::printGroupFooters(std::vector<Group>& groups, std::size_t fromIndex,
                                    Pipeline* pipeline, int row) {
    for (std::size_t g = groups.size(); g-- > fromIndex;) {
        printBand(groups[g].footer, pipeline, row);
        resetCalcs(*groups[g].item);
    }
}

void PageBuilder::startPage() {
    Page page;
    page.number = int(m_pages.size()) + 1;
    page.size = m_pageSize;
    m_pages.push_back(std::move(page));
    m_cursor = m_pageTop;
    if (m_pageHeader && m_pageHeader->value("Visible").toBool()) {
        const int top = m_cursor;
        m_cursor += bandHeight(*m_pageHeader, nullptr, 0);
        drawComponents(*m_pageHeader, top, m_report.root().pipeline(), 0);
    }
}

void PageBuilder::finishPage() {
    if (m_pageFooter && m_pageFooter->value("Visible").toBool())
        drawComponents(*m_pageFooter, m_bodyLimit, m_report.root().pipeline(), 0);
}

void PageBuilder::printBand(const ReportItem* band, Pipeline* pipeline, int row) {
    if (!band || !band->value("Visible").toBool())
        return;
    const int height = bandHeight(*band, pipeline, row);
    const BandPlacement placement = placeBand(m_cursor, height, m_bodyLimit, m_pageTop);
    if (placement.startsNewPage) {
        finishPage();
        startPage();
    }
    const int top = m_cursor;
    m_cursor += height;
    drawComponents(*band, top, pipeline, row);
    printSubReports(*band);
}

int PageBuilder::bandHeight(const ReportItem& band, Pipeline* pipeline, int row) const {
    int content = 0;
    for (const auto& child : band.children()) {
        if (child->kind() == ItemKind::Component &&
            child->componentType() != ComponentType::SubReport)
            content = std::max(content, child->value("mmTop").toInt() +
                                            componentHeight(*child, pipeline, row));
    }
    // A dynamic band takes its content's height; a static one keeps its
    // design height but still grows around stretched memos, which are never cut.
    if (band.value("PrintHeight").toString().compare(u"phDynamic", Qt::CaseInsensitive) == 0)
        return content;
    return stretchedHeight(band.value("mmHeight").toInt(), content, true);
}

int PageBuilder::componentHeight(const ReportItem& component, Pipeline* pipeline, int row) const {
    const int design = component.value("mmHeight").toInt();
    const ComponentType type = component.componentType();
    if (type != ComponentType::Memo && type != ComponentType::DBMemo)
        return design;
    const int lines = int(componentLines(component, pipeline, row).size());
    return stretchedHeight(design, lines * lineHeight(itemFont(component).pointSize),
                           component.value("Stretch").toBool());
}

void PageBuilder::drawComponents(const ReportItem& container, int bandTop, Pipeline* pipeline,
                                 int row) {
    for (const auto& child : container.children()) {
        if (child->kind() == ItemKind::Component && child->value("Visible").toBool())
            drawComponent(*child, bandTop, pipeline, row);
    }
}

void PageBuilder::drawComponent(const ReportItem& component, int bandTop, Pipeline* pipeline,
                                int row) {
    auto& commands = m_pages.back().commands;
    const QRect rect = rectOf(component, bandTop, componentHeight(component, pipeline, row));
    DrawCommand command;
    command.rect = rect;
    switch (component.componentType()) {
    case ComponentType::Shape:
    case ComponentType::Region:
        command.kind = DrawCommand::Kind::Rect;
        command.pen = itemColor(component.value("Pen.Color"), Qt::black);
        command.brush = component.value("Brush.Style").toString() == u"bsClear"
                            ? QColor(Qt::transparent)
                            : itemColor(component.value("Brush.Color"), Qt::white);
        command.penWidth = component.value("Pen.Width").toInt() * 265; // pixels at 96 dpi
        commands.push_back(command);
        if (component.componentType() == ComponentType::Region)
            drawComponents(component, bandTop, pipeline, row);
        return;
    case ComponentType::Line: {
        command.kind = DrawCommand::Kind::Line;
        command.pen = itemColor(component.value("Pen.Color"), Qt::black);
        command.penWidth =
            int(std::lround(component.value("Weight").toDouble() * micrometresPerPoint));
        const QString position = component.value("Position").toString().toLower();
        if (position == u"lpbottom")
            command.line =
                QLine(rect.left(), rect.bottom() + 1, rect.right() + 1, rect.bottom() + 1);
        else if (position == u"lpleft")
            command.line = QLine(rect.left(), rect.top(), rect.left(), rect.bottom() + 1);
        else if (position == u"lpright")
            command.line = QLine(rect.right() + 1, rect.top(), rect.right() + 1, rect.bottom() + 1);
        else
            command.line = QLine(rect.left(), rect.top(), rect.right() + 1, rect.top());
        commands.push_back(command);
        return;
    }
    case ComponentType::Image:
    case ComponentType::DBImage: {
        command.kind = DrawCommand::Kind::Image;
        command.image =
            component.componentType() == ComponentType::Image
                ? pictureFile(component.value("Picture.Data").toByteArray())
                : (pipeline
                       ? pipeline->value(row, component.value("DataField").toString()).toByteArray()
                       : QByteArray());
        if (!command.image.isEmpty())
            commands.push_back(command);
        return;
    }
    case ComponentType::SubReport:
        return; // printed after its band
    default:
        break;
    }
    drawFrame(component, rect, commands);
    command.kind = DrawCommand::Kind::Text;
    command.font = itemFont(component);
    command.align = itemAlign(component);
    const QStringList lines = componentLines(component, pipeline, row);
    const int step = lineHeight(command.font.pointSize);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue;
        command.text = lines.at(i);
        command.rect = lines.size() == 1
                           ? rect
                           : QRect(rect.left(), rect.top() + int(i) * step, rect.width(), step);
        commands.push_back(command);
    }
}

void PageBuilder::printSubReports(const ReportItem& band) {
    for (const auto& child : band.children()) {
        if (child->componentType() != ComponentType::SubReport || !child->value("Visible").toBool())
            continue;
        if (const ReportItem* childReport = childReportOf(*child))
            printReportBody(*childReport);
    }
}

QStringList PageBuilder::componentLines(const ReportItem& component, Pipeline* pipeline,
                                        int row) const {
    switch (component.componentType()) {
    case ComponentType::Memo:
        return component.value("Lines.Strings").toStringList();
    case ComponentType::DBMemo:
        return componentText(component, pipeline, row)
            .split(QRegularExpression(QStringLiteral("\r?\n")));
    default:
        return {componentText(component, pipeline, row)};
    }
}

QString PageBuilder::componentText(const ReportItem& component, Pipeline* pipeline, int row) const {
    switch (component.componentType()) {
    case ComponentType::Label:
        return component.value("Caption").toString();
    case ComponentType::DBText:
    case ComponentType::DBMemo: {
        // An unbound component prints empty.
        Pipeline* bound = component.pipeline();
        if (!bound)
            return {};
        const int boundRow = bound == pipeline ? row : 0;
        return formatValue(bound->value(boundRow, component.value("DataField").toString()),
                           component.value("DisplayFormat").toString());
    }
    case ComponentType::SystemVariable:
        return systemVariableText(component);
    case ComponentType::DBCalc:
        return calcText(component);
    default:
        return {};
    }
}

QString PageBuilder::systemVariableText(const ReportItem& component) const {
    const QString kind = component.value("VarType").toString().toLower();
    const QString mask = component.value("DisplayFormat").toString();
    const QString page = QString::number(m_pages.back().number);
    if (kind == u"vtpageno")
        return page;
    if (kind == u"vtpagecount")
        return pageCountMark;
    if (kind == u"vtpagenodesc" || kind == u"vtpagesetdesc")
        return QStringLiteral("Página %1 de %2").arg(page, pageCountMark);
    if (kind == u"vttime")
        return formatDateTime(m_printTime, mask.isEmpty() ? QStringLiteral("hh:nn:ss") : mask);
    if (kind == u"vtprintdatetime" || kind == u"vtdatetime")
        return formatDateTime(m_printTime,
                              mask.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : mask);
    return formatDateTime(m_printTime, mask.isEmpty() ? QStringLiteral("dd/mm/yyyy") : mask);
}

QString PageBuilder::calcText(const ReportItem& component) const {
    const Calc calc = m_calcValues.value(&component);
    const QString kind = component.value("DBCalcType").toString().toLower();
    const QString mask = component.value("DisplayFormat").toString();
    if (kind == u"dccount")
        return formatValue(QVariant(calc.count), mask);
    if (!calc.hasValue)
        return formatValue(QVariant(0.0), mask);
    if (kind == u"dcmin")
        return formatValue(calc.min, mask);
    if (kind == u"dcmax")
        return formatValue(calc.max, mask);
    if (kind == u"dcaverage")
        return formatValue(calc.sum / double(calc.count), mask);
    return formatValue(calc.sum, mask);
}

void PageBuilder::accumulate(Pipeline* pipeline, int row) {
    if (!pipeline)
        return;
    for (const ReportItem* item : std::as_const(m_calcs)) {
        if (item->pipeline() != pipeline)
            continue;
        Calc& calc = m_calcValues[item];
        const QVariant value = pipeline->value(row, item->value("DataField").toString());
        if (isBlank(value))
            continue;
        const double number = value.toDouble();
        calc.min = calc.hasValue ? std::min(calc.min, number) : number;
        calc.max = calc.hasValue ? std::max(calc.max, number) : number;
        calc.sum += number;
        ++calc.count;
        calc.hasValue = true;
    }
}

void PageBuilder::resetCalcs(const ReportItem& group) {
    for (const ReportItem* item : std::as_const(m_calcs)) {
        if (item->value("ResetGroup").toString().compare(group.objectName(), Qt::CaseInsensitive) ==
            0)
            m_calcValues.remove(item);
    }
}

} // namespace reportengine

/*
 * Turns the choices of the list assistant into a set of report bands and swaps them for the ones
 * the layout has. buildList() works out the printable width, supplying a paper size where none is
 * set, and ListBuilder splits that width into columns and builds the bands as free-standing
 * objects. The document is not touched until those objects exist. Then the old bands go, the
 * settings change and the new bands come in, in that order and inside one undo macro.
 */
#include "reportengine/designer/document/listwizard.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

#include <algorithm>

namespace reportengine::designer {

namespace {

// A4 portrait with 10 mm margins, for a layout that names no paper yet.
constexpr int a4Width = 210000;
constexpr int a4Height = 297000;
// Lengths here are thousandths of a millimetre, so 10000 is 10 mm and a row of 5000 is 5 mm high.
constexpr int defaultMargin = 10000;
constexpr int rowHeight = 5000;
constexpr int columnGap = 1000;

// `left` counts from the start of the printable width, and `width` already has the gap to the next
// column taken off.
struct Column {
    DataField field;
    int left = 0;
    int width = 0;
};

// Builds the new objects under names the layout and each other leave free.
class ListBuilder {
public:
    // A pipeline the document does not know leaves `m_fields` empty; the columns are still made,
    // from the chosen names alone, and the title falls back to the pipeline's component name.
    ListBuilder(const DesignDocument& document, const ListChoices& choices, int printableWidth)
        : m_document(document), m_choices(choices) {
        const Pipeline* pipeline = document.pipelineNamed(choices.pipeline);
        m_fields = pipeline ? pipeline->fields() : QList<DataField>{};
        // At least 1, so that an empty field list does not divide by zero below.
        const int count = std::max<int>(1, int(choices.fields.size()));
        // With 190000 to share, four fields give a step of 47500: columns start at 0, 47500, 95000
        // and 142500 and are 46500 wide. The division drops any remainder, so three fields get
        // 63333 and leave 1 unit unused at the right.
        const int step = printableWidth / count;
        for (const QString& name : choices.fields) {
            // The number of columns made so far is the index of this one.
            const int left = int(m_columns.size()) * step;
            m_columns.push_back(Column{fieldNamed(name), left, step - columnGap});
        }
        m_title = pipeline && !pipeline->displayName().isEmpty() ? pipeline->displayName()
                                                                 : choices.pipeline;
        m_printableWidth = printableWidth;
    }

    // The order of the calls is also the order in which names are handed out. A summary is built
    // only when there are totals and a group only when there is a field to break on; the group
    // brings its own header and footer as children.
    std::vector<std::unique_ptr<ReportItem>> build() {
        std::vector<std::unique_ptr<ReportItem>> bands;
        bands.push_back(titleBand());
        bands.push_back(headerBand());
        bands.push_back(detailBand());
        bands.push_back(footerBand());
        if (!m_choices.totalFields.isEmpty())
            bands.push_back(summaryBand());
        if (!m_choices.groupField.isEmpty())
            bands.push_back(group());
        return bands;
    }

private:
    // The pipeline's field, or one of unknown type when its rows are not open.
    DataField fieldNamed(const QString& name) const {
        // The match ignores case and returns the pipeline's own field, so captions and DataField
        // carry the pipeline's spelling rather than the one in the choices.
        for (const DataField& field : m_fields) {
            if (field.name.compare(name, Qt::CaseInsensitive) == 0)
                return field;
        }
        return DataField{name, {}, 0};
    }

    QString freshName(const QString& base) {
        // Objects built earlier are not in the document yet, so uniqueName() has to be told their
        // names through `m_given`; without it two labels could get the same one.
        const QString name = m_document.uniqueName(base, m_given);
        m_given << name;
        return name;
    }

    std::unique_ptr<ReportItem> band(BandType type, int height) {
        // The base name is the class name without its first three characters.
        return createBand(type, freshName(QString::fromLatin1(bandClassName(type)).mid(3)), height);
    }

    std::unique_ptr<ReportItem> component(ComponentType type, const QRect& geometry) {
        return createComponent(type, freshName(componentKind(type)->baseName), geometry);
    }

    // Shared by the detail texts, the totals and the group heading, so a sum gets the same
    // position, alignment and number format as the values above it.
    std::unique_ptr<ReportItem> dataText(ComponentType type, const Column& column) {
        auto text = component(type, QRect(column.left, 500, column.width, rowHeight));
        text->setValue("DataPipeline", m_choices.pipeline);
        text->setValue("DataField", column.field.name);
        if (isNumericType(column.field.type)) {
            text->setValue("TextAlignment", QStringLiteral("taRightJustified"));
            // Int and LongLong values stay without a format; other numeric types get thousands
            // separators and two decimals, so 1234.5 reads 1,234.50.
            if (column.field.type.id() != QMetaType::Int &&
                column.field.type.id() != QMetaType::LongLong)
                text->setValue("DisplayFormat", QStringLiteral("#,0.00"));
        }
        return text;
    }

    std::unique_ptr<ReportItem> titleBand() {
        auto title = band(BandType::Title, 12000);
        // The label spans 2000 to 9000 in a band 12000 high, which leaves 3 mm below the title.
        auto label = component(ComponentType::Label, QRect(0, 2000, m_printableWidth, 7000));
        label->setValue("Caption", m_title);
        label->setValue("Font.Size", 14);
        label->setValue("Font.Style", QStringList{QStringLiteral("fsBold")});
        title->insertChild(0, std::move(label));
        return title;
    }

    std::unique_ptr<ReportItem> headerBand() {
        auto header = band(BandType::Header, rowHeight + 2000);
        for (const Column& column : m_columns) {
            auto caption =
                component(ComponentType::Label, QRect(column.left, 1000, column.width, rowHeight));
            caption->setValue("Caption", column.field.name);
            caption->setValue("Font.Style", QStringList{QStringLiteral("fsBold")});
            // Follows the alignment dataText() gives the values, so a caption stands over its
            // numbers.
            if (isNumericType(column.field.type))
                caption->setValue("TextAlignment", QStringLiteral("taRightJustified"));
            header->insertChild(header->children().size(), std::move(caption));
        }
        return header;
    }

    std::unique_ptr<ReportItem> detailBand() {
        auto detail = band(BandType::Detail, rowHeight + 1000);
        for (const Column& column : m_columns)
            detail->insertChild(detail->children().size(), dataText(ComponentType::DBText, column));
        return detail;
    }

    // Sums of the total fields in their columns; `resetGroup` empty sums the whole report.
    void addTotals(ReportItem& target, const QString& resetGroup) {
        // Walks the columns and not `totalFields`, so a field listed twice there does not add a
        // second sum to a column.
        for (const Column& column : m_columns) {
            if (!m_choices.totalFields.contains(column.field.name, Qt::CaseInsensitive))
                continue;
            auto calc = dataText(ComponentType::DBCalc, column);
            calc->setValue("DBCalcType", QStringLiteral("dcSum"));
            calc->setValue("Font.Style", QStringList{QStringLiteral("fsBold")});
            if (!resetGroup.isEmpty())
                calc->setValue("ResetGroup", resetGroup);
            target.insertChild(target.children().size(), std::move(calc));
        }
    }

    std::unique_ptr<ReportItem> summaryBand() {
        auto summary = band(BandType::Summary, rowHeight + 3000);
        auto label = component(ComponentType::Label, QRect(0, 500, 30000, rowHeight));
        label->setValue("Caption", QStringLiteral("Total geral"));
        summary->insertChild(0, std::move(label));
        addTotals(*summary, {});
        return summary;
    }

    std::unique_ptr<ReportItem> footerBand() {
        auto footer = band(BandType::Footer, rowHeight + 3000);
        const int width = 40000;
        auto pages = component(ComponentType::SystemVariable,
                               QRect(m_printableWidth - width, 1500, width, rowHeight));
        pages->setValue("VarType", QStringLiteral("vtPageNoDesc"));
        pages->setValue("TextAlignment", QStringLiteral("taRightJustified"));
        footer->insertChild(0, std::move(pages));
        return footer;
    }

    // Builds the group from a raw record, then its header and footer, which become children 0 and
    // 1.
    std::unique_ptr<ReportItem> group() {
        StreamObject record;
        record.className = "TppGroup";
        // Kept in a variable because the footer sums must name this very group in ResetGroup, and
        // freshName() may return something other than the base.
        const QString groupName = freshName(QStringLiteral("Group"));
        record.name = groupName.toUtf8();
        auto group = std::make_unique<ReportItem>(record);
        group->setValue("BreakName", m_choices.groupField);
        group->setValue("DataPipeline", m_choices.pipeline);

        auto header = band(BandType::GroupHeader, rowHeight + 2000);
        // A column of its own for the break value, half the printable width: 95000 of 190000.
        const Column whole{fieldNamed(m_choices.groupField), 0, m_printableWidth / 2};
        auto breakText = dataText(ComponentType::DBText, whole);
        breakText->setValue("Font.Style", QStringList{QStringLiteral("fsBold")});
        header->insertChild(0, std::move(breakText));

        auto footer = band(BandType::GroupFooter, rowHeight + 3000);
        addTotals(*footer, groupName);
        group->insertChild(0, std::move(header));
        group->insertChild(1, std::move(footer));
        return group;
    }

    // Both references must outlive the builder; buildList() keeps it as a local, so they do.
    const DesignDocument& m_document;
    const ListChoices& m_choices;
    QList<DataField> m_fields;
    std::vector<Column> m_columns;
    QStringList m_given;
    QString m_title;
    int m_printableWidth = 0;
};

} // namespace

void buildList(DesignDocument& document, const ListChoices& choices) {
    Report& report = document.report();
    ReportItem& root = report.root();
    const QString text = QStringLiteral("Assistente de lista");
    QList<ValueChange> settings = {{root.id(), "DataPipeline", {}, choices.pipeline},
                                   {root.id(), "DataPipelineName", {}, choices.pipeline}};
    // A local copy: the fallback values are written here for the width calculation and queued in
    // `settings` for the document, which changes only later.
    PrinterSetup setup = report.printerSetup();
    // One missing dimension is enough to replace both of them and the four margins.
    if (setup.paperWidth <= 0 || setup.paperHeight <= 0) {
        setup.paperWidth = a4Width;
        setup.paperHeight = a4Height;
        setup.marginLeft = setup.marginRight = setup.marginTop = setup.marginBottom = defaultMargin;
        settings << ValueChange{root.id(), "PrinterSetup.mmPaperWidth", {}, a4Width}
                 << ValueChange{root.id(), "PrinterSetup.mmPaperHeight", {}, a4Height};
        for (const char* margin : {"PrinterSetup.mmMarginLeft", "PrinterSetup.mmMarginRight",
                                   "PrinterSetup.mmMarginTop", "PrinterSetup.mmMarginBottom"})
            settings << ValueChange{root.id(), margin, {}, defaultMargin};
    }
    // The orientation decides which side is the width, whichever way round the two are stored. A4
    // with 10 mm margins leaves 297000 - 20000 = 277000 in landscape and 190000 in portrait.
    const bool landscape = setup.orientation == Orientation::Landscape;
    const int paperWidth = landscape ? std::max(setup.paperWidth, setup.paperHeight)
                                     : std::min(setup.paperWidth, setup.paperHeight);
    const int printableWidth = paperWidth - setup.marginLeft - setup.marginRight;

    QList<ItemId> oldBands;
    // Other children of the root, such as a code module, are not collected and stay in the layout.
    for (const auto& child : root.children()) {
        if (child->kind() == ItemKind::Band || child->kind() == ItemKind::Group)
            oldBands << child->id();
    }
    ListBuilder builder(document, choices, printableWidth);
    // Built while the old bands are still in the document, so the new names also differ from
    // theirs.
    std::vector<std::unique_ptr<ReportItem>> bands = builder.build();

    document.undoStack().beginMacro(text);
    if (!oldBands.isEmpty())
        document.removeItems(oldBands, text);
    document.changeValues(settings, text);
    // The index is read after the removal, so it counts the children that are left and puts the
    // new bands behind them.
    document.insertItems(root.id(), int(root.children().size()), std::move(bands), text);
    document.undoStack().endMacro();
}

} // namespace reportengine::designer

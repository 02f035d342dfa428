/*
 * Builds new report objects that are ready to be inserted into a layout. A fixed table gives each
 * component type its class, captions and default size; createComponent looks the type up there,
 * makes a bare record, wraps it in a ReportItem and sets the starting values. Bands take their
 * class from a switch instead. The caller supplies the names and owns the result, which belongs to
 * no layout until it is inserted.
 */
#include "reportengine/designer/document/itemfactory.h"

#include "reportengine/model/reportitem.h"

namespace reportengine::designer {

namespace {

// Holds just the class and the name; everything else is set through setValue once the item exists.
StreamObject record(const QByteArray& className, const QString& name) {
    StreamObject object;
    object.className = className;
    object.name = name.toUtf8();
    return object;
}

// Writes the numbers as given, in thousandths of a millimetre, without limiting them to the band.
void setGeometry(ReportItem& item, const QRect& geometry) {
    item.setValue("mmLeft", geometry.left());
    item.setValue("mmTop", geometry.top());
    item.setValue("mmWidth", geometry.width());
    item.setValue("mmHeight", geometry.height());
}

} // namespace

const std::vector<ComponentKind>& componentKinds() {
    using CT = ComponentType;
    // Captions contain accented letters and must be read as UTF-8; the base names are plain ASCII.
    // The icon is kept as a bare pointer, so it has to be a string literal or something else that
    // lives as long as the table.
    auto kind = [](CT type, const char* className, const char* caption, const char* baseName,
                   QSize size, const char* icon) {
        return ComponentKind{type,
                             QByteArray(className),
                             QString::fromUtf8(caption),
                             QString::fromLatin1(baseName),
                             size,
                             icon};
    };
    // Built on the first call and kept until the program ends, so references and pointers into it
    // stay valid. A component type needs an entry here before createComponent can make it. Sizes
    // are width and height: {25000, 5000} is 25 by 5 mm.
    static const std::vector<ComponentKind> kinds = {
        kind(CT::Label, "TppLabel", "Rótulo", "Label", {25000, 5000}, "draw-text"),
        kind(CT::DBText, "TppDBText", "Texto de dados", "DBText", {30000, 5000}, "text-field"),
        kind(CT::Memo, "TppMemo", "Memo", "Memo", {50000, 15000}, "format-justify-fill"),
        kind(CT::DBMemo, "TppDBMemo", "Memo de dados", "DBMemo", {50000, 15000},
             "insert-text-frame"),
        kind(CT::Shape, "TppShape", "Forma", "Shape", {30000, 15000}, "draw-rectangle"),
        kind(CT::Line, "TppLine", "Linha", "Line", {50000, 2000}, "draw-line"),
        kind(CT::Image, "TppImage", "Imagem", "Image", {25000, 20000}, "insert-image"),
        kind(CT::DBImage, "TppDBImage", "Imagem de dados", "DBImage", {25000, 20000},
             "image-x-generic"),
        kind(CT::SystemVariable, "TppSystemVariable", "Variável do sistema", "SystemVariable",
             {30000, 5000}, "view-calendar-day"),
        kind(CT::DBCalc, "TppDBCalc", "Cálculo de dados", "DBCalc", {30000, 5000},
             "accessories-calculator"),
        kind(CT::Variable, "TppVariable", "Variável", "Variable", {30000, 5000}, "code-variable"),
        kind(CT::BarCode, "TppBarCode", "Código de barras", "BarCode", {40000, 15000},
             "view-barcode"),
        kind(CT::DBBarCode, "TppDBBarCode", "Código de barras de dados", "DBBarCode",
             {40000, 15000}, "view-barcode"),
        kind(CT::BarCode2D, "Tpp2DBarCode", "Código 2D", "BarCode2D", {20000, 20000},
             "view-barcode-qr"),
        kind(CT::CheckBox, "TppCheckBox", "Caixa de seleção", "CheckBox", {4000, 4000}, "checkbox"),
        kind(CT::DBCheckBox, "TppDBCheckBox", "Caixa de seleção de dados", "DBCheckBox",
             {4000, 4000}, "checkbox"),
        kind(CT::Region, "TppRegion", "Região", "Region", {60000, 20000}, "object-group"),
        kind(CT::SubReport, "TppSubReport", "Sub-relatório", "SubReport", {100000, 8000},
             "view-split-top-bottom"),
        kind(CT::PageBreak, "TppPageBreak", "Quebra de página", "PageBreak", {50000, 1000},
             "insert-page-break"),
    };
    return kinds;
}

// Null for a type without an entry in the table. The pointer leads into that table and must not be
// deleted.
const ComponentKind* componentKind(ComponentType type) {
    for (const ComponentKind& kind : componentKinds()) {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

std::unique_ptr<ReportItem> createComponent(ComponentType type, const QString& name,
                                            const QRect& geometry) {
    const ComponentKind* kind = componentKind(type);
    // A type outside the table gives null, so callers have to check the result before using it.
    if (!kind)
        return nullptr;
    auto item = std::make_unique<ReportItem>(record(kind->className, name));
    setGeometry(*item, geometry);
    // A label starts out showing its own name, so it is visible and can be told apart as soon as
    // it is placed. The memo below does the same with a single line of text.
    if (type == ComponentType::Label)
        item->setValue("Caption", name);
    if (type == ComponentType::Memo)
        item->setValue("Lines.Strings", QStringList{name});
    // A new bar code carries data every symbology of its kind accepts.
    if (type == ComponentType::BarCode || type == ComponentType::BarCode2D)
        item->setValue("Data", QStringLiteral("12345670"));
    if (type == ComponentType::SubReport) {
        // For a subreport named "SubReport1" the child report is "SubReport1Report" and its band
        // "SubReport1Detail", 8 mm high. The child report's class has no entry in the table, so
        // its record is made directly.
        auto child =
            std::make_unique<ReportItem>(record("TppChildReport", name + QStringLiteral("Report")));
        // The band goes in before the child report is moved into the subreport, because `child` is
        // empty after that move.
        child->insertChild(0, createBand(BandType::Detail, name + QStringLiteral("Detail"), 8000));
        item->insertChild(0, std::move(child));
    }
    return item;
}

// Sets the height, in thousandths of a millimetre, and no position or width. The type should be
// one that bandClassName knows, as the object's class comes from there.
std::unique_ptr<ReportItem> createBand(BandType type, const QString& name, int height) {
    auto band = std::make_unique<ReportItem>(record(bandClassName(type), name));
    band->setValue("mmHeight", height);
    return band;
}

// Covers seven band types and returns an empty name for others. A band type added here needs its
// caption in bandCaption too.
QByteArray bandClassName(BandType type) {
    switch (type) {
    case BandType::Title:
        return "TppTitleBand";
    case BandType::Header:
        return "TppHeaderBand";
    case BandType::Detail:
        return "TppDetailBand";
    case BandType::Footer:
        return "TppFooterBand";
    case BandType::Summary:
        return "TppSummaryBand";
    case BandType::GroupHeader:
        return "TppGroupHeaderBand";
    case BandType::GroupFooter:
        return "TppGroupFooterBand";
    default:
        return {};
    }
}

QString bandCaption(BandType type) {
    switch (type) {
    case BandType::Title:
        return QStringLiteral("Título");
    case BandType::Header:
        return QStringLiteral("Cabeçalho");
    case BandType::Detail:
        return QStringLiteral("Detalhe");
    case BandType::Footer:
        return QStringLiteral("Rodapé");
    case BandType::Summary:
        return QStringLiteral("Sumário");
    case BandType::GroupHeader:
        return QStringLiteral("Cabeçalho de grupo");
    case BandType::GroupFooter:
        return QStringLiteral("Rodapé de grupo");
    // Other types still get a general word to show, where bandClassName returns nothing.
    default:
        return QStringLiteral("Faixa");
    }
}

} // namespace reportengine::designer

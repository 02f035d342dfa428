#include "reportengine/designer/document/itemfactory.h"

#include "reportengine/model/reportitem.h"

namespace reportengine::designer {

namespace {

StreamObject record(const QByteArray& className, const QString& name) {
    StreamObject object;
    object.className = className;
    object.name = name.toUtf8();
    return object;
}

void setGeometry(ReportItem& item, const QRect& geometry) {
    item.setValue("mmLeft", geometry.left());
    item.setValue("mmTop", geometry.top());
    item.setValue("mmWidth", geometry.width());
    item.setValue("mmHeight", geometry.height());
}

} // namespace

const std::vector<ComponentKind>& componentKinds() {
    using CT = ComponentType;
    static const std::vector<ComponentKind> kinds = {
        {CT::Label, "TppLabel", QStringLiteral("Rótulo"), QStringLiteral("Label"), {25000, 5000}},
        {CT::DBText,
         "TppDBText",
         QStringLiteral("Texto de dados"),
         QStringLiteral("DBText"),
         {30000, 5000}},
        {CT::Memo, "TppMemo", QStringLiteral("Memo"), QStringLiteral("Memo"), {50000, 15000}},
        {CT::DBMemo,
         "TppDBMemo",
         QStringLiteral("Memo de dados"),
         QStringLiteral("DBMemo"),
         {50000, 15000}},
        {CT::Shape, "TppShape", QStringLiteral("Forma"), QStringLiteral("Shape"), {30000, 15000}},
        {CT::Line, "TppLine", QStringLiteral("Linha"), QStringLiteral("Line"), {50000, 2000}},
        {CT::Image, "TppImage", QStringLiteral("Imagem"), QStringLiteral("Image"), {25000, 20000}},
        {CT::DBImage,
         "TppDBImage",
         QStringLiteral("Imagem de dados"),
         QStringLiteral("DBImage"),
         {25000, 20000}},
        {CT::SystemVariable,
         "TppSystemVariable",
         QStringLiteral("Variável do sistema"),
         QStringLiteral("SystemVariable"),
         {30000, 5000}},
        {CT::DBCalc,
         "TppDBCalc",
         QStringLiteral("Cálculo de dados"),
         QStringLiteral("DBCalc"),
         {30000, 5000}},
        {CT::Variable,
         "TppVariable",
         QStringLiteral("Variável"),
         QStringLiteral("Variable"),
         {30000, 5000}},
        {CT::Region,
         "TppRegion",
         QStringLiteral("Região"),
         QStringLiteral("Region"),
         {60000, 20000}},
        {CT::SubReport,
         "TppSubReport",
         QStringLiteral("Sub-relatório"),
         QStringLiteral("SubReport"),
         {100000, 8000}},
    };
    return kinds;
}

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
    if (!kind)
        return nullptr;
    auto item = std::make_unique<ReportItem>(record(kind->className, name));
    setGeometry(*item, geometry);
    if (type == ComponentType::Label)
        item->setValue("Caption", name);
    if (type == ComponentType::Memo)
        item->setValue("Lines.Strings", QStringList{name});
    if (type == ComponentType::SubReport) {
        auto child =
            std::make_unique<ReportItem>(record("TppChildReport", name + QStringLiteral("Report")));
        child->insertChild(0, createBand(BandType::Detail, name + QStringLiteral("Detail"), 8000));
        item->insertChild(0, std::move(child));
    }
    return item;
}

std::unique_ptr<ReportItem> createBand(BandType type, const QString& name, int height) {
    auto band = std::make_unique<ReportItem>(record(bandClassName(type), name));
    band->setValue("mmHeight", height);
    return band;
}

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
    default:
        return QStringLiteral("Faixa");
    }
}

} // namespace reportengine::designer

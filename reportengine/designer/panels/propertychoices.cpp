/*
 * Builds the value and caption pairs that a property's drop-down offers for one item. Three of the
 * lists are read from the layout around the item: the groups of its report, the fields of its
 * pipeline or the components of its band. The fourth depends only on the item's class. When the
 * surroundings cannot be found, a list shrinks to its neutral entry or to nothing.
 */
#include "reportengine/designer/panels/propertychoices.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/designer/document/designdocument.h"
#include "reportengine/designer/document/editing.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

namespace reportengine::designer {

namespace {

bool isTwoDimensional(const ReportItem& item) {
    return item.className().contains(QStringLiteral("2DBarCode"), Qt::CaseInsensitive);
}

} // namespace

Choices resetGroupChoices(const ReportItem& item) {
    Choices choices{{QString(), QStringLiteral("(relatório inteiro)")}};
    const ReportItem* report = owningReport(item);
    if (!report)
        return choices;
    // Only direct children of the report are looked at.
    for (const auto& child : report->children()) {
        if (child->kind() != ItemKind::Group)
            continue;
        const QString field = child->value("BreakName").toString();
        // The object name is stored and the user name is shown, with the break field if there is
        // one, such as "Grupo1 (Cidade)". Both texts go into a single arg call, so a percent sign
        // in the name is not taken for a placeholder.
        choices.append({child->objectName(),
                        field.isEmpty() ? child->userName()
                                        : QStringLiteral("%1 (%2)").arg(child->userName(), field)});
    }
    return choices;
}

Choices breakFieldChoices(const DesignDocument& document, const ReportItem& group) {
    Choices choices;
    const ReportItem* report = owningReport(group);
    // The pipeline linked to the report comes first; the stored name is looked up in the document
    // only when there is no link.
    const Pipeline* pipeline = report ? report->pipeline() : nullptr;
    if (!pipeline && report)
        pipeline = document.pipelineNamed(report->dataPipelineName());
    if (!pipeline)
        return choices;
    for (const DataField& field : pipeline->fields())
        choices.append({field.name, field.name});
    return choices;
}

Choices shiftTargetChoices(const ReportItem& item) {
    Choices choices{{QString(), QStringLiteral("(nenhum)")}};
    const ReportItem* band = enclosingBand(item);
    if (!band)
        return choices;
    for (const ReportItem* other : band->descendants()) {
        // Leaves out the item itself and any descendant whose own enclosing band is a different
        // one.
        if (other != &item && other->kind() == ItemKind::Component && enclosingBand(*other) == band)
            choices.append({other->objectName(), other->userName()});
    }
    return choices;
}

Choices barCodeTypeChoices(const ReportItem& item) {
    if (isTwoDimensional(item))
        return {{QStringLiteral("bcQRCode"), QStringLiteral("QR Code")},
                {QStringLiteral("bcPDF417"), QStringLiteral("PDF417")},
                {QStringLiteral("bcDataMatrix"), QStringLiteral("Data Matrix")}};
    return {{QStringLiteral("bcCode128"), QStringLiteral("Code 128")},
            {QStringLiteral("bcCode39"), QStringLiteral("Code 39")},
            {QStringLiteral("bcEAN_13"), QStringLiteral("EAN-13")},
            {QStringLiteral("bcEAN_8"), QStringLiteral("EAN-8")},
            {QStringLiteral("bcUPC_A"), QStringLiteral("UPC-A")},
            {QStringLiteral("bcUPC_E"), QStringLiteral("UPC-E")},
            {QStringLiteral("bcInt2of5"), QStringLiteral("Intercalado 2 de 5")},
            {QStringLiteral("bcCodabar"), QStringLiteral("Codabar")}};
}

} // namespace reportengine::designer

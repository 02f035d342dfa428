/*
 * Carries a data field from one place to another as MIME data and turns it into components on a
 * band. encodeField writes the pipeline and field names as JSON under a format of its own, and
 * decodeField reads them back, returning nothing if either name is missing. dropField takes such a
 * pair, looks for a header through the band's owning report, works out both rectangles in
 * micrometres and inserts the label before the DB text.
 */
#include "reportengine/designer/canvas/fielddrag.h"

#include "reportengine/designer/document/editing.h"
#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/model/reportitem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace reportengine::designer {

namespace {

// Micrometres, like the width below: 2 mm between a label and the text to its right.
constexpr int labelGap = 2000;
constexpr int characterWidth = 2000; // a rough width for a 10 point capital

} // namespace

QString fieldMimeType() {
    return QStringLiteral("application/x-reportengine-field");
}

// The caller owns the returned object, which has no parent here.
QMimeData* encodeField(const FieldReference& field) {
    auto* data = new QMimeData;
    const QJsonObject object{{QStringLiteral("pipeline"), field.pipeline},
                             {QStringLiteral("field"), field.field}};
    data->setData(fieldMimeType(), QJsonDocument(object).toJson(QJsonDocument::Compact));
    // Plain text lets targets that know nothing of the private format take the field's name;
    // decodeField ignores it.
    data->setText(field.field);
    return data;
}

std::optional<FieldReference> decodeField(const QMimeData& data) {
    if (!data.hasFormat(fieldMimeType()))
        return std::nullopt;
    // Malformed JSON gives an empty object, so both names come out empty and the test below
    // rejects it.
    const QJsonObject object = QJsonDocument::fromJson(data.data(fieldMimeType())).object();
    FieldReference field{object.value(QStringLiteral("pipeline")).toString(),
                         object.value(QStringLiteral("field")).toString()};
    if (field.pipeline.isEmpty() || field.field.isEmpty())
        return std::nullopt;
    return field;
}

namespace {

// The page header of the report or child report the band belongs to, when
// the field goes to another band of it.
const ReportItem* headerAbove(const DesignDocument& document, ItemId band) {
    const ReportItem* target = document.item(band);
    const ReportItem* report = target ? owningReport(*target) : nullptr;
    // A drop into the header itself must not find that same header, or the label would land at its
    // bottom instead of beside the text.
    if (!report || target->bandType() == BandType::Header)
        return nullptr;
    for (const auto& child : report->children()) {
        if (child->kind() == ItemKind::Band && child->bandType() == BandType::Header)
            return child.get();
    }
    return nullptr;
}

// The child count is read at each call, so when label and text go to the same band the text comes
// after the label.
void insertAtEnd(DesignDocument& document, ItemId band, std::unique_ptr<ReportItem> item,
                 const QString& text) {
    const ReportItem* target = document.item(band);
    std::vector<std::unique_ptr<ReportItem>> items;
    items.push_back(std::move(item));
    document.insertItems(band, target ? int(target->children().size()) : 0, std::move(items), text);
}

} // namespace

// The field's text where it was dropped, with its caption: at the bottom of
// the page header right above it, as column titles go, or beside it when
// there is no header (or the field went into the header itself).
void dropField(DesignDocument& document, ItemId band, const QPoint& position,
               const FieldReference& field) {
    const QSize textSize = componentKind(ComponentType::DBText)->defaultSize;
    const ReportItem* header = headerAbove(document, band);
    // Beside the text the label needs room for its caption: 12 characters give 24000, while 4 give
    // 8000 and are raised to 15000.
    const int labelWidth =
        header ? textSize.width() : std::max(15000, int(field.field.size()) * characterWidth);
    // In a header 20000 high, a 5000 high label starts at 15000; a header lower than the label
    // gives 0, not a negative top.
    const QPoint labelAt =
        header ? QPoint(position.x(),
                        std::max(0, header->value("mmHeight").toInt() - textSize.height()))
               : position;
    const QPoint textAt =
        header ? position : QPoint(position.x() + labelWidth + labelGap, position.y());

    auto label = createComponent(ComponentType::Label, document.uniqueName(QStringLiteral("Label")),
                                 QRect(labelAt, QSize(labelWidth, textSize.height())));
    label->setValue("Caption", field.field);
    auto text =
        createComponent(ComponentType::DBText, document.uniqueName(QStringLiteral("DBText")),
                        QRect(textAt, textSize));
    text->setValue("DataField", field.field);
    text->setValue("DataPipeline", field.pipeline);
    text->setValue("DataPipelineName", field.pipeline);

    const QString step = QStringLiteral("Inserir campo %1").arg(field.field);
    document.undoStack().beginMacro(step);
    insertAtEnd(document, header ? header->id() : band, std::move(label), step);
    insertAtEnd(document, band, std::move(text), step);
    document.undoStack().endMacro();
}

} // namespace reportengine::designer

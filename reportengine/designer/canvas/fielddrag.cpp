#include "reportengine/designer/canvas/fielddrag.h"

#include "reportengine/designer/document/itemfactory.h"
#include "reportengine/model/reportitem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace reportengine::designer {

namespace {

constexpr int labelGap = 2000;
constexpr int characterWidth = 2000; // a rough width for a 10 point capital

} // namespace

QString fieldMimeType() {
    return QStringLiteral("application/x-reportengine-field");
}

QMimeData* encodeField(const FieldReference& field) {
    auto* data = new QMimeData;
    const QJsonObject object{{QStringLiteral("pipeline"), field.pipeline},
                             {QStringLiteral("field"), field.field}};
    data->setData(fieldMimeType(), QJsonDocument(object).toJson(QJsonDocument::Compact));
    data->setText(field.field);
    return data;
}

std::optional<FieldReference> decodeField(const QMimeData& data) {
    if (!data.hasFormat(fieldMimeType()))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(data.data(fieldMimeType())).object();
    FieldReference field{object.value(QStringLiteral("pipeline")).toString(),
                         object.value(QStringLiteral("field")).toString()};
    if (field.pipeline.isEmpty() || field.field.isEmpty())
        return std::nullopt;
    return field;
}

void dropField(DesignDocument& document, ItemId band, const QPoint& position,
               const FieldReference& field) {
    const QSize textSize = componentKind(ComponentType::DBText)->defaultSize;
    const int labelWidth = std::max(15000, int(field.field.size()) * characterWidth);
    const QString labelName = document.uniqueName(QStringLiteral("Label"));
    auto label = createComponent(ComponentType::Label, labelName,
                                 QRect(position, QSize(labelWidth, textSize.height())));
    label->setValue("Caption", field.field);
    const QString textName = document.uniqueName(QStringLiteral("DBText"));
    auto text = createComponent(
        ComponentType::DBText, textName,
        QRect(QPoint(position.x() + labelWidth + labelGap, position.y()), textSize));
    text->setValue("DataField", field.field);
    text->setValue("DataPipeline", field.pipeline);
    text->setValue("DataPipelineName", field.pipeline);

    std::vector<std::unique_ptr<ReportItem>> items;
    items.push_back(std::move(label));
    items.push_back(std::move(text));
    ReportItem* target = document.item(band);
    const int index = target ? int(target->children().size()) : 0;
    document.insertItems(band, index, std::move(items),
                         QStringLiteral("Inserir campo %1").arg(field.field));
}

} // namespace reportengine::designer

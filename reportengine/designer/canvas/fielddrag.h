#pragma once

#include "reportengine/designer/document/designdocument.h"

#include <QPoint>
#include <QString>

#include <optional>

class QMimeData;

namespace reportengine::designer {

// A field of a pipeline as the data tree hands it to the canvas.
struct FieldReference {
    QString pipeline; // component name
    QString field;
};

QString fieldMimeType();
QMimeData* encodeField(const FieldReference& field);
std::optional<FieldReference> decodeField(const QMimeData& data);

// A field dropped on a band: a DB text bound to the field and a label with
// the field's name, at the bottom of the page header above it when the
// report has one (else beside it), as one undo step.
void dropField(DesignDocument& document, ItemId band, const QPoint& position,
               const FieldReference& field);

} // namespace reportengine::designer

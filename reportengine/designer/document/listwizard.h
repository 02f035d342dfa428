#pragma once

#include "reportengine/designer/document/designdocument.h"

#include <QString>
#include <QStringList>

namespace reportengine::designer {

// What the list assistant asks: a pipeline (its component name), the
// fields to print in column order, an optional field to group by, and the
// numeric fields that get per-group and grand totals (each under its own
// column, so a total field left out of `fields` prints nowhere).
struct ListChoices {
    QString pipeline;
    QStringList fields;
    QString groupField;
    QStringList totalFields;
};

// Replaces the report's bands with a grouped list over the chosen fields:
// a title, captions above the columns in the page header, one data text per
// field in the detail band, a group on `groupField` whose footer sums the
// total fields, grand totals in the summary and "Página X de Y" in the page
// footer. Columns share the width between the margins. One undo step.
void buildList(DesignDocument& document, const ListChoices& choices);

} // namespace reportengine::designer

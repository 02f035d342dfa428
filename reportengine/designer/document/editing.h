#pragma once

#include "reportengine/designer/document/designdocument.h"

#include <QByteArray>
#include <QRect>

#include <optional>

namespace reportengine::designer {

// The band a component stands in (through regions), or null.
const ReportItem* enclosingBand(const ReportItem& item);
// The report or child report an object belongs to (the object itself when it is one).
const ReportItem* owningReport(const ReportItem& item);
// A component's position and size in its band, in micrometres.
QRect geometryOf(const ReportItem& item);

// The clipboard form of components: a template in text form whose report
// holds copies of them, so they keep every stored property.
QString componentsMimeType();
QByteArray copyComponents(const DesignDocument& document, const QList<ItemId>& ids);
// Pastes into `band` under fresh names, as one step; false when the bytes
// hold no components. With `at` (micrometres in the band) the copies'
// top left corner goes there; without it they keep their place, moved
// down and right by a step for as long as one would cover a component of
// the band exactly, so copies never hide under their originals.
bool pasteComponents(DesignDocument& document, const QByteArray& copied, ItemId band,
                     std::optional<QPoint> at = std::nullopt);
constexpr int pasteStep = 2000; // two millimetres

// The band that pasting goes to: the selected band, the band of the first
// selected component, or else `fallback`.
ItemId targetBand(const DesignDocument& document, ItemId fallback);

enum class Arrangement {
    AlignLeft,
    AlignRight,
    AlignTop,
    AlignBottom,
    CenterHorizontally,
    CenterVertically,
    SameWidth,
    SameHeight,
};

// Lines the selected components up with the first one selected, as one step.
void arrange(DesignDocument& document, Arrangement arrangement);

// Spaces the selected components (three or more) evenly between the two
// outermost ones, which stay where they are, as one step.
void distribute(DesignDocument& document, Qt::Orientation orientation);

} // namespace reportengine::designer

#pragma once

#include "reportengine/model/classtable.h"

#include <QRect>
#include <QString>

#include <memory>
#include <vector>

namespace reportengine {

class ReportItem;

namespace designer {

// What the palette offers of each kind of component.
struct ComponentKind {
    ComponentType type;
    QByteArray className;
    QString caption;   // shown on the palette
    QString baseName;  // new objects are named baseName1, baseName2, ...
    QSize defaultSize; // thousandths of a millimetre
    const char* icon;  // the icon's name in the freedesktop icon themes
};

const std::vector<ComponentKind>& componentKinds();
const ComponentKind* componentKind(ComponentType type);

// A new component with its geometry (thousandths of a millimetre, relative
// to its band) and the values a new one starts with. A subreport comes with
// its child report and a detail band.
std::unique_ptr<ReportItem> createComponent(ComponentType type, const QString& name,
                                            const QRect& geometry);
std::unique_ptr<ReportItem> createBand(BandType type, const QString& name, int height);

// The band class for a band type and the name the designer shows for it.
QByteArray bandClassName(BandType type);
QString bandCaption(BandType type);

} // namespace designer
} // namespace reportengine

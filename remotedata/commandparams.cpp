/*
 * Builds the list of input parameters for a command text from its markers, keeping what an earlier
 * list held under the same names.
 */
#include "commandparams.h"

#include "wire/commandmarkers.h"

namespace remotedata {

QStringList parameterMarkers(QStringView text) {
    QStringList names;
    for (const wire::CommandMarker& marker : wire::commandMarkers(text))
        names.append(marker.name);
    return names;
}

wire::ParamList paramsForMarkers(const QStringList& markers, const wire::ParamList& previous) {
    wire::ParamList params;
    params.reserve(markers.size());
    for (const QString& name : markers) {
        wire::Param param;
        param.name = name;
        param.kind = wire::ParamKind::Input;
        // The first match wins. Each marker gets its own entry, repeats included, so the result
        // matches the markers in length and order.
        for (const wire::Param& old : previous) {
            if (old.name.compare(name, Qt::CaseInsensitive) == 0) {
                param.dataType = old.dataType;
                param.value = old.value;
                break;
            }
        }
        params.append(param);
    }
    return params;
}

} // namespace remotedata

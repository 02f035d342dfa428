#pragma once

#include "wire/params.h"

#include <QStringList>
#include <QStringView>

namespace remotedata {

// The :NAME markers of a command text, in order of appearance, repeats
// included. A name is an unquoted identifier (a letter or "_" first). Text
// inside '...' and "..." and inside -- and /* */ comments holds no markers,
// and "::" is a literal colon pair, not a marker.
QStringList parameterMarkers(QStringView commandText);

// One Input parameter per marker. A parameter of `previous` with the same
// name, compared ignoring case, hands over its value and data type; the rest
// start as null parameters of unknown type.
wire::ParamList paramsForMarkers(const QStringList& markers, const wire::ParamList& previous);

} // namespace remotedata

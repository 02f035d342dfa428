#pragma once

#include "reportengine/model/report.h"

#include <QString>

namespace enginetest {

// The folder of layouts whose calculation code changes what prints.
QString scriptPagesDir();

// Gives `report` a code module holding every code/<Component>.<Event>.pas of
// `folder`, as the designer stores it, then passes the layout through its
// binary form so the code is read back as a stored template's would be.
void addCodeFromFolder(reportengine::Report& report, const QString& folder);

} // namespace enginetest

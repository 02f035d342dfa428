#pragma once

#include "reportengine/designer/document/designdocument.h"

#include <QStringList>

namespace reportengine::designer {

struct RenameOutcome {
    QString refusal;     // why the name was not given; empty when it was
    QStringList updated; // what referred to the old name and now names the new one
};

// Renames an object under the report's rules (an identifier, unique among
// the layout's objects and the pipelines, ignoring case) and, in the same
// step, everything that names it: reset groups, shift relations, a
// display name equal to the old name, and the calculation code (handlers
// of the object, and the name where code uses it).
RenameOutcome renameItem(DesignDocument& document, ItemId id, const QString& name);

// `source` with every use of the identifier `from` (ignoring case, whole
// words, outside string literals and comments) replaced by `to`.
QString replaceIdentifier(const QString& source, const QString& from, const QString& to);

} // namespace reportengine::designer

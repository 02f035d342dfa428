#pragma once

#include "reportengine/data/datasource.h"

#include <QByteArray>

#include <memory>

namespace reportengine {

// Rows from a JSON array of objects, one object per row. Fields are the keys
// of all rows (in the alphabetical order JSON objects keep); numbers become integers when
// whole, strings shaped like ISO dates (2024-01-31, 2024-01-31T10:00:00)
// become dates, {"base64": "..."} becomes bytes (a blob), null stays null.
// Throws Error for anything else.
std::unique_ptr<MemoryDataSource> rowsFromJson(const QByteArray& json);

} // namespace reportengine

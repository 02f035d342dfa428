#pragma once

#include "reportengine/formats/streamtree.h"

#include <QString>

// A readable listing of a template's object tree: one line per object and
// per property, with each value's stored type, for people and for tests.
QString dumpTree(const reportengine::StreamDocument& document);

#pragma once

#include "reportengine/script/syntax.h"

namespace reportengine::script {

// A fault found while reading or binding source, at a 1-based line and column.
struct SyntaxError {
    int line = 0;
    int column = 0;
    QString message;
};

enum class UnitKind {
    Declarations, // var and const sections shared by the whole module
    Procedures,   // procedures and functions any handler may call
    Handler,      // one routine run on one event
};

struct ParsedUnit {
    std::vector<Declaration> declarations;
    std::vector<std::unique_ptr<Routine>> routines;
};

// Reads one piece of source; throws SyntaxError. Nesting is bounded, so no
// input can exhaust the stack.
ParsedUnit parseUnit(const QString& source, UnitKind kind);

// The type a type name stands for; false when the language has no such type.
bool typeFromName(const QString& name, TypeKind& type);

} // namespace reportengine::script

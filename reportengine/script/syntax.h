#pragma once

#include "reportengine/script/value.h"

#include <memory>
#include <vector>

namespace reportengine::script {

struct Routine;

// The declared type of a variable, parameter or function result.
enum class TypeKind { Variant, Integer, Double, Currency, String, Boolean, DateTime };

enum class NodeKind {
    // Expressions as parsed; the resolver rewrites every designator into
    // one of the bound forms below.
    Literal,
    Name,   // text
    Member, // kids[0].text
    Index,  // kids[0][kids 1..]
    Call,   // kids[0](kids 1..)
    Unary,  // op: 0 minus, 1 not, 2 plus
    Binary, // op: BinaryOp
    // Bound expressions.
    Local,          // slot
    Global,         // slot
    Property,       // component slot, property op
    PipelineField,  // pipeline slot, kids[0] the field name, op: FieldAs
    ReportProperty, // op: ReportField
    BuiltinCall,    // slot: builtin id, kids: arguments
    RoutineCall,    // routine, kids: arguments
    LinesMethod,    // component slot, op: LinesCall, kids: arguments
    CharAt,         // kids[0][kids[1]]
    // Statements.
    Compound,
    Assign, // kids[0] := kids[1]
    CallStatement,
    If,         // kids: condition, then, [else]
    Case,       // kids: selector, branches..., [else: op 1 on the last]
    CaseBranch, // kids: statement, labels... (a range label is a Binary node with op -1)
    For,        // kids: variable, from, to, body; op: 1 downto
    While,      // kids: condition, body
    Repeat,     // kids: condition, statements...
    Exit,
    Break,
    Continue,
    Empty,
};

enum class FieldAs { Value, String, Float, Integer, DateTime, Boolean };
enum class ReportField { Page, PageCount, PrintDateTime };
enum class LinesCall { Add, Clear };

struct Node {
    NodeKind kind = NodeKind::Empty;
    int line = 0;
    int column = 0;
    QString text;
    Value value;
    int op = 0;
    int slot = -1;
    const Routine* routine = nullptr;
    std::vector<std::unique_ptr<Node>> kids;
    // A field's position in its pipeline, found on first use (-1 before).
    mutable int cachedField = -1;
};
using NodePtr = std::unique_ptr<Node>;

struct Declaration {
    QString name;
    TypeKind type = TypeKind::Variant;
    bool isConst = false;
    NodePtr initial; // constants and initialised variables
    int line = 0;
    int column = 0;
};

struct Parameter {
    QString name;
    TypeKind type = TypeKind::Variant;
    bool byReference = false;
};

// A procedure, function or event handler: its heading, declarations and body.
struct Routine {
    QString name;
    QString unit; // where its source lives, as messages name it ("Variable1.OnCalc")
    bool isFunction = false;
    TypeKind resultType = TypeKind::Variant;
    std::vector<Parameter> parameters;
    std::vector<Declaration> declarations;
    NodePtr body;
    int line = 0;
    int column = 0;
    // Filled by the resolver: slots are parameters, then Result, then
    // declarations.
    int slotCount = 0;
    int resultSlot = -1;
    std::vector<TypeKind> slotTypes;
};

} // namespace reportengine::script

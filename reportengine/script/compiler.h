#pragma once

#include "reportengine/error.h"
#include "reportengine/script/codemodule.h"
#include "reportengine/script/syntax.h"

#include <QHash>
#include <QList>

namespace reportengine::script {

// The names a module's code may use besides its own: the report's
// components and its pipelines, each standing for a slot the run fills.
struct ScopeNames {
    QHash<QString, int> components; // lower-case name -> component slot
    QHash<QString, int> pipelines;  // lower-case name -> pipeline slot
    int reportComponent = -1;       // the slot of the report itself
};

// A module that does not compile: where (the handler, as "Label1.OnPrint"
// or "Global.Procedures", and a 1-based line and column in its source) and why.
class CompileError : public Error {
public:
    CompileError(QString component, QString event, int line, int column, QString reason);
    QString component() const { return m_component; }
    QString event() const { return m_event; }
    int line() const { return m_line; }
    int column() const { return m_column; }
    QString reason() const { return m_reason; }

private:
    QString m_component;
    QString m_event;
    int m_line;
    int m_column;
    QString m_reason;
};

enum class EventKind {
    BeforePrint,
    AfterPrint,
    OnStartPage,
    OnEndPage,
    OnPrint,
    OnGetText,
    OnCalc
};
bool eventFromName(const QString& name, EventKind& event);

struct Handler {
    int component = -1; // -1: the component is no longer in the layout; it never runs
    EventKind event = EventKind::BeforePrint;
    std::unique_ptr<Routine> routine;
};

// A whole module, compiled once: shared variables and constants,
// procedures, and one routine per handler, every name bound to its slot.
struct Program {
    std::vector<Declaration> globals;
    std::vector<TypeKind> globalTypes;
    std::vector<std::unique_ptr<Routine>> procedures;
    std::vector<Handler> handlers;
    bool readsPageCount = false; // some code reads Report.PageCount
};

// Compiles every piece of a layout's code (ComponentName "Global" with
// EventName "Declarations" or "Procedures", and the handlers); throws
// CompileError at the first fault, in the order the pieces are given after
// the declarations and procedures.
std::unique_ptr<Program> compileProgram(const QList<EventCode>& code, const ScopeNames& names);

QString globalComponentName();

} // namespace reportengine::script

#pragma once

#include "reportengine/script/builtins.h"
#include "reportengine/script/compiler.h"

namespace reportengine::script {

struct Limits {
    qint64 stepsPerEvent = 1'000'000;
    int callDepth = 64;
};

// A run-time fault, with where it happened: the handler that was running,
// and the piece of source and line the fault is in.
class RunError : public Error {
public:
    RunError(const QString& message, QString handler, QString unit, int line)
        : Error(message), m_handler(std::move(handler)), m_unit(std::move(unit)), m_line(line) {}
    QString handler() const { return m_handler; }
    QString unit() const { return m_unit; }
    int line() const { return m_line; }

private:
    QString m_handler;
    QString m_unit;
    int m_line;
};

// Runs a compiled program's handlers against a host. Shared variables live
// from one reset to the next; each handler call gets its own step budget.
class Interpreter {
public:
    Interpreter(const Program& program, ScriptHost& host, Limits limits = {});

    // Gives the shared variables and constants their first values again.
    void resetGlobals();
    // Runs one handler; `argument` is its var parameter (Value or Text),
    // or null for handlers that take none. Throws RunError.
    void run(const Handler& handler, Value* argument);

private:
    enum class Flow { Normal, Exit, Break, Continue };
    struct Frame {
        const Routine* routine = nullptr;
        std::vector<Value> storage;
        std::vector<Value*> slots;
    };

    Flow execute(const Node& node);
    Flow executeFor(const Node& node);
    Flow executeCase(const Node& node);
    Value evaluate(const Node& node);
    bool condition(const Node& node);
    Value* variable(const Node& node);
    void assign(const Node& target, Value value);
    TypeKind typeOf(const Node& node) const;
    Value callRoutine(const Routine& routine, const std::vector<NodePtr>& arguments);
    Value enter(Frame& frame);
    void initialise(Frame& frame);
    Value callBuiltin(const Node& node);
    Value charAt(const Node& node);
    void step(const Node& node);
    [[noreturn]] void fault(const QString& message) const;

    const Program& m_program;
    ScriptHost& m_host;
    Limits m_limits;
    std::vector<Value> m_globals;
    Frame* m_frame = nullptr;
    QString m_handler;
    qint64 m_stepsLeft = 0;
    int m_depth = 0;
    int m_line = 0;
    const char* m_stackBase = nullptr;
};

// A value converted to a declared type, as assignment does.
Value convertTo(const Value& value, TypeKind type);

} // namespace reportengine::script

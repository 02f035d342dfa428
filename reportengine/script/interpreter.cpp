/*
 * Runs a compiled Program by walking its syntax trees. For a handler, run builds a frame, enter
 * initialises its declarations and executes the body, and execute and evaluate recurse through
 * statements and expressions; a call to a script routine comes back to enter through callRoutine.
 * Shared variables stay in m_globals from one handler to the next until resetGlobals rebuilds
 * them, while components, pipeline fields and report values are reached through the ScriptHost. A
 * ScriptFault becomes a RunError in fault, which reads m_frame and m_line, so both have to
 * describe the code being executed at that moment.
 */
#include "reportengine/script/interpreter.h"

#include <cstdint>

namespace reportengine::script {

namespace {

// Far below any thread's stack, and far above what bounded nesting and the
// call depth limit ever use: a last guard, not the usual limit.
constexpr std::uintptr_t stackAllowance = 2 * 1024 * 1024;

// Typed variables start at a non-Null value, in line with convertTo, which refuses Null for these
// types; a Variant starts as a default-constructed Value.
Value initialValue(TypeKind type) {
    switch (type) {
    case TypeKind::Integer:
        return Value::integer(0);
    case TypeKind::Double:
        return Value::real(0);
    case TypeKind::Currency:
        return Value::currency(0);
    case TypeKind::String:
        return Value::string(QString());
    case TypeKind::Boolean:
        return Value::boolean(false);
    case TypeKind::DateTime:
        return Value::dateTime(0);
    case TypeKind::Variant:
        break;
    }
    return {};
}

// Slots are laid out as parameters, then one for a function's result, then declarations: with two
// parameters, declarations begin at slot 3 in a function and at slot 2 in a procedure.
int firstDeclarationSlot(const Routine& routine) {
    return int(routine.parameters.size()) + (routine.isFunction ? 1 : 0);
}

// Reads a pipeline field leniently: Null becomes 0, 0.0 or False for the number, date and Boolean
// forms, where convertTo would fault. FieldAs::Value hands Null on unchanged.
Value fieldAs(const Value& value, FieldAs as) {
    switch (as) {
    case FieldAs::Value:
        return value;
    case FieldAs::String:
        return Value::string(value.toText());
    case FieldAs::Float:
        return Value::real(value.isNull() ? 0.0 : value.toDouble());
    case FieldAs::Integer:
        return Value::integer(value.isNull() ? 0 : value.toInteger());
    case FieldAs::DateTime:
        return Value::dateTime(value.isNull() ? 0.0 : value.toDouble());
    case FieldAs::Boolean:
        return Value::boolean(!value.isNull() && value.toBool());
    }
    return value;
}

} // namespace

// Gatekeeper for values stored in script variables. Only a Variant accepts Null; the other types
// fault on it, so code has to test a nullable value before storing it.
Value convertTo(const Value& value, TypeKind type) {
    if (type == TypeKind::Variant)
        return value;
    if (value.isNull())
        throw ScriptFault(QStringLiteral("Null não pode ser guardado numa variável deste tipo; "
                                         "use VarIsNull ou VarToStr"));
    switch (type) {
    case TypeKind::Integer:
        return Value::integer(value.toInteger());
    case TypeKind::Double:
        return Value::real(value.toDouble());
    case TypeKind::Currency:
        return Value::currency(value.toDouble());
    case TypeKind::String:
        return value.isString() ? value : Value::string(value.toText());
    case TypeKind::Boolean:
        return Value::boolean(value.toBool());
    case TypeKind::DateTime:
        return Value::dateTime(value.toDouble());
    case TypeKind::Variant:
        break;
    }
    return value;
}

Interpreter::Interpreter(const Program& program, ScriptHost& host, Limits limits)
    : m_program(program), m_host(host), m_limits(limits) {}

void Interpreter::resetGlobals() {
    m_globals.clear();
    // All slots exist before the first initialiser is evaluated. Pointers taken by variable() also
    // depend on this vector not growing while code runs.
    for (TypeKind type : m_program.globalTypes)
        m_globals.push_back(initialValue(type));
    m_frame = nullptr;
    m_depth = 0;
    m_handler = globalComponentName() + QStringLiteral(".Declarations");
    m_stepsLeft = m_limits.stepsPerEvent;
    char marker = 0;
    m_stackBase = &marker;
    for (std::size_t i = 0; i < m_program.globals.size(); ++i) {
        const Declaration& declaration = m_program.globals[i];
        if (!declaration.initial)
            continue;
        m_line = declaration.line;
        // Initialisers run outside enter, so a ScriptFault has to be turned into a RunError here.
        // With m_frame null, fault reports m_handler as the unit.
        try {
            m_globals[i] = convertTo(evaluate(*declaration.initial), declaration.type);
        } catch (const ScriptFault& error) {
            fault(error.message());
        }
    }
}

void Interpreter::run(const Handler& handler, Value* argument) {
    const Routine& routine = *handler.routine;
    m_handler = routine.unit;
    m_stepsLeft = m_limits.stepsPerEvent;
    // A fault unwinds past the lines in enter that restore depth and frame, so what an earlier
    // failed handler left behind is cleared here.
    m_depth = 0;
    m_frame = nullptr;
    m_line = routine.line;
    char marker = 0;
    m_stackBase = &marker;
    if (m_globals.size() != m_program.globals.size())
        resetGlobals();

    Frame frame;
    frame.routine = &routine;
    frame.storage.resize(std::size_t(routine.slotCount));
    // Slots point into storage, so storage gets its full size first and must not be resized
    // afterwards.
    frame.slots.resize(std::size_t(routine.slotCount));
    for (int i = 0; i < routine.slotCount; ++i) {
        frame.storage[std::size_t(i)] = initialValue(routine.slotTypes[std::size_t(i)]);
        frame.slots[std::size_t(i)] = &frame.storage[std::size_t(i)];
    }
    Value converted;
    // The handler works on a converted copy, reached through slot 0. The caller's value is
    // overwritten only after enter returns normally, so a fault leaves it untouched. Without an
    // argument the parameter keeps its type's initial value.
    if (!routine.parameters.empty() && argument) {
        // The handler's var parameter, in the type its heading declares.
        m_frame = &frame;
        try {
            converted = convertTo(*argument, routine.parameters[0].type);
        } catch (const ScriptFault& error) {
            fault(error.message());
        }
        frame.slots[0] = &converted;
    }
    enter(frame);
    if (!routine.parameters.empty() && argument)
        *argument = converted;
}

// Shared by handlers and called routines; expects the frame's parameter slots to be filled
// already. The Flow returned by execute is dropped, since Exit has done its work once the body
// stops.
Value Interpreter::enter(Frame& frame) {
    Frame* const caller = m_frame;
    const int callerLine = m_line;
    m_frame = &frame;
    ++m_depth;
    try {
        initialise(frame);
        execute(*frame.routine->body);
    } catch (const ScriptFault& error) {
        fault(error.message());
    }
    const Routine& routine = *frame.routine;
    Value result = routine.isFunction ? *frame.slots[std::size_t(routine.resultSlot)] : Value();
    m_frame = caller;
    m_line = callerLine;
    --m_depth;
    return result;
}

// Runs on each entry, so local initialisers are evaluated again for every call. They go in
// declaration order: one may use the values set before it, while later slots still hold their
// type's initial value.
void Interpreter::initialise(Frame& frame) {
    const Routine& routine = *frame.routine;
    int slot = firstDeclarationSlot(routine);
    for (const Declaration& declaration : routine.declarations) {
        if (declaration.initial) {
            m_line = declaration.line;
            *frame.slots[std::size_t(slot)] =
                convertTo(evaluate(*declaration.initial), declaration.type);
        }
        // Advances for declarations without an initialiser too, keeping slot and declaration
        // aligned.
        ++slot;
    }
}

void Interpreter::fault(const QString& message) const {
    const QString unit = m_frame ? m_frame->routine->unit : m_handler;
    QString where = QStringLiteral("%1, linha %2").arg(unit).arg(m_line);
    if (unit != m_handler)
        where += QStringLiteral(" (chamada por %1)").arg(m_handler);
    // The two-argument arg() fills both places in one pass, so a "%1" inside the message is not
    // taken for a placeholder.
    throw RunError(QStringLiteral("Erro em %1: %2").arg(where, message), m_handler, unit, m_line);
}

// Charges one step per executed statement; expressions cost nothing by themselves. With a limit of
// 1000, the 1001st statement faults. A loop pays for its body on each pass, so even an empty one
// runs out.
void Interpreter::step(const Node& node) {
    m_line = node.line;
    if (--m_stepsLeft < 0)
        fault(QStringLiteral("o código passou do limite de %1 passos (laço sem fim?)")
                  .arg(m_limits.stepsPerEvent));
}

// Break, Continue and Exit travel up as return values: a Compound stops at the first flow that is
// not Normal, loops absorb Break and Continue, and Exit goes on up to enter.
Interpreter::Flow Interpreter::execute(const Node& node) {
    step(node);
    switch (node.kind) {
    case NodeKind::Compound:
        for (const NodePtr& kid : node.kids) {
            const Flow flow = execute(*kid);
            if (flow != Flow::Normal)
                return flow;
        }
        return Flow::Normal;
    case NodeKind::Assign:
        assign(*node.kids[0], evaluate(*node.kids[1]));
        return Flow::Normal;
    case NodeKind::CallStatement:
        evaluate(*node.kids[0]);
        return Flow::Normal;
    case NodeKind::If:
        if (condition(*node.kids[0]))
            return execute(*node.kids[1]);
        return node.kids.size() > 2 ? execute(*node.kids[2]) : Flow::Normal;
    case NodeKind::While:
        while (condition(*node.kids[0])) {
            const Flow flow = execute(*node.kids[1]);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Exit)
                return flow;
            // The body moved m_line; a fault in the next test belongs to the loop's own line.
            m_line = node.line;
        }
        return Flow::Normal;
    case NodeKind::Repeat:
        for (;;) {
            const Flow flow = execute(*node.kids[1]);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Exit)
                return flow;
            m_line = node.line;
            // Continue also arrives here, so it still tests the condition, and the loop ends when
            // that is true.
            if (condition(*node.kids[0]))
                break;
        }
        return Flow::Normal;
    case NodeKind::For:
        return executeFor(node);
    case NodeKind::Case:
        return executeCase(node);
    case NodeKind::Exit:
        if (!node.kids.empty()) {
            const Routine& routine = *m_frame->routine;
            *m_frame->slots[std::size_t(routine.resultSlot)] =
                convertTo(evaluate(*node.kids[0]), routine.resultType);
        }
        return Flow::Exit;
    case NodeKind::Break:
        return Flow::Break;
    case NodeKind::Continue:
        return Flow::Continue;
    default:
        return Flow::Normal;
    }
}

// Both bounds are evaluated once, before the first pass. The count runs on i, so assigning to the
// loop variable in the body does not change the number of passes. An upward loop from 3 to 1
// leaves the variable unassigned.
Interpreter::Flow Interpreter::executeFor(const Node& node) {
    const qint64 from = evaluate(*node.kids[1]).toInteger();
    const qint64 to = evaluate(*node.kids[2]).toInteger();
    const bool down = node.op == 1;
    if (down ? from < to : from > to)
        return Flow::Normal;
    for (qint64 i = from;; down ? --i : ++i) {
        assign(*node.kids[0], Value::integer(i));
        const Flow flow = execute(*node.kids[3]);
        if (flow == Flow::Break)
            break;
        if (flow == Flow::Exit)
            return flow;
        m_line = node.line;
        // Testing for equality after the body leaves the variable at the last bound (1 to 3
        // assigns 1, 2, 3) and avoids stepping past the largest or smallest qint64.
        if (i == to)
            break;
    }
    return Flow::Normal;
}

// The selector is evaluated once and labels in order until one matches. A branch holds its
// statement in kid 0 and its labels from kid 1 on; a bare Compound is the else part and ends the
// search, so it has to come last.
Interpreter::Flow Interpreter::executeCase(const Node& node) {
    const Value selector = evaluate(*node.kids[0]);
    for (std::size_t b = 1; b < node.kids.size(); ++b) {
        const Node& branch = *node.kids[b];
        if (branch.kind == NodeKind::Compound) // else
            return execute(branch);
        for (std::size_t l = 1; l < branch.kids.size(); ++l) {
            const Node& label = *branch.kids[l];
            const bool matches =
                label.kind == NodeKind::Binary && label.op == -1
                    ? applyBinary(BinaryOp::Ge, selector, evaluate(*label.kids[0])).toBool() &&
                          applyBinary(BinaryOp::Le, selector, evaluate(*label.kids[1])).toBool() &&
                          !selector.isNull()
                    : sameValue(selector, evaluate(label));
            if (matches)
                return execute(*branch.kids[0]);
        }
    }
    return Flow::Normal;
}

bool Interpreter::condition(const Node& node) {
    const Value value = evaluate(node);
    if (value.isNull())
        throw ScriptFault(QStringLiteral("condição com valor Null; use VarIsNull para testá-lo"));
    return value.toBool();
}

// Takes only Local or Global nodes, as any other kind would be used as an index into m_globals.
// For a by-reference parameter the result is the caller's own variable.
Value* Interpreter::variable(const Node& node) {
    if (node.kind == NodeKind::Local)
        return m_frame->slots[std::size_t(node.slot)];
    return &m_globals[std::size_t(node.slot)];
}

// For a by-reference parameter this is the type its own routine declares, not that of the variable
// behind it.
TypeKind Interpreter::typeOf(const Node& node) const {
    if (node.kind == NodeKind::Local)
        return m_frame->routine->slotTypes[std::size_t(node.slot)];
    return m_program.globalTypes[std::size_t(node.slot)];
}

// Properties receive the value unconverted, leaving its type to the host. For variables,
// conversion comes before the store, so a fault keeps the old value.
void Interpreter::assign(const Node& target, Value value) {
    if (target.kind == NodeKind::Property) {
        m_host.setProperty(target.slot, Prop(target.op), value);
        return;
    }
    *variable(target) = convertTo(value, typeOf(target));
}

Value Interpreter::evaluate(const Node& node) {
    switch (node.kind) {
    case NodeKind::Literal:
        return node.value;
    case NodeKind::Local:
    case NodeKind::Global:
        return *variable(node);
    case NodeKind::Unary: {
        const Value operand = evaluate(*node.kids[0]);
        if (node.op == 0)
            return negate(operand);
        if (node.op == 1)
            return logicalNot(operand);
        // Unary plus: numbers and Null pass unchanged, anything else is converted to a real.
        if (!operand.isNumeric() && !operand.isNull())
            return Value::real(operand.toDouble());
        return operand;
    }
    case NodeKind::Binary: {
        const auto op = BinaryOp(node.op);
        const Value left = evaluate(*node.kids[0]);
        // Boolean and/or stop as soon as the answer is known.
        if (left.kind() == Kind::Boolean && op == BinaryOp::And && !left.toBool())
            return left;
        if (left.kind() == Kind::Boolean && op == BinaryOp::Or && left.toBool())
            return left;
        return applyBinary(op, left, evaluate(*node.kids[1]));
    }
    case NodeKind::Property:
        return m_host.property(node.slot, Prop(node.op));
    case NodeKind::PipelineField: {
        const Node& name = *node.kids[0];
        int uncached = -1;
        const QString field = evaluate(name).toText();
        // Only a literal name uses the node's own cachedField. A computed name can differ between
        // evaluations, so it starts from -1 each time.
        const Value value = m_host.field(
            node.slot, field, name.kind == NodeKind::Literal ? node.cachedField : uncached);
        return fieldAs(value, FieldAs(node.op));
    }
    case NodeKind::ReportProperty:
        return m_host.reportValue(ReportField(node.op));
    case NodeKind::BuiltinCall:
        return callBuiltin(node);
    case NodeKind::RoutineCall:
        return callRoutine(*node.routine, node.kids);
    case NodeKind::LinesMethod: {
        std::vector<Value> arguments;
        for (const NodePtr& kid : node.kids)
            arguments.push_back(evaluate(*kid));
        m_host.callLines(node.slot, LinesCall(node.op), arguments);
        return {};
    }
    case NodeKind::CharAt:
        return charAt(node);
    default:
        return {};
    }
}

Value Interpreter::charAt(const Node& node) {
    const Value text = evaluate(*node.kids[0]);
    const qint64 index = evaluate(*node.kids[1]).toInteger();
    const QString string = text.isNull() ? QString() : text.toText();
    // Indexes are 1-based: "abc" accepts 1 to 3. Null text counts as empty, so every index faults.
    if (index < 1 || index > string.size())
        throw ScriptFault(QStringLiteral("Índice %1 fora do texto de %2 caractere(s)")
                              .arg(index)
                              .arg(string.size()));
    return Value::string(QString(string.at(qsizetype(index - 1))));
}

Value Interpreter::callRoutine(const Routine& routine, const std::vector<NodePtr>& arguments) {
    // The handler itself counts as one level: with a limit of 3, it can have two nested calls
    // active and the third faults.
    if (m_depth >= m_limits.callDepth)
        throw ScriptFault(
            QStringLiteral("chamadas aninhadas demais (limite de %1)").arg(m_limits.callDepth));
    char here = 0;
    // Measures stack use as the distance between two local variables' addresses, on a stack that
    // grows downwards.
    if (std::uintptr_t(m_stackBase) - std::uintptr_t(&here) > stackAllowance)
        throw ScriptFault(QStringLiteral("chamadas aninhadas demais"));
    Frame frame;
    frame.routine = &routine;
    frame.storage.resize(std::size_t(routine.slotCount));
    frame.slots.resize(std::size_t(routine.slotCount));
    for (int i = 0; i < routine.slotCount; ++i) {
        const auto slot = std::size_t(i);
        frame.slots[slot] = &frame.storage[slot];
        // Arguments are evaluated while m_frame is still the caller's, so names resolve there and
        // faults are reported there. They must not outnumber the parameters, as each one indexes
        // routine.parameters.
        if (i < int(arguments.size()) && routine.parameters[slot].byReference)
            frame.slots[slot] = variable(*arguments[slot]);
        else if (i < int(arguments.size()))
            frame.storage[slot] = convertTo(evaluate(*arguments[slot]), routine.slotTypes[slot]);
        else
            frame.storage[slot] = initialValue(routine.slotTypes[slot]);
    }
    return enter(frame);
}

Value Interpreter::callBuiltin(const Node& node) {
    const Builtin& routine = builtin(node.slot);
    BuiltinCallArgs args;
    args.host = &m_host;
    args.values.reserve(node.kids.size());
    args.references.assign(node.kids.size(), nullptr);
    for (std::size_t i = 0; i < node.kids.size(); ++i) {
        // Bit i marks argument i as by-reference: a mask of 2 marks only the second. Such an
        // argument must be a plain variable, and the built-in gets both its current value and a
        // pointer to it.
        if (routine.referenceMask & (1u << i)) {
            args.references[i] = variable(*node.kids[i]);
            args.values.push_back(*args.references[i]);
        } else {
            args.values.push_back(evaluate(*node.kids[i]));
        }
    }
    Value result = routine.call(args);
    // A built-in writes through the pointer without regard to the declared type, so each
    // referenced variable is converted back: an Integer 5 left in a Double variable becomes a real
    // 5. Null left in a typed variable faults.
    for (std::size_t i = 0; i < node.kids.size(); ++i) {
        if (args.references[i])
            *args.references[i] = convertTo(*args.references[i], typeOf(*node.kids[i]));
    }
    return result;
}

} // namespace reportengine::script

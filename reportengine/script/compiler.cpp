/*
 * Turns the pieces of source in a layout into a Program whose names are bound to slots, routines,
 * built-ins, components and pipelines. compileProgram feeds one Resolver in a fixed order: global
 * declarations, procedure headings, procedure bodies, then event handlers, so a stage can use the
 * names registered by the stages before it. The Resolver rewrites the syntax tree in place, giving
 * each name the node kind and number that say what it refers to. Errors travel as SyntaxError with
 * a line and column and leave as CompileError, which adds the component and event.
 */
#include "reportengine/script/compiler.h"

#include "reportengine/script/builtins.h"
#include "reportengine/script/parser.h"

namespace reportengine::script {

using namespace Qt::StringLiterals;

namespace {

// One step of a designator after its first name: ".Name", "[args]" or "(args)".
struct Part {
    NodeKind kind;
    QString name;
    std::vector<NodePtr> arguments;
    // Position of the step itself, so an error can point at the part that does not fit instead of
    // at the first name.
    int line;
    int column;
};

[[noreturn]] void fail(const Node& at, const QString& message) {
    throw SyntaxError{at.line, at.column, message};
}

// Binds names to what they stand for. Globals and routines last for the whole compilation, while
// the local tables are emptied for each routine. Names are looked up in lower case, as the
// language ignores case.
class Resolver {
public:
    Resolver(Program& program, const ScopeNames& names) : m_program(program), m_names(names) {}

    void addGlobals(std::vector<Declaration>& declarations) {
        for (Declaration& declaration : declarations) {
            // A global's slot is its position in m_program.globals, taken before the push below.
            // globals, globalTypes and m_globalConsts must each gain one entry per declaration, or
            // slots would point at the wrong type or const mark.
            declare(m_globals, declaration.name, declaration, int(m_program.globals.size()));
            // No routine is registered yet when compileProgram gets here, so an initial value can
            // use earlier globals and built-ins but not the layout's own procedures.
            if (declaration.initial)
                resolveExpression(declaration.initial);
            m_program.globalTypes.push_back(declaration.type);
            m_globalConsts.push_back(declaration.isConst);
            m_program.globals.push_back(std::move(declaration));
        }
    }

    void addRoutine(const Routine& routine) {
        const QString key = routine.name.toLower();
        // A global of the same name is refused as well, because variables are looked up first and
        // would hide the routine.
        if (m_routines.contains(key) || m_globals.contains(key))
            throw SyntaxError{routine.line, routine.column,
                              QStringLiteral("Nome repetido: %1").arg(routine.name)};
        // Keeps the routine's address, so the object must not move afterwards; compileProgram
        // moves just the pointer that owns it.
        m_routines.insert(key, &routine);
    }

    void resolveRoutine(Routine& routine) {
        m_routine = &routine;
        m_locals.clear();
        m_localConsts.clear();
        routine.slotTypes.clear();
        // Slots are numbered parameters first, then Result, then declared names. A function with
        // parameters A and B and one variable gets A in 0, B in 1, Result in 2 and the variable in
        // 3, so slotCount is 4.
        for (const Parameter& parameter : routine.parameters)
            addLocal(parameter.name, parameter.type, false, routine);
        if (routine.isFunction) {
            routine.resultSlot = int(routine.slotTypes.size());
            addLocal(u"Result"_s, routine.resultType, false, routine);
        }
        for (Declaration& declaration : routine.declarations) {
            // Resolved before the new name is added, so an initial value that mentions the same
            // name reaches a global, not the variable being declared.
            if (declaration.initial)
                resolveExpression(declaration.initial);
            // The table already holds the parameters and Result, so a declaration cannot reuse
            // those names either.
            if (m_locals.contains(declaration.name.toLower()))
                throw SyntaxError{declaration.line, declaration.column,
                                  QStringLiteral("Nome repetido: %1").arg(declaration.name)};
            addLocal(declaration.name, declaration.type, declaration.isConst, routine);
        }
        routine.slotCount = int(routine.slotTypes.size());
        resolveStatement(*routine.body);
        m_routine = nullptr;
    }

private:
    void declare(QHash<QString, int>& scope, const QString& name, const Declaration& at, int slot) {
        const QString key = name.toLower();
        if (scope.contains(key))
            throw SyntaxError{at.line, at.column, QStringLiteral("Nome repetido: %1").arg(name)};
        scope.insert(key, slot);
    }

    void addLocal(const QString& name, TypeKind type, bool isConst, Routine& routine) {
        // slotTypes and m_localConsts grow together from empty, which makes the slot a valid index
        // into both.
        const int slot = int(routine.slotTypes.size());
        m_locals.insert(name.toLower(), slot);
        routine.slotTypes.push_back(type);
        m_localConsts.push_back(isConst);
    }

    void resolveStatement(Node& node) {
        switch (node.kind) {
        case NodeKind::Assign:
            resolveTarget(node.kids[0]);
            resolveExpression(node.kids[1]);
            return;
        case NodeKind::CallStatement:
            resolveCallStatement(node);
            return;
        // The children are the control variable, two bounds and the body. The control variable is
        // resolved as a target because the loop writes to it, so a constant is refused.
        case NodeKind::For:
            resolveTarget(node.kids[0]);
            resolveExpression(node.kids[1]);
            resolveExpression(node.kids[2]);
            resolveStatement(*node.kids[3]);
            return;
        case NodeKind::If:
        case NodeKind::While:
            // The first child is the condition; the rest are statements.
            resolveExpression(node.kids[0]);
            for (std::size_t i = 1; i < node.kids.size(); ++i)
                resolveStatement(*node.kids[i]);
            return;
        case NodeKind::Repeat:
            // The condition is the first child here too, although it follows the body in the
            // source.
            resolveExpression(node.kids[0]);
            resolveStatement(*node.kids[1]);
            return;
        case NodeKind::Case:
            resolveExpression(node.kids[0]);
            for (std::size_t i = 1; i < node.kids.size(); ++i)
                resolveStatement(*node.kids[i]);
            return;
        case NodeKind::CaseBranch:
            // A branch stores its statement first and its labels after it, the reverse of the
            // source order.
            resolveStatement(*node.kids[0]);
            for (std::size_t i = 1; i < node.kids.size(); ++i) {
                Node& label = *node.kids[i];
                // A Binary node with op -1 is a label made of two expressions, not a calculation;
                // each is resolved on its own.
                if (label.kind == NodeKind::Binary && label.op == -1) {
                    resolveExpression(label.kids[0]);
                    resolveExpression(label.kids[1]);
                } else {
                    resolveExpression(node.kids[i]);
                }
            }
            return;
        case NodeKind::Compound:
            for (NodePtr& kid : node.kids)
                resolveStatement(*kid);
            return;
        case NodeKind::Exit:
            if (!node.kids.empty()) {
                // Exit(value) needs a Result to store into, which procedures and event handlers
                // lack.
                if (!m_routine->isFunction)
                    fail(node, QStringLiteral("Exit com valor só em funções"));
                resolveExpression(node.kids[0]);
            }
            return;
        default:
            return;
        }
    }

    void resolveCallStatement(Node& node) {
        resolveDesignator(node.kids[0], false);
        // The kind can be tested just after resolving, because until then a plain name may be a
        // call, a variable or a property. A variable standing alone as a statement is refused
        // here.
        const NodeKind kind = node.kids[0]->kind;
        if (kind != NodeKind::RoutineCall && kind != NodeKind::BuiltinCall &&
            kind != NodeKind::LinesMethod)
            fail(node, QStringLiteral("Instrução esperada; uma expressão sozinha não faz nada"));
    }

    void resolveTarget(NodePtr& node) {
        // Passing true lets a function's own name stand for its result on the left of an
        // assignment.
        resolveDesignator(node, true);
        switch (node->kind) {
        case NodeKind::Local:
            if (m_localConsts[std::size_t(node->slot)])
                fail(*node, QStringLiteral("Uma constante não pode receber valor"));
            return;
        case NodeKind::Global:
            if (m_globalConsts[std::size_t(node->slot)])
                fail(*node, QStringLiteral("Uma constante não pode receber valor"));
            return;
        case NodeKind::Property:
            // The number of lines follows from the text, so this property has no setter in
            // scripts.
            if (Prop(node->op) == Prop::LinesCount)
                fail(*node, QStringLiteral("Lines.Count só pode ser lido"));
            return;
        default:
            // Reached also by S[i], which resolves to CharAt: a single character can be read but
            // not assigned. Constants such as True end here as well, since they have become
            // literals.
            fail(*node, QStringLiteral("Este nome não pode receber valor"));
        }
    }

    // Takes the owning pointer by reference because resolving can put a different node in its
    // place.
    void resolveExpression(NodePtr& node) {
        switch (node->kind) {
        case NodeKind::Literal:
            return;
        case NodeKind::Unary:
            resolveExpression(node->kids[0]);
            return;
        case NodeKind::Binary:
            resolveExpression(node->kids[0]);
            resolveExpression(node->kids[1]);
            return;
        default:
            resolveDesignator(node, false);
            // Procedures are legal as statements, so they are refused here, where a value is
            // needed, and not in resolveDesignator.
            if (node->kind == NodeKind::LinesMethod ||
                (node->kind == NodeKind::BuiltinCall && !builtin(node->slot).isFunction) ||
                (node->kind == NodeKind::RoutineCall && !node->routine->isFunction))
                fail(*node, QStringLiteral("Um procedimento não tem valor"));
        }
    }

    // A name with members, indexes or arguments after it, which flatten()
    // takes apart; an argument passed by reference may be any expression.
    static bool isDesignator(const Node& node) {
        // Follows first children down to the name without moving anything, so the tree is still
        // whole if the answer is no. flatten relies on this shape, because it takes the first
        // child of each step unchecked.
        const Node* at = &node;
        while (at->kind != NodeKind::Name) {
            const bool step = at->kind == NodeKind::Member || at->kind == NodeKind::Index ||
                              at->kind == NodeKind::Call;
            if (!step || at->kids.empty())
                return false;
            at = at->kids[0].get();
        }
        return true;
    }

    // Splits a designator into its first name and the steps after it.
    static NodePtr flatten(NodePtr node, std::vector<Part>& parts) {
        // The tree has the last step outermost, so each step is inserted at the front to restore
        // source order. Memo.Lines.Add('x') is a Call around Member Add around Member Lines around
        // Memo; it comes apart as Memo with the parts Lines, Add and ('x').
        while (node->kind != NodeKind::Name) {
            Part part{node->kind, node->text, {}, node->line, node->column};
            NodePtr base = std::move(node->kids[0]);
            for (std::size_t i = 1; i < node->kids.size(); ++i)
                part.arguments.push_back(std::move(node->kids[i]));
            parts.insert(parts.begin(), std::move(part));
            node = std::move(base);
        }
        return node;
    }

    // The order of the lookups is the language's scoping rule: locals hide globals, and both hide
    // routines, built-ins, constants, components and pipelines. A variable named Copy therefore
    // makes the built-in of that name unreachable. Moving a lookup changes the meaning of existing
    // layouts.
    void resolveDesignator(NodePtr& node, bool isTarget) {
        std::vector<Part> parts;
        NodePtr name = flatten(std::move(node), parts);
        const QString key = name->text.toLower();
        node = std::move(name);
        if (const auto local = m_locals.constFind(key); local != m_locals.cend())
            return variable(node, NodeKind::Local, local.value(), parts);
        if (const auto global = m_globals.constFind(key); global != m_globals.cend())
            return variable(node, NodeKind::Global, global.value(), parts);
        // Inside function Total, "Total := 1" writes the result slot. When read, or with steps
        // after it, the name falls through to the routine lookup, so an expression that mentions
        // Total calls the function again.
        if (isTarget && parts.empty() && m_routine->isFunction && key == m_routine->name.toLower())
            return variable(node, NodeKind::Local, m_routine->resultSlot, parts);
        if (const auto routine = m_routines.constFind(key); routine != m_routines.cend())
            return routineCall(node, *routine.value(), parts);
        if (const int id = findBuiltin(key); id >= 0)
            return builtinCall(node, id, parts);
        Value constant;
        // The constant's value is copied into the node, which becomes a literal, so nothing has to
        // be looked up at run time.
        if (findConstant(key, constant)) {
            node->kind = NodeKind::Literal;
            node->value = constant;
            return noMoreParts(parts, 0);
        }
        if (const auto component = m_names.components.constFind(key);
            component != m_names.components.cend())
            return componentAccess(node, component.value(), parts);
        if (const auto pipeline = m_names.pipelines.constFind(key);
            pipeline != m_names.pipelines.cend())
            return pipelineAccess(node, pipeline.value(), parts);
        fail(*node, QStringLiteral("Identificador desconhecido: %1").arg(node->text));
    }

    void noMoreParts(const std::vector<Part>& parts, std::size_t used) {
        // used is the count of steps the caller has consumed; the first one beyond it is reported
        // at its own position.
        if (parts.size() > used) {
            const Part& extra = parts[used];
            throw SyntaxError{extra.line, extra.column,
                              extra.kind == NodeKind::Member
                                  ? QStringLiteral("'%1' não existe aqui").arg(extra.name)
                                  : QStringLiteral("Este nome não aceita índice nem argumentos")};
        }
    }

    void variable(NodePtr& node, NodeKind kind, int slot, std::vector<Part>& parts) {
        node->kind = kind;
        node->slot = slot;
        // Just one index directly after the variable has a meaning; two indexes, a member or
        // arguments reach noMoreParts below and are refused.
        if (!parts.empty() && parts[0].kind == NodeKind::Index && parts[0].arguments.size() == 1) {
            // S[i]: one character of a text, counted from 1.
            auto charAt = std::make_unique<Node>();
            charAt->kind = NodeKind::CharAt;
            charAt->line = parts[0].line;
            charAt->column = parts[0].column;
            resolveExpression(parts[0].arguments[0]);
            // CharAt holds the variable first and the index second. The variable node must be
            // moved in before node is replaced on the next lines.
            charAt->kids.push_back(std::move(node));
            charAt->kids.push_back(std::move(parts[0].arguments[0]));
            node = std::move(charAt);
            return noMoreParts(parts, 1);
        }
        noMoreParts(parts, 0);
    }

    std::vector<NodePtr> callArguments(std::vector<Part>& parts) {
        // A call without parentheses is valid and has no arguments, so an absent argument list is
        // not an error here.
        if (parts.empty() || parts[0].kind != NodeKind::Call)
            return {};
        std::vector<NodePtr> arguments = std::move(parts[0].arguments);
        // The step is removed so that the caller can use noMoreParts(parts, 0) to refuse whatever
        // follows the call, as in F(1).Name.
        parts.erase(parts.begin());
        return arguments;
    }

    void checkReference(NodePtr& argument) {
        // A literal or a calculation has no name at its root, and flatten must not be given one,
        // so the shape is tested before resolving.
        if (!isDesignator(*argument))
            fail(*argument, QStringLiteral("Este argumento precisa ser uma variável"));
        resolveDesignator(argument, false);
        // The right shape is not enough: Memo.Caption or S[1] also pass the first test but have no
        // variable slot to refer to.
        if (argument->kind != NodeKind::Local && argument->kind != NodeKind::Global)
            fail(*argument, QStringLiteral("Este argumento precisa ser uma variável"));
    }

    void routineCall(NodePtr& node, const Routine& routine, std::vector<Part>& parts) {
        std::vector<NodePtr> arguments = callArguments(parts);
        noMoreParts(parts, 0);
        // Declared routines have no optional arguments, so the count must match exactly.
        if (arguments.size() != routine.parameters.size())
            fail(*node, QStringLiteral("%1 espera %2 argumento(s), recebeu %3")
                            .arg(routine.name)
                            .arg(routine.parameters.size())
                            .arg(arguments.size()));
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (routine.parameters[i].byReference)
                checkReference(arguments[i]);
            else
                resolveExpression(arguments[i]);
        }
        node->kind = NodeKind::RoutineCall;
        // Points at the shared routine, whose body may still be unresolved at this moment; that is
        // what lets procedures call each other and themselves.
        node->routine = &routine;
        node->kids = std::move(arguments);
    }

    void builtinCall(NodePtr& node, int id, std::vector<Part>& parts) {
        const Builtin& routine = builtin(id);
        std::vector<NodePtr> arguments = callArguments(parts);
        noMoreParts(parts, 0);
        const int count = int(arguments.size());
        // This check keeps the built-in functions within their argument list, as they index it
        // without testing its size.
        if (count < routine.minArguments || count > routine.maxArguments)
            fail(*node, QStringLiteral("%1 espera %2 argumento(s), recebeu %3")
                            .arg(node->text)
                            .arg(routine.minArguments == routine.maxArguments
                                     ? QString::number(routine.minArguments)
                                     : QStringLiteral("%1 a %2")
                                           .arg(routine.minArguments)
                                           .arg(routine.maxArguments))
                            .arg(count));
        for (int i = 0; i < count; ++i) {
            // Bit i stands for argument i. For DecodeDate the mask 0b1110 resolves argument 0 as
            // an expression and requires variables for arguments 1, 2 and 3.
            if (routine.referenceMask & (1u << i))
                checkReference(arguments[std::size_t(i)]);
            else
                resolveExpression(arguments[std::size_t(i)]);
        }
        node->kind = NodeKind::BuiltinCall;
        node->slot = id;
        node->kids = std::move(arguments);
    }

    void componentAccess(NodePtr& node, int component, std::vector<Part>& parts) {
        QString path;
        std::size_t used = 0;
        // Joins leading member steps into one lower-case path, so Label.Font.Bold gives
        // "font.bold" with used at 2. An index or argument list ends the path and is left for the
        // checks below.
        while (used < parts.size() && parts[used].kind == NodeKind::Member) {
            path += (path.isEmpty() ? QString() : u"."_s) + parts[used].name.toLower();
            ++used;
        }
        if (path.isEmpty())
            fail(*node, QStringLiteral("Use uma propriedade de %1 (por exemplo %1.Caption)")
                            .arg(node->text));
        // The report's own values are tried first and need a path of one name. Other names fall
        // through to the ordinary properties, so the report can have those too.
        if (component == m_names.reportComponent && used == 1) {
            static const QHash<QString, ReportField> fields = {
                {u"page"_s, ReportField::Page},
                {u"pagecount"_s, ReportField::PageCount},
                {u"printdatetime"_s, ReportField::PrintDateTime}};
            if (fields.contains(path)) {
                node->kind = NodeKind::ReportProperty;
                node->op = int(fields.value(path));
                // Recorded during compilation, so whoever runs the program knows in advance that
                // the code asks for the total number of pages.
                if (fields.value(path) == ReportField::PageCount)
                    m_program.readsPageCount = true;
                return noMoreParts(parts, used);
            }
        }
        if (path == u"lines.add" || path == u"lines.clear") {
            // The steps after the path are moved to a list of their own because callArguments
            // expects the argument list at the front. For Memo.Lines.Add('x') the rest is just
            // ('x').
            std::vector<Part> rest(std::make_move_iterator(parts.begin() + qsizetype(used)),
                                   std::make_move_iterator(parts.end()));
            std::vector<NodePtr> arguments = callArguments(rest);
            noMoreParts(rest, 0);
            const bool add = path == u"lines.add";
            if (arguments.size() != (add ? 1u : 0u))
                fail(*node, add ? QStringLiteral("Lines.Add espera 1 argumento")
                                : QStringLiteral("Lines.Clear não tem argumentos"));
            for (NodePtr& argument : arguments)
                resolveExpression(argument);
            node->kind = NodeKind::LinesMethod;
            node->slot = component;
            node->op = int(add ? LinesCall::Add : LinesCall::Clear);
            node->kids = std::move(arguments);
            return;
        }
        Prop property;
        // The whole path has to be known; "font" alone has no entry and is refused, while
        // "font.bold" is found.
        if (!propertyFromPath(path, property))
            fail(*node, QStringLiteral("%1 não tem a propriedade %2").arg(node->text, path));
        node->kind = NodeKind::Property;
        node->slot = component;
        node->op = int(property);
        // Refuses an index or arguments after a property, such as Label.Caption[1].
        noMoreParts(parts, used);
    }

    // Pipe['FIELD'], Pipe.FieldObjects['FIELD'].AsString, Pipe.FieldValues['FIELD'].
    void pipelineAccess(NodePtr& node, int pipeline, std::vector<Part>& parts) {
        // used moves over the accepted steps. In Pipe.FieldObjects['NAME'].AsString it is 1 after
        // FieldObjects, 2 after the index and 3 after the conversion; in Pipe['NAME'] it goes from
        // 0 to 1.
        std::size_t used = 0;
        if (!parts.empty() && parts[0].kind == NodeKind::Member &&
            (parts[0].name.compare(u"FieldObjects", Qt::CaseInsensitive) == 0 ||
             parts[0].name.compare(u"FieldValues", Qt::CaseInsensitive) == 0))
            used = 1;
        if (parts.size() <= used || parts[used].kind != NodeKind::Index ||
            parts[used].arguments.size() != 1)
            fail(*node, QStringLiteral("Use %1['CAMPO'] para ler um campo").arg(node->text));
        NodePtr field = std::move(parts[used].arguments[0]);
        // The field name may be an expression worked out at run time, so whether the field exists
        // is not checked here.
        resolveExpression(field);
        ++used;
        // Without a conversion the field's value is handed on as it is. FieldObjects and
        // FieldValues are treated alike, so a conversion may follow either.
        FieldAs as = FieldAs::Value;
        if (used < parts.size() && parts[used].kind == NodeKind::Member) {
            static const QHash<QString, FieldAs> conversions = {
                {u"value"_s, FieldAs::Value},         {u"asvariant"_s, FieldAs::Value},
                {u"asstring"_s, FieldAs::String},     {u"asfloat"_s, FieldAs::Float},
                {u"ascurrency"_s, FieldAs::Float},    {u"asinteger"_s, FieldAs::Integer},
                {u"asdatetime"_s, FieldAs::DateTime}, {u"asboolean"_s, FieldAs::Boolean}};
            const QString name = parts[used].name.toLower();
            if (!conversions.contains(name))
                throw SyntaxError{parts[used].line, parts[used].column,
                                  QStringLiteral("'%1' não existe aqui").arg(parts[used].name)};
            as = conversions.value(name);
            ++used;
        }
        noMoreParts(parts, used);
        node->kind = NodeKind::PipelineField;
        node->slot = pipeline;
        node->op = int(as);
        node->kids.clear();
        node->kids.push_back(std::move(field));
    }

    Program& m_program;
    const ScopeNames& m_names;
    QHash<QString, int> m_globals;
    // Indexed by global slot, in step with m_program.globals.
    std::vector<bool> m_globalConsts;
    QHash<QString, const Routine*> m_routines;
    QHash<QString, int> m_locals;
    std::vector<bool> m_localConsts;
    // Null while global initial values are resolved, so code reached from there must not use it.
    Routine* m_routine = nullptr;
};

struct Piece {
    const EventCode* code;
    UnitKind kind;
};

// Adds the names of the source piece, since a line and column mean nothing without the piece they
// count in.
[[noreturn]] void rethrow(const EventCode& code, const SyntaxError& error) {
    throw CompileError(code.component, code.event, error.line, error.column, error.message);
}

// The parameter a handler of `event` takes (var Value or var Text), if any.
int expectedParameters(EventKind event) {
    return event == EventKind::OnCalc || event == EventKind::OnGetText ? 1 : 0;
}

void checkHandlerHeading(Routine& routine, EventKind event) {
    const int expected = expectedParameters(event);
    // An empty name marks source without a heading. A bare block for an event without a parameter
    // goes on to the test below.
    if (routine.name.isEmpty() && expected == 1) {
        // A bare block: its parameter takes the usual name.
        routine.parameters.push_back(
            {event == EventKind::OnCalc ? u"Value"_s : u"Text"_s,
             event == EventKind::OnCalc ? TypeKind::Variant : TypeKind::String, true});
        return;
    }
    // The parameter's name is free, but it must be passed by reference, because the handler hands
    // its answer back through it. Functions are refused, as the result would go nowhere.
    const bool fits = int(routine.parameters.size()) == expected &&
                      (expected == 0 || routine.parameters[0].byReference) && !routine.isFunction;
    if (!fits)
        throw SyntaxError{
            routine.line, routine.column,
            event == EventKind::OnCalc
                ? QStringLiteral("O cabeçalho deve ser procedure Nome(var Value: Variant);")
            : event == EventKind::OnGetText
                ? QStringLiteral("O cabeçalho deve ser procedure Nome(var Text: String);")
                : QStringLiteral("O cabeçalho deve ser procedure Nome;")};
}

} // namespace

// The base class is built before the members, so the message reads the names while they are still
// whole; the moves into the members come afterwards.
CompileError::CompileError(QString component, QString event, int line, int column, QString reason)
    : Error(QStringLiteral("Erro de compilação em %1.%2, linha %3, coluna %4: %5")
                .arg(component, event)
                .arg(line)
                .arg(column)
                .arg(reason)),
      m_component(std::move(component)), m_event(std::move(event)), m_line(line), m_column(column),
      m_reason(std::move(reason)) {}

// Ignores case. An unknown name returns false and leaves event as it was.
bool eventFromName(const QString& name, EventKind& event) {
    static const QHash<QString, EventKind> events = {{u"beforeprint"_s, EventKind::BeforePrint},
                                                     {u"afterprint"_s, EventKind::AfterPrint},
                                                     {u"onstartpage"_s, EventKind::OnStartPage},
                                                     {u"onendpage"_s, EventKind::OnEndPage},
                                                     {u"onprint"_s, EventKind::OnPrint},
                                                     {u"ongettext"_s, EventKind::OnGetText},
                                                     {u"oncalc"_s, EventKind::OnCalc}};
    const auto found = events.constFind(name.toLower());
    if (found == events.cend())
        return false;
    event = found.value();
    return true;
}

// The reserved component name under which Declarations and Procedures are stored; compileProgram
// does not treat code under it as event handlers.
QString globalComponentName() {
    return u"Global"_s;
}

// Stops at the first error with a CompileError, so a returned program has been resolved
// completely.
std::unique_ptr<Program> compileProgram(const QList<EventCode>& code, const ScopeNames& names) {
    auto program = std::make_unique<Program>();
    Resolver resolver(*program, names);
    auto isGlobal = [](const EventCode& each, QStringView event) {
        return each.component.compare(globalComponentName(), Qt::CaseInsensitive) == 0 &&
               each.event.compare(event, Qt::CaseInsensitive) == 0;
    };
    for (const EventCode& each : code) {
        if (!isGlobal(each, u"Declarations"))
            continue;
        try {
            ParsedUnit unit = parseUnit(each.source, UnitKind::Declarations);
            resolver.addGlobals(unit.declarations);
        } catch (const SyntaxError& error) {
            rethrow(each, error);
        }
    }
    // Remembers which piece each procedure came from, so an error found later in its body is still
    // reported against the right source. Indexes are kept because procedures goes on growing.
    std::vector<std::pair<const EventCode*, std::size_t>> procedureSources;
    for (const EventCode& each : code) {
        if (!isGlobal(each, u"Procedures"))
            continue;
        try {
            ParsedUnit unit = parseUnit(each.source, UnitKind::Procedures);
            for (auto& routine : unit.routines) {
                routine->unit = each.component + u'.' + each.event;
                resolver.addRoutine(*routine);
                procedureSources.emplace_back(&each, program->procedures.size());
                program->procedures.push_back(std::move(routine));
            }
        } catch (const SyntaxError& error) {
            rethrow(each, error);
        }
    }
    // Bodies wait until the headings from every piece are registered, so a procedure may call one
    // that is declared after it or in another piece.
    for (const auto& [source, index] : procedureSources) {
        try {
            resolver.resolveRoutine(*program->procedures[index]);
        } catch (const SyntaxError& error) {
            rethrow(*source, error);
        }
    }
    for (const EventCode& each : code) {
        // Blank source counts as no handler at all and is skipped before parsing.
        if (each.component.compare(globalComponentName(), Qt::CaseInsensitive) == 0 ||
            each.source.trimmed().isEmpty())
            continue;
        Handler handler;
        if (!eventFromName(each.event, handler.event))
            continue; // an event this engine never raises
        try {
            ParsedUnit unit = parseUnit(each.source, UnitKind::Handler);
            handler.routine = std::move(unit.routines.front());
            handler.routine->unit = each.component + u'.' + each.event;
            // Must come before resolving: for a bare block it adds the Value or Text parameter,
            // and without it the body's use of that name would be unknown.
            checkHandlerHeading(*handler.routine, handler.event);
            resolver.resolveRoutine(*handler.routine);
        } catch (const SyntaxError& error) {
            rethrow(each, error);
        }
        // A handler whose component is not in the scope is still compiled and kept, with -1 in
        // place of an index, so errors in its code are reported too.
        handler.component = names.components.value(each.component.toLower(), -1);
        program->handlers.push_back(std::move(handler));
    }
    return program;
}

} // namespace reportengine::script

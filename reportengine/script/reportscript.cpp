/*
 * Runs a report's event code while pages are printed and answers that code's reads and writes. The
 * constructor gives components and pipelines slot numbers, compiles the code against them and
 * indexes the handlers by item and event. startPass must then supply the PrintState, after which
 * each print event looks up its handler and hands it to the interpreter. The interpreter calls
 * back with slot numbers, which are turned back into items here; property reads and writes go
 * through the PrintState. The free functions read, replace or check the code stored in the report.
 */
#include "reportengine/script/reportscript.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/layout/displayformat.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/layout/printstate.h"
#include "reportengine/model/report.h"

#include <QRegularExpression>

namespace reportengine::script {

using namespace Qt::StringLiterals;

namespace {

// Counted per pass, because startPass sets the counter back to zero.
constexpr int maxMessagesShown = 100;

// Looks only at the root's direct children, and the first match wins.
ReportItem* codeModuleOf(const Report& report) {
    for (const auto& child : report.root().children()) {
        if (child->className().toUtf8().compare(codeModuleClassName(), Qt::CaseInsensitive) == 0)
            return child.get();
    }
    return nullptr;
}

// Keeps two cases apart: a report without a module gives an empty list, while nullopt means that a
// stream is there but cannot be read. The constructor needs the difference to warn the user.
std::optional<QList<EventCode>> readReportCode(const Report& report) {
    const ReportItem* module = codeModuleOf(report);
    if (!module)
        return QList<EventCode>();
    return readEventCode(module->value("ProgramStream").toByteArray());
}

// Only meant for the four font style properties; anything that is not bold, italic or underline
// comes out as strike-out.
const char* fontStyleName(Prop property) {
    switch (property) {
    case Prop::FontBold:
        return "fsBold";
    case Prop::FontItalic:
        return "fsItalic";
    case Prop::FontUnderline:
        return "fsUnderline";
    default:
        return "fsStrikeOut";
    }
}

// Red sits in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023.
qint64 storedColorNumber(const QVariant& stored) {
    const QColor color = itemColor(stored, Qt::black);
    return qint64(color.red() | (color.green() << 8) | (color.blue() << 16));
}

// A variable's value before its first OnCalc, and after each reset: the
// zero of its data type, so that running totals can start from it.
Value initialVariableValue(const ReportItem& variable) {
    const QString type = variable.value("DataType").toString().toLower();
    if (type == u"dtinteger")
        return Value::integer(0);
    if (type == u"dtdouble" || type == u"dtextended" || type == u"dtsingle")
        return Value::real(0);
    if (type == u"dtcurrency")
        return Value::currency(0);
    if (type == u"dtboolean")
        return Value::boolean(false);
    if (type == u"dtstring" || type == u"dtchar")
        return Value::string(QString());
    // Any other type starts as Null, and arithmetic with Null stays Null until the code assigns a
    // value.
    return Value::null();
}

} // namespace

// Replaces the whole program: the stream is built up from empty, so earlier code is not merged in.
// An existing module is kept and only its stream changes.
void setReportCode(Report& report, const QList<EventCode>& code) {
    QByteArray stream;
    for (const EventCode& each : code)
        stream = withEventCode(stream, each);
    ReportItem* module = codeModuleOf(report);
    if (!module) {
        StreamObject record;
        record.className = codeModuleClassName();
        record.name = "raCodeModule1";
        auto added = std::make_unique<ReportItem>(std::move(record));
        // Taken before the move empties `added`; the item itself stays where it is, so the pointer
        // still holds once the root owns it.
        module = added.get();
        report.root().insertChild(report.root().children().size(), std::move(added));
    }
    module->setValue("ProgramStream", stream);
}

QList<EventCode> reportCode(const Report& report) {
    return readReportCode(report).value_or(QList<EventCode>());
}

// Keeps raw pointers to the report's items and pipelines, so the report must outlive the script
// and keep those objects in place.
ReportScript::ReportScript(const Report& report, Limits limits) {
    ScopeNames names;
    // The root goes first so that slot 0 is the report itself, which the reportComponent setting
    // below relies on.
    QList<const ReportItem*> items{&report.root()};
    for (const ReportItem* item : report.items())
        items.append(item);
    for (const ReportItem* item : std::as_const(items)) {
        const int slot = int(m_components.size());
        m_components.push_back(item);
        // An item answers to both of its names in any letter case. When two items share a name,
        // the one with the lower slot keeps it.
        for (const QString& name : {item->objectName(), item->userName()}) {
            if (!name.isEmpty() && !names.components.contains(name.toLower()))
                names.components.insert(name.toLower(), slot);
        }
    }
    names.reportComponent = 0;
    // These inserts come after the loop and overwrite, so an item that happens to be called
    // "report" cannot hide the report.
    names.components.insert(u"report"_s, 0);
    names.components.insert(report.componentName().toLower(), 0);
    for (Pipeline* pipeline : report.pipelines()) {
        const int slot = int(m_pipelines.size());
        m_pipelines.push_back(pipeline);
        for (const QString& name : {pipeline->displayName(), pipeline->componentName()}) {
            if (!names.pipelines.contains(name.toLower()))
                names.pipelines.insert(name.toLower(), slot);
        }
    }

    const std::optional<QList<EventCode>> code = readReportCode(report);
    m_unreadable = !code.has_value();
    // An unreadable stream is compiled as an empty program, so printing can go on and startPass
    // reports the problem.
    m_program = compileProgram(code.value_or(QList<EventCode>()), names);
    for (const Handler& handler : m_program->handlers) {
        // A negative component means no slot, so it must not be used as an index.
        if (handler.component < 0)
            continue;
        // A new entry starts with all its pointers null, which runEvent reads as "no handler". The
        // pointers lead into m_program->handlers, so that container must not change from here on.
        HandlerSet& set = m_handlers[m_components[std::size_t(handler.component)]];
        set[std::size_t(handler.event)] = &handler;
    }
    m_interpreter = std::make_unique<Interpreter>(*m_program, *this, limits);
}

ReportScript::~ReportScript() = default;

// The interpreter's callbacks can rely on a state being set, since runEvent starts no code without
// one.
PrintState& ReportScript::state() const {
    Q_ASSERT(m_state);
    return *m_state;
}

// Begins a pass with fresh globals, so totals built up by code in one pass do not leak into the
// next. The state is only borrowed and must live as long as events arrive.
void ReportScript::startPass(PrintState& state) {
    m_state = &state;
    m_messagesShown = 0;
    // Goes straight to the state, so it does not use up the showMessage allowance.
    if (m_unreadable)
        state.addMessage(QStringLiteral("O código de cálculo deste modelo está num formato que "
                                        "não é lido; ele não foi executado."));
    m_interpreter->resetGlobals();
}

// Without a state or a handler the argument is left untouched, so getText and calc then hand back
// what they started with. Items are matched by address, not by name.
void ReportScript::runEvent(const ReportItem& item, EventKind event, Value* argument) {
    if (!m_state)
        return;
    const auto found = m_handlers.constFind(&item);
    if (found == m_handlers.cend())
        return;
    if (const Handler* handler = found.value()[std::size_t(event)])
        m_interpreter->run(*handler, argument);
}

void ReportScript::beforePrint(const ReportItem& item) {
    runEvent(item, EventKind::BeforePrint);
}

void ReportScript::afterPrint(const ReportItem& item) {
    runEvent(item, EventKind::AfterPrint);
}

void ReportScript::startPage(const ReportItem& report) {
    runEvent(report, EventKind::OnStartPage);
}

void ReportScript::endPage(const ReportItem& report) {
    runEvent(report, EventKind::OnEndPage);
}

void ReportScript::print(const ReportItem& component) {
    runEvent(component, EventKind::OnPrint);
}

// The handler sees the text as its argument and may replace it; a Null left there prints as empty
// text.
void ReportScript::getText(const ReportItem& component, QString& text) {
    Value value = Value::string(text);
    runEvent(component, EventKind::OnGetText, &value);
    text = value.toText();
}

// An invalid value means nothing has been calculated yet. A Null result also leaves as an invalid
// QVariant, so if the caller passes it back, the next calculation starts again from the initial
// value.
void ReportScript::calc(const ReportItem& variable, QVariant& value) {
    Value current = value.isValid() ? Value::fromVariant(value) : initialVariableValue(variable);
    runEvent(variable, EventKind::OnCalc, &current);
    value = current.toVariant();
    // Stored as well as returned, so that handlers reading this variable later see the new result.
    if (m_state)
        m_state->setValue(variable, "Value", value);
}

QStringList ReportScript::lines(const ReportItem& item) const {
    return state().value(item, "Lines.Strings").toStringList();
}

void ReportScript::setLines(const ReportItem& item, const QStringList& lines) {
    // Counts two characters per line for the "\r\n" that joins them when the text is read back:
    // "ab" and "c" count as 4 + 3 = 7. The check comes before the store, so a fault leaves the old
    // lines in place.
    qsizetype total = 0;
    for (const QString& line : lines)
        total += line.size() + 2;
    checkTextLength(total);
    state().setValue(item, "Lines.Strings", lines);
}

// What Text means depends on the component: a memo's lines, a variable's value, the formatted
// field of a data component, or else the caption.
Value ReportScript::componentText(const ReportItem& item) {
    switch (item.componentType()) {
    case ComponentType::Memo:
        return Value::string(lines(item).join(u"\r\n"_s));
    case ComponentType::Variable:
        return Value::string(Value::fromVariant(state().value(item, "Value")).toText());
    case ComponentType::DBText:
    case ComponentType::DBMemo: {
        Pipeline* pipeline = item.pipeline();
        if (!pipeline)
            return Value::string(QString());
        return Value::string(
            formatValue(state().fieldValue(pipeline, item.value("DataField").toString()),
                        item.value("DisplayFormat").toString()));
    }
    default:
        return Value::string(state().value(item, "Caption").toString());
    }
}

Value ReportScript::property(int component, Prop property) {
    const ReportItem& item = *m_components[std::size_t(component)];
    switch (property) {
    case Prop::Caption:
        return Value::string(state().value(item, "Caption").toString());
    case Prop::Visible:
        return Value::boolean(state().value(item, "Visible").toBool());
    case Prop::Text:
        return componentText(item);
    case Prop::Value:
        return Value::fromVariant(state().value(item, "Value"));
    case Prop::FontBold:
    case Prop::FontItalic:
    case Prop::FontUnderline:
    case Prop::FontStrikeOut:
        return Value::boolean(
            state()
                .value(item, "Font.Style")
                .toStringList()
                .contains(QLatin1StringView(fontStyleName(property)), Qt::CaseInsensitive));
    case Prop::FontColor:
        return Value::integer(storedColorNumber(state().value(item, "Font.Color")));
    case Prop::FontSize:
        return Value::integer(state().value(item, "Font.Size").toLongLong());
    case Prop::FontName:
        return Value::string(state().value(item, "Font.Name").toString());
    case Prop::Color:
        return Value::integer(storedColorNumber(state().value(item, "Color")));
    case Prop::Transparent:
        return Value::boolean(state().value(item, "Transparent").toBool());
    case Prop::LinesText:
        return Value::string(lines(item).join(u"\r\n"_s));
    case Prop::LinesCount:
        return Value::integer(lines(item).size());
    }
    // Without a default case above, compilers can warn when a new Prop is not handled.
    return {};
}

void ReportScript::setProperty(int component, Prop property, const Value& value) {
    const ReportItem& item = *m_components[std::size_t(component)];
    switch (property) {
    case Prop::Caption:
        state().setValue(item, "Caption", value.toText()); // a Null prints empty
        return;
    case Prop::Visible:
        state().setValue(item, "Visible", value.toBool());
        return;
    case Prop::Text:
        // Accepts both line endings. Empty text still splits into one empty line, so the count
        // becomes 1, whereas LinesCall::Clear leaves 0.
        if (item.componentType() == ComponentType::Memo)
            setLines(item, value.toText().split(QRegularExpression(u"\r?\n"_s)));
        else if (item.componentType() == ComponentType::Variable)
            state().setValue(item, "Value", value.toVariant());
        else
            state().setValue(item, "Caption", value.toText());
        return;
    case Prop::Value:
        state().setValue(item, "Value", value.toVariant());
        return;
    case Prop::FontBold:
    case Prop::FontItalic:
    case Prop::FontUnderline:
    case Prop::FontStrikeOut: {
        // Removes the style before adding it, so setting bold twice leaves a single fsBold and the
        // other styles stay as they were.
        QStringList style = state().value(item, "Font.Style").toStringList();
        const QString name = QLatin1StringView(fontStyleName(property));
        style.removeIf(
            [&](const QString& each) { return each.compare(name, Qt::CaseInsensitive) == 0; });
        if (value.toBool())
            style.append(name);
        state().setValue(item, "Font.Style", style);
        return;
    }
    case Prop::FontColor:
        // Keeps the low 24 bits, the red, green and blue bytes; -1 becomes 16777215.
        state().setValue(item, "Font.Color", value.toInteger() & 0xFFFFFF);
        return;
    case Prop::FontSize:
        // A size of 0 or less becomes 1, and 5000 becomes 1000.
        state().setValue(item, "Font.Size", std::clamp<qint64>(value.toInteger(), 1, 1000));
        return;
    case Prop::FontName:
        state().setValue(item, "Font.Name", value.toText());
        return;
    case Prop::Color:
        state().setValue(item, "Color", value.toInteger() & 0xFFFFFF);
        return;
    case Prop::Transparent:
        state().setValue(item, "Transparent", value.toBool());
        return;
    case Prop::LinesText:
        setLines(item, value.toText().split(QRegularExpression(u"\r?\n"_s)));
        return;
    // The count follows from the lines, so assigning it has no effect.
    case Prop::LinesCount:
        return;
    }
}

// Clear stores the list while it is still empty. Add appends its text as one entry even if it
// contains line breaks, unlike an assignment to Text.
void ReportScript::callLines(int component, LinesCall call, const std::vector<Value>& arguments) {
    const ReportItem& item = *m_components[std::size_t(component)];
    QStringList current;
    if (call == LinesCall::Add) {
        current = lines(item);
        current.append(arguments.at(0).toText());
    }
    setLines(item, current);
}

// `cachedField` belongs to the caller and keeps the field's position between calls. A name that is
// not found leaves it at -1 and stops the code with a ScriptFault.
Value ReportScript::field(int pipelineSlot, const QString& name, int& cachedField) {
    Pipeline* pipeline = m_pipelines[std::size_t(pipelineSlot)];
    const int rows = pipeline->rowCount(); // opens a closed source
    // Checked after rowCount, because that call is what may open the source.
    DataSource* source = pipeline->source();
    if (!source || !source->isOpen())
        return Value::null();
    if (cachedField < 0) {
        cachedField = pipeline->fieldIndex(name);
        if (cachedField < 0)
            throw ScriptFault(QStringLiteral("o campo '%1' não existe em %2")
                                  .arg(name.left(80), pipeline->displayName()));
    }
    const int row = state().currentRow(pipeline);
    // With no current record the field reads as Null, not as a fault.
    if (row < 0 || row >= rows)
        return Value::null();
    return Value::fromVariant(source->value(row, cachedField));
}

Value ReportScript::reportValue(ReportField field) {
    switch (field) {
    case ReportField::Page:
        return Value::integer(state().pageNumber());
    case ReportField::PageCount:
        return Value::integer(state().pageCount());
    case ReportField::PrintDateTime:
        return Value::dateTime(daysFromDateTime(state().printTime()));
    }
    return {};
}

void ReportScript::showMessage(const QString& text) {
    // In print a message is written to the run's messages, never a window;
    // a loop cannot flood them.
    if (m_messagesShown >= maxMessagesShown)
        return;
    ++m_messagesShown;
    state().addMessage(text);
}

// Constructing the script is the whole check: it compiles but starts no pass, so no handler runs.
// A stream that cannot be read counts as an empty program and raises no CompileError.
void checkReportCode(const Report& report) {
    const ReportScript script(report);
}

} // namespace reportengine::script

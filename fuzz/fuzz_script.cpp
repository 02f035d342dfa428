// Calculation code as a layout may carry it: any text. Input: the handler's
// source, optionally followed by a line "%%" and the shared declarations, and
// another "%%" and the shared procedures. Compiling refuses bad source with
// CompileError; code that compiles runs twice (resetting the shared
// variables between) under small limits and may stop only with RunError.
#include "reportengine/script/compiler.h"
#include "reportengine/script/interpreter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace reportengine::script;

namespace {

// A report with a label, a memo and one pipeline with one record.
class FuzzHost : public ScriptHost {
public:
    Value property(int, Prop property) override {
        return property == Prop::LinesText ? Value::string(m_lines.join(QStringLiteral("\r\n")))
                                           : m_last;
    }
    void setProperty(int, Prop, const Value& value) override {
        m_last = value;
        value.toText();
    }
    void callLines(int, LinesCall call, const std::vector<Value>& arguments) override {
        if (call == LinesCall::Clear || m_lines.size() > 1000)
            m_lines.clear();
        else
            m_lines.append(arguments.at(0).toText());
    }
    Value field(int, const QString& name, int& cachedField) override {
        cachedField = 0;
        if (name.compare(QStringLiteral("VALOR"), Qt::CaseInsensitive) == 0)
            return Value::real(12.5);
        if (name.compare(QStringLiteral("NOME"), Qt::CaseInsensitive) == 0)
            return Value::string(QStringLiteral("Ana"));
        return Value::null();
    }
    Value reportValue(ReportField field) override {
        return field == ReportField::PrintDateTime ? Value::dateTime(45000.25) : Value::integer(2);
    }
    void showMessage(const QString&) override {}

private:
    Value m_last;
    QStringList m_lines;
};

ScopeNames names() {
    ScopeNames out;
    out.components = {{QStringLiteral("report"), 0},
                      {QStringLiteral("label1"), 1},
                      {QStringLiteral("memo1"), 2},
                      {QStringLiteral("variable1"), 3}};
    out.pipelines = {{QStringLiteral("pipemaster"), 0}};
    out.reportComponent = 0;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList pieces = text.split(QStringLiteral("\n%%\n"));
    QList<reportengine::EventCode> code;
    if (pieces.size() > 1)
        code.append({QStringLiteral("Global"), QStringLiteral("Declarations"), pieces.at(1)});
    if (pieces.size() > 2)
        code.append({QStringLiteral("Global"), QStringLiteral("Procedures"), pieces.at(2)});
    code.append({QStringLiteral("Variable1"), QStringLiteral("OnCalc"), pieces.at(0)});
    std::unique_ptr<Program> program;
    try {
        program = compileProgram(code, names());
    } catch (const CompileError&) {
        return 0;
    }
    if (program->handlers.empty())
        return 0;
    FuzzHost host;
    Interpreter interpreter(*program, host, Limits{20'000, 32});
    for (int pass = 0; pass < 2; ++pass) {
        try {
            interpreter.resetGlobals();
            Value value = Value::integer(1);
            interpreter.run(program->handlers.front(), &value);
            value.toText();
        } catch (const RunError&) {
        }
    }
    return 0;
}

#pragma once

#include "reportengine/layout/printevents.h"
#include "reportengine/script/compiler.h"
#include "reportengine/script/interpreter.h"

#include <QHash>

#include <array>
#include <memory>
#include <vector>

namespace reportengine {

class Pipeline;
class Report;

namespace script {

// A report's calculation code, compiled once for a run and run at the
// points the page layout reports. Code reaches the report's components,
// its pipelines' current records and the page numbers, and nothing else;
// what it sets goes into the run's PrintState.
class ReportScript final : public PrintEvents, public ScriptHost {
public:
    // Compiles the report's code module; throws CompileError. A report
    // without code gives a script that does nothing.
    explicit ReportScript(const Report& report, Limits limits = {});
    ~ReportScript() override;

    bool hasCode() const { return m_program && !m_program->handlers.empty(); }

    void startPass(PrintState& state) override;
    bool readsPageCount() const override { return m_program->readsPageCount; }
    void beforePrint(const ReportItem& item) override;
    void afterPrint(const ReportItem& item) override;
    void startPage(const ReportItem& report) override;
    void endPage(const ReportItem& report) override;
    void print(const ReportItem& component) override;
    void getText(const ReportItem& component, QString& text) override;
    void calc(const ReportItem& variable, QVariant& value) override;

private:
    using HandlerSet = std::array<const Handler*, 7>;

    void runEvent(const ReportItem& item, EventKind event, Value* argument = nullptr);
    PrintState& state() const;

    // ScriptHost
    Value property(int component, Prop property) override;
    void setProperty(int component, Prop property, const Value& value) override;
    void callLines(int component, LinesCall call, const std::vector<Value>& arguments) override;
    Value field(int pipeline, const QString& name, int& cachedField) override;
    Value reportValue(ReportField field) override;
    void showMessage(const QString& text) override;

    QStringList lines(const ReportItem& item) const;
    void setLines(const ReportItem& item, const QStringList& lines);
    Value componentText(const ReportItem& item);

    std::vector<const ReportItem*> m_components;
    std::vector<Pipeline*> m_pipelines;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<Interpreter> m_interpreter;
    QHash<const ReportItem*, HandlerSet> m_handlers;
    PrintState* m_state = nullptr;
    int m_messagesShown = 0;
    bool m_unreadable = false; // a program stream in a form this engine cannot read
};

// The compiled form of a report's code, for checking it without a run
// (the designer's "Compilar"); throws CompileError.
void checkReportCode(const Report& report);

// Stores `code` as the report's code module, adding the module when the
// report has none (for programs and tools that write layouts with code).
void setReportCode(Report& report, const QList<EventCode>& code);

// The code of a report's code module (none when it has no module or its
// program stream is in a form that cannot be read).
QList<EventCode> reportCode(const Report& report);

} // namespace script
} // namespace reportengine

#pragma once

#include <QString>
#include <QVariant>

namespace reportengine {

class PrintState;
class ReportItem;

// The points of a run at which a report's calculation code may act. The page
// layout calls them as it reaches each point, in print order; whoever runs
// the code implements them and changes what prints through the run's
// PrintState. The layout knows nothing of the code itself. A handler that
// fails throws reportengine::Error with the user's message, which ends the
// run.
class PrintEvents {
public:
    virtual ~PrintEvents() = default;

    // Before each pass over the report (the first pass, and the second one
    // that look-ahead values and the page count need), with the state the
    // pass prints from.
    virtual void startPass(PrintState& state) { (void)state; }
    // Whether the code reads the page count, which only a second pass knows;
    // code that does not is run over one pass (unless look-ahead needs two).
    virtual bool readsPageCount() const { return true; }

    // The report or a child report, and bands: BeforePrint and AfterPrint.
    virtual void beforePrint(const ReportItem& item) { (void)item; }
    virtual void afterPrint(const ReportItem& item) { (void)item; }
    // OnStartPage and OnEndPage of the report or child report on that page.
    virtual void startPage(const ReportItem& report) { (void)report; }
    virtual void endPage(const ReportItem& report) { (void)report; }
    // A component about to print (OnPrint), before its text is taken.
    virtual void print(const ReportItem& component) { (void)component; }
    // OnGetText: the text a component is about to print, which may change.
    virtual void getText(const ReportItem& component, QString& text) {
        (void)component;
        (void)text;
    }
    // OnCalc of a variable, once for each detail row printed; `value` holds
    // the value kept since the variable's reset group last broke (Null after
    // a reset).
    virtual void calc(const ReportItem& variable, QVariant& value) {
        (void)variable;
        (void)value;
    }
};

} // namespace reportengine

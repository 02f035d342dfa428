#pragma once

#include "reportengine/layout/printevents.h"
#include "reportengine/layout/printstate.h"
#include "reportengine/model/reportitem.h"

#include <QThread>

#include <functional>

// Calculation code stand-in for preview runs: each page of the report takes
// a while, so the preview lets the window handle its events after every
// page, and the test acts at the start of each page while the run goes on.
class PagedRun : public reportengine::PrintEvents {
public:
    using Action = std::function<void(int page)>;

    PagedRun(Action onPage, bool readsPageCount)
        : m_onPage(std::move(onPage)), m_readsPageCount(readsPageCount) {}

    void startPass(reportengine::PrintState& state) override {
        m_state = &state;
        ++m_passes;
    }
    bool readsPageCount() const override { return m_readsPageCount; }
    void startPage(const reportengine::ReportItem& report) override {
        // The first of two passes shows nothing; only pages that are kept count.
        const bool keptPass = !m_readsPageCount || m_passes == 2;
        if (report.kind() != reportengine::ItemKind::Report || !keptPass)
            return;
        QThread::msleep(40);
        m_onPage(m_state->pageNumber());
    }

private:
    Action m_onPage;
    bool m_readsPageCount;
    reportengine::PrintState* m_state = nullptr;
    int m_passes = 0;
};

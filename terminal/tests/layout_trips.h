// Round trips between the layouts of the logged-on frame, as a user switching them all day makes
// them: each layout shown as its menu item shows it, waited for until its views stand visible,
// with the idle time the program's loop gives between the steps. The memory test and the soak
// benchmark measure what the frame keeps of them.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "terminal/tests/logged_on_frame.h"
#include "tests/support/kept_memory.h"

namespace termtest {

class LayoutTrips : public LoggedOnFrameTest {
protected:
    // Logs on and shows the symbol's intraday layout, so that every layout shown later shows
    // it; the frame, or null.
    CMainFrame* StartOn(CQVTerminalApp& app, const CSymbolInfo& symbol) {
        CMainFrame* frame = StartLoggedOn(app);
        if (!frame)
            return nullptr;
        ShowIntraday(frame, symbol);
        RunAsTheProgram();
        return Visit(frame, "系统分时图") ? frame : nullptr;
    }
    // Shows the layout as its menu item does, with the symbol the frame shows, and waits until
    // each of its views stands visible; then the idle time. Whether it did.
    static bool Visit(CMainFrame* frame, const std::string& layout) {
        auto change = std::make_unique<tagQVMessageStr>();
        change->params.Add(new TQVParam<std::string, QVPT_LAYOUT>(layout));
        PostOwned(frame->m_hWnd, QVRWM_CHANGE_LAYOUT, 0, std::move(change));
        RunAsTheProgram();
        const bool shown = WaitFor([&] {
            std::vector<CView*> views;
            frame->GetLayoutWindow()->GetCurrentSchemeViews(views);
            return LayoutOf(frame) == layout && !views.empty() &&
                   std::all_of(views.begin(), views.end(),
                               [](CView* v) { return v->GetSafeHwnd() && v->IsWindowVisible(); });
        });
        Idle();
        return shown;
    }
    // What the loop does once the queue is empty, after what is queued is taken.
    static void Idle() {
        RunAsTheProgram();
        qvtest::RunIdleHandler();
        RunAsTheProgram();
    }
};

}  // namespace termtest

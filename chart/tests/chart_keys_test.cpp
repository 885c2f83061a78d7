// The period chart's key table, typed into the chart as a user types: every row against the state
// it leaves, or against the key reaching the main frame when the row passes it on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chart/tests/chart_view_fixture.h"
#include "platform/controls/dialog.h"

namespace {

using charttest::ChartView;
using charttest::kPingAn;
using charttest::kVanke;

constexpr int kF8 = 0x77;

// The fixture prepares chart state by writing its fields directly, then lets the test send real
// keys. Show and ShowCursor change only CTAState and neither recalculate nor repaint, so a row
// tests how the key handler treats the numbers it finds there.
class ChartKeys : public ChartView {
protected:
    // Answers the modal dialog the key opens with `id`, as a person would, noting its caption.
    void AnswerDialogs(int id, int times = 1) {
        // One script is queued for each expected dialog, so `times` must match the number of
        // dialogs the key opens.
        for (int i = 0; i < times; ++i)
            driver_.Script([this, id] {
                // A script that runs while no dialog is up notes nothing. The caption is then
                // absent from seen_, and the test's comparison reports it.
                if (HWND d = qvp::ActiveModalDialog()) {
                    // The caption is cut at 127 characters plus the terminator, and stays an empty
                    // string if the window has no text.
                    char caption[128] = {};
                    ::GetWindowText(d, caption, sizeof caption);
                    // The caption is noted before the dialog is answered, because the answer
                    // closes the window it is read from.
                    seen_.push_back(caption);
                    qvp::AnswerDialog(d, id);
                }
            });
    }
    // Captions in the order the dialogs opened. The test empties it before each key, so it
    // describes one row at a time.
    std::vector<std::string> seen_;
    // Shows `n` bars ending with the newest, the cursor hidden.
    void Show(CQVChart& chart, int n) {
        // A reference to the chart's own state, so the writes below take effect at once.
        CTAState& s = chart.State();
        s.cursorShown = false;
        s.cursor = -1;
        s.visibleCount = n;
        s.to = s.recordCount - 1;
        // Both ends of the range are inclusive, hence the + 1: with the last bar at 299 and n =
        // 50, from is 250. A series shorter than n starts at bar 0, while visibleCount still says
        // n.
        s.from = std::max(0, s.to - n + 1);
    }
    // Moves only the cursor and leaves from and to as they are, so `at` may lie outside the shown
    // bars, as it can in the rows that use bar 0.
    void ShowCursor(CQVChart& chart, int at) {
        chart.State().cursorShown = true;
        chart.State().cursor = at;
    }
};

// All rows run on one chart, in order, and nothing is reset between them. A row with an empty
// setup starts from what the row before it left, so moving, removing or inserting a row can break
// its neighbours.
TEST_F(ChartKeys, EveryRowOfTheKeyTable) {
    CQVChart& chart = OpenPingAn();
    CTAState& s = chart.State();
    // Taken once, for the cycle the chart opens with. The rows from F8 onward check only the cycle
    // and the pane count, so none of them depends on this value after the cycle has changed.
    const int last = s.recordCount - 1;
    struct Case {
        const char* name;
        // Modifier keys held down while vk is typed. Their number also enters the count of
        // forwarded keys at the end of the loop.
        std::vector<int> held;
        int vk;
        // Runs before the forwarded-key count is read, so it can prepare state without disturbing
        // that count.
        std::function<void()> setup;
        std::function<bool()> check;
        // Concerns vk alone. Modifiers that reach the main frame are counted separately.
        bool passedOn = false;
        int answer = 0;  // the dialog's answer, 0 for none
        // Left null where only the number of dialogs matters, as for Insert.
        const char* dialog = nullptr;  // the caption of the dialog it opens
    };
    // Several rows form chains. Shift+Left moves the range from last-49..last to last-50..last-1
    // and Shift+Right moves it back. Ctrl+B leaves dividend mode 2, which the cancelled Ctrl+N
    // must keep. The cycle runs 0, 1, 2, 1, is then set to 0, steps back to 11 and forward to 0.
    // Enter on a close line leaves mainChartType at 4, so the next row sets it to 2 again. Zooming
    // out from 50 bars gives 50 * 1.4 = 70.
    const std::vector<Case> cases = {
        {"Esc with a hidden cursor", {}, VK_ESCAPE, [&] { Show(chart, 100); }, [&] { return !s.cursorShown; }, true},
        {"Esc hides the cursor", {}, VK_ESCAPE, [&] { ShowCursor(chart, last - 3); },
         [&] { return !s.cursorShown && s.cursor == -1; }},
        {"Enter on the first bar", {}, VK_RETURN, [&] { ShowCursor(chart, 0); }, [] { return true; }, true},
        {"Enter on a close line", {}, VK_RETURN, [&] { ShowCursor(chart, last); s.mainChartType = 4; },
         [&] { return true; }, true},
        {"zoom in from 12 gives 10", {}, VK_UP, [&] { s.mainChartType = 2; Show(chart, 12); },
         [&] { return s.visibleCount == 10 && s.to == last; }},
        {"zoom in at 10 changes nothing", {}, VK_UP, [&] { Show(chart, 10); },
         [&] { return s.visibleCount == 10 && s.from == last - 9; }},
        {"zoom out by 1.4", {}, VK_DOWN, [&] { Show(chart, 50); }, [&] { return s.visibleCount == 70; }},
        {"Left shows the cursor at the last bar", {}, VK_LEFT, [&] { Show(chart, 50); },
         [&] { return s.cursorShown && s.cursor == last; }},
        {"Left moves the cursor", {}, VK_LEFT, [&] { ShowCursor(chart, last - 3); }, [&] { return s.cursor == last - 4; }},
        {"Right moves the cursor", {}, VK_RIGHT, [&] { ShowCursor(chart, last - 3); },
         [&] { return s.cursor == last - 2; }},
        {"Right at the last bar stays", {}, VK_RIGHT, [&] { ShowCursor(chart, last); },
         [&] { return s.cursor == last && s.to == last; }},
        {"Shift+Right at the newest bar", {VK_SHIFT}, VK_RIGHT, [&] { Show(chart, 50); },
         [&] { return s.to == last && s.from == last - 49; }},
        {"Shift+Left scrolls", {VK_SHIFT}, VK_LEFT, [&] { Show(chart, 50); },
         [&] { return s.to == last - 1 && s.from == last - 50; }},
        {"Shift+Right scrolls back", {VK_SHIFT}, VK_RIGHT, [] {}, [&] { return s.to == last && s.from == last - 49; }},
        {"Ctrl+Left five bars", {VK_CONTROL}, VK_LEFT, [&] { ShowCursor(chart, last - 10); },
         [&] { return s.cursor == last - 15; }},
        {"Ctrl+Right five bars", {VK_CONTROL}, VK_RIGHT, [&] { ShowCursor(chart, last - 10); },
         [&] { return s.cursor == last - 5; }},
        {"Home puts the cursor on the first shown bar", {}, VK_HOME, [&] { ShowCursor(chart, last - 10); },
         [&] { return s.cursor == s.from; }},
        {"End puts the cursor on the last shown bar", {}, VK_END, [&] { ShowCursor(chart, last - 10); },
         [&] { return s.cursor == s.to; }},
        {"Ctrl+Home with a hidden cursor", {VK_CONTROL}, VK_HOME, [&] { Show(chart, 50); },
         [&] { return s.from == last - 49; }},
        {"Ctrl+Home to the first bar", {VK_CONTROL}, VK_HOME, [&] { ShowCursor(chart, last); },
         [&] { return s.from == 0 && s.cursor == 0; }},
        {"Ctrl+End to the last bar", {VK_CONTROL}, VK_END, [] {}, [&] { return s.to == last && s.cursor == last; }},
        {"Ctrl+End with a hidden cursor", {VK_CONTROL}, VK_END, [&] { Show(chart, 50); s.from = 0; s.to = 49; },
         [&] { return s.to == 49; }},
        {"Tab hides the main study", {}, VK_TAB, [&] { Show(chart, 100); s.showMainStudy = true; },
         [&] { return !s.showMainStudy; }},
        {"Tab shows it again", {}, VK_TAB, [] {}, [&] { return s.showMainStudy; }},
        {"Backspace without history", {}, VK_BACK, [] {}, [&] { return s.symbol.symbol_id == kPingAn.symbol_id; }},
        {"Ctrl+I opens the study picker", {VK_CONTROL}, 'I', [] {}, [&] { return chart.PaneCount() == 3; }, false,
         IDCANCEL, "选择技术分析指标"},
        {"Ctrl+W opens the range statistics", {VK_CONTROL}, 'W', [] {}, [] { return true; }, false, IDCANCEL,
         "区间统计"},
        {"Ctrl+O asks the symbol picker", {VK_CONTROL}, 'O', [] {},
         [&] { return chart.Data().GetOverlapSymbolVec().empty(); }, false, IDCANCEL, "选择叠加的品种"},
        {"Ctrl+G removes the overlays", {VK_CONTROL}, 'G', [&] { s.coordCommand = TA_COORD_PERCENT; },
         [&] { return s.coordCommand == TA_COORD_NORMAL; }},
        {"Insert shows the combination message", {}, VK_INSERT, [] {}, [] { return true; }, false, IDOK},
        {"Ctrl+V forward", {VK_CONTROL}, 'V', [] {}, [&] { return s.dividend.mode == 1; }},
        {"Ctrl+B backward", {VK_CONTROL}, 'B', [] {}, [&] { return s.dividend.mode == 2; }},
        {"Ctrl+N fixed date, cancelled", {VK_CONTROL}, 'N', [] {}, [&] { return s.dividend.mode == 2; }, false,
         IDCANCEL, "定点复权设置"},
        {"F8 next cycle", {}, kF8, [] {}, [&] { return s.cycle == 1; }},
        {"Ctrl+F8 next cycle", {VK_CONTROL}, kF8, [] {}, [&] { return s.cycle == 2; }},
        {"Shift+F8 previous cycle", {VK_SHIFT}, kF8, [] {}, [&] { return s.cycle == 1; }},
        {"Shift+F8 twice wraps to 11", {VK_SHIFT}, kF8, [&] { s.cycle = 0; }, [&] { return s.cycle == 11; }},
        {"F8 wraps to 0", {}, kF8, [] {}, [&] { return s.cycle == 0; }},
        {"Alt+1 one pane", {VK_MENU}, '1', [] {}, [&] { return chart.PaneCount() == 1; }},
        {"Alt+5 five panes", {VK_MENU}, '5', [] {}, [&] { return chart.PaneCount() == 5; }},
        {"Alt+0 ten panes", {VK_MENU}, '0', [] {}, [&] { return chart.PaneCount() == 10; }},
        {"Alt+3 three panes", {VK_MENU}, '3', [] {}, [&] { return chart.PaneCount() == 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        // The frame's counter runs on through the whole test, so each row compares against its
        // value just before the key.
        const int before = frame_->forwardedKeys;
        seen_.clear();
        // The answer has to be queued before the key is sent, since a modal dialog keeps control
        // until something closes it.
        if (c.answer != 0)
            AnswerDialogs(c.answer, 1);
        Key(c.vk, c.held);
        // Leaves no unused script behind that could answer a dialog of a later row.
        driver_.ClearScript();
        EXPECT_TRUE(c.check());
        // A named dialog must be the only one noted, with exactly that caption. Otherwise only the
        // count is compared: 1 for Insert, 0 for a row without an answer.
        if (c.dialog)
            EXPECT_EQ(seen_, std::vector<std::string>{c.dialog});
        else
            EXPECT_EQ(seen_.size(), c.answer != 0 ? 1u : 0u) << "a message box";
        // A modifier alone matches no row: it goes to the main frame too.
        const int modifiers = static_cast<int>(c.held.size()) - (c.held == std::vector<int>{VK_MENU} ? 1 : 0);
        // Alt held alone is taken out of the count, the other modifiers are not. Ctrl+Left
        // therefore expects 1 + 0, Alt+5 expects 0 + 0, and Esc with a hidden cursor expects 0 +
        // 1.
        EXPECT_EQ(frame_->forwardedKeys - before, modifiers + (c.passedOn ? 1 : 0))
            << "passed on to the main frame";
    }
}

}  // namespace

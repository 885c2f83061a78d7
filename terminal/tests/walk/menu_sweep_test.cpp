// Every box and view the menus open, where the user opens them: the logged-on frame shows one
// view of each kind a layout shows, and with that view in front every item of the frame's menu
// bar and of the view's own context menu is chosen; what it opens (a box, a window beside the
// frame, another layout) is closed with Escape and, for a box, opened again and closed with OK.
// The terminal must run on, with nothing for the sanitizers to report. Long under the address
// checker: it runs in the sanitizer stage alone (label sweep).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/grid/sheet_wnd.h"
#include "terminal/tests/walk/walk_fixture.h"
#include "tests/support/quote_sheet_probe.h"
#include "tests/support/modal_watch.h"

namespace {

using walktest::WindowText;

// Items left out, by id, and why: they end or leave the session, or leave the program.
struct LeftOut {
    UINT id;
    const char* why;
};
const LeftOut kLeftOutIds[] = {
    {1001, "重新登录: logs on anew, in place of this session"},
    {1002, "断开行情: leaves the session"},
    {57665, "退出: ends the program"},
    // Not left out for the session: it opens nothing, and while it is off the layout-editing
    // items stay disabled in the system layouts the sweep stands on.
    {8001, "编辑版面: switches editing on"},
};
// By caption: items whose id the menu gives out as it is built.
const char* const kLeftOutCaptions[] = {
    "使用说明",  // hands its address to the desktop's browser, outside the program
};

// One item of a menu: its id, the captions on the way to it, and whether it can be chosen.
struct Item {
    UINT id;
    std::string path;
    bool enabled;
};

bool InRange(UINT id, UINT first, UINT last) {
    return id >= first && id <= last;
}

// The leaf items of a menu and its cascades, in order. Of a popup that lists market sections or
// blocks (ids the frame gives out from a range), the first item stands for the rest.
void Collect(HMENU menu, const std::string& path, std::vector<Item>& out) {
    bool rangeTaken = false;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // A popup's state holds its item count in the high byte: no separator flag to test.
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (!GetSubMenu(menu, i) && (state & MF_SEPARATOR))
            continue;
        char text[128] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const std::string here = path.empty() ? text : path + "/" + text;
        if (HMENU sub = GetSubMenu(menu, i)) {
            Collect(sub, here, out);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        const bool ranged = InRange(id, 1151, 1750);
        if (id == 0 || (ranged && rangeTaken))
            continue;
        rangeTaken = rangeTaken || ranged;
        out.push_back({id, here, (state & (MF_GRAYED | MF_DISABLED)) == 0});
    }
}

bool LeftOutItem(const Item& item) {
    for (const LeftOut& l : kLeftOutIds)
        if (l.id == item.id)
            return true;
    for (const char* caption : kLeftOutCaptions)
        if (item.path.size() >= strlen(caption) &&
            item.path.compare(item.path.size() - strlen(caption), std::string::npos, caption) == 0)
            return true;
    return false;
}

// The state the frame's update handlers give a command, as its menu shows it when it opens.
bool FrameEnables(CMainFrame* frame, UINT id) {
    return AfxIsCommandEnabled(frame, id, TRUE);
}

// The visible windows the frame owns.
std::set<HWND> OwnedWindows(HWND frame) {
    std::set<HWND> owned;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
        if (GetWindow(w, GW_OWNER) == frame && IsWindowVisible(w))
            owned.insert(w);
    return owned;
}

class MenuSweepTest : public walktest::WalkTest {
protected:
    // What choosing an item opened.
    struct Opened {
        std::vector<std::string> boxes;    // captions (a message box: its text) of the boxes
        std::vector<std::string> windows;  // captions of windows beside the frame
        std::string layout;                // the layout it showed instead, or empty
        bool closedByKey = true;           // every box went with the key pressed
    };

    // Runs `act` with every box that comes up (and any it leads to) closed with `key`; the
    // captions (a message box: its text) go to `boxes`. Whether each went with the key.
    bool ClosingBoxes(const std::function<void()>& act, int key, std::vector<std::string>& boxes) {
        auto closer = std::make_shared<std::function<void()>>();
        int presses = 0;
        bool byKey = true;
        int menuTurns = 0;
        *closer = [&, again = std::weak_ptr(closer)] {
            if (!qvp::TrackedPopupMenus().empty()) {
                // A menu's own step chooses from it; one left up is closed after a while.
                if (++menuTurns > 1000)
                    EndMenu();
            } else if (HWND box = qvp::ActiveModalDialog()) {
                const std::string text = walktest::ItemText(box, 0xFFFF);
                boxes.push_back(text.empty() ? WindowText(box) : text);
                if (++presses > 8) {
                    byKey = false;
                    qvtest::EndModalInFront(0);
                } else {
                    driver.Key(key);
                }
            }
            usleep(1000);
            driver.Script([next = again.lock()] { (*next)(); });
        };
        qvtest::ModalWatch watch(driver, 10000);
        driver.Script([next = closer] { (*next)(); });
        act();
        RunAsTheProgram();
        driver.ClearScript();
        return byKey;
    }

    // Chooses with `choose` and closes what it opened: its boxes with `key`, windows beside the
    // frame from their caption, another layout with Escape (an exit question it may ask is
    // answered 取消).
    Opened ChooseAndClose(CMainFrame* frame, const std::function<void()>& choose, int key) {
        Opened opened;
        const std::set<HWND> before = OwnedWindows(frame->m_hWnd);
        const std::string layout = LayoutOf(frame);
        opened.closedByKey = ClosingBoxes(choose, key, opened.boxes);
        for (HWND w : OwnedWindows(frame->m_hWnd)) {
            if (before.count(w))
                continue;
            opened.windows.push_back(WindowText(w));
            PostMessage(w, WM_CLOSE, 0, 0);
            WaitFor([&] { return !IsWindow(w) || !IsWindowVisible(w); }, 5000);
        }
        if (LayoutOf(frame) != layout) {
            opened.layout = LayoutOf(frame);
            std::vector<std::string> questions;
            ClosingBoxes([&] { Type(VK_ESCAPE, 0); }, VK_ESCAPE, questions);
        }
        return opened;
    }

    int boxes = 0, windows = 0, views = 0;  // what the items of one kind opened (Escape round)

    // Right-clicks the view where its context menu comes up: a board on its first row, once
    // the row shows its quote.
    void RightClick(CMainFrame* frame, CQVBaseView* view) {
        if (view->GetClassName() != "CQVBoard") {
            driver.Click(view->m_hWnd, Inside(view->m_hWnd), qvp::MouseButton::Right);
            return;
        }
        CSSheetWnd* sheet = nullptr;
        WaitFor([&] {
            sheet = qvtest::VisibleSheet(frame->m_hWnd);
            return sheet && qvtest::RowShowsLastPrice(frame->m_hWnd, 0);
        });
        if (sheet)
            driver.Click(sheet->m_hWnd, POINT{60, sheet->GetHeaderHeight() + sheet->GetItemHeight(0) / 2},
                         qvp::MouseButton::Right);
    }

    // Chooses the item with Escape closing what it opens, and when that was a box, again with
    // OK; the view of the kind is shown again when the item took it away.
    void Sweep(CMainFrame* frame, const Item& item, const std::function<void()>& choose,
               const std::function<CQVBaseView*()>& reshow) {
        SCOPED_TRACE(item.path + " (" + std::to_string(item.id) + ")");
        for (int key : {VK_ESCAPE, VK_RETURN}) {
            const Opened opened = ChooseAndClose(frame, choose, key);
            EXPECT_TRUE(opened.closedByKey) << "a box stayed up: " << ::testing::PrintToString(opened.boxes);
            ASSERT_TRUE(IsWindow(frame->m_hWnd));
            if (key == VK_ESCAPE) {
                boxes += static_cast<int>(opened.boxes.size());
                windows += static_cast<int>(opened.windows.size());
                views += opened.layout.empty() ? 0 : 1;
            }
            if (!opened.layout.empty() || !reshow())
                return;
            if (opened.boxes.empty())
                return;
        }
    }
};

TEST_F(MenuSweepTest, EveryBoxAndViewTheMenusOpenClosesWithEscapeAndOK) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    struct Kind {
        const char* layout;
        const char* view;
        bool contextMenu;
    };
    const Kind kinds[] = {
        {"系统行情报价-表", "CQVBoard", true},
        {"系统技术分析", "CQVChart", true},
        {"系统分时图", "CQVMinute", true},
        {"系统成交明细", "CQVTickView", false},
        {"系统成交明细", "CQVPriceVolumeView", false},
        {"系统成交明细", "CQVTradeMentView", false},
        {"系统F10公告", "CQVF10View", false},
    };
    std::vector<Item> frameItems;
    Collect(frame->GetFrameMenu()->m_hMenu, "", frameItems);
    ASSERT_GT(frameItems.size(), 20u);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.view);
        CQVBaseView* view = nullptr;
        const auto reshow = [&]() -> CQVBaseView* {
            // Leaving a layout may ask about it first: answered 取消.
            std::vector<std::string> questions;
            // A view still shown keeps the keys it had: a click on a board's row again would be
            // a double click, which leaves for the row's intraday chart.
            if (LayoutOf(frame) != kind.layout || !ViewNamed(frame, kind.view))
                ClosingBoxes([&] { Show(frame, kind.layout, kind.view); }, VK_ESCAPE, questions);
            view = LayoutOf(frame) == kind.layout ? ViewNamed(frame, kind.view) : nullptr;
            return view;
        };
        ASSERT_NE(reshow(), nullptr);
        boxes = windows = views = 0;
        for (const Item& item : frameItems) {
            if (LeftOutItem(item) || !FrameEnables(frame, item.id))
                continue;
            Sweep(frame, item, [&] { PostMessage(frame->m_hWnd, WM_COMMAND, item.id, 0); }, reshow);
            if (!reshow())
                break;
        }
        // The frame's menus open boxes (the dialogs of 系统 and 选股, 关于), windows beside the
        // frame (流量监控, 所属板块) and other layouts (the items of 行情 and 分析).
        EXPECT_GE(boxes, 6) << "the frame's items opened too few boxes";
        EXPECT_GE(windows, 2);
        EXPECT_GE(views, 4);
        std::printf("[ sweep    ] %s: the frame's items opened %d boxes, %d windows, %d layouts\n", kind.view,
                    boxes, windows, views);
        boxes = windows = views = 0;
        if (!kind.contextMenu || !reshow())
            continue;
        std::vector<Item> viewItems;
        driver.Script([&] {
            if (!qvp::TrackedPopupMenus().empty())
                Collect(qvp::TrackedPopupMenus().front(), "", viewItems);
            EndMenu();
        });
        RightClick(frame, view);
        RunAsTheProgram();
        driver.ClearScript();
        EXPECT_FALSE(viewItems.empty()) << "no context menu came up";
        for (const Item& item : viewItems) {
            if (!item.enabled || LeftOutItem(item))
                continue;
            std::string chosen;
            Sweep(
                frame, item,
                [&] {
                    driver.Script([&] { chosen = ChooseTracked(item.id); });
                    RightClick(frame, view);
                },
                reshow);
            if (!reshow())
                break;
        }
        EXPECT_GE(boxes, 1) << "the context menu's items opened no box";
        std::printf("[ sweep    ] %s: its context menu's %zu items opened %d boxes, %d windows, %d layouts\n",
                    kind.view, viewItems.size(), boxes, windows, views);
    }
}

}  // namespace

// The tab control: choosing by click and keys with the changing notice the parent may refuse,
// the program's own choice without notices, the pages' area, owner drawing and a picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/tab_control.h"
#include "platform/controls/tests/control_host.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace tab_control_test {

// What the host saw and how it should answer. An empty answer function means 0, which lets a
// change of tab go ahead.
struct TabRecorder {
    std::vector<UINT> codes;
    std::vector<int> current_at_change;  // TCM_GETCURSEL while TCN_SELCHANGING / TCN_SELCHANGE run
    std::vector<UINT> drawn;             // WM_DRAWITEM item ids
    std::function<LRESULT(NMHDR*)> answer;
};
TabRecorder g_tabs;

// Takes two paths: an item to draw is recorded and filled with a colour that tells its state, and
// a notification is recorded and then answered through g_tabs.answer.
LRESULT TabHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
        if (di->CtlType == ODT_TAB) {
            g_tabs.drawn.push_back(di->itemID);
            // Red for the chosen tab and blue for the others, so one pixel read back tells which
            // state the control passed.
            HBRUSH b = CreateSolidBrush((di->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200));
            FillRect(di->hDC, &di->rcItem, b);
            DeleteObject(b);
            return TRUE;
        }
    }
    if (message != WM_NOTIFY)
        return DefWindowProc(hwnd, message, wparam, lparam);
    auto* nm = reinterpret_cast<NMHDR*>(lparam);
    g_tabs.codes.push_back(nm->code);
    // Asks the control in the middle of the notice, which shows whether the choice had already
    // moved at that moment.
    if (nm->code == TCN_SELCHANGING || nm->code == TCN_SELCHANGE)
        g_tabs.current_at_change.push_back(static_cast<int>(SendMessage(nm->hwndFrom, TCM_GETCURSEL, 0, 0)));
    return g_tabs.answer ? g_tabs.answer(nm) : 0;
}

class TabControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_tabs = TabRecorder{};
        host = qvtest::MakeControlHost("TabHost", TabHostProc, 420, 240);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
        // Reset only after the windows are gone, so a test's answer function stays in force until
        // the end and does not reach the next test.
        g_tabs = TabRecorder{};
    }
    HWND MakeTabs(DWORD style, std::vector<std::string> titles) {
        HWND tabs =
            CreateWindowEx(0, WC_TABCONTROL, "", WS_CHILD | WS_VISIBLE | style, 10, 10, 400, 220, host,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(60)), nullptr, nullptr);
        for (size_t i = 0; i < titles.size(); ++i) {
            TCITEM item;
            item.mask = TCIF_TEXT | TCIF_PARAM;
            // The message wants a writable pointer, which is why the titles are taken by value.
            item.pszText = titles[i].data();
            // The first tab gets 100, the second 101 and so on, so a tab can still be recognised
            // after others are deleted.
            item.lParam = static_cast<LPARAM>(100 + i);
            SendMessage(tabs, TCM_INSERTITEM, i, reinterpret_cast<LPARAM>(&item));
        }
        driver.RunUntilIdle();
        // Drops notices sent while the tabs were being added, so codes starts empty for the test.
        g_tabs.codes.clear();
        return tabs;
    }
    void ClickTab(HWND tabs, int i) {
        RECT r{};
        // The place comes from the control, so the click finds the tab whatever width its title
        // gives it.
        SendMessage(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        driver.Click(tabs, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        driver.RunUntilIdle();
    }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(TabControlTest, ClicksAndKeysChooseWithNotices) {
    HWND tabs = MakeTabs(0, {"分时", "日线", "周线", "月线"});
    EXPECT_EQ(SendMessage(tabs, TCM_GETITEMCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0) << "the first tab is chosen from the start";
    struct Step {
        std::function<void()> act;
        int current;
    };
    // No step sets the focus, so the first click has to give it to the control for the keys to
    // arrive.
    const std::vector<Step> steps = {
        {[&] { ClickTab(tabs, 2); }, 2},
        {[&] { driver.Key(VK_RIGHT); }, 3},
        {[&] { driver.Key(VK_RIGHT); }, 3},  // past the last: nothing
        {[&] { driver.Key(VK_HOME); }, 0},
        {[&] { ClickTab(tabs, 0); }, 0},  // the chosen one again: no notices
    };
    for (size_t n = 0; n < steps.size(); ++n) {
        steps[n].act();
        driver.RunUntilIdle();
        EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), steps[n].current) << "step " << n;
    }
    // Changing is told while the old tab is still chosen, changed once the new one is.
    EXPECT_EQ(g_tabs.current_at_change, (std::vector<int>{0, 2, 2, 3, 3, 0}));
    EXPECT_FALSE(driver.SavePng(host, "tab_control.png").empty());
}

TEST_F(TabControlTest, ParentRefusingTheChangeKeepsTheTab) {
    HWND tabs = MakeTabs(0, {"行情", "资讯"});
    // Gives 1 for TCN_SELCHANGING, which refuses the change, and 0 for every other notice.
    g_tabs.answer = [](NMHDR* nm) -> LRESULT { return nm->code == TCN_SELCHANGING; };
    ClickTab(tabs, 1);
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 0);
    for (UINT code : g_tabs.codes)
        EXPECT_NE(code, TCN_SELCHANGE);
}

TEST_F(TabControlTest, ProgramChoiceSendsNoNotices) {
    HWND tabs = MakeTabs(0, {"行情", "资讯", "公告"});
    // The answer is the tab chosen before, 0; an index with no tab behind it gives -1.
    EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 2, 0), 0);
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessage(tabs, TCM_SETCURSEL, 7, 0), -1);
    EXPECT_TRUE(g_tabs.codes.empty());
    // Deleting the chosen tab leaves none chosen; the choice does not pass to a neighbour.
    SendMessage(tabs, TCM_DELETEITEM, 2, 0);
    EXPECT_EQ(SendMessage(tabs, TCM_GETCURSEL, 0, 0), -1);
    TCITEM item;
    char text[16];
    item.mask = TCIF_TEXT | TCIF_PARAM;
    // The caller supplies the buffer and its length, and the control copies the title into it.
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(SendMessage(tabs, TCM_GETITEM, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(text, "资讯");
    EXPECT_EQ(item.lParam, 101);
}

TEST_F(TabControlTest, PagesAreaRoundTripsAndLiesBelowTheTabs) {
    HWND tabs = MakeTabs(0, {"一", "二"});
    RECT client;
    GetClientRect(tabs, &client);
    RECT page = client;
    // FALSE turns the control's whole area into the area for a page, and TRUE goes the other way,
    // so applying both must give back the client rectangle exactly.
    SendMessage(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    RECT tab{};
    SendMessage(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_GE(page.top, tab.bottom);
    EXPECT_GT(page.left, client.left);
    RECT back = page;
    SendMessage(tabs, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.left, client.left);
    EXPECT_EQ(back.top, client.top);
    EXPECT_EQ(back.right, client.right);
    EXPECT_EQ(back.bottom, client.bottom);
    TCHITTESTINFO hit;
    hit.pt = POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    EXPECT_EQ(SendMessage(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0);
    EXPECT_EQ(hit.flags, TCHT_ONITEMLABEL);
    // A point in the page area, below the tabs, belongs to none of them.
    hit.pt = POINT{200, 150};
    EXPECT_EQ(SendMessage(tabs, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
}

TEST_F(TabControlTest, OwnerDrawnTabsAreDrawnByTheParent) {
    HWND tabs = MakeTabs(TCS_OWNERDRAWFIXED | TCS_FIXEDWIDTH, {"A", "B", "C"});
    SendMessage(tabs, TCM_SETITEMSIZE, 0, MAKELPARAM(60, 22));
    SendMessage(tabs, TCM_SETCURSEL, 1, 0);
    // Cleared after the size and choice are set, so the list holds only the repaint that follows.
    g_tabs.drawn.clear();
    // RDW_UPDATENOW paints before the call returns, so the list can be checked at once.
    RedrawWindow(tabs, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The chosen tab comes last, after its neighbours, so whatever it overlaps ends up beneath it.
    EXPECT_EQ(g_tabs.drawn, (std::vector<UINT>{0, 2, 1}));
    RECT r{};
    SendMessage(tabs, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    // With TCS_FIXEDWIDTH the width comes from TCM_SETITEMSIZE, not from the title.
    EXPECT_EQ(r.right - r.left, 60);
    HDC dc = GetDC(tabs);
    EXPECT_EQ(GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(200, 0, 0));
    SendMessage(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2), RGB(0, 0, 200));
    ReleaseDC(tabs, dc);
    EXPECT_FALSE(driver.SavePng(host, "tab_control_owner_draw.png").empty());
}

}  // namespace tab_control_test

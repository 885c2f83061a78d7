// A layout of the user's own, made and changed from the 版面 menu in the logged-on frame: the
// information bar names the layout on show after each of the menu's layout commands, a new cell
// says what it is and offers the cell menu on a right click, and each cell type of the menu puts
// a view of that type into the cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/wnd_dc.h"
#include "terminal/tests/walk/walk_fixture.h"
#include "util/settings_functions.h"
#include "tests/support/quote_sheet_probe.h"
#include "views/browser/qv_browser.h"
#include "views/ticker/ib_objects.h"
#include "views/ticker/info_status_bar.h"

namespace {

using termtest::Answers;
using termtest::MenuItemId;

// What the information bar names as the layout on show.
std::string NamedLayout(CMainFrame* frame) {
    for (const auto& object : frame->GetInfoBar().Objects())
        if (auto* layout = dynamic_cast<CQVLayoutIBObj*>(object.get()))
            return layout->Text();
    return "(no layout cell)";
}

std::string CurrentLayout(CMainFrame* frame) {
    std::string name;
    frame->GetCurrentLayoutName(name);
    return name;
}

// The views of the layout on show.
std::vector<CQVBaseView*> LayoutViews(CMainFrame* frame) {
    std::vector<CView*> views;
    frame->GetLayoutWindow()->GetCurrentSchemeViews(views);
    std::vector<CQVBaseView*> out;
    for (CView* v : views)
        if (auto* base = dynamic_cast<CQVBaseView*>(v))
            out.push_back(base);
    return out;
}

// Whether a band across the middle of the view's area shows something of `colour`: the word a
// plain view draws there.
bool ShowsColourMidway(CQVBaseView* view, COLORREF colour) {
    CClientDC dc(view);
    RECT r{};
    view->GetClientRect(&r);
    const int middle = (r.top + 21 + r.bottom) / 2;
    for (int y = middle - 16; y < middle + 16; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (dc.GetPixel(x, y) == colour)
                return true;
    return false;
}

// Whether the window's area is `colour` all over, looked at every few pixels.
bool AllOf(HWND hwnd, COLORREF colour) {
    CClientDC dc(CWnd::FromHandle(hwnd));
    RECT r{};
    GetClientRect(hwnd, &r);
    for (int y = r.top; y < r.bottom; y += 4)
        for (int x = r.left; x < r.right; x += 4)
            if (dc.GetPixel(x, y) != colour)
                return false;
    return r.right > r.left && r.bottom > r.top;
}

class UserLayoutTest : public walktest::WalkTest {
protected:
    // Chooses the item at the end of `path` (below 版面) on the frame's menu bar.
    void Command(CMainFrame* frame, std::vector<std::string> path) {
        path.insert(path.begin(), "版面(&L)");
        const UINT id = MenuItemId(frame->GetFrameMenu() ? frame->GetFrameMenu()->m_hMenu : nullptr, path);
        ASSERT_NE(id, 0u) << path.back();
        PostMessage(frame->m_hWnd, WM_COMMAND, id, 0);
    }
};

TEST_F(UserLayoutTest, TheBarNamesTheLayoutOnShowAndANewCellSaysWhatItIsAndTakesItsType) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    const std::string first = CurrentLayout(frame);
    ASSERT_EQ(NamedLayout(frame), first);

    Answers answers(driver);
    const auto name = [&](const char* text) {
        answers.Dialog([text](HWND prompt) {
            SetDlgItemText(prompt, 7001, text);
            qvp::AnswerDialog(prompt, IDOK);
        });
    };
    Command(frame, {"编辑版面"});
    name("mine");
    Command(frame, {"新建版面"});
    ASSERT_TRUE(WaitFor([&] { return answers.Done() && CurrentLayout(frame) == "mine"; })) << "no new layout";
    EXPECT_EQ(NamedLayout(frame), "mine") << "新建版面";

    // The new layout's one cell: a plain view, which says so, and whose right click offers the
    // layout's cell menu.
    std::vector<CQVBaseView*> views = LayoutViews(frame);
    ASSERT_EQ(views.size(), 1u);
    CQVBaseView* cell = views.front();
    EXPECT_EQ(cell->GetClassName(), "CQVBaseView");
    cell->RedrawWindow();
    EXPECT_TRUE(ShowsColourMidway(cell, QV_GetSysColor("Text", RGB(0, 0, 0))))
        << "the new cell says nothing on its background";
    qvp::HeadlessDriver::SavePng(frame->m_hWnd, "new_layout_cell.png");

    std::string chosen;
    bool menuUp = false;
    driver.Script([&] {
        const std::vector<HMENU> open = qvp::TrackedPopupMenus();
        menuUp = !open.empty();
        chosen = ChooseTracked(MenuItemId(open.empty() ? nullptr : open.front(), {"插入列（右）"}));
    });
    driver.Click(cell->m_hWnd, Inside(cell->m_hWnd), qvp::MouseButton::Right);
    EXPECT_TRUE(WaitFor([&] { return LayoutViews(frame).size() == 2; }, 5000))
        << (menuUp ? "the cell menu's 插入列（右） inserted nothing" : "a right click on the cell shows no menu");
    EXPECT_EQ(chosen, "插入列（右）");
    driver.ClearScript();

    // Each cell type of the menu puts a view of that type into the cell the user is on, which
    // shows it: a web view with no page yet is a blank page, not what the cell showed before.
    Command(frame, {"设置单元格类型", "行情报价"});
    EXPECT_TRUE(WaitFor([&] { return qvtest::VisibleSheet(frame->m_hWnd) != nullptr; })) << "no board in the cell";
    Command(frame, {"设置单元格类型", "网页"});
    CQVBrowser* web = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        web = dynamic_cast<CQVBrowser*>(ViewNamed(frame, "CQVBrowser"));
        return web && web->IsWindowVisible();
    }, 5000)) << "the cell keeps its view";
    if (web) {
        RunAsTheProgram();
        EXPECT_EQ(qvtest::VisibleSheet(frame->m_hWnd), nullptr);
        EXPECT_TRUE(AllOf(web->Browser().m_hWnd, RGB(255, 255, 255))) << "the web view shows what the cell showed before";
        qvp::HeadlessDriver::SavePng(frame->m_hWnd, "new_layout_web_cell.png");
    }

    // The layout's name changed by the menu, and the layout that shows after a removal.
    Command(frame, {"保存版面"});
    name("ours");
    Command(frame, {"重命名版面"});
    ASSERT_TRUE(WaitFor([&] { return answers.Done() && CurrentLayout(frame) == "ours"; })) << "not renamed";
    EXPECT_EQ(NamedLayout(frame), "ours") << "重命名版面";
    answers.Box(IDOK);
    Command(frame, {"删除版面"});
    ASSERT_TRUE(WaitFor([&] { return answers.Done() && CurrentLayout(frame) != "ours"; })) << "not removed";
    EXPECT_EQ(NamedLayout(frame), CurrentLayout(frame)) << "删除版面";
}

}  // namespace

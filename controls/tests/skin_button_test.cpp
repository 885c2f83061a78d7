// The skin button: cells cut from one strip, hover kept by the 100 ms timer on the test clock,
// the selected cell kept after the mouse leaves, see-through colours, the hand cursor and the
// tip, and skins that fail to load or name their file relative to the program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "controls/layout/skin_button.h"
#include "controls/tests/skin_fixture.h"
#include "controls/tests/widget_host.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/resources.h"
#include "platform/controls/tooltip.h"
#include "platform/sys/path.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/install_tree.h"

namespace {

using qvctest::PixelAt;

// Dresses a skin button with a small strip drawn by the test itself, then moves the pointer and
// the clock and tells from one pixel which cell is on show. Blue means the normal cell and orange
// the selected or hover cell, while the magenta corner serves the see-through cases. Pointer moves
// and due timers take effect only when the message loop runs, so the tests read the button through
// a helper that runs the loop first. Later tests check resource skins and the tip.
constexpr COLORREF kSkinLeftInk = RGB(30, 80, 200), kSkinRightInk = RGB(240, 130, 0), kSkinCorner = RGB(255, 0, 255);

// A 1 x 2 strip of 24 x 24 cells: blue at the left, orange at the right, each cell's top-left
// 4 x 4 corner magenta.
void WriteSkinStrip(const std::string& path, COLORREF left = kSkinLeftInk, COLORREF right = kSkinRightInk) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // the function returns. Binary mode keeps the bytes from being changed as line ends.
    std::ofstream(path, std::ios::binary) << qvtest::BmpFile(48, 24, [&](int x, int y) {
        // The remainder folds the second cell onto the first, so x = 25 counts as 1 and both cells
        // get the corner.
        if (x % 24 < 4 && y < 4)
            return kSkinCorner;
        return x < 24 ? left : right;
    });
}

// Every test gets a new temporary folder with its own strip and a new host. Buttons are locals of
// the test body, so they are gone before TearDown destroys their parent.
class SkinButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateHost(300, 200));
        strip = folder.path("strip.bmp");
        WriteSkinStrip(strip);
    }
    void TearDown() override {
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // The button is 24 x 24, the size of one cell of the strip. A failed ASSERT here only leaves
    // this helper; the calling test goes on.
    void Make(CSkinButton& button, int id = 1, int x = 20) {
        ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(x, 20, x + 24, 44), &host, id));
    }
    // The colour in the middle of the button after the loop settled.
    COLORREF Middle(CSkinButton& button) {
        // Running the loop delivers pending mouse moves, due timer ticks and paints, so a call to
        // Middle is also the step that lets a clock advance take effect.
        driver.RunUntilIdle();
        return PixelAt(button, 12, 12);
    }

    qvtest::TempFolder folder;
    std::string strip;
    qvctest::CRecordingHost host;
    qvp::HeadlessDriver driver;
};

TEST_F(SkinButtonTest, IndexesPickCellsRowByRow) {
    CSkinButton button;
    Make(button);
    struct CellCase {
        int rows, columns, normal, selected, hover;
        RECT n, s, h;
    };
    const CellCase cases[] = {
        {1, 2, 0, 1, 1, {0, 0, 24, 24}, {24, 0, 48, 24}, {24, 0, 48, 24}},
        {1, 1, 0, 0, 0, {0, 0, 48, 24}, {0, 0, 48, 24}, {0, 0, 48, 24}},
        {2, 2, 0, 3, 2, {0, 0, 24, 12}, {24, 12, 48, 24}, {0, 12, 24, 24}},
        {1, 4, 1, 2, 3, {12, 0, 24, 24}, {24, 0, 36, 24}, {36, 0, 48, 24}},
        // No rows or columns count as one rather than dividing by nothing.
        {0, 0, 0, 0, 0, {0, 0, 48, 24}, {0, 0, 48, 24}, {0, 0, 48, 24}},
    };
    for (const CellCase& c : cases) {
        // Cells are numbered along each row. With 2 x 2 on the 48 x 24 strip a cell is 24 x 12,
        // and index 3 is row 3 / 2 = 1, column 3 % 2 = 1, giving (24, 12, 48, 24).
        button.SetBitmap(strip.c_str(), c.rows, c.columns, c.normal, c.selected, c.hover, CSkinButton::kOpaque);
        EXPECT_EQ(CRect(button.NormalCell()), CRect(c.n)) << c.rows << "x" << c.columns;
        EXPECT_EQ(CRect(button.SelectedCell()), CRect(c.s)) << c.rows << "x" << c.columns;
        EXPECT_EQ(CRect(button.HoverCell()), CRect(c.h)) << c.rows << "x" << c.columns;
    }
}

TEST_F(SkinButtonTest, HoverShowsTheOtherCellUntilATickFindsThePointerOutside) {
    // Installed before the button exists, so its hover timer runs on test time from 1000.
    qvp::TestClock clock(1000);
    CSkinButton button;
    Make(button);
    button.SetBitmap(strip.c_str(), 1, 2, 0, 1, 1, CSkinButton::kOpaque);
    EXPECT_EQ(Middle(button), kSkinLeftInk);
    driver.MoveTo(button.m_hWnd, POINT{12, 12});
    EXPECT_EQ(Middle(button), kSkinRightInk);
    EXPECT_TRUE(button.IsHover());
    // Still inside at the tick: the hover stays.
    clock.advance(100);
    EXPECT_EQ(Middle(button), kSkinRightInk);
    // Outside, but the timer has not looked yet.
    driver.MoveTo(host.m_hWnd, POINT{200, 150});
    // The tick at 1100 found the pointer inside and kept the hover. This reaches only 1150; the
    // next tick, at 1200, is the one that sees the pointer outside.
    clock.advance(50);
    EXPECT_EQ(Middle(button), kSkinRightInk);
    EXPECT_TRUE(button.IsHover());
    clock.advance(50);
    EXPECT_EQ(Middle(button), kSkinLeftInk);
    EXPECT_FALSE(button.IsHover());
    // The timer has stopped: further ticks change nothing, a new visit starts it again.
    clock.advance(500);
    EXPECT_EQ(Middle(button), kSkinLeftInk);
    driver.MoveTo(button.m_hWnd, POINT{3, 20});
    EXPECT_EQ(Middle(button), kSkinRightInk);
}

TEST_F(SkinButtonTest, ASelectedButtonKeepsItsCellAfterTheMouseLeaves) {
    qvp::TestClock clock(1000);
    CSkinButton button;
    Make(button);
    button.SetBitmap(strip.c_str(), 1, 2, 0, 1, 1, CSkinButton::kOpaque);
    button.SetSelected(TRUE);
    EXPECT_TRUE(button.bSelected());
    EXPECT_EQ(Middle(button), kSkinRightInk);
    driver.MoveTo(button.m_hWnd, POINT{12, 12});
    driver.RunUntilIdle();
    driver.MoveTo(host.m_hWnd, POINT{200, 150});
    // Long enough for the tick that would end the hover of an unselected button. The selected and
    // hover cells are the same orange one here, so the pixel cannot tell them apart and IsHover is
    // asked as well.
    clock.advance(300);
    EXPECT_EQ(Middle(button), kSkinRightInk);
    EXPECT_TRUE(button.IsHover()) << "the timer keeps running while selected";
    button.SetSelected(FALSE);
    EXPECT_EQ(Middle(button), kSkinRightInk) << "still hovering until the next tick";
    // Deselecting does not end the hover by itself. The timer is still running, and its next tick
    // finds the pointer outside and restores the normal cell.
    clock.advance(100);
    EXPECT_EQ(Middle(button), kSkinLeftInk);
    EXPECT_FALSE(button.IsHover());
}

TEST_F(SkinButtonTest, SeeThroughColoursShowTheParent) {
    struct SeeCase {
        COLORREF transparent;
        COLORREF corner;  // what the corner pixel shows
        COLORREF body;
    };
    // The host's own background, sampled at a spot that none of the buttons below covers.
    const COLORREF face = PixelAt(host, 150, 150);
    const SeeCase cases[] = {
        {CSkinButton::kOpaque, kSkinCorner, kSkinLeftInk},
        {CLR_DEFAULT, face, kSkinLeftInk},  // the strip's top-left pixel
        {kSkinLeftInk, kSkinCorner, face},
    };
    int id = 1;
    for (const SeeCase& c : cases) {
        // Each on fresh ground: the host does not paint its background again.
        CSkinButton button;
        // The ids 1, 2 and 3 put the buttons at x = 30, 60 and 90; each is 24 wide, so none covers
        // ground another has painted.
        Make(button, id, 30 * id);
        ++id;
        button.SetBitmap(strip.c_str(), 1, 2, 0, 1, 1, c.transparent);
        driver.RunUntilIdle();
        // Pixel (1, 1) lies in the 4 x 4 corner and (12, 12) in the cell's body, so each case
        // shows which of the two colours lets the parent through.
        EXPECT_EQ(PixelAt(button, 1, 1), c.corner) << c.transparent;
        EXPECT_EQ(PixelAt(button, 12, 12), c.body) << c.transparent;
    }
}

TEST_F(SkinButtonTest, AMissingSkinDrawsNothingAndRelativeNamesComeFromTheProgramFolder) {
    CSkinButton missing;
    Make(missing, 1);
    const COLORREF face = PixelAt(host, 150, 150);
    missing.SetBitmap(folder.path("no-such.bmp").c_str(), 1, 2, 0, 1, 1, CSkinButton::kOpaque);
    EXPECT_EQ(Middle(missing), face);
    missing.DestroyWindow();

    std::filesystem::create_directories(folder.path("root/Bin"));
    std::filesystem::create_directories(folder.path("root/Sys/res"));
    std::filesystem::create_directories(folder.path("cwd/Bin"));
    std::filesystem::create_directories(folder.path("cwd/Sys/res"));
    WriteSkinStrip(folder.path("root/Sys/res/close.bmp"));
    WriteSkinStrip(folder.path("cwd/Sys/res/close.bmp"), RGB(0, 200, 0), RGB(0, 200, 0));  // a decoy
    const std::string old_cwd = std::filesystem::current_path();
    // Seen from here the relative name leads to the green decoy, and seen from the program folder
    // to the blue strip, so the colour tells which folder was used.
    std::filesystem::current_path(folder.path("cwd/Bin"));
    qvp::SetProgramDirForTests(folder.path("root/Bin"));
    CSkinButton relative;
    Make(relative, 2);
    relative.SetBitmap("..\\Sys\\res\\close.bmp", 1, 2, 0, 1, 1, CSkinButton::kOpaque);
    // The working directory belongs to the whole process, so it is put back before the check.
    // Painting happens only after that, so the file must have been located during SetBitmap.
    std::filesystem::current_path(old_cwd);
    qvp::SetProgramDirForTests("");
    EXPECT_EQ(Middle(relative), kSkinLeftInk);
}

TEST_F(SkinButtonTest, TheHandCursorAndTheTip) {
    CSkinButton button;
    Make(button);
    // WPARAM names the window under the pointer; LPARAM holds the hit-test code and the mouse
    // message. TRUE says the cursor has been set, so no further processing replaces it.
    EXPECT_EQ(button.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(button.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              TRUE);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    EXPECT_TRUE(button.SetButtonCursor(arrow));
    button.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(button.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), arrow);
    // A null cursor is reported as FALSE but still has an effect: the arrow is dropped and the
    // next WM_SETCURSOR brings back the hand.
    EXPECT_FALSE(button.SetButtonCursor(nullptr));
    button.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(button.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));

    EXPECT_EQ(button.ToolTip(), nullptr) << "made on first use";
    button.SetToolTipText("关闭");
    ASSERT_NE(button.ToolTip(), nullptr);
    button.SetToolTipText("最大化");
    // The second text replaces the first on the same tool; adding another tool would make the
    // count 2.
    EXPECT_EQ(SendMessage(button.ToolTip(), TTM_GETTOOLCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessage(button.ToolTip(), TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 1000);
    EXPECT_EQ(SendMessage(button.ToolTip(), TTM_GETMAXTIPWIDTH, 0, 0), 200);
    char text[32] = {};
    TOOLINFO ti;
    // The tip finds a tool by its window and id together and copies the text into the buffer
    // given, so all three are filled in before TTM_GETTEXT.
    ti.hwnd = button.m_hWnd;
    ti.uId = 1;
    ti.lpszText = text;
    SendMessage(button.ToolTip(), TTM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(std::string(text), "最大化");
}

}  // namespace

namespace {

TEST_F(SkinButtonTest, ResourceSkinsComeFromTheProgram) {
    constexpr UINT kProgramSkinId = 4301;
    qvp::RegisterResourceImage(AfxGetInstanceHandle(), "BITMAP", kProgramSkinId,
                               qvtest::BmpFile(48, 24, [](int x, int) { return x < 24 ? kSkinLeftInk : kSkinRightInk; }));
    CSkinButton button, missing;
    Make(button, 1);
    Make(missing, 2, 60);
    button.SetBitmap(kProgramSkinId, 1, 2, 0, 1, 1, CSkinButton::kOpaque);
    // This test registers nothing under the next number, so the load fails and the cells stay
    // empty.
    missing.SetBitmap(kProgramSkinId + 1, 1, 2, 0, 1, 1, CSkinButton::kOpaque);
    EXPECT_EQ(Middle(button), kSkinLeftInk);
    EXPECT_EQ(CRect(button.HoverCell()), CRect(24, 0, 48, 24));
    EXPECT_EQ(CRect(missing.NormalCell()), CRect(0, 0, 0, 0)) << "no bitmap, no cells";
    button.SetSelected(TRUE);
    EXPECT_EQ(Middle(button), kSkinRightInk);
}

}  // namespace

namespace {

TEST_F(SkinButtonTest, MessagesBeforeDispatchReachTheTip) {
    qvp::TestClock clock(5000);
    CSkinButton button;
    Make(button);
    button.SetToolTipText("关闭");
    host.SetFocus();
    driver.MoveTo(button.m_hWnd, POINT{12, 12});  // where the pointer is
    // Longer than the tip's delay, so a tip that had heard of the move would be visible by now.
    clock.advance(150);
    driver.RunUntilIdle();
    EXPECT_FALSE(IsWindowVisible(button.ToolTip())) << "the tip hears only what is relayed";
    POINT screen{12, 12};
    ClientToScreen(button.m_hWnd, &screen);
    // The message is built by hand with both positions it carries: client coordinates in LPARAM
    // and the screen point in the last field, hence the conversion above.
    MSG move{button.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(12, 12), GetTickCount(), screen};
    // FALSE lets the message go on to normal dispatch; TRUE would end its processing here and the
    // button would miss the move.
    EXPECT_FALSE(button.PreTranslateMessage(&move)) << "relayed, not eaten";
    clock.advance(150);  // past the 100 ms the tip waits
    driver.RunUntilIdle();
    EXPECT_TRUE(IsWindowVisible(button.ToolTip()));
}

}  // namespace

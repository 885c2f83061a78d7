// Deferred window positioning: a batch moves nothing until it ends, every window hears of its
// move before any window moves, the moves land together and each window repaints once; stale
// windows and batches are refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/headless_driver.h"
#include "platform/ui/tests/ui_test_util.h"

using uitest::MakeWindow;
using uitest::TheLog;

namespace {

// Each test builds a visible frame with children, lets the driver run until idle, clears the
// shared log and then runs a batch, so the log holds only what the batch caused. Positions are
// compared in the parent's client coordinates, and messages by the lines the windows log. The log
// and handlers are shared state, which is why they are reset both before and after each test.
class DeferWindowPosTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::Reset(); }
    void TearDown() override { uitest::Reset(); }

    // Logs "<name>:CHANGING" and lets `adjust` change the move it is told of.
    static void HearsChanging(HWND hwnd, std::function<void(WINDOWPOS*)> adjust = {}) {
        // `adjust` is captured by value because the handler runs long after this call has
        // returned. An empty function means the window only listens.
        uitest::SetHandler(hwnd, [adjust](HWND h, UINT m, WPARAM, LPARAM l, LRESULT*) {
            if (m == WM_WINDOWPOSCHANGING) {
                TheLog().add(uitest::NameOf(h) + ":CHANGING");
                if (adjust)
                    adjust(reinterpret_cast<WINDOWPOS*>(l));
            }
            return false;
        });
    }

    // GetWindowRect answers screen coordinates. Only the top left corner is converted, and the
    // size is carried over unchanged.
    static CRect RectInParent(HWND hwnd) {
        CRect r;
        GetWindowRect(hwnd, &r);
        POINT tl{r.left, r.top};
        ScreenToClient(GetParent(hwnd), &tl);
        return CRect(tl, r.Size());
    }

    // Counts whole lines that match exactly, such as "a:PAINT".
    static long Count(const std::string& line) {
        const auto& lines = TheLog().lines;
        return std::count(lines.begin(), lines.end(), line);
    }

    qvp::HeadlessDriver driver;
};

TEST_F(DeferWindowPosTest, MovesLandTogetherAtTheEndAndEachWindowRepaintsOnce) {
    HWND frame = MakeWindow("frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200));
    HWND a = MakeWindow("a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame);
    HWND b = MakeWindow("b", WS_CHILD | WS_VISIBLE, CRect(60, 0, 110, 50), frame);
    HWND c = MakeWindow("c", WS_CHILD | WS_VISIBLE, CRect(120, 0, 170, 50), frame);
    HearsChanging(a);
    HearsChanging(b);
    // c widens whatever it is given: the batch applies the adjusted move.
    HearsChanging(c, [](WINDOWPOS* pos) { pos->cx += 5; });
    driver.RunUntilIdle();
    // Drops what creation and the first paint logged, so that the checks below see only the batch.
    TheLog().lines.clear();

    // Room for three windows is enough for the four calls below, since the second one for c takes
    // the place of the first.
    HDWP batch = BeginDeferWindowPos(3);
    ASSERT_NE(batch, nullptr);
    batch = DeferWindowPos(batch, a, nullptr, 0, 100, 150, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    // SWP_NOSIZE makes the two zeros meaningless: b keeps its 50 by 50 and ends at (150, 100, 200,
    // 150).
    batch = DeferWindowPos(batch, b, nullptr, 150, 100, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    // This move must leave no trace: c logs CHANGING once, and its final place comes from the next
    // call alone.
    batch = DeferWindowPos(batch, c, nullptr, 1, 1, 1, 1, SWP_NOZORDER);
    batch = DeferWindowPos(batch, c, nullptr, 200, 0, 100, 100, SWP_NOZORDER);  // replaces the move above
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(RectInParent(a), CRect(0, 0, 50, 50)) << "nothing moves before the batch ends";
    EXPECT_TRUE(TheLog().lines.empty());

    EXPECT_TRUE(EndDeferWindowPos(batch));
    EXPECT_EQ(RectInParent(a), CRect(0, 100, 150, 200));
    EXPECT_EQ(RectInParent(b), CRect(150, 100, 200, 150));
    // c was asked to be 100 wide and its handler added 5, so its right edge is 200 + 105 = 305.
    EXPECT_EQ(RectInParent(c), CRect(200, 0, 305, 100));
    // b has no SIZE line because it only moved; a and c changed their size as well.
    EXPECT_EQ(TheLog().only({"CHANGING", "SIZE"}),
              (std::vector<std::string>{"a:CHANGING", "b:CHANGING", "c:CHANGING", "a:SIZE", "c:SIZE"}))
        << "every window hears of its move before any window moves";

    TheLog().lines.clear();
    // Painting waits for the message loop, so the counts are taken only after the driver has run.
    // A count of exactly one catches both a lost repaint and a doubled one.
    driver.RunUntilIdle();
    for (const char* name : {"frame", "a", "b", "c"})
        EXPECT_EQ(Count(std::string(name) + ":PAINT"), 1) << name;
    DestroyWindow(frame);
}

TEST_F(DeferWindowPosTest, UnchangedAndUnredrawnMovesPaintNothing) {
    HWND frame = MakeWindow("frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200));
    HWND a = MakeWindow("a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame);
    HWND b = MakeWindow("b", WS_CHILD | WS_VISIBLE, CRect(60, 0, 110, 50), frame);
    driver.RunUntilIdle();
    TheLog().lines.clear();
    HDWP batch = BeginDeferWindowPos(2);
    // The same place and size a already has, so there is nothing to repaint.
    batch = DeferWindowPos(batch, a, nullptr, 0, 0, 50, 50, SWP_NOZORDER);
    // b really moves, but SWP_NOREDRAW keeps both its new place and the part of the frame it left
    // from being painted.
    batch = DeferWindowPos(batch, b, nullptr, 60, 60, 50, 50, SWP_NOZORDER | SWP_NOREDRAW);
    ASSERT_TRUE(EndDeferWindowPos(batch));
    driver.RunUntilIdle();
    EXPECT_EQ(RectInParent(b), CRect(60, 60, 110, 110));
    EXPECT_TRUE(TheLog().only({"PAINT"}).empty());
    DestroyWindow(frame);
}

TEST_F(DeferWindowPosTest, StaleWindowsAndBatchesAreRefused) {
    HWND frame = MakeWindow("frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200));
    HWND a = MakeWindow("a", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame);
    HWND gone = MakeWindow("gone", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), frame);
    // The handle is kept on purpose after its window is gone, to be offered to a batch below.
    DestroyWindow(gone);

    EXPECT_EQ(DeferWindowPos(nullptr, a, nullptr, 0, 0, 10, 10, 0), nullptr);
    EXPECT_FALSE(EndDeferWindowPos(nullptr));
    EXPECT_EQ(BeginDeferWindowPos(-1), nullptr);

    // Zero is a valid number of windows to announce; only the negative one above is refused.
    HDWP empty = BeginDeferWindowPos(0);
    EXPECT_TRUE(EndDeferWindowPos(empty)) << "an empty batch ends well";
    EXPECT_FALSE(EndDeferWindowPos(empty)) << "a batch ends once";

    HDWP batch = BeginDeferWindowPos(2);
    batch = DeferWindowPos(batch, a, nullptr, 5, 5, 10, 10, SWP_NOZORDER);
    // The result goes into its own variable so that `batch` still names the abandoned batch, which
    // EndDeferWindowPos must then refuse.
    HDWP after_stale = DeferWindowPos(batch, gone, nullptr, 0, 0, 10, 10, SWP_NOZORDER);
    EXPECT_EQ(after_stale, nullptr) << "a stale window abandons the batch";
    EXPECT_FALSE(EndDeferWindowPos(batch));
    // The move of a was accepted before the stale window came, yet it is dropped with the rest.
    EXPECT_EQ(RectInParent(a), CRect(0, 0, 50, 50)) << "an abandoned batch moves nothing";
    DestroyWindow(frame);
}

}  // namespace

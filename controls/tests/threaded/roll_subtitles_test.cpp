// The subtitle roll: where items are placed and when the roll starts over, pausing on hover and
// resuming on leave, clicks reported only for ids of 0 or more, text pieces with coloured
// stretches, bitmap pieces with and without a hot bitmap, the time span taking effect at the
// next start, and items added from a second thread while the roll runs. The picture goes to
// <build>/artifacts/subtitle_roll.png.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "controls/layout/roll_subtitles.h"
#include "controls/tests/widget_host.h"
#include "platform/controls/resources.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/image_files.h"

namespace {

using qvctest::PixelAt;

constexpr COLORREF kRollBack = 0x202020;

// An item of a fixed width that fills its rectangle with one colour (brighter while hot).
class FixedItem : public CSBaseSubtitlesItem {
public:
    // The id goes straight into the base class member, since this class has no other use for it.
    // The hit tests read it back through GetItemID.
    FixedItem(int width, COLORREF color, int id) : width_(width), color_(color) { m_nItemID = id; }
    void CalcSize(CDC*) override {
        // The size does not depend on the device context or a font, so the positions in the tests
        // can be worked out to the pixel.
        m_cx = width_;
        m_cy = 10;
    }
    void Draw(tagSSubtitlesItemDrawStr* draw) override {
        // Bit 0 of flags marks the item under the mouse.
        draw->pDC->FillSolidRect(&draw->rect, (draw->flags & 1) ? HotOf(color_) : color_);
    }
    // Sets the top bit of all three channels: 0x0000C0 becomes 0x8080C0. None of the test colours
    // has all those bits set already, so hot and normal always differ.
    static COLORREF HotOf(COLORREF c) { return c | 0x808080; }

private:
    int width_;
    COLORREF color_;
};

// Opens the protected state the placement rules are written in.
class TestRoll : public CSRollSubtitlesWnd {
public:
    using CSRollSubtitlesWnd::CSRollSubtitlesWnd;
    // Places the roll at a chosen offset without a timer, so a position can be tested in one step.
    // It does not repaint; the tests call Invalidate before reading pixels.
    void SetOffset(int offset) { m_nOffset = offset; }
    CSBaseSubtitlesItem* ItemAt(CPoint pt) {
        // PtInItem walks the item list, which another thread may be adding to, so the lock is held
        // around it.
        qvp::ScopedLock guard(m_lock);
        return PtInItem(pt);
    }
};

struct ClickRecord {
    // Starts at a value that no item in these tests uses, so an id that was never reported cannot
    // be mistaken for -1 or 0.
    int id = -100;
    CObject* data = nullptr;
    int calls = 0;
};
// The callback is a plain function and cannot carry a test object with it, so the record is
// global. SetUp clears it, or clicks would be counted on from an earlier test.
ClickRecord g_roll_clicks;

void RecordRollClick(int id, CObject* data) {
    g_roll_clicks.id = id;
    g_roll_clicks.data = data;
    ++g_roll_clicks.calls;
}

class RollTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_roll_clicks = {};
        host.watched = {WM_NOTIFY};
        ASSERT_TRUE(host.CreateHost(500, 200));
        // The roll is 400 x 24 with control id 77. Nearly all positions below start from its right
        // edge at x = 400, and 77 comes back as the wparam of its notifications.
        ASSERT_TRUE(roll.Create(WS_CHILD | WS_VISIBLE, CRect(20, 20, 420, 44), &host, 77));
        roll.SetBkColor(kRollBack);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        roll.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Three items 100, 80 and 60 wide with ids 0, 1 and -1.
    void AddThree() {
        // The items are made with new and not deleted by the tests: AddItem takes them over, and
        // ClearAllItems or the end of the roll frees them.
        roll.AddItem(new FixedItem(100, 0x0000C0, 0));
        roll.AddItem(new FixedItem(80, 0x00C000, 1));
        roll.AddItem(new FixedItem(60, 0xC00000, -1));
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Moves the test clock by exactly one interval and then handles its timer message.
            // Moving it by several intervals at once could merge the timer messages and lose
            // steps.
            clock.advance(static_cast<uint32_t>(roll.GetTimeSpan()));
            driver.RunUntilIdle();
        }
    }
    // Client point of the host that is (x, y) of the roll.
    CPoint InHost(int x, int y) { return CPoint(20 + x, 20 + y); }

    qvp::TestClock clock{1000};
    qvctest::CRecordingHost host;
    // The pointer is handed back with each click and is not used as a CObject here; the click test
    // only compares its address. The host is declared earlier, so it exists before the roll and
    // outlives it.
    TestRoll roll{reinterpret_cast<CObject*>(&host)};
    qvp::HeadlessDriver driver;
};

TEST_F(RollTest, StartsOverWhenTheOffsetReachesTotalWidthPlusStrip) {
    AddThree();
    EXPECT_EQ(roll.GetTotalWidth(), 240);  // separators not counted
    EXPECT_EQ(roll.GetStripRect().Width(), 400);
    roll.Start();
    // A tick moves the roll by 2, so 319 ticks give 638. The next would reach 240 + 400 = 640, and
    // there the offset goes back to 0 and is never seen as 640.
    Tick(319);
    EXPECT_EQ(roll.GetOffset(), 638);
    Tick();
    EXPECT_EQ(roll.GetOffset(), 0);
    Tick();
    EXPECT_EQ(roll.GetOffset(), 2);
}

// An item's left edge is 400 - offset, plus the widths before it, plus 50 for each separator
// before it. At 340 the three cover 60 to 159, 210 to 289 and 340 to 399. Their widths differ, so
// the width found tells which item was hit.
TEST_F(RollTest, ItemsArePlacedFromTheRightEdgeWithSeparators) {
    AddThree();
    struct PlaceCase {
        int offset;
        int x;
        int expected_width;  // of the item found there, 0 for none
    } cases[] = {
        {0, 399, 0},   {1, 399, 100}, {100, 300, 100}, {100, 299, 0},   {150, 399, 0},
        {151, 399, 80}, {640, 39, 0},  {640, 40, 60},   {640, 99, 60},   {640, 100, 0},
        {340, 59, 0},  {340, 60, 100}, {340, 159, 100}, {340, 160, 0},   {340, 210, 80},
        {340, 289, 80}, {340, 290, 0}, {340, 340, 60},  {340, 399, 60},  {400, 0, 100},
        {400, 229, 80}, {400, 279, 0}, {400, 280, 60},
    };
    for (const PlaceCase& c : cases) {
        // The cases sit on both sides of an edge. At 150 the first item ends at 349 and its
        // separator fills 350 to 399, so x 399 is empty; at 151 the second item's first column
        // arrives there.
        roll.SetOffset(c.offset);
        CSBaseSubtitlesItem* item = roll.ItemAt(CPoint(c.x, 5));
        EXPECT_EQ(item ? item->GetSize().cx : 0, c.expected_width) << "offset " << c.offset << " x " << c.x;
    }
    // On pixels: at 640 the last item covers x 40 to 99 of the strip.
    roll.SetOffset(640);
    roll.Invalidate(FALSE);
    driver.RunUntilIdle();
    EXPECT_EQ(PixelAt(roll, 39, 5), kRollBack);
    EXPECT_EQ(PixelAt(roll, 40, 5), 0xC00000u);
    EXPECT_EQ(PixelAt(roll, 99, 5), 0xC00000u);
    EXPECT_EQ(PixelAt(roll, 100, 5), kRollBack);
}

TEST_F(RollTest, MarginsMoveTheStripAndHitTesting) {
    AddThree();
    // The order is left, top, right, bottom. The strip becomes 400 - 10 - 6 = 384 wide and 24 - 4
    // - 2 = 18 high.
    roll.SetSpace(10, 4, 6, 2);
    roll.SetStyleEx(CSRollSubtitlesWnd::kStyleFrame);
    roll.SetBorderColor(0x00FFFF);
    EXPECT_EQ(roll.GetStripRect(), CRect(0, 0, 384, 18));
    roll.SetOffset(1);  // the first item's first column at the strip's right edge
    // GetStripRect starts at (0, 0), but hit points are in the roll's client area, so the left
    // margin of 10 and the top margin of 4 are added. The last strip column, 383, is client column
    // 393.
    CSBaseSubtitlesItem* item = roll.ItemAt(CPoint(10 + 383, 4));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetSize().cx, 100);
    EXPECT_EQ(roll.ItemAt(CPoint(10 + 383, 3)), nullptr);  // in the top margin
    roll.Invalidate(FALSE);
    driver.RunUntilIdle();
    EXPECT_EQ(PixelAt(roll, 393, 10), 0x0000C0u);
    EXPECT_EQ(PixelAt(roll, 392, 10), kRollBack);
    EXPECT_EQ(PixelAt(roll, 5, 10), kRollBack);       // left margin
    // The frame runs along the edge of the whole window and not round the strip, so the margins
    // lie between the two.
    EXPECT_EQ(PixelAt(roll, 0, 10), 0x00FFFFu);       // frame
    EXPECT_EQ(PixelAt(roll, 399, 23), 0x00FFFFu);
}

TEST_F(RollTest, HoverPausesAndLeavingResumesEvenAfterStop) {
    AddThree();
    roll.Start();
    Tick(60);  // offset 120: the first item covers x 280 to 379
    ASSERT_EQ(roll.GetOffset(), 120);
    driver.MoveTo(roll.m_hWnd, CPoint(300, 5));
    driver.RunUntilIdle();
    EXPECT_FALSE(roll.IsRunning());
    ASSERT_NE(roll.GetHotItem(), nullptr);
    EXPECT_EQ(roll.GetHotItem()->GetItemID(), 0);
    EXPECT_EQ(PixelAt(roll, 300, 5), FixedItem::HotOf(0x0000C0));
    // The clock runs on for ten intervals, so an unchanged offset means the timer is off and not
    // merely late.
    Tick(10);
    EXPECT_EQ(roll.GetOffset(), 120);  // paused
    driver.MoveTo(host.m_hWnd, CPoint(250, 150));
    driver.RunUntilIdle();
    EXPECT_TRUE(roll.IsRunning());
    EXPECT_EQ(roll.GetHotItem(), nullptr);
    Tick();
    EXPECT_EQ(roll.GetOffset(), 122);

    roll.Stop();
    EXPECT_FALSE(roll.IsRunning());
    EXPECT_EQ(roll.GetOffset(), 0);
    // After Stop the offset is 0 and all items are beyond the right edge, so the mouse enters an
    // empty strip. Entering starts nothing, but leaving starts the roll whether or not hovering
    // had paused it.
    driver.MoveTo(roll.m_hWnd, CPoint(100, 5));
    driver.RunUntilIdle();
    EXPECT_FALSE(roll.IsRunning());
    driver.MoveTo(host.m_hWnd, CPoint(250, 150));
    driver.RunUntilIdle();
    EXPECT_TRUE(roll.IsRunning());
    Tick();
    EXPECT_EQ(roll.GetOffset(), 2);
}

TEST_F(RollTest, ClicksAreReportedOnlyForIdsOfZeroOrMore) {
    AddThree();
    roll.m_pfnClick = RecordRollClick;
    roll.SetOffset(640);  // the id -1 item at 40..99
    driver.Click(roll.m_hWnd, CPoint(50, 5));
    driver.RunUntilIdle();
    EXPECT_TRUE(host.Of(WM_NOTIFY).empty());
    // Neither the callback nor the notification may fire for a negative id. Such an item still
    // lights up, so the id decides about the report and not about the hit.
    EXPECT_EQ(g_roll_clicks.calls, 0);
    ASSERT_NE(roll.GetHotItem(), nullptr);  // still lit under the mouse
    EXPECT_EQ(roll.GetHotItem()->GetItemID(), -1);

    roll.SetOffset(400);  // id 0 at 0..99, id 1 at 150..229
    driver.Click(roll.m_hWnd, CPoint(160, 5));
    driver.RunUntilIdle();
    auto notes = host.Of(WM_NOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    // The notification carries the clicked item's id as its code and the control's id as wparam.
    // The callback gets the same item id together with the pointer given to the constructor.
    EXPECT_EQ(notes[0].code, 1);
    EXPECT_EQ(notes[0].wparam, 77u);
    EXPECT_EQ(g_roll_clicks.calls, 1);
    EXPECT_EQ(g_roll_clicks.id, 1);
    EXPECT_EQ(g_roll_clicks.data, reinterpret_cast<CObject*>(&host));

    driver.Click(roll.m_hWnd, CPoint(120, 5));  // in a separator
    driver.RunUntilIdle();
    EXPECT_EQ(host.Of(WM_NOTIFY).size(), 1u);
    // Id 0 is the lowest that is reported. This guards against a test for ids above 0, which would
    // lose the first item's clicks.
    driver.Click(roll.m_hWnd, CPoint(0, 5));
    driver.RunUntilIdle();
    ASSERT_EQ(host.Of(WM_NOTIFY).size(), 2u);
    EXPECT_EQ(host.Of(WM_NOTIFY)[1].code, 0);
}

TEST_F(RollTest, TimeSpanWaitsForRestart) {
    AddThree();
    roll.Start();
    Tick(3);
    roll.SetTimeSpan(200);
    // Moves the clock directly, since Tick would now step by the new 200 ms. The offset was 6
    // after three ticks and goes to 8 after 50 ms, so the running timer keeps its old interval.
    clock.advance(50);
    driver.RunUntilIdle();
    EXPECT_EQ(roll.GetOffset(), 8);  // still every 50 ms
    roll.Start();                    // already running: nothing changes
    clock.advance(50);
    driver.RunUntilIdle();
    EXPECT_EQ(roll.GetOffset(), 10);
    roll.Restart();
    EXPECT_EQ(roll.GetOffset(), 0);
    // Restart rewinds and sets the timer anew. Nothing moves at 199 ms and the step comes at 200,
    // so the new interval is in force and counted from the restart.
    clock.advance(199);
    driver.RunUntilIdle();
    EXPECT_EQ(roll.GetOffset(), 0);
    clock.advance(1);
    driver.RunUntilIdle();
    EXPECT_EQ(roll.GetOffset(), 2);
    roll.Pause();
    clock.advance(400);
    driver.RunUntilIdle();
    EXPECT_EQ(roll.GetOffset(), 2);  // pause keeps the offset
}

TEST_F(RollTest, ClearAllItemsEmptiesAndRewinds) {
    AddThree();
    roll.SetOffset(100);
    driver.MoveTo(roll.m_hWnd, CPoint(350, 5));
    driver.RunUntilIdle();
    ASSERT_NE(roll.GetHotItem(), nullptr);
    roll.ClearAllItems();
    EXPECT_EQ(roll.GetItemCount(), 0u);
    EXPECT_EQ(roll.GetTotalWidth(), 0);
    EXPECT_EQ(roll.GetOffset(), 0);
    // The hot item was one of those just freed, so the roll has to forget it as well; the next
    // repaint or mouse move would otherwise use a dead pointer.
    EXPECT_EQ(roll.GetHotItem(), nullptr);
    roll.Invalidate(FALSE);
    driver.RunUntilIdle();
    EXPECT_EQ(PixelAt(roll, 350, 5), kRollBack);
}

TEST(RollTextPieces, StretchesCutTheTextInOrder) {
    using Piece = CSTextSubtitlesItem::Piece;
    // These are small numbers to tell the colours apart when compared; nothing is drawn with them.
    constexpr COLORREF n = 1, h = 2;
    // Stretches are taken in the order they were added, and one that starts before the end of the
    // last is skipped whole. With 1 to 2 taken, a stretch at 2 is dropped and 3 to 5 stay plain.
    // One starting inside the text is cut at its end, and an empty one still splits the text: 2
    // letters, then 4.
    struct StretchCase {
        const char* name;
        std::vector<CSTextSubtitlesItem::ColorStretch> stretches;
        std::vector<Piece> pieces;
    } cases[] = {
        {"none", {}, {{0, 6, n, h}}},
        {"overlapping second skipped", {{10, 11, 1, 2}, {20, 21, 2, 2}}, {{0, 1, n, h}, {1, 2, 10, 11}, {3, 3, n, h}}},
        {"adjacent", {{10, 11, 0, 2}, {20, 21, 2, 2}}, {{0, 2, 10, 11}, {2, 2, 20, 21}, {4, 2, n, h}}},
        {"whole text", {{10, 11, 0, 6}}, {{0, 6, 10, 11}}},
        {"at the end", {{10, 11, 4, 2}}, {{0, 4, n, h}, {4, 2, 10, 11}}},
        {"past the end is cut", {{10, 11, 4, 9}}, {{0, 4, n, h}, {4, 2, 10, 11}}},
        {"starting past the end", {{10, 11, 8, 2}}, {{0, 6, n, h}}},
        {"empty stretch", {{10, 11, 2, 0}}, {{0, 2, n, h}, {2, 4, n, h}}},
        {"earlier start after a later one", {{10, 11, 3, 1}, {20, 21, 1, 1}}, {{0, 3, n, h}, {3, 1, 10, 11}, {4, 2, n, h}}},
        {"negative start skipped", {{10, 11, -1, 2}}, {{0, 6, n, h}}},
    };
    for (const StretchCase& c : cases) {
        CSTextSubtitlesItem item("ABCDEF", n, h, 3);
        for (const auto& s : c.stretches)
            item.SetTextColor(s.start, s.length, s.normal, s.hot);
        const std::vector<Piece> got = item.GetPieces();
        // Stops here when the counts differ, since the loop below reads both lists by the same
        // index.
        ASSERT_EQ(got.size(), c.pieces.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, c.pieces[i].start) << c.name << " piece " << i;
            EXPECT_EQ(got[i].length, c.pieces[i].length) << c.name << " piece " << i;
            EXPECT_EQ(got[i].normal, c.pieces[i].normal) << c.name << " piece " << i;
            EXPECT_EQ(got[i].hot, c.pieces[i].hot) << c.name << " piece " << i;
        }
    }
    CSTextSubtitlesItem item("ABCDEF", n, h, 3);
    item.SetTextColor(1, 2, 10, 11);
    // A new text drops the old stretches, whose positions would no longer fit it. One piece in the
    // new colours is left.
    item.SetString("XYZ", 4, 5);
    ASSERT_EQ(item.GetPieces().size(), 1u);
    EXPECT_EQ(item.GetPieces()[0].normal, 4u);
}

// Whether any pixel of the column range [x0, x1) of dc's rows has exactly `color`.
bool RollColumnsHold(CDC& dc, int x0, int x1, int height, COLORREF color) {
    // Looks for the exact colour, so blended pixels at the edge of a letter do not count. The
    // upper bound is left out of the range, so neighbouring ranges do not share a column.
    for (int x = x0; x < x1; ++x)
        for (int y = 0; y < height; ++y)
            if (dc.GetPixel(x, y) == color)
                return true;
    return false;
}

TEST(RollTextDrawing, PiecesAreDrawnInTheirColoursNormalAndHot) {
    CFont font;
    font.CreatePointFont(120, "宋体");
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(200, 24, 1, 32, nullptr);
    CBitmap* old_bitmap = dc.SelectObject(&bitmap);
    CFont* old_font = dc.SelectObject(&font);
    CSTextSubtitlesItem item("ABCDEF", 0x0000FF, 0x00FFFF, 1);
    item.SetTextColor(1, 2, 0x00FF00, 0xFF00FF);
    item.SetTextColor(2, 2, 0xFF0000, 0xFF0000);  // starts inside the first: skipped
    item.CalcSize(&dc);
    // The pieces follow each other without a gap: A takes columns 0 to a - 1, BC the next bc
    // columns, and DEF the rest up to the item's width.
    const int a = dc.GetTextExtent("A", 1).cx, bc = dc.GetTextExtent("BC", 2).cx;
    EXPECT_EQ(item.GetSize().cx, dc.GetTextExtent("ABCDEF", 6).cx);
    for (BYTE hot : {0, 1}) {
        dc.FillSolidRect(0, 0, 200, 24, 0xFFFFFF);
        tagSSubtitlesItemDrawStr draw{&dc, RECT{0, 0, 200, 24}, hot};
        item.Draw(&draw);
        const COLORREF plain = hot ? 0x00FFFF : 0x0000FF, stretch = hot ? 0xFF00FF : 0x00FF00;
        EXPECT_TRUE(RollColumnsHold(dc, 0, a, 24, plain)) << int(hot);
        EXPECT_TRUE(RollColumnsHold(dc, a, a + bc, 24, stretch)) << int(hot);
        EXPECT_FALSE(RollColumnsHold(dc, a, a + bc, 24, plain)) << int(hot);
        EXPECT_TRUE(RollColumnsHold(dc, a + bc, item.GetSize().cx, 24, plain)) << int(hot);
        // Blue belongs to the stretch that was skipped. It must not appear anywhere, either normal
        // or hot.
        EXPECT_FALSE(RollColumnsHold(dc, 0, 200, 24, 0xFF0000)) << int(hot);
        EXPECT_FALSE(RollColumnsHold(dc, item.GetSize().cx, 200, 24, plain)) << int(hot);
    }
    // The old objects go back in before the locals are destroyed. The bitmap is destroyed before
    // the device context, and GDI does not delete a bitmap that is still selected.
    dc.SelectObject(old_font);
    dc.SelectObject(old_bitmap);
}

const HINSTANCE kRollTestLibrary = reinterpret_cast<HINSTANCE>(0x39B0);
constexpr UINT kRollNormalBmp = 39001, kRollHotBmp = 39002;

// A 12 x 8 bitmap: the top-left colour (white, transparent) around a 8 x 4 block of `color`.
std::string RollPieceBmp(uint32_t color) {
    // The block covers x 2 to 9 and y 2 to 5, which leaves a border of 2 on all sides. The checks
    // on transparency look at that border.
    return qvtest::BmpFile(12, 8, [color](int x, int y) { return x >= 2 && x < 10 && y >= 2 && y < 6 ? color : 0xFFFFFFu; });
}

TEST(RollCollectionItem, BitmapPiecesWithAndWithoutAHotBitmap) {
    qvp::RegisterResourceImage(kRollTestLibrary, "BITMAP", kRollNormalBmp, RollPieceBmp(0x0000FF));
    qvp::RegisterResourceImage(kRollTestLibrary, "BITMAP", kRollHotBmp, RollPieceBmp(0x00FF00));
    qvp::AddResourceLibrary(kRollTestLibrary);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(100, 20, 1, 32, nullptr);
    CBitmap* old_bitmap = dc.SelectObject(&bitmap);
    struct BitmapCase {
        UINT hot_id;
        BYTE flags;
        COLORREF block;
    } cases[] = {
        {0, 0, 0x0000FF},
        {0, 1, 0x0000FF},  // no hot bitmap: the normal one also while hot
        {kRollHotBmp, 0, 0x0000FF},
        {kRollHotBmp, 1, 0x00FF00},
    };
    for (const BitmapCase& c : cases) {
        CSCollSubtitlesItem item(4);
        item.AddBitmap(kRollNormalBmp, c.hot_id, 9);
        item.AddBitmap(kRollNormalBmp, c.hot_id, 9);
        item.CalcSize(&dc);
        EXPECT_EQ(item.GetSize().cx, 24);
        // Grey differs from the white border and from both block colours, so a border drawn by
        // mistake would show.
        dc.FillSolidRect(0, 0, 100, 20, 0x808080);
        // From left 10 the two 12-wide bitmaps cover 10 to 21 and 22 to 33. With the border taken
        // off, their blocks lie at 12 to 19 and 24 to 31, in rows 8 to 11.
        tagSSubtitlesItemDrawStr draw{&dc, RECT{10, 0, 60, 20}, c.flags};
        item.Draw(&draw);
        // Centred: (20 - 8) / 2 = 6 below the top; the white border is transparent.
        EXPECT_EQ(dc.GetPixel(12, 8), c.block) << c.hot_id << " " << int(c.flags);
        EXPECT_EQ(dc.GetPixel(24, 11), c.block);
        EXPECT_EQ(dc.GetPixel(11, 8), 0x808080u);
        EXPECT_EQ(dc.GetPixel(12, 7), 0x808080u);
        EXPECT_EQ(dc.GetPixel(20, 8), 0x808080u);  // between the two blocks
        EXPECT_EQ(dc.GetPixel(33, 8), 0x808080u);
    }
    {
        // A missing bitmap measures nothing and draws nothing.
        CSCollSubtitlesItem item;
        // Pieces that cannot be drawn stay in the list, so the count is 2 while the width is 0.
        item.AddBitmap(39999u, 0u, 0);
        item.AddString("", 0, 0);
        item.CalcSize(&dc);
        EXPECT_EQ(item.GetSize().cx, 0);
        EXPECT_EQ(item.GetPieceCount(), 2u);
    }
    dc.SelectObject(old_bitmap);
    qvp::RemoveResourceLibrary(kRollTestLibrary);
    qvp::UnregisterResources(kRollTestLibrary);
}

TEST_F(RollTest, ItemsAddedFromASecondThreadWhileRolling) {
    CFont font;
    font.CreatePointFont(90, "宋体");
    roll.SetFont(&font);
    // Steps of 7 move items to the right edge soon, so the mouse meets real items while the list
    // is still growing.
    roll.SetStep(7);
    roll.Start();
    std::atomic<bool> done{false};
    // Adds items as fast as it can while this thread ticks, paints and hovers. All of that uses
    // the item list, so the test puts the roll's lock under load from both sides.
    std::thread filler([&] {
        for (int i = 0; i < 60; ++i)
            roll.AddItem(new CSTextSubtitlesItem("上证指数 " + std::to_string(3000 + i), 0x0000FF, 0xFF0000, i));
        done = true;
    });
    while (!done) {
        Tick();
        driver.MoveTo(roll.m_hWnd, CPoint(390, 5));
        driver.RunUntilIdle();
        // Leaves the roll again in every round. With the mouse resting on an item the roll would
        // stay paused and the ticks would do nothing.
        driver.MoveTo(host.m_hWnd, CPoint(250, 150));
        driver.RunUntilIdle();
    }
    // The thread uses the roll and the flag by reference, so it must have ended before the totals
    // are read and before these locals go.
    filler.join();
    EXPECT_EQ(roll.GetItemCount(), 60u);
    // Each item measured as the window's thread measures it.
    CClientDC window_dc(&roll);
    CFont* old = window_dc.SelectObject(&font);
    int total = 0;
    for (int i = 0; i < 60; ++i)
        total += window_dc.GetTextExtent("上证指数 " + std::to_string(3000 + i)).cx;
    window_dc.SelectObject(old);
    EXPECT_EQ(roll.GetTotalWidth(), total);
    // Guards against both sums being equal because nothing was measured: 60 items of more than 40
    // pixels on average come to over 2400.
    EXPECT_GT(total, 60 * 40);
    Tick(5);
}

TEST_F(RollTest, Picture) {
    CFont font;
    font.CreatePointFont(100, "宋体");
    roll.SetFont(&font);
    qvp::RegisterResourceImage(kRollTestLibrary, "BITMAP", kRollNormalBmp, RollPieceBmp(0x0000FF));
    qvp::AddResourceLibrary(kRollTestLibrary);
    auto* first = new CSTextSubtitlesItem("上证指数 3051.20 涨 1.25%", 0xFFFFFF, 0x00FFFF, 0);
    first->SetTextColor(9, 7, 0x4040FF, 0x00FFFF);
    first->SetTextColor(17, 8, 0x4040FF, 0x00FFFF);
    roll.AddItem(first);
    auto* second = new CSCollSubtitlesItem(1);
    second->AddBitmap(kRollNormalBmp, 0u, 0);
    second->AddString(" 深证成指 ", 0xFFFFFF, 0x00FFFF);
    second->AddString("10234.5", 0x00C000, 0x00FFFF);
    roll.AddItem(second);
    roll.AddItem(new CSTextSubtitlesItem("公告: 收盘后系统维护", 0xC0C0C0, 0x00FFFF, -1));
    roll.SetSpace(2, 2, 2, 2);
    roll.SetStyleEx(CSRollSubtitlesWnd::kStyleFrame);
    roll.SetBorderColor(0x808080);
    // The strip starts with the first item; the mouse lights the second.
    roll.SetOffset(396);
    roll.Invalidate(FALSE);
    // Goes past the left margin, the first item and the 50 of the separator, then 20 into the
    // second item. The width can be read because AddItem has measured the text already.
    driver.MoveTo(roll.m_hWnd, CPoint(2 + first->GetSize().cx + 50 + 20, 10));
    driver.RunUntilIdle();
    EXPECT_EQ(roll.GetHotItem(), second);
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host.m_hWnd, "subtitle_roll.png").empty());
    // The second item draws with the registered bitmap, so the items are freed before the library
    // is taken away.
    roll.ClearAllItems();
    qvp::RemoveResourceLibrary(kRollTestLibrary);
    qvp::UnregisterResources(kRollTestLibrary);
}

}  // namespace

// The colour button, edit and static answering their parent's colour message, the colour list
// box's item colours and selection, one custom font at a time, the clock's text at a fixed time
// and once a second, and the library's images registered under its module handle.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "controls/layout/color_list_box.h"
#include "controls/layout/library_module.h"
#include "controls/layout/simple_controls.h"
#include "controls/layout/time_wnd.h"
#include "controls/tests/widget_host.h"
#include "platform/afx/resource_scope.h"
#include "platform/sys/tick.h"
#include "platform/sys/wall_time.h"
#include "platform/ui/headless_driver.h"
#include "util/auto_dll_resource.h"

namespace {

using qvctest::PixelAt;

// Drives the small colour controls, the colour list box and the clock as children of one host
// window and judges them mainly by the pixels they leave. A test creates its control on the host,
// sets colours or text, lets the driver run until nothing is pending, because invalidating only
// asks for a paint, and then reads pixels back through a client DC. The clock test also puts the
// wall time and the tick count under its own control. The module test needs no window, so it
// stands outside the fixture.
class SimpleControlsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.CreateHost(360, 240)); }
    void TearDown() override {
        host.DestroyWindow();
        // The loop runs once more after the host has gone, so messages left by its destruction do
        // not stay queued.
        driver.RunUntilIdle();
    }
    // Pixels of a window's client area that have exactly this colour.
    static int CountColour(CWnd& wnd, const CRect& area, COLORREF colour) {
        CClientDC dc(&wnd);
        int n = 0;
        // The right and bottom edges are excluded, as usual for a CRect. The match is exact, so a
        // pixel blended from text and background does not count.
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += dc.GetPixel(x, y) == colour;
        return n;
    }

    qvctest::CRecordingHost host;
    qvp::HeadlessDriver driver;
};

TEST_F(SimpleControlsTest, ColourControlsPaintTheirOwnColours) {
    CButtonEx button;
    CEditEx edit;
    CStaticEx label;
    ASSERT_TRUE(button.Create("OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 40), &host, 1));
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 50, 110, 74), &host, 2));
    ASSERT_TRUE(label.Create("价格", WS_CHILD | WS_VISIBLE, CRect(10, 84, 110, 108), &host, 3));
    edit.SetWindowText("600000");
    // The setters and pixel checks below pick entries by position (0 edit, 1 static, 2 button), so
    // reordering the table means changing those indexes too.
    struct ColourCase {
        const char* name;
        CWnd* wnd;
        COLORREF fore, back;
        UINT message;
    } cases[] = {
        {"edit", &edit, RGB(200, 0, 0), RGB(255, 255, 200), WM_CTLCOLOREDIT},
        {"static", &label, RGB(0, 0, 160), RGB(200, 255, 200), WM_CTLCOLORSTATIC},
        {"button", &button, RGB(0, 120, 0), RGB(230, 230, 255), WM_CTLCOLORBTN},
    };
    // Defaults: black on white.
    EXPECT_EQ(label.GetForeColor(), 0u);
    EXPECT_EQ(label.GetBkColor(), 0xFFFFFFu);
    edit.SetForeColor(cases[0].fore), edit.SetBkColor(cases[0].back);
    label.SetForeColor(cases[1].fore), label.SetBkColor(cases[1].back);
    button.SetForeColor(cases[2].fore), button.SetBkColor(cases[2].back);
    for (const ColourCase& c : cases) {
        // The parent does not answer: the control's own object does, with its brush.
        CWindowDC probe(c.wnd);
        // Sent the way the system sends it: the control's DC in WPARAM, its window in LPARAM. The
        // answer is the brush, while the text and background colours are left in the DC, which is
        // why the probe is read afterwards.
        const LRESULT brush = host.SendMessage(c.message, reinterpret_cast<WPARAM>(probe.m_hDC),
                                               reinterpret_cast<LPARAM>(c.wnd->m_hWnd));
        ASSERT_NE(brush, 0) << c.name;
        LOGBRUSH lb{};
        GetObject(reinterpret_cast<HGDIOBJ>(brush), sizeof lb, &lb);
        // The brush fills the area and the DC's background colour fills behind the glyphs, so both
        // must be the same colour or the text would sit in a visible box.
        EXPECT_EQ(lb.lbColor, c.back) << c.name;
        EXPECT_EQ(probe.GetTextColor(), c.fore) << c.name;
        EXPECT_EQ(probe.GetBkColor(), c.back) << c.name;
    }
    host.Invalidate();
    driver.RunUntilIdle();
    CRect r;
    label.GetClientRect(&r);
    // Two pixels in from the bottom right corner lies clear of the short, left-aligned text, so
    // only the background can show there.
    EXPECT_EQ(PixelAt(label, r.right - 2, r.bottom - 2), cases[1].back);
    EXPECT_GT(CountColour(label, r, cases[1].fore), 0) << "the text in the chosen colour";
    edit.GetClientRect(&r);
    EXPECT_GT(CountColour(edit, r, cases[0].fore), 0);
    qvp::HeadlessDriver::SavePng(host.m_hWnd, "color_controls_parts.png");
}

TEST_F(SimpleControlsTest, SetTextFontKeepsOnlyTheLatestFont) {
    CStaticEx label;
    ASSERT_TRUE(label.Create("成交", WS_CHILD | WS_VISIBLE, CRect(10, 10, 150, 40), &host, 3));
    label.SetTextFont(120, "宋体");
    CFont* first = label.GetTextFont();
    ASSERT_NE(first, nullptr);
    // The raw handle is copied out now because the CFont behind the pointer may no longer exist
    // after the second SetTextFont.
    HGDIOBJ first_handle = first->m_hObject;
    EXPECT_EQ(label.SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(first_handle));
    label.SetTextFont(160, "黑体");
    HGDIOBJ second_handle = label.GetTextFont()->m_hObject;
    // The first font is gone (its handle may be reused by the second; the leak checker of the
    // sanitizer run sees a font that was kept).
    if (second_handle != first_handle) {
        // GetObjectType returns 0 for a handle that no longer names a GDI object.
        EXPECT_EQ(GetObjectType(first_handle), 0u) << "the first font is deleted";
    }
    EXPECT_EQ(GetObjectType(second_handle), static_cast<DWORD>(OBJ_FONT));
    // The control must have been handed the new font as well; otherwise it would go on drawing
    // with a deleted handle.
    EXPECT_EQ(label.SendMessage(WM_GETFONT), reinterpret_cast<LRESULT>(second_handle));
    LOGFONTA lf{};
    label.GetTextFont()->GetLogFont(&lf);
    EXPECT_STREQ(lf.lfFaceName, "黑体");
}

TEST_F(SimpleControlsTest, ColourListItemsKeepTheirColoursAlsoWhenSelected) {
    CColorListBox list;
    // LBS_HASSTRINGS makes the list keep the strings itself, which leaves each item's data free to
    // hold its colour. With LBS_OWNERDRAWVARIABLE each item has its own height.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY,
                            CRect(10, 10, 210, 200), &host, 7));
    EXPECT_EQ(list.GetRuntimeClass(), RUNTIME_CLASS(CColorListBox));
    EXPECT_EQ(CRuntimeClass::FromName("CColorListBox"), RUNTIME_CLASS(CColorListBox));
    const COLORREF red = RGB(220, 0, 0), blue = RGB(0, 0, 220), green = RGB(0, 150, 0);
    EXPECT_EQ(list.AddString("系统默认"), 0);
    list.SetTextColor(red);
    EXPECT_EQ(list.AddString("上涨"), 1);
    list.SetTextColor(blue);
    EXPECT_EQ(list.AddString("下跌"), 2);
    // A colour passed with the item applies to that item alone: the next one, added without a
    // colour, is blue again from the last SetTextColor.
    EXPECT_EQ(list.AddString("平盘", green), 3);
    EXPECT_EQ(list.AddString("再跌"), 4);
    struct ItemCase {
        int index;
        COLORREF colour;
    } items[] = {{0, GetSysColor(COLOR_WINDOWTEXT)}, {1, red}, {2, blue}, {3, green}, {4, blue}};
    for (const ItemCase& c : items)
        EXPECT_EQ(list.GetItemData(c.index), c.colour) << c.index;

    list.SetCurSel(1);
    list.Invalidate();
    driver.RunUntilIdle();
    // Rows are as high as their text in the list's own font (11-point Song), so none overlaps.
    CFont own;
    own.CreatePointFont(110, "宋体");
    // Declared after the font, so the DC is released before the font selected into it is deleted.
    CClientDC measure(&list);
    measure.SelectObject(&own);
    for (const ItemCase& c : items) {
        CRect r;
        ASSERT_NE(list.SendMessage(LB_GETITEMRECT, c.index, reinterpret_cast<LPARAM>(&r)), LB_ERR);
        // The row's width is fixed and the height starts at 0; DT_CALCRECT draws nothing and
        // returns the height the wrapped text needs at that width.
        CRect calc(0, 0, r.Width(), 0);
        EXPECT_EQ(r.Height(), measure.DrawText(list.GetText(c.index), &calc, DT_WORDBREAK | DT_CALCRECT))
            << "item " << c.index << " measured in the font that draws it";
        EXPECT_GT(CountColour(list, r, c.colour), 0) << "item " << c.index;
        if (c.index == 1) {
            // One line of highlight across the item gives at most r.Width() pixels, so asking for
            // more rules out a mere outline edge and needs a filled background.
            EXPECT_GT(CountColour(list, r, GetSysColor(COLOR_HIGHLIGHT)), r.Width()) << "highlight behind";
        } else {
            EXPECT_EQ(CountColour(list, r, GetSysColor(COLOR_HIGHLIGHT)), 0) << "item " << c.index;
        }
    }
    qvp::HeadlessDriver::SavePng(host.m_hWnd, "color_controls.png");
}

TEST_F(SimpleControlsTest, TheClockShowsTheTimeOfEachRepaint) {
    std::tm at{};
    // One-digit values show that each field is padded to two digits: 9, 5 and 7 must appear as
    // 09:05:07.
    at.tm_hour = 9, at.tm_min = 5, at.tm_sec = 7;
    qvp::TestWallTime wall(at);
    // Two separate clocks: the wall time decides which text is drawn, the tick count decides when
    // the timer fires. Both are in place before the window is created, so its one-second period
    // counts from 5000.
    qvp::TestClock clock(5000);
    CSTimeWnd clock_wnd;
    ASSERT_TRUE(clock_wnd.Create(WS_CHILD | WS_VISIBLE, CRect(20, 20, 140, 44), &host, 9));
    EXPECT_EQ(CRuntimeClass::FromName("CSTimeWnd"), RUNTIME_CLASS(CSTimeWnd));
    const COLORREF back = RGB(0, 0, 64), fore = RGB(255, 255, 0);
    clock_wnd.SetBkColor(back);
    clock_wnd.SetTextColor(fore);
    clock_wnd.Invalidate();
    driver.RunUntilIdle();

    // What the clock must show, drawn the same way on a bitmap of its size.
    auto expected = [&](const char* text) {
        CClientDC screen(&clock_wnd);
        CDC mem;
        mem.CreateCompatibleDC(&screen);
        CBitmap bm;
        // Made compatible with the window's DC, not the memory DC: a new memory DC holds a
        // one-pixel monochrome bitmap, and a bitmap matching it would lose the colours. The size
        // is the clock's, 140 - 20 by 44 - 20.
        bm.CreateCompatibleBitmap(&screen, 120, 24);
        CBitmap* old = mem.SelectObject(&bm);
        CRect r(0, 0, 120, 24);
        mem.FillSolidRect(&r, back);
        mem.SetTextColor(fore);
        mem.DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        std::vector<COLORREF> px;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                px.push_back(mem.GetPixel(x, y));
        // The bitmap is declared after the memory DC and so destroyed first; it must be out of the
        // DC by then, since a selected bitmap cannot be deleted.
        mem.SelectObject(old);
        return px;
    };
    auto shown = [&] {
        CClientDC dc(&clock_wnd);
        std::vector<COLORREF> px;
        // Same row-by-row order as in the expected picture, so the two vectors compare pixel by
        // pixel.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x)
                px.push_back(dc.GetPixel(x, y));
        return px;
    };
    EXPECT_EQ(shown(), expected("09:05:07"));
    EXPECT_NE(expected("09:05:07"), expected("09:05:08")) << "the comparison sees a changed second";
    qvp::HeadlessDriver::SavePng(host.m_hWnd, "clock.png");

    at.tm_sec = 8;
    wall.set(at);
    // This brings the ticks to 5999, one short of the timer's due time of 6000. The wall time
    // already says 09:05:08, so the old text shows that only a repaint picks it up.
    clock.advance(999);
    driver.RunUntilIdle();
    EXPECT_EQ(shown(), expected("09:05:07")) << "no tick yet";
    clock.advance(1);
    driver.RunUntilIdle();
    EXPECT_EQ(shown(), expected("09:05:08")) << "the tick repaints";

    // A repaint between ticks (the window uncovered) shows the new second at once.
    at.tm_sec = 9;
    wall.set(at);
    clock_wnd.Invalidate();
    driver.RunUntilIdle();
    EXPECT_EQ(shown(), expected("09:05:09"));
    clock_wnd.DestroyWindow();
    // Drains what the destruction itself queued, so the count below covers only what the next five
    // seconds bring. A surviving timer would be due in that span and make it non-zero.
    driver.RunUntilIdle();
    clock.advance(5000);
    EXPECT_EQ(driver.RunUntilIdle(), 0) << "the timer died with the window";
}

TEST(ControlsLibraryModule, ImagesLoadUnderTheModuleHandleWithTheirSizes) {
    HINSTANCE module = QVControlsGetModuleHandle();
    ASSERT_NE(module, nullptr);
    struct ImageCase {
        unsigned id;
        int width, height;
    } bitmaps[] = {
        {IDB_QVC_XSB_THUMB_COLOR, 40, 16}, {IDB_QVC_XSB_VERT, 7, 19}, {IDB_QVC_XSB_LEFT, 16, 16},
        {IDB_QVC_XSB_CHANNEL, 2, 7},       {IDB_QVC_XSB_RIGHT, 16, 16}, {IDB_QVC_XSB_THUMB, 40, 16},
    };
    for (const ImageCase& c : bitmaps) {
        HBITMAP bm = LoadBitmap(module, MAKEINTRESOURCE(c.id));
        ASSERT_NE(bm, nullptr) << c.id;
        BITMAP info{};
        GetObject(bm, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.width) << c.id;
        EXPECT_EQ(info.bmHeight, c.height) << c.id;
        // LoadBitmap hands over a new bitmap each time, which the caller has to delete.
        DeleteObject(bm);
    }
    for (unsigned id : {IDI_QVC_CONNECTED, IDI_QVC_CONNECTING, IDI_QVC_DISCONNECTED, IDI_QVC_NOSERVER}) {
        HICON icon = LoadIcon(module, MAKEINTRESOURCE(id));
        ASSERT_NE(icon, nullptr) << id;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info)) << id;
        BITMAP bm{};
        // GetIconInfo makes copies of the colour and mask bitmaps, and both belong to the caller,
        // hence the two deletions below.
        GetObject(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 32) << id;
        EXPECT_EQ(bm.bmHeight, 32) << id;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    // Without a handle, only inside the library's resource scope or through the search list.
    EXPECT_EQ(LoadBitmap(reinterpret_cast<HINSTANCE>(0x5151), MAKEINTRESOURCE(IDB_QVC_XSB_LEFT)), nullptr);
    {
        // CBitmap::LoadBitmap takes no module and starts from the current resource handle, so
        // while this scope lives the library's images are found by number alone.
        CQVAutoDllResource scope(AfxGetResourceHandle(), module);
        EXPECT_EQ(AfxGetResourceHandle(), module);
        CBitmap bm;
        EXPECT_TRUE(bm.LoadBitmap(IDB_QVC_XSB_RIGHT));
    }
    CBitmap searched;
    EXPECT_TRUE(searched.LoadBitmap(IDB_QVC_DRAW_LAYER)) << "the library is on the search list";
    // A number that is not found gives FALSE, so the success just above is not something any
    // number would get.
    EXPECT_FALSE(CBitmap().LoadBitmap(4999));
}

}  // namespace

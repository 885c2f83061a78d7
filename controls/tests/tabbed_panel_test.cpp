// The tabbed panel: buttons kept in command-id order, selection and popup notifications in
// their order, deleting the selected button, arrow scrolling with repeat on the test clock,
// masked skin corners that a click passes through, skins from files relative to the program
// folder, and button texts cut to a terminated field. Pictures go to <build>/artifacts/.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/layout/tabbed_panel.h"
#include "controls/tests/widget_host.h"
#include "platform/afx/resource_scope.h"
#include "platform/controls/resources.h"
#include "platform/sys/path.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"

namespace {

using qvctest::CRecordingHost;

// Drives a real panel window inside a recording host and compares what it reports with expected
// lists. Skins are BMP files built in memory and registered once for the suite under a made-up
// library handle; each test then calls MakePanel, acts on the panel directly or through the
// headless driver, and reads the notifications with Take. The host's callback is the one place
// where notifications become Note records, and it also supplies the answer to popup questions.
// Posted messages and timers are handled only when the driver runs until idle, so tests do that
// before they look at painted or timed results.
constexpr COLORREF kKey = RGB(255, 0, 255);
const HINSTANCE kPanelTestLibrary = reinterpret_cast<HINSTANCE>(0x7A7A);
constexpr UINT kButtonSkinId = 801, kArrowSkinId = 802, kPopMarkId = 803;

// A 24-bit BMP file of w x h pixels.
std::string PanelBmp(int w, int h, const std::function<COLORREF(int, int)>& pixel) {
    // Each BMP row is padded to a multiple of four bytes: 7 pixels take 21 bytes and become 24,
    // while 40 pixels take 120 and need no padding. The zero-filled string already supplies the
    // padding and the header fields not set below.
    const int row = (w * 3 + 3) & ~3;
    std::string out(54 + static_cast<size_t>(row * h), '\0');
    // Writes the value low byte first, as BMP headers require, whatever the byte order of the
    // machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B', out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    out[26] = 1, out[28] = 24;
    put32(34, static_cast<uint32_t>(row * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A positive height in the header means the bottom row is stored first. Flipping y
            // here lets the callbacks count from the top: with h = 100, file row 0 asks for pixel
            // row 99. The bytes of a pixel follow as blue, green, red.
            const COLORREF c = pixel(x, h - 1 - y);
            const size_t at = 54 + static_cast<size_t>(y * row + x * 3);
            out[at] = static_cast<char>(GetBValue(c));
            out[at + 1] = static_cast<char>(GetGValue(c));
            out[at + 2] = static_cast<char>(GetRValue(c));
        }
    }
    return out;
}

// Five 40 x 20 cells: normal, hover, selected, selected hover, disabled; 4 x 4 key-colour
// corners at the top.
std::string ButtonSkin() {
    const COLORREF cells[5] = {RGB(90, 90, 100), RGB(120, 120, 140), RGB(40, 90, 200), RGB(70, 120, 230),
                               RGB(60, 60, 60)};
    return PanelBmp(40, 100, [&](int x, int y) {
        // The corner test comes before the edge test, so the key colour wins where they overlap.
        // In cell row 0 it covers x 0 to 3 and 36 to 39, in row 3 only x 0 and 39, and from row 4
        // on nothing. The hit tests in MaskedCornersLetClicksThrough rely on exactly these steps.
        const int cell = y / 20, cy = y % 20;
        if (cy < 4 && (x < 4 - cy || x >= 36 + cy))
            return kKey;
        if (cy == 19 || x == 0 || x == 39)
            return RGB(20, 20, 20);
        return cells[cell];
    });
}

class TabbedPanelTest : public ::testing::Test {
public:
    // One notification reduced to values that can be compared. It is public because the stream
    // operator outside the class names it.
    struct Note {
        UINT code;
        // In the item notifications the tests expect 1 for selected, 0 for deselected, 2 for added
        // and 3 for deleted. A popup question has no such flag and keeps -1.
        int index, flag;
        UINT id;
        std::string text;
        bool operator==(const Note&) const = default;
    };

protected:
    static void SetUpTestSuite() {
        qvp::RegisterResourceImage(kPanelTestLibrary, "BITMAP", kButtonSkinId, ButtonSkin());
        // Two columns of 16 pixels, told apart by their blue value, in five rows of 20. Grey falls
        // by 30 a row, from 200 down to 80, so every arrow cell has a colour of its own.
        qvp::RegisterResourceImage(kPanelTestLibrary, "BITMAP", kArrowSkinId, PanelBmp(32, 100, [](int x, int y) {
                                       const int row = y / 20;
                                       return RGB(200 - row * 30, 200 - row * 30, x < 16 ? 230 : 160);
                                   }));
        // A triangle pointing down: its rows hold 7, 5, 3 and 1 black pixels, and the rest is key
        // colour.
        qvp::RegisterResourceImage(kPanelTestLibrary, "BITMAP", kPopMarkId, PanelBmp(7, 4, [](int x, int y) {
                                       return (x >= y && x < 7 - y) ? RGB(0, 0, 0) : kKey;
                                   }));
        // The panel is given bare resource ids without a library handle, so the library has to be
        // on the search list for them to be found.
        qvp::AddResourceLibrary(kPanelTestLibrary);
    }
    static void TearDownTestSuite() { qvp::UnregisterResources(kPanelTestLibrary); }

    void SetUp() override {
        host.watched = {WM_NOTIFY};
        host.on_notify = [this](NMHDR* nm) {
            // The starting values stay for whatever a notification does not carry; TPN_RESIZED,
            // which uses neither structure below, is recorded with its code alone.
            Note n{nm->code, -1, -1, 0, ""};
            if (nm->code == TPN_POPUP) {
                auto* p = reinterpret_cast<tagTPNMPOPUP*>(nm);
                n.index = p->nIndex;
                n.id = p->item.nCmdID;
                // The length is bounded by the field, so a text lacking its terminator cannot make
                // the test read past it. The check into `terminated` further down is what reports
                // such a text.
                n.text = std::string(p->item.szText, strnlen(p->item.szText, sizeof p->item.szText));
                popup_rect = p->rcButton;
                // The answer travels back in the notification's own structure, so it has to be
                // filled in before this callback returns. A test chooses it beforehand through
                // popup_answer; the default one selects nothing.
                p->answer = popup_answer;
            } else if (nm->code != TPN_RESIZED) {
                auto* i = reinterpret_cast<tagTPNMITEM*>(nm);
                n.index = i->nIndex;
                n.flag = i->nFlag;
                n.id = i->item.nCmdID;
                n.text = std::string(i->item.szText, strnlen(i->item.szText, sizeof i->item.szText));
                // Once false it stays false, so a test can check it a single time at its end for
                // all item notifications it caused.
                terminated = terminated && std::memchr(i->item.szText, 0, sizeof i->item.szText) != nullptr;
            }
            notes.push_back(n);
        };
        ASSERT_TRUE(host.CreateHost(520, 200));
    }
    void TearDown() override {
        // The windows must go here and not in the members' destructors: `notes` is declared after
        // `panel` and `host` and is therefore destroyed before them, while the host's callback
        // still appends to it. The last run handles what the destruction left in the queue.
        panel.DestroyWindow();
        host.DestroyWindow();
        driver.RunUntilIdle();
    }
    // Creates the panel 30 pixels high at (10, 10) in the host, by default with the test skins.
    // Creation and skins may notify too, so the queue is run first and the list cleared after it;
    // every test starts with an empty list.
    void MakePanel(DWORD style, int width, bool skins = true) {
        ASSERT_TRUE(panel.Create(CRect(10, 10, 10 + width, 40), &host, 256, WS_VISIBLE | style));
        if (skins) {
            EXPECT_TRUE(panel.SetButtonBitmap(MAKEINTRESOURCE(kButtonSkinId), 0, 0, kKey));
            EXPECT_TRUE(panel.SetPopflagBitmap(MAKEINTRESOURCE(kPopMarkId), CLR_DEFAULT));
        }
        driver.RunUntilIdle();
        notes.clear();
    }
    // Returns the notifications since the last call and empties the list, so each comparison
    // covers one action only.
    std::vector<Note> Take() {
        std::vector<Note> n = notes;
        notes.clear();
        return n;
    }

    CRecordingHost host;
    CSTabbedPanel panel;
    std::vector<Note> notes;
    tagTPTABINFO popup_answer;
    RECT popup_rect{};
    bool terminated = true;
    qvp::HeadlessDriver driver;
};

// Lets gtest print the lists when a comparison fails. It stands in the namespace that encloses the
// fixture, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const TabbedPanelTest::Note& n) {
    return os << "{code " << n.code << " index " << n.index << " flag " << n.flag << " id " << n.id << "}";
}

TEST_F(TabbedPanelTest, ButtonsKeepCommandIdOrderAndTheSelectionMovesUp) {
    MakePanel(0, 400);
    EXPECT_EQ(panel.AddButton(30, "三十", -1), 0);
    // Button 30 is selected while it is alone. Each later insertion lands in front of it, so its
    // index climbs from 0 to 3 while the selected button stays the same.
    panel.SetSelectedIndex(0, FALSE);
    EXPECT_EQ(panel.AddButton(10, "十", -1), 0);
    EXPECT_EQ(panel.GetSelectedIndex(), 1);
    EXPECT_EQ(panel.AddButton(20, "二十", -1), 1);
    EXPECT_EQ(panel.GetSelectedIndex(), 2);
    EXPECT_EQ(panel.AddButton(20, "又二十", -1), 2) << "equal ids go after the existing ones";
    EXPECT_EQ(panel.GetSelectedIndex(), 3);
    std::vector<UINT> ids;
    for (int i = 0; i < panel.GetButtonCount(); ++i) {
        UINT id = 0;
        ASSERT_TRUE(panel.GetButtonCmdId(i, id));
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<UINT>{10, 20, 20, 30}));
    // Only the explicit selection appears as TPN_SELCHANGE. The index shifts caused by insertions
    // are silent, so a listener that stores indexes has to follow TPN_BUTTONADDED as well.
    EXPECT_EQ(Take(), (std::vector<Note>{{TPN_BUTTONADDED, 0, 2, 30, "三十"},
                                          {TPN_SELCHANGE, 0, 1, 30, "三十"},
                                          {TPN_BUTTONADDED, 0, 2, 10, "十"},
                                          {TPN_BUTTONADDED, 1, 2, 20, "二十"},
                                          {TPN_BUTTONADDED, 2, 2, 20, "又二十"}}));
    UINT id = 0;
    std::string text;
    EXPECT_TRUE(panel.GetButtonInfo(1, id, text));
    EXPECT_EQ(text, "二十");
    // With four buttons the valid indexes are 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(panel.GetButtonInfo(4, id, text));
    EXPECT_FALSE(panel.GetButtonCmdId(-1, id));
    // Two buttons share id 20, at 1 and 2; the search returns the first.
    EXPECT_EQ(panel.FindButtonIndex(20), 1);
    EXPECT_EQ(panel.FindButtonIndex(99), -1);
    EXPECT_EQ(panel.GetSelectedCmdId(), 30u);
}

TEST_F(TabbedPanelTest, SelectionAndPopupNotificationsInOrder) {
    MakePanel(0, 500);
    panel.AddButton(10, "上证", -1);
    panel.AddButtonEx(20, "板块", -1, 1);
    panel.AddButton(30, "深证", -1);
    Take();
    // The steps share one panel and run in order, each starting from the selection the one before
    // left. A change is reported as the old button deselected, then the new one selected; a step
    // that changes nothing must give an empty list.
    struct StepCase {
        const char* what;
        std::function<void()> act;
        std::vector<Note> notes;
        int selected;
    } steps[] = {
        {"first selection", [&] { panel.SetSelectedIndex(0, FALSE); }, {{TPN_SELCHANGE, 0, 1, 10, "上证"}}, 0},
        {"again: nothing", [&] { panel.SetSelectedIndex(0, TRUE); }, {}, 0},
        {"a popup button is refused", [&] { panel.SetSelectedIndex(1, TRUE); }, {}, 0},
        {"past the end", [&] { panel.SetSelectedIndex(3, TRUE); }, {}, 0},
        {"moved, without redraw",
         [&] { panel.SetSelectedIndex(2, FALSE); },
         {{TPN_SELCHANGE, 0, 0, 10, "上证"}, {TPN_SELCHANGE, 2, 1, 30, "深证"}},
         2},
        {"popup click left unanswered",
         [&] { driver.Click(panel.m_hWnd, panel.GetButtonRect(1).CenterPoint()); },
         {{TPN_POPUP, 1, -1, 20, "板块"}},
         2},
        {"popup click answered",
         [&] {
             // With an answer, the popup button takes the selection under the answered id and
             // text: index 1 is reported as 2001, not as its own id 20. The old button is
             // deselected only after the question, so an unanswered popup leaves the selection
             // alone.
             popup_answer.nCmdID = 2001;
             std::strcpy(popup_answer.szText, "银行");
             driver.Click(panel.m_hWnd, panel.GetButtonRect(1).CenterPoint());
         },
         {{TPN_POPUP, 1, -1, 20, "板块"}, {TPN_SELCHANGE, 2, 0, 30, "深证"}, {TPN_SELCHANGE, 1, 1, 2001, "银行"}},
         1},
        {"the same popup item again: nothing",
         [&] { driver.Click(panel.m_hWnd, panel.GetButtonRect(1).CenterPoint()); },
         {{TPN_POPUP, 1, -1, 20, "板块"}},
         1},
        {"a click on a plain button",
         [&] {
             popup_answer = tagTPTABINFO();
             driver.Click(panel.m_hWnd, panel.GetButtonRect(0).CenterPoint());
         },
         {{TPN_SELCHANGE, 1, 0, 2001, "银行"}, {TPN_SELCHANGE, 0, 1, 10, "上证"}},
         0},
        {"cleared", [&] { panel.SetSelectedIndex(-1, TRUE); }, {{TPN_SELCHANGE, 0, 0, 10, "上证"}}, -1},
        {"cleared again: nothing", [&] { panel.SetSelectedIndex(-1, TRUE); }, {}, -1},
    };
    for (const StepCase& s : steps) {
        s.act();
        driver.RunUntilIdle();
        EXPECT_EQ(Take(), s.notes) << s.what;
        EXPECT_EQ(panel.GetSelectedIndex(), s.selected) << s.what;
    }
    EXPECT_EQ(CRect(popup_rect), panel.GetButtonRect(1));
    // The last popup choice is still remembered after the selection was cleared, while the
    // selected command id falls back to 0.
    EXPECT_EQ(panel.GetSelectedPopupCmdId(), 2001u);
    EXPECT_EQ(panel.GetSelectedCmdId(), 0u);
}

TEST_F(TabbedPanelTest, DeletingTheSelectedButtonSelectsTheNextPlainOne) {
    // Ids 10 to 50 stand at indexes 0 to 4. When the selected button goes, the search runs forward
    // past popup buttons: with 30 a popup, deleting 20 selects 40, by then at index 2. Deleting
    // the last button falls back to the one before it, but if that is a popup nothing is selected,
    // although plain buttons remain further left. Deleting an unselected button in front of the
    // selection only shifts the index, without TPN_SELCHANGE.
    struct DeleteCase {
        std::vector<int> popups;  // of ids 10..50
        int selected, deleted;
        std::vector<Note> notes;
        int selected_after;
    } cases[] = {
        {{}, 1, 1, {{TPN_SELCHANGE, 1, 0, 20, "b"}, {TPN_BUTTONDELETED, 1, 3, 20, "b"}, {TPN_SELCHANGE, 1, 1, 30, "c"}}, 1},
        {{30}, 1, 1, {{TPN_SELCHANGE, 1, 0, 20, "b"}, {TPN_BUTTONDELETED, 1, 3, 20, "b"}, {TPN_SELCHANGE, 2, 1, 40, "d"}}, 2},
        {{}, 4, 4, {{TPN_SELCHANGE, 4, 0, 50, "e"}, {TPN_BUTTONDELETED, 4, 3, 50, "e"}, {TPN_SELCHANGE, 3, 1, 40, "d"}}, 3},
        {{40}, 4, 4, {{TPN_SELCHANGE, 4, 0, 50, "e"}, {TPN_BUTTONDELETED, 4, 3, 50, "e"}}, -1},
        {{}, 3, 1, {{TPN_BUTTONDELETED, 1, 3, 20, "b"}}, 2},
        {{}, 1, 3, {{TPN_BUTTONDELETED, 3, 3, 40, "d"}}, 1},
        {{}, 1, 7, {}, 1},
    };
    for (const DeleteCase& c : cases) {
        MakePanel(0, 500);
        const char* names[] = {"a", "b", "c", "d", "e"};
        for (int i = 0; i < 5; ++i) {
            const UINT id = 10u * static_cast<UINT>(i + 1);
            panel.AddButtonEx(id, names[i], -1,
                              std::find(c.popups.begin(), c.popups.end(), static_cast<int>(id)) != c.popups.end());
        }
        panel.SetSelectedIndex(c.selected, FALSE);
        Take();
        panel.DeleteButton(c.deleted);
        EXPECT_EQ(Take(), c.notes) << c.selected << " " << c.deleted;
        EXPECT_EQ(panel.GetSelectedIndex(), c.selected_after) << c.selected << " " << c.deleted;
        // The same panel object serves the next case, so its buttons have to be removed by hand;
        // otherwise the next five would be added to the old ones. This also shows that
        // DeleteButton works without a window and ends with no selection.
        panel.DestroyWindow();
        while (panel.GetButtonCount() > 0)  // the records outlive the window
            panel.DeleteButton(0);
        EXPECT_EQ(panel.GetSelectedIndex(), -1);
    }
}

TEST_F(TabbedPanelTest, HeldArrowsRepeatUntilTheEnd) {
    // The repeat is measured on this clock, so no step can come unless the test advances the time
    // and then lets the driver run.
    qvp::TestClock clock(1000);
    MakePanel(0, 200);
    for (UINT i = 1; i <= 8; ++i)
        panel.AddButton(i, ("按钮" + std::to_string(i)).c_str(), -1);
    driver.RunUntilIdle();
    // Arrow states as used here: 0 is ready, 1 held down, 2 disabled. At the start nothing lies to
    // the left, so only the right arrow is ready.
    EXPECT_EQ(panel.GetLeftArrowState(), 2);
    EXPECT_EQ(panel.GetRightArrowState(), 0);
    const CPoint right = panel.GetRightArrowRect().CenterPoint();
    driver.Press(panel.m_hWnd, right);
    driver.RunUntilIdle();
    EXPECT_EQ(panel.GetFirstVisibleIndex(), 1) << "one step at once";
    EXPECT_EQ(panel.GetRightArrowState(), 1);
    EXPECT_EQ(panel.GetLeftArrowState(), 0);
    clock.advance(399);
    driver.RunUntilIdle();
    EXPECT_EQ(panel.GetFirstVisibleIndex(), 1);
    clock.advance(1);
    driver.RunUntilIdle();
    EXPECT_EQ(panel.GetFirstVisibleIndex(), 2) << "after 400 ms";
    // `steps` is the expected first visible index: one step from the press and one after 400 ms.
    // How many follow depends on the text widths, so the loop goes on until the arrow leaves the
    // held state; the limit of 10 ends it should the arrow never do so.
    int steps = 2;
    while (panel.GetRightArrowState() == 1 && steps < 10) {
        clock.advance(99);
        driver.RunUntilIdle();
        EXPECT_EQ(panel.GetFirstVisibleIndex(), steps) << "not before 100 ms";
        clock.advance(1);
        driver.RunUntilIdle();
        ++steps;
        EXPECT_EQ(panel.GetFirstVisibleIndex(), steps);
    }
    EXPECT_EQ(panel.GetRightArrowState(), 2) << "disabled once the last button shows";
    const CRect last = panel.GetButtonRect(7);
    EXPECT_LE(last.right, panel.GetButtonArea().right);
    // Long enough for five more repeats, with the button still held down, so only the end of the
    // row can have stopped the scrolling.
    clock.advance(500);
    driver.RunUntilIdle();
    EXPECT_EQ(panel.GetFirstVisibleIndex(), steps) << "the repeat stopped";
    driver.Release(panel.m_hWnd, right);
    driver.RunUntilIdle();
    // Selecting a button that is scrolled out brings it back.
    panel.SetSelectedIndex(0, TRUE);
    EXPECT_EQ(panel.GetFirstVisibleIndex(), 0);
    EXPECT_EQ(panel.GetLeftArrowState(), 2);
    // EnsureVisible returns true only when it had to scroll: button 0 already shows, 7 is scrolled
    // out, and 8 does not exist.
    EXPECT_FALSE(panel.EnsureVisible(0, TRUE));
    EXPECT_TRUE(panel.EnsureVisible(7, TRUE));
    EXPECT_FALSE(panel.EnsureVisible(8, TRUE));
}

TEST_F(TabbedPanelTest, MaskedCornersLetClicksThrough) {
    MakePanel(0, 400);
    panel.AddButton(10, "甲", -1);
    panel.AddButton(20, "乙", -1);
    driver.RunUntilIdle();
    const CRect r = panel.GetButtonRect(1);
    // Offsets 0 to 3 of the top row are key colour and miss; offset 4 is the first that hits. The
    // right edge misses in row 0 but hits in row 4, below the corner. Arrows answer with codes of
    // their own instead of an index.
    struct HitCase {
        CPoint at;
        int hit;
    } cases[] = {
        {CPoint(r.left, r.top), -1},          {CPoint(r.left + 3, r.top), -1},   {CPoint(r.left + 4, r.top), 1},
        {CPoint(r.right - 1, r.top), -1},     {CPoint(r.right - 1, r.top + 4), 1}, {CPoint(r.left, r.top + 5), 1},
        {CPoint(r.CenterPoint()), 1},         {panel.GetLeftArrowRect().CenterPoint(), TP_HOVER_LEFTARROW},
        {panel.GetRightArrowRect().CenterPoint(), TP_HOVER_RIGHTARROW},
    };
    for (const HitCase& c : cases)
        EXPECT_EQ(panel.HitTestItem(c.at), c.hit) << c.at.x - r.left << "," << c.at.y - r.top;
    driver.Click(panel.m_hWnd, CPoint(r.left + 1, r.top));
    driver.RunUntilIdle();
    EXPECT_EQ(panel.GetSelectedIndex(), -1) << "the corner is not the button";
    driver.Click(panel.m_hWnd, CPoint(r.left + 1, r.top + 6));
    driver.RunUntilIdle();
    EXPECT_EQ(panel.GetSelectedIndex(), 1);
}

TEST_F(TabbedPanelTest, TextsAreCutToATerminatedFieldOfWholeCharacters) {
    MakePanel(0, 500, false);
    // The field holds 32 bytes, of which 31 are text. The double-byte characters take two bytes
    // each, so 16 of them need 32 and only 15 fit, leaving a byte unused rather than half a
    // character. With a leading "a" the same 15 fill all 31 bytes.
    struct TextCase {
        std::string text;
        std::string kept;
    } cases[] = {
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(32, 'b'), std::string(31, 'b')},
        {std::string(40, 'c'), std::string(31, 'c')},
        {[] { std::string s; for (int i = 0; i < 16; ++i) s += "浦"; return s; }(),
         [] { std::string s; for (int i = 0; i < 15; ++i) s += "浦"; return s; }()},
        {"a" + [] { std::string s; for (int i = 0; i < 16; ++i) s += "发"; return s; }(),
         "a" + [] { std::string s; for (int i = 0; i < 15; ++i) s += "发"; return s; }()},
    };
    UINT id = 1;
    for (const TextCase& c : cases) {
        Take();
        const int index = panel.AddButton(id, c.text.c_str(), -1);
        UINT got = 0;
        std::string text;
        ASSERT_TRUE(panel.GetButtonInfo(index, got, text));
        EXPECT_EQ(text, c.kept) << c.text.size();
        auto n = Take();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].text, c.kept);
        ++id;
    }
    // A full 32-byte field handed in without a terminator is read as 31 bytes.
    tagTPTABINFO full;
    // This goes through the overload that takes the whole structure, where the caller fills the
    // text field itself and may leave no terminator.
    full.nCmdID = 99;
    std::memset(full.szText, 'z', sizeof full.szText);
    const int index = panel.AddButton(full, -1);
    UINT got = 0;
    std::string text;
    panel.GetButtonInfo(index, got, text);
    EXPECT_EQ(text, std::string(31, 'z'));
    EXPECT_TRUE(terminated) << "every notified text ends in a terminator";
}

TEST_F(TabbedPanelTest, SkinFilesResolveFromTheProgramFolder) {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char dir_template[] = "/tmp/qv_panel_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string skin = ButtonSkin();
    FILE* f = std::fopen((dir + "/tab.bmp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(skin.data(), 1, skin.size(), f);
    std::fclose(f);
    qvp::SetProgramDirForTests(dir);
    MakePanel(0, 300, false);
    // A failed load must leave the panel as it was, which is why the height is checked before a
    // good file is set.
    EXPECT_FALSE(panel.SetButtonBitmapFile("missing.bmp", 0, 0, kKey));
    EXPECT_EQ(panel.GetProperCtrlHeight(), 20) << "unchanged";
    // The file is 100 pixels high and holds five cells, which gives the height of 20. The window
    // was created 30 high, so the client check below shows that it was really resized.
    EXPECT_TRUE(panel.SetButtonBitmapFile("tab.bmp", 2, 2, kKey));
    EXPECT_EQ(panel.GetProperCtrlHeight(), 20);
    CRect client;
    panel.GetClientRect(&client);
    EXPECT_EQ(client.Height(), 20) << "sized to the cell";
    EXPECT_TRUE(panel.SetButtonBitmapFile((dir + "/tab.bmp").c_str(), 0, 0, kKey)) << "absolute paths as they are";
    EXPECT_FALSE(panel.SetArrowBitmapFile("", kKey));
    qvp::SetProgramDirForTests("");
    // rmdir removes only an empty folder, so the file goes first.
    std::remove((dir + "/tab.bmp").c_str());
    rmdir(dir.c_str());
}

TEST_F(TabbedPanelTest, AutoSizeFollowsTheContent) {
    MakePanel(TPS_AUTOSIZE | TPS_DIVIDER | TPS_BORDER, 100);
    panel.AddButton(1, "一", -1);
    panel.AddButton(2, "二二", -1);
    CRect client;
    panel.GetClientRect(&client);
    // One border pixel on each side, one divider between the two buttons, and the buttons
    // themselves; the height is a 20-pixel cell plus the two border lines. A panel that fits its
    // content has nothing to scroll, hence no arrows and no EnsureVisible.
    EXPECT_EQ(client.Width(), 2 * 1 + 1 + panel.GetButtonWidth(0) + panel.GetButtonWidth(1));
    EXPECT_EQ(client.Height(), 20 + 2);
    EXPECT_TRUE(panel.GetLeftArrowRect().IsRectEmpty());
    EXPECT_FALSE(panel.EnsureVisible(0, TRUE));
}

TEST_F(TabbedPanelTest, Picture) {
    MakePanel(TPS_DIVIDER | TPS_BOLDSELECTED, 420);
    EXPECT_TRUE(panel.SetArrowBitmap(MAKEINTRESOURCE(kArrowSkinId), CLR_NONE));
    CFont font;
    font.CreatePointFont(90, "宋体");
    panel.SetFont(font, TRUE);
    const char* names[] = {"自选股", "沪深A股", "板块", "上证指数", "深证成指", "创业板", "港股"};
    for (UINT i = 0; i < 7; ++i)
        panel.AddButtonEx(i + 1, names[i], -1, i == 2);
    panel.SetSelectedIndex(1, TRUE);
    CSTabbedPanel plain;
    ASSERT_TRUE(plain.Create(CRect(10, 60, 300, 82), &host, 257, WS_VISIBLE | TPS_BORDER | TPS_ARROWSRIGHT));
    plain.SetFont(font, TRUE);
    for (UINT i = 0; i < 5; ++i)
        plain.AddButton(i + 1, names[i], -1);
    plain.SetSelectedIndex(0, TRUE);
    // Everything is repainted before the picture is saved, and the pixel checks below read the
    // same finished painting.
    host.Invalidate();
    driver.RunUntilIdle();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host.m_hWnd, "tabbed_panel.png").empty());
    // The white shadow shows under the plain selected text and not under the bold one, where it
    // would fill the gaps between the strokes.
    auto shadow_pixels = [](CWnd& wnd, const CRect& area) {
        CClientDC dc(&wnd);
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += dc.GetPixel(x, y) == RGB(255, 255, 255);
        return n;
    };
    EXPECT_EQ(shadow_pixels(panel, panel.GetButtonRect(1)), 0) << "bold selected text";
    EXPECT_GT(shadow_pixels(plain, plain.GetButtonRect(0)), 10) << "plain selected text";
    // Beside the arrows no button shows a piece of its text: the shape there is the disabled
    // left arrow, grey over its white copy.
    CClientDC plain_dc(&plain);
    const CRect area = plain.GetButtonArea(), left_arrow = plain.GetLeftArrowRect();
    int disabled = 0;
    for (int y = left_arrow.top; y < left_arrow.bottom; ++y)
        for (int x = left_arrow.left; x < left_arrow.right; ++x)
            disabled += plain_dc.GetPixel(x, y) == RGB(0x70, 0x70, 0x70);
    EXPECT_GT(disabled, 10) << "the left arrow is disabled";
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = plain.GetButtonRect(3).right; x < area.right; ++x)
            EXPECT_NE(plain_dc.GetPixel(x, y), RGB(0xC8, 0xC8, 0xC8)) << "text of a button cut at " << x << "," << y;
    plain.DestroyWindow();
    // `font` ends with this test, but `panel` belongs to the fixture and lives longer, so it must
    // let go of the font first.
    panel.SetFont(nullptr, FALSE);
}

}  // namespace

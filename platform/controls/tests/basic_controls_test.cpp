// Static, button and edit controls: their notifications to the parent as tables, the edit's
// handling of GBK text, styles and undo, owner drawing, and a picture of each control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"

namespace {

// Drives control windows with simulated mouse, key and text input and compares the parent's
// notices, the controls' answers and the drawn pixels with tables. The ControlsTest fixture makes
// a host window whose HostProc records into the globals here, and Make adds a child control to it
// and empties the command log. Tests drain the message queue with Run between an input and reading
// its result. The globals outlive a single test: SetUp clears the log and the draws, while the
// colour test looks after its own two.
std::vector<std::string> g_basic_log;
// Copies, because the structure behind WM_DRAWITEM is only good during the message; the DC in a
// copy must not be used later.
std::vector<DRAWITEMSTRUCT> g_draws;
// While set, the host answers its controls' colour messages with this text colour and notes them.
constexpr COLORREF kNoAnswer = 0xFFFFFFFF;
COLORREF g_label_colour = kNoAnswer;
// Grows only while g_label_colour is set; the test that reads it clears it first.
std::vector<UINT> g_colour_messages;

// Codes of different controls share these numbers, so one case can stand for two names. An
// unlisted code comes out as its number and still shows up in a failed comparison.
std::string CodeName(UINT code) {
    switch (code) {
        case EN_CHANGE: return "EN_CHANGE";
        case EN_UPDATE: return "EN_UPDATE";
        case EN_SETFOCUS: return "EN_SETFOCUS";
        case EN_KILLFOCUS: return "EN_KILLFOCUS";
        case EN_MAXTEXT: return "EN_MAXTEXT";
        case BN_CLICKED: return "CLICKED";  // and STN_CLICKED
        case STN_DBLCLK: return "DBLCLK";
        case BN_SETFOCUS: return "BN_SETFOCUS";
        case BN_KILLFOCUS: return "BN_KILLFOCUS";
        default: return std::to_string(code);
    }
}

LRESULT HostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        // The low word is the control's id and the high word its code, so a click on button 7 is
        // logged as "7:CLICKED".
        g_basic_log.push_back(std::to_string(LOWORD(wparam)) + ":" + CodeName(HIWORD(wparam)));
        return 0;
    }
    if ((message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) && g_label_colour != kNoAnswer) {
        g_colour_messages.push_back(message);
        SetTextColor(reinterpret_cast<HDC>(wparam), g_label_colour);
        // The answer is the brush for the background; the text colour has to be set on the DC the
        // control passed in.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    if (message == WM_DRAWITEM) {
        g_draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
        // Selected and unselected get different fills, so the saved picture shows the state too.
        FillRect(di->hDC, &di->rcItem, GetSysColorBrush((di->itemState & ODS_SELECTED) ? COLOR_HIGHLIGHT : COLOR_INFOBK));
        return TRUE;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

using qvtest::Utf8;

// Holds up to 255 bytes and the terminator. The text comes back as GBK, two bytes for a Chinese
// character, which is how plain literals here are compared.
std::string TextOf(HWND hwnd) {
    char buffer[256];
    GetWindowText(hwnd, buffer, sizeof buffer);
    return buffer;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("ControlHost", HostProc, 300, 200);
        // Messages from creating the host are worked off before the logs are emptied, so they
        // cannot leak into a test.
        driver.RunUntilIdle();
        g_basic_log.clear();
        g_draws.clear();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // `r` gives corners, not a size: the default {10, 10, 150, 34} makes a control of 140 by 24. A
    // child window carries its id in the menu argument.
    HWND Make(const char* cls, const char* text, DWORD style, int id, RECT r = {10, 10, 150, 34}) {
        HWND c = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, host, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                                nullptr);
        driver.RunUntilIdle();
        // Notices sent during creation are dropped, so a test has to make all its controls before
        // the input it wants logged. g_draws is not cleared here.
        g_basic_log.clear();
        return c;
    }
    void Run() { driver.RunUntilIdle(); }
    HWND host = nullptr;
    // As a member it exists before SetUp makes the host and is still there when TearDown destroys
    // it.
    qvp::HeadlessDriver driver;
};

// Each row makes a fresh button, repeats one action and checks the notices, the check state and
// that the button is no longer pushed. A three-state button goes from unchecked to checked to
// indeterminate and back, so two clicks leave it indeterminate and three unchecked.
TEST_F(ControlsTest, ButtonsClickAndCheckByKindAndAction) {
    enum class Act { Click, Space, Message, DragOut };
    struct Case {
        DWORD style;
        Act act;
        int clicks;  // times the action is done
        std::vector<std::string> log;
        LRESULT check;
    };
    const Case cases[] = {
        {BS_PUSHBUTTON, Act::Click, 1, {"7:CLICKED"}, BST_UNCHECKED},
        {BS_PUSHBUTTON, Act::Space, 1, {"7:CLICKED"}, BST_UNCHECKED},
        {BS_PUSHBUTTON, Act::DragOut, 1, {}, BST_UNCHECKED},
        {BS_CHECKBOX, Act::Click, 1, {"7:CLICKED"}, BST_UNCHECKED},  // the parent checks it
        {BS_AUTOCHECKBOX, Act::Click, 1, {"7:CLICKED"}, BST_CHECKED},
        {BS_AUTOCHECKBOX, Act::Space, 2, {"7:CLICKED", "7:CLICKED"}, BST_UNCHECKED},
        {BS_AUTO3STATE, Act::Message, 2, {"7:CLICKED", "7:CLICKED"}, BST_INDETERMINATE},
        {BS_AUTO3STATE, Act::Message, 3, {"7:CLICKED", "7:CLICKED", "7:CLICKED"}, BST_UNCHECKED},
        {BS_AUTORADIOBUTTON, Act::Click, 2, {"7:CLICKED", "7:CLICKED"}, BST_CHECKED},
        {BS_GROUPBOX, Act::Message, 1, {}, BST_UNCHECKED},
    };
    // The row's number, printed on failure since the rows have no names.
    int n = 0;
    for (const Case& c : cases) {
        HWND b = Make(WC_BUTTON, "按钮", c.style, 7);
        for (int i = 0; i < c.clicks; ++i) {
            switch (c.act) {
                case Act::Click: driver.Click(b, POINT{5, 10}); break;
                // The space key goes to the focused window, so the button needs the focus first.
                case Act::Space:
                    SetFocus(b);
                    Run();
                    driver.Key(VK_SPACE);
                    break;
                case Act::Message: SendMessage(b, BM_CLICK, 0, 0); break;
                // The release at (200, 100) lies outside the 140 by 24 button, so it must cancel
                // the click; the pushed state is checked first to prove that the press arrived.
                case Act::DragOut:
                    driver.Press(b, POINT{5, 10});
                    Run();
                    EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED) << "case " << n;
                    driver.MoveTo(b, POINT{200, 100});
                    driver.Release(b, POINT{200, 100});
                    break;
            }
            Run();
        }
        // The log runs over all repeats of the action, so it holds one entry for each click.
        EXPECT_EQ(g_basic_log, c.log) << "case " << n;
        EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.check) << "case " << n;
        EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED) << "case " << n;
        // Every row's button sits in the same place, so the old one has to go before the next can
        // be clicked.
        DestroyWindow(b);
        ++n;
    }
}

TEST_F(ControlsTest, AutoRadioButtonsUncheckOnlyTheirOwnGroup) {
    // WS_GROUP on A and C starts a group at each, in creation order: A and B, then C and D.
    HWND a = Make(WC_BUTTON, "A", BS_AUTORADIOBUTTON | WS_GROUP, 1, {10, 10, 60, 30});
    HWND b = Make(WC_BUTTON, "B", BS_AUTORADIOBUTTON, 2, {60, 10, 110, 30});
    HWND c = Make(WC_BUTTON, "C", BS_AUTORADIOBUTTON | WS_GROUP, 3, {10, 40, 60, 60});
    HWND d = Make(WC_BUTTON, "D", BS_AUTORADIOBUTTON, 4, {60, 40, 110, 60});
    // One button checked in each group, so that the click on B has something to clear in its own
    // group and something to leave alone in the other.
    SendMessage(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
    driver.Click(b, POINT{4, 10});
    Run();
    EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_CHECKED) << "the next group is left alone";
    EXPECT_EQ(SendMessage(d, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlsTest, OwnerDrawButtonAsksTheParentWithItsState) {
    HWND b = Make(WC_BUTTON, "", BS_OWNERDRAW, 9);
    // Make leaves the draws of the first painting in the list; without this, the checks could pass
    // on an entry from before the press.
    g_draws.clear();
    driver.Press(b, POINT{5, 5});
    Run();
    ASSERT_FALSE(g_draws.empty());
    EXPECT_EQ(g_draws.back().CtlType, ODT_BUTTON);
    EXPECT_EQ(g_draws.back().CtlID, 9u);
    EXPECT_TRUE(g_draws.back().itemState & ODS_SELECTED);
    // Taken while the button is still held down, so the picture shows the selected fill.
    qvp::HeadlessDriver::SavePng(host, "controls_button_ownerdraw.png");
    driver.Release(b, POINT{5, 5});
    Run();
    // The last entry now comes from the repaint after the release.
    EXPECT_FALSE(g_draws.back().itemState & ODS_SELECTED);
    EXPECT_EQ(g_basic_log, std::vector<std::string>{"9:CLICKED"});
}

TEST_F(ControlsTest, StaticNotifiesClicksOnlyWithSsNotify) {
    HWND quiet = Make(WC_STATIC, "标签", SS_LEFT, 11, {10, 10, 100, 30});
    HWND loud = Make(WC_STATIC, "链接", SS_LEFT | SS_NOTIFY, 12, {10, 40, 100, 60});
    // The silent label is clicked first; had it reported, its entry would stand ahead of the
    // other's in the log.
    driver.Click(quiet, POINT{5, 5});
    driver.Click(loud, POINT{5, 5});
    Run();
    EXPECT_EQ(g_basic_log, std::vector<std::string>{"12:CLICKED"});
}

TEST_F(ControlsTest, EditNotifiesChangesFocusAndTheLimit) {
    HWND e = Make(WC_EDIT, "", WS_BORDER, 5);
    // Made before the edit gets the focus, because Make would clear the notices already logged.
    HWND other = Make(WC_BUTTON, "x", BS_PUSHBUTTON, 6, {10, 50, 60, 70});
    // The limit counts bytes: "ab" takes two of the three.
    SendMessage(e, EM_LIMITTEXT, 3, 0);
    SetFocus(e);
    Run();
    // Two characters are entered one by one, hence two pairs of update and change in the expected
    // list.
    driver.Commit("ab");
    Run();
    driver.Commit(Utf8(u8"上"));  // two bytes, one left: refused whole
    Run();
    // Taking the focus away brings out the last notice. The button itself reports no focus change,
    // as it lacks the style that asks for it.
    SetFocus(other);
    Run();
    const std::vector<std::string> expected = {"5:EN_SETFOCUS", "5:EN_UPDATE", "5:EN_CHANGE", "5:EN_UPDATE",
                                               "5:EN_CHANGE",   "5:EN_MAXTEXT", "5:EN_KILLFOCUS"};
    EXPECT_EQ(g_basic_log, expected);
    EXPECT_EQ(TextOf(e), "ab");
}

TEST_F(ControlsTest, EditStylesKeysAndUndoOnGbkText) {
    struct Case {
        const char* name;
        DWORD style;
        const char* initial;
        // A step in angle brackets is a key or a command and anything else is committed as text;
        // "<RET>" presses return.
        std::vector<std::string> typed;  // UTF-8 text, or "<BS>", "<DEL>", "<LEFT>", "<HOME>", "<UNDO>", "<SELALL>"
        const char* expected;
    };
    const Case cases[] = {
        {"plain", 0, "", {Utf8(u8"600036招商")}, "600036招商"},
        {"number", ES_NUMBER, "", {Utf8(u8"6a0-0")}, "600"},
        {"upper", ES_UPPERCASE, "", {Utf8(u8"sh600")}, "SH600"},
        {"backspace takes a whole character", 0, "", {Utf8(u8"a上证"), "<BS>"}, "a上"},
        {"delete takes a whole character", 0, "", {Utf8(u8"a上证"), "<HOME>", "<DEL>", "<DEL>"}, "证"},
        {"left steps over a character", 0, "", {Utf8(u8"上证"), "<LEFT>", "x"}, "上x证"},
        {"typing replaces the selection", 0, "", {Utf8(u8"abc"), "<SELALL>", "z"}, "z"},
        {"undo brings back the last change", 0, "", {Utf8(u8"ab"), "<BS>", "<UNDO>"}, "ab"},
        {"read-only ignores keys", ES_READONLY, "固定", {"x", "<BS>"}, "固定"},
        {"password keeps the text", ES_PASSWORD, "", {Utf8(u8"pw上")}, "pw上"},
        {"multi-line takes return", ES_MULTILINE | ES_WANTRETURN, "", {"a", "<RET>", "b"}, "a\r\nb"},
        {"single-line drops return", 0, "", {"a", "<RET>", "b"}, "ab"},
    };
    // A new edit for each row, so text, selection and undo do not carry over from the row before.
    for (const Case& c : cases) {
        HWND e = Make(WC_EDIT, c.initial, WS_BORDER | c.style, 5);
        SetFocus(e);
        Run();
        for (const std::string& step : c.typed) {
            if (step == "<BS>") {
                driver.Key(VK_BACK);
            } else if (step == "<DEL>") {
                driver.Key(VK_DELETE);
            } else if (step == "<LEFT>") {
                driver.Key(VK_LEFT);
            } else if (step == "<HOME>") {
                driver.Key(VK_HOME);
            } else if (step == "<RET>") {
                driver.Key(VK_RETURN);
            } else if (step == "<UNDO>") {
                SendMessage(e, EM_UNDO, 0, 0);
            } else if (step == "<SELALL>") {
                // From 0 to -1 selects the whole text, whatever its length.
                SendMessage(e, EM_SETSEL, 0, -1);
            } else {
                driver.Commit(step);
            }
            // Drained after every step because EM_UNDO and EM_SETSEL are sent directly and must
            // find the earlier typing already done.
            Run();
        }
        EXPECT_EQ(TextOf(e), c.expected) << c.name;
        DestroyWindow(e);
    }
}

// The four characters take two bytes each, so only 0, 2, 4, 6 and 8 are boundaries. An end of 3
// falls back to 2, a start of 1 to 0, -1 means the end at 8, and 100 is cut to 8.
TEST_F(ControlsTest, EditSelectionNeverSplitsACharacter) {
    HWND e = Make(WC_EDIT, "上证指数", 0, 5);
    struct Case {
        int from, to;
        DWORD start, end;
    };
    const Case cases[] = {{0, 3, 0, 2}, {1, 4, 0, 4}, {2, -1, 2, 8}, {0, 100, 0, 8}};
    for (const Case& c : cases) {
        SendMessage(e, EM_SETSEL, static_cast<WPARAM>(c.from), c.to);
        DWORD start = 0, end = 0;
        SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, c.start) << c.from << "," << c.to;
        EXPECT_EQ(end, c.end) << c.from << "," << c.to;
    }
}

// Pixels of one control through its own client DC.
class ControlPixels {
public:
    // The DC is held for the object's whole life, so the object has to go before its window is
    // destroyed. The size is read once, here.
    explicit ControlPixels(HWND control) : control_(control), dc_(GetDC(control)) { GetClientRect(control, &rect_); }
    ~ControlPixels() { ReleaseDC(control_, dc_); }
    // A copy would release the same DC a second time.
    ControlPixels(const ControlPixels&) = delete;
    ControlPixels& operator=(const ControlPixels&) = delete;

    COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
    int width() const { return rect_.right; }
    int height() const { return rect_.bottom; }
    // Right and bottom of the area are left out, as usual for rectangles.
    int count(const RECT& area, COLORREF colour) const {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                n += at(x, y) == colour;
        return n;
    }
    // The first and last column of the client area holding a pixel that is (or, with
    // `other`, is not) the colour; {-1, -1} when none.
    std::pair<int, int> columns(COLORREF colour, bool other = false) const {
        std::pair<int, int> span{-1, -1};
        // Columns go from left to right: the first hit sets both ends and later ones move only the
        // second, so hits in columns 3, 4 and 9 give {3, 9}.
        for (int x = 0; x < rect_.right; ++x)
            for (int y = 0; y < rect_.bottom; ++y)
                if ((at(x, y) == colour) != other) {
                    span = {span.first < 0 ? x : span.first, x};
                    // One matching pixel settles the column.
                    break;
                }
        return span;
    }

private:
    HWND control_;
    HDC dc_;
    RECT rect_{};
};

TEST_F(ControlsTest, PictureOfEachControl) {
    // The checks below capture these by reference, which holds because they run before this
    // function returns.
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT), ink = GetSysColor(COLOR_WINDOWTEXT);
    struct Shot {
        const char* file;
        const char* cls;
        const char* text;
        DWORD style;
        std::function<void(const ControlPixels&)> check;  // what the picture must show
    };
    const Shot shots[] = {
        {"controls_static.png", WC_STATIC, "静态文字 Static text", SS_LEFT,
         [&](const ControlPixels& p) {
             // Anything that is not the background counts as text, so smoothed edges would be
             // included.
             const auto text = p.columns(face, true);
             EXPECT_LE(text.first, 2) << "from the left edge";
             EXPECT_GE(text.second, 100) << "the whole text";
         }},
        {"controls_static_frame.png", WC_STATIC, "", SS_ETCHEDFRAME,
         [&](const ControlPixels& p) {
             // An etched line is two pixels wide, dark then light on the top left and again on the
             // bottom right, which is why the outermost corner there is light.
             EXPECT_EQ(p.at(0, 0), shadow) << "etched: dark outside";
             EXPECT_EQ(p.at(1, 1), light) << "light inside";
             EXPECT_EQ(p.at(p.width() - 1, p.height() - 1), light);
             EXPECT_EQ(p.at(p.width() - 2, p.height() - 2), shadow);
             EXPECT_EQ(p.at(p.width() / 2, p.height() / 2), face) << "empty within";
         }},
        {"controls_button_push.png", WC_BUTTON, "确定", BS_DEFPUSHBUTTON,
         [&](const ControlPixels& p) {
             EXPECT_EQ(p.at(0, 0), GetSysColor(COLOR_3DDKSHADOW)) << "the default button's dark frame";
             EXPECT_EQ(p.at(1, 1), GetSysColor(COLOR_3DLIGHT)) << "inside it the raised edge";
             EXPECT_EQ(p.at(2, 2), light);
             EXPECT_EQ(p.at(p.width() - 2, p.height() - 2), GetSysColor(COLOR_3DDKSHADOW));
             const auto text = p.columns(GetSysColor(COLOR_BTNTEXT));
             ASSERT_GE(text.first, 0);
             // Equal margins make first + last + 1 the width: in a button 190 wide, text in
             // columns 78 to 111 gives exactly 190. The margins may differ by 3 pixels.
             EXPECT_LE(std::abs(text.first + text.second + 1 - p.width()), 3) << "the title is centred";
         }},
        {"controls_button_check.png", WC_BUTTON, "显示成交量", BS_AUTOCHECKBOX,
         [&](const ControlPixels& p) {
             // The 13-pixel box is centred on the height: rows 5 to 17.
             EXPECT_EQ(p.at(0, 5), shadow) << "the box's frame";
             // Only the inside of the box, columns 1 to 11 and rows 6 to 16, so the frame cannot
             // be counted as part of the tick.
             EXPECT_GT(p.count(RECT{1, 6, 12, 17}, ink), 8) << "the tick";
             EXPECT_EQ(p.count(RECT{13, 0, 17, p.height()}, ink), 0) << "a gap before the title";
             EXPECT_GT(p.count(RECT{17, 0, p.width(), p.height()}, GetSysColor(COLOR_BTNTEXT)), 0) << "the title";
         }},
        {"controls_button_radio.png", WC_BUTTON, "日线", BS_AUTORADIOBUTTON,
         [&](const ControlPixels& p) {
             // The middle of a 13-pixel circle that starts at column 0 and row 5: 6 across and 5 +
             // 6 = 11 down.
             EXPECT_EQ(p.at(6, 11), ink) << "the dot in the circle";
             EXPECT_EQ(p.at(2, 11), GetSysColor(COLOR_WINDOW)) << "the circle around it";
             EXPECT_GT(p.count(RECT{17, 0, p.width(), p.height()}, GetSysColor(COLOR_BTNTEXT)), 0) << "the title";
         }},
        {"controls_button_group.png", WC_BUTTON, "周期", BS_GROUPBOX,
         [&](const ControlPixels& p) {
             // Searched in the middle column, which the short title at the left does not reach; -1
             // means no line was found.
             int top = -1;  // the frame's top line, half a line of text down
             for (int y = 0; y < p.height() && top < 0; ++y)
                 if (p.at(p.width() / 2, y) == shadow)
                     top = y;
             ASSERT_GT(top, 2);
             EXPECT_LT(top, 12);
             EXPECT_EQ(p.at(4, top), shadow) << "the line starts at the left";
             EXPECT_EQ(p.at(9, top), face) << "and breaks under the title";
             EXPECT_EQ(p.at(0, p.height() - 10), shadow) << "the left side runs down";
             EXPECT_EQ(p.at(p.width() / 2, p.height() / 2), face) << "the inside is left alone";
         }},
        {"controls_edit.png", WC_EDIT, "600036 招商银行", WS_BORDER,
         [&](const ControlPixels& p) {
             const auto text = p.columns(ink);
             ASSERT_GE(text.first, 0);
             EXPECT_LE(text.first, 6) << "the text from the left";
             // Near the right end, past the text but inside the border.
             EXPECT_EQ(p.at(p.width() - 4, p.height() / 2), GetSysColor(COLOR_WINDOW)) << "on the window colour";
         }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        // The group box and the etched frame get 70 pixels of height so that they have an inside
        // to look at; the others get 24.
        HWND c = Make(s.cls, s.text, s.style, 1, {10, 10, 200, s.style == BS_GROUPBOX || s.style == SS_ETCHEDFRAME ? 80 : 34});
        if (s.style == BS_AUTOCHECKBOX || s.style == BS_AUTORADIOBUTTON)
            SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
        Run();
        // Saved before the pixel checks, so a failed check leaves its picture to look at.
        EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host, s.file).empty());
        {
            // The inner block gives the DC back before the window is destroyed.
            const ControlPixels pixels(c);
            s.check(pixels);
        }
        DestroyWindow(c);
        Run();
    }

    // A password shows one mask character for each character: the same pixels as those
    // characters typed into a plain edit.
    HWND password = Make(WC_EDIT, "secret", WS_BORDER | ES_PASSWORD, 1, {10, 10, 200, 34});
    HWND masked = Make(WC_EDIT, "", WS_BORDER, 2, {10, 40, 200, 64});
    // Asked from the control, so the comparison does not depend on which mask character it uses.
    const char mask = static_cast<char>(SendMessage(password, EM_GETPASSWORDCHAR, 0, 0));
    ASSERT_NE(mask, 0);
    // Six masks for the six letters of "secret".
    SetWindowText(masked, std::string(6, mask).c_str());
    Run();
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host, "controls_edit_password.png").empty());
    // Both edits are 190 by 24, so they can be compared pixel by pixel.
    const ControlPixels shown(password), expected(masked);
    int differ = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differ += shown.at(x, y) != expected.at(x, y);
    EXPECT_EQ(differ, 0);
    // Two empty edits would be equal as well; this rules that out.
    EXPECT_GT(shown.count(RECT{0, 0, shown.width(), shown.height()}, ink), 0) << "the masks are drawn";
}

TEST_F(ControlsTest, BoxTitlesTakeTheColourTheirParentSetsPushButtonsDoNot) {
    // Must differ from the system colours expected below, or the check that no blue is left would
    // mean nothing.
    const COLORREF blue = RGB(0, 0, 255);
    struct Case {
        DWORD style;
        bool enabled;
        UINT asks;        // the colour message the button sends
        COLORREF title;   // the colour its title is drawn in
    } cases[] = {
        {BS_AUTOCHECKBOX, true, WM_CTLCOLORSTATIC, blue},
        {BS_AUTORADIOBUTTON, true, WM_CTLCOLORSTATIC, blue},
        {BS_GROUPBOX, true, WM_CTLCOLORSTATIC, blue},
        {BS_AUTOCHECKBOX, false, WM_CTLCOLORSTATIC, GetSysColor(COLOR_GRAYTEXT)},
        {BS_PUSHBUTTON, true, WM_CTLCOLORBTN, GetSysColor(COLOR_BTNTEXT)},
    };
    // From here HostProc answers the colour messages instead of passing them on.
    g_label_colour = blue;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.style << (c.enabled ? " enabled" : " disabled"));
        HWND button = Make(WC_BUTTON, "BroadCast", c.style, 1, {10, 10, 200, c.style == BS_GROUPBOX ? 80 : 34});
        // Disabled before the list is cleared and the button drawn again, so the messages and
        // pixels checked belong to the final state.
        EnableWindow(button, c.enabled);
        g_colour_messages.clear();
        InvalidateRect(button, nullptr, TRUE);
        Run();
        ASSERT_FALSE(g_colour_messages.empty());
        EXPECT_EQ(g_colour_messages.back(), c.asks);
        const ControlPixels p(button);
        // Check boxes and radio buttons start their title at column 17, after the 13-pixel box and
        // a gap of 4; the other kinds are searched over the full width.
        const RECT title{c.style == BS_PUSHBUTTON || c.style == BS_GROUPBOX ? 0 : 17, 0, p.width(), p.height()};
        EXPECT_GT(p.count(title, c.title), 0) << "the title in its colour";
        // Covers the disabled box and the push button, which ask the parent but must keep their
        // own text colour.
        if (c.title != blue) {
            EXPECT_EQ(p.count(title, blue), 0) << "and none in the parent's";
        }
        DestroyWindow(button);
        Run();
    }
    // Put back because the global outlives this test and would colour the controls of later ones.
    g_label_colour = kNoAnswer;
}

// The rows build on each other: those that keep the caret go on from where the row before left it.
// From offset 6, down reaches the end of "ab" at 8 + 2 = 10, and down again lands at 12 + 6 = 18,
// since column 6 is remembered across the short line.
TEST_F(ControlsTest, MultiLineEditMovesUpAndDownByColumn) {
    HWND edit = Make(WC_EDIT, "", ES_MULTILINE | ES_WANTRETURN | WS_BORDER, 40, {10, 10, 250, 120});
    // Lines at 0, 8 and 12: "abcdef", "ab", "abcdefgh"; then a line of four Chinese characters.
    SetWindowText(edit, "abcdef\r\nab\r\nabcdefgh\r\n行情报价");
    SetFocus(edit);
    struct Case {
        const char* name;
        int start;  // caret set here first, -1 to keep it
        int vk;
        bool shift;
        DWORD anchor, caret;
    };
    const Case cases[] = {
        {"down to a shorter line ends there", 6, VK_DOWN, false, 10, 10},
        {"down again returns to the column", -1, VK_DOWN, false, 18, 18},
        {"up keeps the column", -1, VK_UP, false, 10, 10},
        {"up to the first line", -1, VK_UP, false, 6, 6},
        {"up on the first line stays", -1, VK_UP, false, 6, 6},
        {"shift extends the selection", 2, VK_DOWN, true, 2, 10},
        // Where exactly depends on the face's widths: on a character boundary of the last line.
        {"down onto double-byte text lands between characters", 16, VK_DOWN, false, 0, 0},
        {"down on the last line stays", -1, VK_DOWN, false, 0, 0},
    };
    // Where the caret landed on the Chinese line, for the next row to compare with; zero until
    // then.
    DWORD last = 0;
    for (const Case& c : cases) {
        // Equal ends place the caret without a selection. Rows with -1 skip this so that the
        // remembered column is not disturbed.
        if (c.start >= 0)
            SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(c.start), c.start);
        if (c.shift)
            driver.KeyDown(VK_SHIFT);
        driver.Key(c.vk);
        if (c.shift)
            driver.KeyUp(VK_SHIFT);
        Run();
        DWORD a = 0, b = 0;
        SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        // A caret of 0 in the table marks a row without an exact offset. The last line starts at
        // 12 + 8 + 2 = 22, so the caret must lie beyond that by a multiple of two bytes.
        if (c.caret == 0) {
            EXPECT_EQ(a, b) << c.name;
            EXPECT_GT(a, 22u) << c.name;
            EXPECT_EQ((a - 22) % 2, 0u) << c.name;
            if (last) {
                EXPECT_EQ(a, last) << c.name;
            }
            last = a;
            continue;
        }
        // EM_GETSEL answers the lower end first, whichever end the caret is on, so the expected
        // pair is put in order too.
        EXPECT_EQ(std::min(c.anchor, c.caret), a) << c.name;
        EXPECT_EQ(std::max(c.anchor, c.caret), b) << c.name;
    }
    HWND single = Make(WC_EDIT, "abc", WS_BORDER, 41, {10, 130, 150, 154});
    SetFocus(single);
    // Placed inside the text, so a move to the start or the end would both be noticed.
    SendMessage(single, EM_SETSEL, 1, 1);
    driver.Key(VK_DOWN);
    Run();
    DWORD a = 0, b = 0;
    SendMessage(single, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 1u) << "a single-line edit has no lines to move between";
}

}  // namespace

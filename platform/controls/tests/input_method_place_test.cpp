// The input method's candidate list placed at the caret: the input contexts' forms and what the
// backend is told for each, and the edit telling its caret as it moves, scrolls and takes the
// focus (headless: the recorded place).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/input_method.h"

namespace {

// Checks where the input method is told to put its candidates, by reading back the rectangle the
// headless driver recorded. One test sets the forms on the input contexts directly; the other
// types into edits and lets them report their own caret. The record is in the top-level window's
// coordinates, so Told shifts it into a child's client area before comparing. The expected caret
// places are computed from text measured in the dialog font. Which window's place is recorded
// depends on the focus, so the tests set it first and drain the queue before they read.
class InputMethodPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("ImePlaceHost", DefWindowProc, 320, 240);
        driver.RunUntilIdle();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    // The rectangle gives edges in the host's client area, not a width and height.
    HWND Child(const char* cls, DWORD style, RECT r, const char* text = "") {
        HWND w = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, host, nullptr, nullptr, nullptr);
        driver.RunUntilIdle();
        return w;
    }
    // The recorded place, in the client coordinates of `w`.
    static RECT Told(HWND w) {
        HWND top = nullptr;
        RECT area;
        EXPECT_TRUE(qvp::HeadlessDriver::InputMethodPlace(&top, &area));
        RECT hr;
        GetWindowRect(top, &hr);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        // The shift is the child's client origin measured from the top-level window's corner. For
        // a child at (40, 150), a recorded (43, 154) becomes (3, 4).
        int dx = origin.x - hr.left, dy = origin.y - hr.top;
        return RECT{area.left - dx, area.top - dy, area.right - dx, area.bottom - dy};
    }
    static int LineHeight(HWND w) {
        HDC dc = GetDC(w);
        // The metrics are those of the font selected in the DC. The edits here are given no font
        // of their own, so the dialog font is what they are measured against.
        HGDIOBJ old = SelectObject(dc, GetDialogFont());
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        // The DC gets its own font back before it is released.
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        return static_cast<int>(tm.tmHeight);
    }
    static int Width(HWND w, const char* text) {
        HDC dc = GetDC(w);
        HGDIOBJ old = SelectObject(dc, GetDialogFont());
        SIZE size{};
        // The length is in bytes, so a double-byte character counts as two.
        GetTextExtentPoint32(dc, text, static_cast<int>(strlen(text)), &size);
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        return size.cx;
    }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(InputMethodPlaceTest, FormsTellTheBackendWhereTheCandidatesGo) {
    HWND target = Child("static", 0, {40, 30, 240, 130});
    HWND other = Child("static", 0, {40, 150, 240, 200});
    // Forms are passed on only for the window with the focus, so the target takes it before any
    // form is set.
    SetFocus(target);
    driver.RunUntilIdle();
    HIMC context = ImmGetContext(target);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ImmGetContext(nullptr), nullptr);
    struct Case {
        const char* name;
        COMPOSITIONFORM composition;
        CANDIDATEFORM candidate;
        RECT told;
    };
    // A point is told as an empty rectangle, with left equal to right and top equal to bottom. An
    // exclusion area is told as it stands, {7, 14, 8, 30}, and its point (7, 30) is not used.
    // CFS_DEFAULT leaves the composition point in charge.
    const Case cases[] = {
        {"composition point alone", {CFS_POINT, {12, 20}, {}}, {0, CFS_DEFAULT, {}, {}}, {12, 20, 12, 20}},
        {"forced composition point", {CFS_FORCE_POSITION, {30, 5}, {}}, {0, CFS_DEFAULT, {}, {}}, {30, 5, 30, 5}},
        {"candidate position wins", {CFS_POINT, {12, 20}, {}}, {0, CFS_CANDIDATEPOS, {50, 60}, {}}, {50, 60, 50, 60}},
        {"candidate exclusion area", {CFS_POINT, {12, 20}, {}}, {0, CFS_EXCLUDE, {7, 30}, {7, 14, 8, 30}},
         {7, 14, 8, 30}},
    };
    for (const Case& c : cases) {
        // Both forms are set in every case, so nothing from the case before takes part in the
        // result.
        ASSERT_TRUE(ImmSetCompositionWindow(context, &c.composition)) << c.name;
        ASSERT_TRUE(ImmSetCandidateWindow(context, &c.candidate)) << c.name;
        RECT told = Told(target);
        EXPECT_EQ(told.left, c.told.left) << c.name;
        EXPECT_EQ(told.top, c.told.top) << c.name;
        EXPECT_EQ(told.right, c.told.right) << c.name;
        EXPECT_EQ(told.bottom, c.told.bottom) << c.name;
        // The forms must read back as they were set, whichever of the two decided the place.
        COMPOSITIONFORM back;
        ASSERT_TRUE(ImmGetCompositionWindow(context, &back));
        EXPECT_EQ(back.ptCurrentPos.x, c.composition.ptCurrentPos.x) << c.name;
        CANDIDATEFORM cand;
        ASSERT_TRUE(ImmGetCandidateWindow(context, 0, &cand));
        EXPECT_EQ(cand.dwStyle, c.candidate.dwStyle) << c.name;
    }
    CANDIDATEFORM second;
    // Index 0 is the one list there is, so both setting and reading index 1 fail.
    second.dwIndex = 1;
    EXPECT_FALSE(ImmSetCandidateWindow(context, &second)) << "one candidate list";
    EXPECT_FALSE(ImmGetCandidateWindow(context, 1, &second));
    EXPECT_FALSE(ImmSetCompositionWindow(context, nullptr));
    EXPECT_TRUE(ImmReleaseContext(target, context));

    // A window without the focus keeps its form but tells nothing until it takes the focus.
    HIMC other_context = ImmGetContext(other);
    COMPOSITIONFORM at;
    at.dwStyle = CFS_POINT;
    at.ptCurrentPos = POINT{3, 4};
    ASSERT_TRUE(ImmSetCompositionWindow(other_context, &at));
    HWND top = nullptr;
    RECT area;
    qvp::HeadlessDriver::InputMethodPlace(&top, &area);
    RECT before = Told(target);
    // 7 is the left edge of the exclusion area from the last case, still the target's place.
    EXPECT_EQ(before.left, 7) << "unchanged by a window without the focus";
    // No form is set after this, so the (3, 4) read below has to come from the one kept in the
    // context.
    SetFocus(other);
    driver.RunUntilIdle();
    RECT now = Told(other);
    EXPECT_EQ(now.left, 3) << "the focus brings its place along";
    EXPECT_EQ(now.top, 4);
    qvp::HeadlessDriver::InputMethodPlace(&top, &area);
    EXPECT_EQ(top, host) << "the place is told for the top-level window";
    EXPECT_EQ(area.left, 40 + 3) << "in the top-level's coordinates";
    EXPECT_EQ(area.top, 150 + 4);
}

TEST_F(InputMethodPlaceTest, EditsTellTheirCaretAsItMovesAndScrolls) {
    HWND single = Child(WC_EDIT, 0, {10, 10, 200, 34});
    HWND multi = Child(WC_EDIT, ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, {10, 50, 200, 110});
    // Measured once and used for both edits, as both show the dialog font.
    const int h = LineHeight(single);
    SetFocus(single);
    driver.RunUntilIdle();
    RECT client;
    GetClientRect(single, &client);
    // The single-line edit centres its line: a client height of 24 and a line of 16 would put the
    // top at 4.
    const int single_top = (static_cast<int>(client.bottom) - h) / 2;
    struct Step {
        const char* name;
        HWND edit;
        std::vector<std::string> typed;  // text, or "<HOME>", "<RET>", "<FOCUS>"
        int x;                           // the caret's x in the edit's client area
        int line;                        // the caret's shown line (multi-line), -1 for the single line
    };
    // The steps build on each other's text, caret and focus, so their order matters. The x is a
    // margin of 2 plus the width of the text left of the caret on its line.
    const Step steps[] = {
        {"focused, empty", single, {}, 2, -1},
        {"after typing", single, {"600036"}, 2 + Width(single, "600036"), -1},
        {"after a GBK character", single, {qvtest::Utf8(u8"招")}, 2 + Width(single, "600036招"), -1},
        {"home", single, {"<HOME>"}, 2, -1},
        {"the other edit takes the focus", multi, {"<FOCUS>"}, 2, 0},
        {"second line", multi, {"a", "<RET>", "bc"}, 2 + Width(multi, "bc"), 1},
        {"lines past the view scroll it: the caret stays on the last shown line", multi,
         {"<RET>", "d", "<RET>", "e", "<RET>", "f", "<RET>", "g", "<RET>", "h"}, 2 + Width(multi, "h"), -2},
        {"back home", multi, {"<HOME>"}, 2, 0},
    };
    for (const Step& s : steps) {
        // The first step types nothing and so checks the place told by SetFocus alone.
        for (const std::string& t : s.typed) {
            if (t == "<HOME>")
                driver.Key(VK_HOME);
            else if (t == "<RET>")
                driver.Key(VK_RETURN);
            else if (t == "<FOCUS>")
                SetFocus(s.edit);
            else
                driver.Commit(t);
            driver.RunUntilIdle();
        }
        RECT told = Told(s.edit);
        EXPECT_EQ(told.left, s.x) << s.name;
        int top;
        if (s.line == -1) {
            top = single_top;
        } else if (s.line == -2) {
            // -2 stands for the last line that fits whole.
            GetClientRect(s.edit, &client);
            // Two pixels are kept free above and below, and the division drops a line that is cut
            // off. With a client height of 60 and lines of 16, 56 / 16 gives 3 lines, and the last
            // starts at 2 + 2 * 16 = 34.
            int shown = (static_cast<int>(client.bottom) - 4) / h;
            top = 2 + (shown - 1) * h;
            // Without this check, the same place could come from text that had not scrolled at
            // all.
            EXPECT_GT(SendMessage(s.edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "the typing scrolled";
        } else {
            top = 2 + s.line * h;
        }
        EXPECT_EQ(told.top, top) << s.name;
        EXPECT_EQ(told.bottom - told.top, h) << "the area is the caret's line: " << s.name;
    }
    // The test sets no form on this context, so what is read here was put there by the edit
    // itself.
    HIMC context = ImmGetContext(multi);
    COMPOSITIONFORM composition;
    ASSERT_TRUE(ImmGetCompositionWindow(context, &composition));
    EXPECT_EQ(composition.dwStyle, CFS_POINT);
    EXPECT_EQ(composition.ptCurrentPos.x, 2) << "composition starts at the caret";
    ImmReleaseContext(multi, context);
}

}  // namespace

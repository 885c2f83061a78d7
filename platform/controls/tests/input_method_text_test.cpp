// Text committed by the input method (the headless driver's injection, UTF-8) arrives as GBK:
// WM_IME_CHAR for double-byte characters, which a window that leaves it to the default
// procedure receives as two WM_CHARs, lead byte first; the edit takes either form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/tests/control_host.h"
#include "platform/controls/controls.h"
#include "platform/ui/headless_driver.h"

namespace {

std::vector<std::string> g_ime_chars;

std::string ImeUtf8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

LRESULT ImeCharLogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    char entry[24];
    if (message == WM_CHAR) {
        std::snprintf(entry, sizeof entry, "C%02X", static_cast<unsigned>(wparam));
        g_ime_chars.push_back(entry);
    } else if (message == WM_IME_CHAR) {
        std::snprintf(entry, sizeof entry, "I%04X", static_cast<unsigned>(wparam));
        g_ime_chars.push_back(entry);
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

// An edit subclassed the way a window that knows only WM_CHAR would be: its input-method
// characters go through the default procedure and come back as byte pairs.
WNDPROC g_ime_edit_proc = nullptr;
LRESULT PairingEditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_IME_CHAR)
        return DefWindowProc(hwnd, message, wparam, lparam);
    return CallWindowProc(g_ime_edit_proc, hwnd, message, wparam, lparam);
}

class InputMethodTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = qvtest::MakeControlHost("ImeHost", DefWindowProc, 300, 120);
        g_ime_chars.clear();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    std::string TextOf(HWND hwnd) {
        char text[64] = {};
        GetWindowText(hwnd, text, sizeof text);
        return text;
    }
    HWND host = nullptr;
    qvp::HeadlessDriver driver;
};

TEST_F(InputMethodTextTest, CommitsReachAWindowAsImeCharsAndThenBytePairs) {
    WNDCLASS wc;
    wc.lpszClassName = "ImeCharLog";
    wc.lpfnWndProc = ImeCharLogProc;
    RegisterClass(&wc);
    HWND w = CreateWindowEx(0, "ImeCharLog", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, host, nullptr, nullptr, nullptr);
    SetFocus(w);
    struct Case {
        const char8_t* committed;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {u8"行", {"ID0D0", "CD0", "CD0"}},
        {u8"a行b", {"C61", "ID0D0", "CD0", "CD0", "C62"}},
        // Outside GBK: a question mark, as the code-page conversion does everywhere.
        {u8"x😀y", {"C78", "C3F", "C79"}},
    };
    for (const Case& c : cases) {
        g_ime_chars.clear();
        driver.Commit(ImeUtf8(c.committed));
        driver.RunUntilIdle();
        EXPECT_EQ(g_ime_chars, c.seen) << ImeUtf8(c.committed);
    }
}

TEST_F(InputMethodTextTest, EditTakesCommitsInEitherForm) {
    struct Case {
        const char* name;
        bool pairs;    // the edit gets byte pairs instead of WM_IME_CHAR
        size_t limit;  // 0: none
        const char8_t* committed;
        std::string expected;  // GBK
    };
    const Case cases[] = {
        {"double-byte characters", false, 0, u8"行情abc", "行情abc"},
        {"the same as byte pairs", true, 0, u8"行情abc", "行情abc"},
        {"a limit keeps whole characters", false, 3, u8"行情", "行"},
        {"a limit keeps whole characters from pairs", true, 3, u8"行情", "行"},
        {"symbols and full-width letters", true, 0, u8"ＡＢ，。", "ＡＢ，。"},
    };
    for (const Case& c : cases) {
        HWND edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, host, nullptr,
                                   nullptr, nullptr);
        if (c.pairs)
            g_ime_edit_proc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PairingEditProc)));
        if (c.limit)
            SendMessage(edit, EM_LIMITTEXT, c.limit, 0);
        SetFocus(edit);
        driver.Commit(ImeUtf8(c.committed));
        driver.RunUntilIdle();
        EXPECT_EQ(TextOf(edit), c.expected) << c.name;
        DestroyWindow(edit);
    }
}

TEST_F(InputMethodTextTest, ALeadByteWithoutItsTrailIsDropped) {
    HWND edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, host, nullptr,
                               nullptr, nullptr);
    SetFocus(edit);
    // A lead byte, then a byte that cannot be a trail: the half character never shows.
    SendMessage(edit, WM_CHAR, 0xD0, 1);
    EXPECT_EQ(TextOf(edit), "") << "the lead waits for its trail";
    SendMessage(edit, WM_CHAR, '\x1F' + 1, 1);  // a space
    SendMessage(edit, WM_CHAR, 'a', 1);
    EXPECT_EQ(TextOf(edit), " a");
    SendMessage(edit, WM_CHAR, 0xC7, 1);
    SendMessage(edit, WM_CHAR, 0xE9, 1);
    EXPECT_EQ(TextOf(edit), " a情");
}

}  // namespace

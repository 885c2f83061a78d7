// Rich edit: coloured and bold runs, paragraphs and alignment, selection in characters, typing,
// read-only, change and selection notices, streaming plain and rich text both ways, and pasting
// plain text from the clipboard within the control's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/rich_edit.h"
#include "platform/controls/tests/control_host.h"
#include "platform/ui/headless_driver.h"

namespace {

std::vector<std::string> g_rich_log;

LRESULT RichHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && HIWORD(wparam) == EN_CHANGE) {
        g_rich_log.push_back("change");
        return 0;
    }
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == EN_SELCHANGE) {
        auto* sc = reinterpret_cast<SELCHANGE*>(lparam);
        g_rich_log.push_back("sel " + std::to_string(sc->chrg.cpMin) + "-" + std::to_string(sc->chrg.cpMax));
        return 0;
    }
    return DefWindowProc(hwnd, message, wparam, lparam);
}

DWORD CALLBACK_StringOut(uintptr_t cookie, BYTE* buffer, LONG bytes, LONG* done) {
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bytes));
    *done = bytes;
    return 0;
}

struct StringIn {
    std::string data;
    size_t at = 0;
};

// Gives the text back a few bytes at a time, as files are read in pieces.
DWORD CALLBACK_StringIn(uintptr_t cookie, BYTE* buffer, LONG bytes, LONG* done) {
    auto* in = reinterpret_cast<StringIn*>(cookie);
    size_t n = std::min<size_t>({static_cast<size_t>(bytes), in->data.size() - in->at, 7});
    std::memcpy(buffer, in->data.data() + in->at, n);
    in->at += n;
    *done = static_cast<LONG>(n);
    return 0;
}

class RichEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvp::RegisterRichEditClass();
        host = qvtest::MakeControlHost("RichHost", RichHostProc, 360, 220);
        edit = Make(host);
        g_rich_log.clear();
    }
    void TearDown() override {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }
    CRichEditCtrl* Make(HWND parent, int id = 40) {
        controls.emplace_back(std::make_unique<CRichEditCtrl>());
        CRichEditCtrl* c = controls.back().get();
        EXPECT_TRUE(c->Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_NOHIDESEL, CRect(10, 10, 350, 210),
                              CWnd::FromHandle(parent), static_cast<UINT>(id)));
        driver.RunUntilIdle();
        return c;
    }
    std::string Out(CRichEditCtrl* c, int format) {
        std::string out;
        EDITSTREAM es;
        es.dwCookie = reinterpret_cast<uintptr_t>(&out);
        es.pfnCallback = CALLBACK_StringOut;
        c->StreamOut(format, es);
        return out;
    }
    void In(CRichEditCtrl* c, int format, const std::string& data) {
        StringIn in{data, 0};
        EDITSTREAM es;
        es.dwCookie = reinterpret_cast<uintptr_t>(&in);
        es.pfnCallback = CALLBACK_StringIn;
        c->StreamIn(format, es);
    }
    // Colour and boldness of the character at `at`.
    std::pair<COLORREF, bool> FormatAt(CRichEditCtrl* c, long at) {
        c->SetSel(at, at + 1);
        CHARFORMAT cf;
        c->GetSelectionCharFormat(cf);
        return {(cf.dwEffects & CFE_AUTOCOLOR) ? 0xFFFFFFFF : cf.crTextColor, (cf.dwEffects & CFE_BOLD) != 0};
    }
    // "上证指数 3000点\r\n涨" with 上证 red bold, 3000 blue, the second paragraph centred.
    void Fill(CRichEditCtrl* c) {
        c->SetWindowText("上证指数 3000点\r\n涨");
        CHARFORMAT red;
        red.dwMask = CFM_COLOR | CFM_BOLD;
        red.dwEffects = CFE_BOLD;
        red.crTextColor = RGB(220, 0, 0);
        c->SetSel(0, 2);
        c->SetSelectionCharFormat(red);
        CHARFORMAT blue;
        blue.dwMask = CFM_COLOR | CFM_SIZE;
        blue.crTextColor = RGB(0, 0, 200);
        blue.yHeight = 240;
        c->SetSel(5, 9);
        c->SetSelectionCharFormat(blue);
        PARAFORMAT centre;
        centre.dwMask = PFM_ALIGNMENT;
        centre.wAlignment = PFA_CENTER;
        c->SetSel(12, 12);
        c->SetParaFormat(centre);
    }
    HWND host = nullptr;
    CRichEditCtrl* edit = nullptr;
    std::vector<std::unique_ptr<CRichEditCtrl>> controls;
    qvp::HeadlessDriver driver;
};

TEST_F(RichEditTest, RunsKeepTheirColoursAndParagraphsTheirAlignment) {
    Fill(edit);
    struct Case {
        long at;
        COLORREF color;
        bool bold;
    };
    const Case cases[] = {{0, RGB(220, 0, 0), true}, {1, RGB(220, 0, 0), true}, {2, 0xFFFFFFFF, false},
                          {5, RGB(0, 0, 200), false}, {8, RGB(0, 0, 200), false}, {9, 0xFFFFFFFF, false}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatAt(edit, c.at), std::make_pair(c.color, c.bold)) << c.at;
    // A selection across differing runs leaves colour and boldness out of the mask.
    edit->SetSel(0, 6);
    CHARFORMAT mixed;
    DWORD mask = edit->GetSelectionCharFormat(mixed);
    EXPECT_EQ(mask & (CFM_COLOR | CFM_BOLD), 0u);
    PARAFORMAT pf;
    edit->SetSel(0, 0);
    edit->GetParaFormat(pf);
    EXPECT_EQ(pf.wAlignment, PFA_LEFT);
    edit->SetSel(12, 12);
    edit->GetParaFormat(pf);
    EXPECT_EQ(pf.wAlignment, PFA_CENTER);
    EXPECT_EQ(edit->SendMessage(EM_GETLINECOUNT), 2);
    edit->SetSel(-1, -1);
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(host, "controls_rich_edit.png");
}

TEST_F(RichEditTest, ParagraphsNumberedWithLettersKeepItForNewParagraphs) {
    edit->SetWindowText("MA(C,5);\r\nEMA(C,9);\r\nVOL;");
    PARAFORMAT letters;
    letters.dwMask = PFM_NUMBERING;
    letters.wNumbering = PFN_UCLETTER;
    edit->SetSel(0, -1);
    EXPECT_TRUE(edit->SetParaFormat(letters));
    PARAFORMAT pf;
    for (long at : {0L, 12L, 20L}) {
        edit->SetSel(at, at);
        EXPECT_EQ(edit->GetParaFormat(pf) & PFM_NUMBERING, PFM_NUMBERING);
        EXPECT_EQ(pf.wNumbering, PFN_UCLETTER) << at;
        EXPECT_EQ(pf.wAlignment, PFA_LEFT) << "alignment untouched";
    }
    // A paragraph typed at the end takes the numbering of the one it split from.
    edit->SetSel(-1, -1);
    edit->SendMessage(WM_CHAR, '\r', 1);
    edit->SendMessage(WM_CHAR, 'X', 1);
    edit->SetSel(-1, -1);
    edit->GetParaFormat(pf);
    EXPECT_EQ(pf.wNumbering, PFN_UCLETTER);
    // Numbering off for the first paragraph only.
    PARAFORMAT none;
    none.dwMask = PFM_NUMBERING;
    none.wNumbering = PFN_NONE;
    edit->SetSel(0, 0);
    edit->SetParaFormat(none);
    edit->GetParaFormat(pf);
    EXPECT_EQ(pf.wNumbering, PFN_NONE);
    edit->SetSel(12, 12);
    edit->GetParaFormat(pf);
    EXPECT_EQ(pf.wNumbering, PFN_UCLETTER);
    edit->SetSel(0, -1);
    edit->SetParaFormat(letters);
    edit->SetSel(-1, -1);
    driver.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(host, "controls_rich_edit_numbered.png");
}

TEST_F(RichEditTest, StreamsRoundTripPlainAndRichText) {
    Fill(edit);
    std::string plain = Out(edit, SF_TEXT);
    EXPECT_EQ(plain, "上证指数 3000点\r\n涨");
    std::string rtf = Out(edit, SF_RTF);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("\\qc"), std::string::npos);
    EXPECT_NE(rtf.find("\\red220\\green0\\blue0;"), std::string::npos);

    CRichEditCtrl* copy = Make(host, 41);
    In(copy, SF_RTF, rtf);
    EXPECT_EQ(copy->GetWindowText(), "上证指数 3000点\r\n涨");
    EXPECT_EQ(FormatAt(copy, 0), std::make_pair(RGB(220, 0, 0), true));
    EXPECT_EQ(FormatAt(copy, 6), std::make_pair(RGB(0, 0, 200), false));
    EXPECT_EQ(FormatAt(copy, 10), std::make_pair(COLORREF{0xFFFFFFFF}, false));
    copy->SetSel(6, 7);
    CHARFORMAT size;
    copy->GetSelectionCharFormat(size);
    EXPECT_EQ(size.yHeight, 240);
    PARAFORMAT pf;
    copy->SetSel(12, 12);
    copy->GetParaFormat(pf);
    EXPECT_EQ(pf.wAlignment, PFA_CENTER);
    EXPECT_EQ(Out(copy, SF_RTF), rtf) << "what was read writes back the same";

    // Plain text in replaces everything; into the selection only that part.
    In(copy, SF_TEXT, "代码\t名称");
    EXPECT_EQ(copy->GetWindowText(), "代码\t名称");
    copy->SetSel(0, 2);
    In(copy, SF_TEXT | SFF_SELECTION, "股票");
    EXPECT_EQ(copy->GetWindowText(), "股票\t名称");
    copy->SetSel(3, 5);
    EXPECT_EQ(Out(copy, SF_TEXT | SFF_SELECTION), "名称");
}

TEST_F(RichEditTest, TypingNoticesReadOnlyAndPasteWithinTheLimit) {
    edit->SetEventMask(ENM_CHANGE | ENM_SELCHANGE);
    edit->SetFocus();
    driver.Commit(reinterpret_cast<const char*>(u8"涨a"));
    driver.Key(VK_BACK);
    driver.RunUntilIdle();
    EXPECT_EQ(edit->GetWindowText(), "涨");
    EXPECT_EQ(g_rich_log, (std::vector<std::string>{"change", "sel 1-1", "change", "sel 2-2", "change", "sel 1-1"}));

    // Pasted text goes in at the caret, cut to the limit on a character boundary.
    qvp::PutDesktopClipboardText(reinterpret_cast<const char*>(u8"停板跌停"));
    edit->LimitText(6);
    edit->Paste();
    EXPECT_EQ(edit->GetWindowText(), "涨停板") << "three characters are six bytes";
    edit->SetSel(0, 1);
    edit->Copy();
    EXPECT_EQ(qvp::DesktopClipboardText(), reinterpret_cast<const char*>(u8"涨"));

    g_rich_log.clear();
    edit->SetReadOnly(TRUE);
    driver.Commit("x");
    driver.Key(VK_DELETE);
    edit->Paste();
    edit->Cut();
    driver.RunUntilIdle();
    EXPECT_EQ(edit->GetWindowText(), "涨停板");
    EXPECT_TRUE(g_rich_log.empty());
    EXPECT_EQ(qvp::DesktopClipboardText(), reinterpret_cast<const char*>(u8"涨")) << "cut copies nothing when read-only";
}

// The characters of GBK bytes as the control steps them: a lead byte with any byte after it is
// one, a lead byte at the very end stands alone.
std::vector<std::string> GbkChars(const std::string& text) {
    std::vector<std::string> chars;
    for (size_t at = 0; at < text.size();) {
        const auto b = static_cast<unsigned char>(text[at]);
        const size_t n = b >= 0x81 && b <= 0xFE && at + 1 < text.size() ? 2 : 1;
        chars.push_back(text.substr(at, n));
        at += n;
    }
    return chars;
}

// Long texts where the control finds positions from places it remembered: each edit must leave
// every character where a walk from the start puts it, and the caret and count right.
TEST_F(RichEditTest, PositionsStayRightAfterEditsInLongTexts) {
    std::string mixed;
    for (int i = 0; i < 120; ++i)
        mixed += i % 3 ? "MA(C,5);" : "指标\r\n";
    struct Edit {
        const char* name;
        std::string set;  // non-empty: the whole text first
        long from, to;    // then this selection...
        std::string typed;  // ...replaced by these bytes (empty: deleted)
    } edits[] = {
        {"typing at the end", mixed, -1, -1, "X"},
        {"typing in the middle", "", 400, 400, "涨"},
        {"deleting across earlier places", "", 100, 700, ""},
        {"replacing near the start", "", 3, 5, "ABC"},
        // The lone lead byte ends character 255; typed after it, the two become one character.
        {"a lead byte at the end pairs with what is typed", std::string(255, 'A') + "\x81", -1, -1, "C"},
        {"a shorter text", "XY", -1, -1, "Z"},
    };
    for (const Edit& e : edits) {
        if (!e.set.empty())
            edit->SetWindowText(e.set.c_str());
        CHARRANGE all{0, -1};
        edit->SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all));  // walks to the end
        edit->SetSel(e.from, e.to);
        edit->ReplaceSel(e.typed.c_str());
        const std::string text = edit->GetWindowText();
        const std::vector<std::string> chars = GbkChars(text);
        CHARRANGE caret;
        edit->GetSel(caret);
        const long expectCaret = e.from < 0 ? static_cast<long>(chars.size())
                                            : e.from + static_cast<long>(GbkChars(e.typed).size());
        EXPECT_EQ(caret.cpMax, expectCaret) << e.name;
        EXPECT_EQ(edit->SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&all)),
                  static_cast<LRESULT>(chars.size()))
            << e.name;
        // Backwards, so that each position lies behind the last one found.
        for (long p = static_cast<long>(chars.size()) - 1; p >= 0; p -= 37) {
            edit->SetSel(p, p + 1);
            char got[8] = {};
            edit->SendMessage(EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(got));
            EXPECT_EQ(got, chars[static_cast<size_t>(p)]) << e.name << " at " << p;
        }
    }
}

}  // namespace

// Red pixels in rows [top, bottom) of the control, through its own DC.
int RichRedPixels(HWND control, int top, int bottom) {
    HDC dc = GetDC(control);
    RECT r;
    GetClientRect(control, &r);
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < r.right; ++x)
            n += GetPixel(dc, x, y) == RGB(220, 0, 0);
    ReleaseDC(control, dc);
    return n;
}

TEST_F(RichEditTest, ScrollsByLaidOutLinesAndKeepsTheLastLineWholeAtTheBottom) {
    std::string text;
    long line12 = 0;  // in characters: a line is 第, its digits, 行, a space and four more
    for (int i = 0; i < 30; ++i) {
        const std::string digits = std::to_string(i);
        if (i < 12)
            line12 += 7 + static_cast<long>(digits.size()) + 2;
        text += (i ? "\r\n" : "") + std::string("第") + digits + "行 公司概况";
    }
    edit->SetWindowText(text.c_str());
    // Line 12 in red: it shows at the top once the text is scrolled by 12 lines.
    CHARFORMAT red;
    red.dwMask = CFM_COLOR;
    red.crTextColor = RGB(220, 0, 0);
    edit->SetSel(line12, line12 + 4);
    edit->SetSelectionCharFormat(red);
    edit->SetSel(0, 0);
    driver.RunUntilIdle();
    ASSERT_EQ(edit->GetLineCount(), 30);
    EXPECT_EQ(RichRedPixels(edit->m_hWnd, 0, 20), 0);

    EXPECT_TRUE(edit->LineScroll(12));
    driver.RunUntilIdle();
    EXPECT_EQ(edit->GetFirstVisibleLine(), 12);
    EXPECT_GT(RichRedPixels(edit->m_hWnd, 0, 20), 0) << "line 12 is drawn at the top";

    edit->LineScroll(1000);
    const int last = edit->GetFirstVisibleLine();
    EXPECT_GT(last, 12);
    EXPECT_LT(last, 29) << "the window holds more than one line";
    struct Case {
        const char* name;
        int by;
        int first;
    };
    const Case cases[] = {
        {"past the end stays", 5, last}, {"up 3", -3, last - 3}, {"down 1", 1, last - 2},
        {"past the top", -1000, 0}, {"down 3", 3, 3},
    };
    for (const Case& c : cases) {
        edit->LineScroll(c.by);
        EXPECT_EQ(edit->GetFirstVisibleLine(), c.first) << c.name;
    }

    // Fewer lines than before: the top line comes back inside the text.
    edit->LineScroll(1000);
    edit->SetWindowText("一行");
    EXPECT_EQ(edit->GetFirstVisibleLine(), 0);
    EXPECT_EQ(edit->GetLineCount(), 1);
}

TEST_F(RichEditTest, AParagraphWiderThanTheWindowCountsItsWrappedLines) {
    edit->SetWindowText((std::string(400, 'x') + "\r\n" + "短").c_str());
    const int wide = edit->GetLineCount();
    EXPECT_GE(wide, 3) << "400 characters do not fit 340 pixels";
    edit->MoveWindow(CRect(10, 10, 130, 210));
    EXPECT_GT(edit->GetLineCount(), wide) << "narrower, more lines";
    edit->LineScroll(1000);
    EXPECT_GT(edit->GetFirstVisibleLine(), 0);
}

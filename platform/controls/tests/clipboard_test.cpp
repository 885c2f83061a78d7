// The clipboard (GBK here, UTF-8 on the desktop), outside text mended on the way in, data sources
// and objects, and drag and drop between windows of the program and from other programs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/clipboard.h"
#include "platform/controls/tests/control_host.h"
#include "platform/sys/codepage.h"
#include "platform/ui/headless_driver.h"

namespace {

// Desktop text is UTF-8, while plain literals here are GBK.
std::string U8(const char8_t* text) {
    // The cast changes the pointer type and leaves the bytes alone, so the result is still UTF-8
    // and can't be compared with a plain GBK literal.
    return reinterpret_cast<const char*>(text);
}

// Opens, reads and closes in one go, so the caller must not hold the clipboard open. A failed open
// gives "<not open>", which keeps it apart from the empty string that means no CF_TEXT was there.
std::string ClipboardText() {
    if (!OpenClipboard(nullptr))
        return "<not open>";
    std::string text;
    if (auto block = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        // The text is copied before the unlock because the pointer holds only while the block is
        // locked. The block belongs to the clipboard, so it is not freed here.
        text = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

// Returns an unlocked block for the caller to hand on to the clipboard or a data source. The extra
// byte carries the closing NUL, which readers of CF_TEXT need to find the end.
HGLOBAL ClipTextBlock(const std::string& text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

TEST(Clipboard, GbkTextGoesToTheDesktopAsUtf8AndComesBack) {
    const std::string gbk = "平安银行\t000001\r\n";
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The first open is still held, so this one must fail, and the single CloseClipboard below
    // balances the one that succeeded.
    EXPECT_FALSE(OpenClipboard(nullptr)) << "one opener at a time";
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_NE(SetClipboardData(CF_TEXT, ClipTextBlock(gbk)), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(qvp::DesktopClipboardText(), qvp::GbkToUtf8(gbk));
    EXPECT_EQ(qvp::Utf8ToGbk(qvp::DesktopClipboardText()), gbk);
    // The helper closes the clipboard again, which is what leaves it closed for the
    // GetClipboardData check below.
    EXPECT_EQ(ClipboardText(), gbk);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // Windows itself would offer CF_UNICODETEXT made from CF_TEXT; here the stored format alone is
    // reported.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr) << "closed clipboards give nothing";

    // A data source's copy replaces it; a data object reads it back.
    auto* source = new COleDataSource;
    source->CacheGlobalData(CF_TEXT, ClipTextBlock("贵州茅台"));
    // The source is not released afterwards, unlike in Drag below: as in MFC, SetClipboard takes
    // over the caller's reference.
    source->SetClipboard();
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    ASSERT_TRUE(data.IsDataAvailable(CF_TEXT));
    // GetGlobalData hands over a block the caller must free. GlobalFree answers null when it
    // succeeds.
    HGLOBAL copy = data.GetGlobalData(CF_TEXT);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(copy))), "贵州茅台");
    GlobalUnlock(copy);
    EXPECT_EQ(GlobalFree(copy), nullptr);
    EXPECT_EQ(qvp::DesktopClipboardText(), U8(u8"贵州茅台"));
}

TEST(Clipboard, OutsideTextIsConvertedWithReplacementsAndBounded) {
    struct Case {
        std::string utf8;
        std::string gbk;
    };
    // The NUL row passes length 3 explicitly, or the string would end at "a". In the last row C3
    // starts a two-byte sequence, but 28 is "(" and cannot continue it, so C3 alone becomes "?"
    // and "(" survives.
    const Case cases[] = {
        {"600000", "600000"},
        {U8(u8"浦发银行"), "浦发银行"},
        {U8(u8"涨\U0001F600停"), "涨?停"},  // a character GBK lacks
        {std::string("a\0b", 3), "ab"},              // a NUL would cut the text short
        {"\xC3\x28" "x", "?(x"},                     // a broken sequence
    };
    for (const Case& c : cases) {
        qvp::PutDesktopClipboardText(c.utf8);
        EXPECT_EQ(ClipboardText(), c.gbk) << c.gbk;
    }
    // Past the bound the text is cut on a character boundary, never inside a character.
    std::string big = "a";
    // 股 takes three bytes in UTF-8 but two in GBK, so twice the bound in UTF-8 still leaves about
    // four thirds of it after conversion, enough to force a cut.
    while (big.size() < qvp::kMaxOutsideTextBytes * 2)
        big += U8(u8"股");
    qvp::PutDesktopClipboardText(big);
    std::string got = ClipboardText();
    // One "a" plus two-byte characters always makes an odd length, so the longest text that fits
    // an even bound is one byte short of it. Without the "a" a cut through a character would go
    // unnoticed.
    EXPECT_EQ(got.size(), qvp::kMaxOutsideTextBytes - 1);
    EXPECT_EQ(got.substr(got.size() - 2), "股");
    // The bound counts GBK bytes: two characters take 4, a third would need 6, so 5 leaves two.
    EXPECT_EQ(qvp::MendOutsideText(U8(u8"行情报价"), 5), "行情");
    EXPECT_EQ(qvp::MendOutsideText("", 5), "");
}

// A drop target that records what it is told and takes text.
class RecordingDropTarget : public COleDropTarget {
public:
    std::vector<std::string> log;
    std::string dropped;
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD keys, CPoint) override {
        log.push_back("enter");
        return Answer(data, keys);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD keys, CPoint) override {
        log.push_back("over");
        return Answer(data, keys);
    }
    void OnDragLeave(CWnd*) override { log.push_back("leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint point) override {
        // The effect is logged as its number, 1 for copy and 2 for move, so the expected logs
        // below read "drop 1" or "drop 2".
        log.push_back("drop " + std::to_string(effect) + " at " + std::to_string(point.x) + "," + std::to_string(point.y));
        HGLOBAL h = data->GetGlobalData(CF_TEXT);
        dropped = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
        GlobalFree(h);
        return TRUE;
    }

private:
    // Enter and over share this answer, so the effect follows the Control key at each step of the
    // drag. Data without CF_TEXT is turned down.
    static DROPEFFECT Answer(COleDataObject* data, DWORD keys) {
        if (!data->IsDataAvailable(CF_TEXT))
            return DROPEFFECT_NONE;
        return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
};

LRESULT DropHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(hwnd, message, wparam, lparam);
}

class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the two windows below are created with the class name given here.
        source_window = qvtest::MakeControlHost("DropHost", DropHostProc, 200, 150);
        target_window = CreateWindowEx(0, "DropHost", "target", WS_POPUP | WS_VISIBLE, 400, 100, 200, 150, nullptr,
                                       nullptr, nullptr, nullptr);
        other_window = CreateWindowEx(0, "DropHost", "other", WS_POPUP | WS_VISIBLE, 700, 100, 100, 100, nullptr,
                                      nullptr, nullptr, nullptr);
        SetFocus(source_window);
        // Just target_window is registered; other_window stays without a target so that drops on
        // it can be seen to fail.
        ASSERT_TRUE(target.Register(CWnd::FromHandle(target_window)));
        driver.RunUntilIdle();
    }
    void TearDown() override {
        // Revoked while its window still exists. The outside-text test has already revoked it by
        // then, so a second call has to be harmless.
        target.Revoke();
        driver.ClearScript();
        DestroyWindow(source_window);
        DestroyWindow(target_window);
        DestroyWindow(other_window);
        driver.RunUntilIdle();
    }
    // Runs one whole drag from the source window and returns its effect. DoDragDrop does not
    // return until the drag ends, so the moves and the ending are queued as script steps
    // beforehand.
    DROPEFFECT Drag(POINT to, bool control, bool escape = false) {
        auto* source = new COleDataSource;
        source->CacheGlobalData(CF_TEXT, ClipTextBlock("拖放文本"));
        driver.MoveTo(source_window, POINT{20, 20});
        driver.Press(source_window, POINT{20, 20});
        driver.RunUntilIdle();
        if (control)
            driver.KeyDown(VK_CONTROL);
        // Two moves are needed: for a goal of 450,150 the pointer first lands on 440,150, which
        // logs "enter", then on the goal, which logs "over".
        driver.Script([&, to] { driver.MoveToScreen(POINT{to.x - 10, to.y}); });
        driver.Script([&, to] { driver.MoveToScreen(to); });
        driver.Script([&, to, escape] {
            if (escape)
                driver.Key(VK_ESCAPE);
            else
                driver.ReleaseScreen(to);
        });
        DROPEFFECT effect = source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
        // Gives up the reference held since new; the source is reference counted and must not be
        // deleted.
        source->InternalRelease();
        if (control)
            driver.KeyUp(VK_CONTROL);
        // Escape ended the drag with the button still down, so it is let go here before the next
        // drag presses it again.
        if (escape)
            driver.ReleaseScreen(to);
        driver.RunUntilIdle();
        // A step left over would mean the drag ended early. The steps capture locals by reference,
        // so none may outlive this call.
        EXPECT_EQ(driver.PendingSteps(), 0u);
        driver.ClearScript();
        return effect;
    }
    HWND source_window = nullptr, target_window = nullptr, other_window = nullptr;
    RecordingDropTarget target;
    qvp::HeadlessDriver driver;
};

TEST_F(DragDropTest, DropsInsideTheProgramGiveTheTargetsEffect) {
    struct Case {
        POINT to;
        bool control, escape;
        DROPEFFECT effect;
        std::vector<std::string> log;
    };
    // The target's corner is at 400,100, so screen point 450,150 arrives as 50,50. In the last row
    // both moves, to 740 and 750, fall inside other_window, hence the empty log.
    const Case cases[] = {
        {{450, 150}, false, false, DROPEFFECT_MOVE, {"enter", "over", "drop 2 at 50,50"}},
        {{450, 150}, true, false, DROPEFFECT_COPY, {"enter", "over", "drop 1 at 50,50"}},
        {{450, 150}, false, true, DROPEFFECT_NONE, {"enter", "over", "leave"}},
        {{750, 150}, false, false, DROPEFFECT_NONE, {}},  // no target there
    };
    for (const Case& c : cases) {
        target.log.clear();
        target.dropped.clear();
        EXPECT_EQ(Drag(c.to, c.control, c.escape), c.effect) << c.log.size();
        EXPECT_EQ(target.log, c.log);
        // DROPEFFECT_NONE is zero, so a cancelled or refused drag must leave the text empty.
        EXPECT_EQ(target.dropped, c.effect ? "拖放文本" : "");
    }
}

TEST_F(DragDropTest, TextFromAnotherProgramIsMendedBeforeTheTargetSeesIt) {
    EXPECT_TRUE(qvp::DropTextFromOutside(POINT{420, 120}, U8(u8"外部\U0001F600文本")));
    EXPECT_EQ(target.dropped, "外部?文本");
    EXPECT_EQ(target.log, (std::vector<std::string>{"enter", "over", "drop 2 at 20,20"}));
    EXPECT_FALSE(qvp::DropTextFromOutside(POINT{720, 120}, "nobody"));
    // The same point accepted a drop above, so the refusal below can come only from the revoked
    // registration.
    target.Revoke();
    EXPECT_FALSE(qvp::DropTextFromOutside(POINT{420, 120}, "revoked"));
}

}  // namespace

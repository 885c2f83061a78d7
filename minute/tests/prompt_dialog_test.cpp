// The headline popup of the full intraday view against the real feed and the quote peer: the
// marks' popup follows the mouse and hides on the test clock, and a double click opens the story
// of the headline under it, at once or when the peer's answer arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/news_events.h"
#include "minute/prompt_dialog.h"
#include "minute/tests/minute_view_fixture.h"
#include "platform/afx/wnd_dc.h"
#include "platform/sys/profile.h"
#include "platform/sys/tick.h"
#include "util/install_paths.h"
#include "util/logon_info.h"
#include "views/browser/web_dialog.h"

namespace minutetest {
namespace {

class HeadlinePopup : public MinuteView {
protected:
    // The view of kStock with three headlines: two in the 09:45 minute (the second numbered past
    // 16 bits), one at 10:02 and one at 14:58, painted so that its marks and popup exist.
    CQVMinute& OpenWithHeadlines() {
        CQVMinute& view = Open();
        Show(view, kStock, kDrawQuote);
        BroadcastHeadline(kStock, kToday, 4464, 94505, "岳衡银行公告");
        BroadcastHeadline(kStock, kToday, 70000, 94540, "岳衡银行澄清公告全文摘要");
        BroadcastHeadline(kStock, kToday, 52, 100200, "岳衡银行快讯");
        BroadcastHeadline(kStock, kToday, 53, 145800, "岳衡银行尾盘");
        EXPECT_TRUE(PumpUntil([&] { return view.MainModel().headlines.size() == 4; }));
        Paint(view);
        return view;
    }
    static CPromptDialog& Popup(CQVMinute& view) {
        EXPECT_NE(view.Painter().popup, nullptr);
        return *view.Painter().popup;
    }
    // The minute positions of the marks, in the order drawn.
    static std::vector<int> Marks(CQVMinute& view) { return view.Painter().markPositions; }
    // A point in the mark band over minute m of the market date.
    static CPoint Over(CQVMinute& view, int m) {
        const CTVChart& c = view.Painter();
        return CPoint(static_cast<int>(c.price.left + (c.days - 1) * c.dayWidth + (m + 1) * c.minuteWidth),
                      c.price.top + 4);
    }
    void Move(CQVMinute& view, CPoint p) {
        view.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        driver_.RunUntilIdle();
    }
    // The popup's line height, from its own size for minute m.
    static int LineHeight(CPromptDialog& popup, int m) {
        int w = 0, h = 0;
        popup.Prepare(m, w, h);
        return h / static_cast<int>(popup.minuteMap.at(m).size() + 1);
    }
    void DoubleClickLine(CPromptDialog& popup, int line) {
        const int y = line * LineHeight(popup, popup.shownMinute) + 1;
        popup.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, y));
        driver_.RunUntilIdle();
    }
    static void StoryArrived(uint8_t service, uint32_t date, uint32_t number) {
        auto* e = new CNewsStoryRecovryEvent;
        e->service_id = service;
        e->date = date;
        e->sequence = number;
        qvb::ref_ptr<CEventBase> event(e);
        CQVSession::ProcessDataEvent(event);
    }
};

TEST_F(HeadlinePopup, ListsAMinutesHeadlinesUnderTheCaptionSizedToItsLines) {
    CQVMinute& view = OpenWithHeadlines();
    CPromptDialog& popup = Popup(view);
    EXPECT_FALSE(popup.IsWindowVisible()) << "made hidden";
    EXPECT_EQ(popup.service, kMarket);
    EXPECT_EQ(popup.date.get_date(), kToday);
    const std::vector<int> marks = Marks(view);
    ASSERT_EQ(marks.size(), 3u) << "the two 09:45 headlines share one mark";
    const std::vector<TVHeadlineMark>& lines = popup.minuteMap.at(marks[0]);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].sequence, 0u);
    EXPECT_EQ(lines[0].text, CPromptDialog::kCaption);
    EXPECT_EQ(lines[1].sequence, 4464u);
    EXPECT_EQ(lines[2].sequence, 70000u);

    // Two headlines: three lines and one line more; half a "00" per byte of the longest text
    // and one more.
    int w2 = 0, h2 = 0, w1 = 0, h1 = 0;
    popup.Prepare(marks[1], w1, h1);
    popup.Prepare(marks[0], w2, h2);
    EXPECT_EQ(popup.shownMinute, marks[0]);
    ASSERT_GT(h1, 0);
    EXPECT_EQ(h2 * 3, h1 * 4);
    {
        CClientDC dc(&popup);
        if (CFont* font = QV_GetSysFont("TABASE"))
            dc.SelectObject(font);
        const CSize two = dc.GetTextExtent("00", 2);
        EXPECT_EQ(h1, 3 * two.cy);
        EXPECT_EQ(w2, two.cx / 2 * static_cast<int>(lines[2].text.size() + 1)) << "the longest text sizes it";
    }
    int w = -1, h = -1;
    popup.Prepare(marks[0] + 1, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    // Repainting the chart rebuilds the list rather than adding to it.
    Paint(view);
    EXPECT_EQ(popup.minuteMap.at(marks[0]).size(), 3u);
}

TEST_F(HeadlinePopup, FollowsTheMouseOverTheMarksAndHidesASecondAfterLeavingThem) {
    CQVMinute& view = OpenWithHeadlines();
    CPromptDialog& popup = Popup(view);
    const std::vector<int> marks = Marks(view);
    qvp::TestClock clock(GetTickCount());

    // One minute beside a mark opens its popup 20 pixels under the mouse.
    const CPoint beside = Over(view, marks[0] + 1);
    Move(view, beside);
    ASSERT_TRUE(popup.IsWindowVisible());
    EXPECT_EQ(popup.shownMinute, marks[0]);
    int w = 0, h = 0;
    popup.Prepare(marks[0], w, h);
    CRect placed;
    popup.GetWindowRect(&placed);
    const POINT screen = qvp::HeadlessDriver::ScreenPoint(view.GetSafeHwnd(), beside);
    EXPECT_EQ(placed, CRect(screen.x, screen.y + 20, screen.x + w, screen.y + 20 + h));

    // What it shows: the caption's band on top and a line of text in each of the three rows (the
    // caption and the two headlines), the margin below them blank.
    popup.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    driver_.RunUntilIdle();
    {
        const int line = h / 4;
        Picture pic(w, h);
        HDC source = ::GetWindowDC(popup.GetSafeHwnd());
        ::BitBlt(pic.dc.GetSafeHdc(), 0, 0, w, h, source, 0, 0, SRCCOPY);
        ::ReleaseDC(popup.GetSafeHwnd(), source);
        auto inked = [&](int row) {
            int n = 0;
            for (int y = row * line + 2; y < (row + 1) * line - 2; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    const COLORREF c = pic.At(x, y);
                    n += c != CPromptDialog::kBackground && c != CPromptDialog::kCaptionBand ? 1 : 0;
                }
            return n;
        };
        EXPECT_EQ(pic.At(w - 2, 1), CPromptDialog::kCaptionBand) << "the caption's band";
        EXPECT_EQ(pic.At(w - 2, line + 1), CPromptDialog::kBackground);
        for (int row = 0; row < 3; ++row)
            EXPECT_GT(inked(row), 10) << "row " << row << " shows no text";
        // Inside the popup's one-pixel frame.
        int below = 0;
        for (int y = h - 6; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                below += pic.At(x, y) != CPromptDialog::kBackground ? 1 : 0;
        EXPECT_EQ(below, 0) << "the bottom margin is blank";
    }
    qvp::HeadlessDriver::SavePng(popup.GetSafeHwnd(), "headline_popup.png");

    // Two minutes away is off the mark: the popup stays a second, however the mouse moves.
    Move(view, Over(view, marks[0] + 2));
    clock.advance(600);
    Move(view, Over(view, marks[0] + 3));
    clock.advance(399);
    driver_.RunUntilIdle();
    EXPECT_TRUE(popup.IsWindowVisible());
    clock.advance(1);
    driver_.RunUntilIdle();
    ASSERT_FALSE(popup.IsWindowVisible()) << "hidden a second after leaving";

    // Back over a mark before the second is out keeps it up.
    Move(view, Over(view, marks[1]));
    ASSERT_TRUE(popup.IsWindowVisible());
    EXPECT_EQ(popup.shownMinute, marks[1]);
    const CPoint below(Over(view, marks[1]).x, view.Painter().price.top + 40);
    Move(view, below);
    clock.advance(500);
    Move(view, Over(view, marks[1] - 1));
    clock.advance(1500);
    driver_.RunUntilIdle();
    EXPECT_TRUE(popup.IsWindowVisible());

    // Near the view's right edge the popup ends at that edge.
    Move(view, Over(view, marks[2]));
    ASSERT_EQ(popup.shownMinute, marks[2]);
    popup.Prepare(marks[2], w, h);
    popup.GetWindowRect(&placed);
    CRect edge;
    view.GetWindowRect(&edge);
    EXPECT_EQ(placed.right, edge.right);
    EXPECT_EQ(placed.Width(), w);
}

TEST_F(HeadlinePopup, ADoubleClickOpensTheStoryOfTheHeadlineByItsWholeNumber) {
    CQVMinute& view = OpenWithHeadlines();
    CPromptDialog& popup = Popup(view);
    const std::vector<int> marks = Marks(view);
    Move(view, Over(view, marks[0]));
    ASSERT_TRUE(popup.IsWindowVisible());

    // The caption line asks for nothing.
    auto boxes = Boxes([&] { DoubleClickLine(popup, 0); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(popup.pending.sequence, 0u);

    // Story 70000 is not on disk: asked for under its whole number. Story 4464 of the same day
    // (70000 cut to 16 bits) arriving first, or 70000 of another market or day, shows nothing.
    DoubleClickLine(popup, 2);
    EXPECT_EQ(popup.pending.sequence, 70000u);
    boxes = Boxes([&] {
        AnswerStory(kMarket, kToday, 4464, "岳衡银行公告全文");
        ASSERT_TRUE(PumpUntil([&] {
            return std::find(seen_.begin(), seen_.end(), QVEV_NEWS_STORY_RECOVERY) != seen_.end();
        }));
        StoryArrived(kFutures, kToday, 70000);
        StoryArrived(kMarket, kYesterday, 70000);
    });
    EXPECT_TRUE(boxes.empty());
    // Its own story is shown once, captioned with the headline.
    boxes = Boxes([&] {
        AnswerStory(kMarket, kToday, 70000, "澄清公告全文");
        ASSERT_TRUE(PumpUntil([&] { return popup.pending.sequence == 0; }));
        StoryArrived(kMarket, kToday, 70000);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::make_pair(std::string("澄清公告全文"), std::string("岳衡银行澄清公告全文摘要")));

    // Now on disk: shown at once, and a double click while the box runs opens no second one.
    boxes = Boxes([&] {
        driver_.Script([&] { DoubleClickLine(popup, 1); });
        DoubleClickLine(popup, 2);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "澄清公告全文");
    EXPECT_EQ(popup.pending.sequence, 0u);
}

TEST_F(HeadlinePopup, OnlyAnHttpStoryOpensTheWebDialog) {
    CQVMinute& view = OpenWithHeadlines();
    CPromptDialog& popup = Popup(view);
    const std::vector<int> marks = Marks(view);
    struct Case {
        int mark;
        int line;
        uint32_t number;
        const char* story;
        bool web;
    } cases[] = {
        {1, 1, 52, "http://news.example/52.html", true},
        {2, 1, 53, "https://news.example/53.html", false},
        {0, 1, 4464, "HTTP://news.example/4464.html", false},
    };
    for (const Case& c : cases) {
        Move(view, Over(view, marks[c.mark]));
        ASSERT_EQ(popup.shownMinute, marks[c.mark]);
        const int before = CQVWebDialog::OpenCount();
        auto boxes = Boxes([&] {
            DoubleClickLine(popup, c.line);
            EXPECT_EQ(popup.pending.sequence, c.number);
            AnswerStory(kMarket, kToday, c.number, c.story);
            ASSERT_TRUE(PumpUntil([&] { return popup.pending.sequence == 0; })) << c.story;
        });
        EXPECT_EQ(CQVWebDialog::OpenCount(), before + (c.web ? 1 : 0)) << c.story;
        EXPECT_EQ(boxes.size(), c.web ? 0u : 1u) << c.story;
        if (!c.web && !boxes.empty()) {
            EXPECT_EQ(boxes[0].first, c.story) << "shown as text";
        }
    }
    for (HWND w = ::GetTopWindow(nullptr); w;) {
        HWND next = ::GetWindow(w, GW_HWNDNEXT);
        if (auto* web = dynamic_cast<CQVWebDialog*>(CWnd::FromHandlePermanent(w))) {
            CRect r;
            web->GetWindowRect(&r);
            EXPECT_EQ(r.Size(), CSize(800, 600));
            ::DestroyWindow(w);
        }
        w = next;
    }
    driver_.RunUntilIdle();
}

// A story is the news server's: the user's logon is never filled into its address, not even one
// on a configured web host.
TEST_F(HeadlinePopup, AWebStoryOpensWithoutTheUsersLogon) {
    ASSERT_TRUE(WritePrivateProfileString("WEB_URL", "HOME", "http://web.example:8080/index.do",
                                          QV_SysFile("QVSock.ini").c_str()));
    ASSERT_TRUE(QV_SetRememberedLogon("张三&co", "s3cret", 1));
    CQVMinute& view = OpenWithHeadlines();
    CPromptDialog& popup = Popup(view);
    Move(view, Over(view, Marks(view)[1]));
    const int before = CQVWebDialog::OpenCount();
    DoubleClickLine(popup, 1);
    ASSERT_EQ(popup.pending.sequence, 52u);
    AnswerStory(kMarket, kToday, 52, "http://web.example:8080/52.html?u=#USERNAME#&p=#PASSWORD#");
    ASSERT_TRUE(PumpUntil([&] { return popup.pending.sequence == 0; }));
    ASSERT_EQ(CQVWebDialog::OpenCount(), before + 1);
    for (HWND w = ::GetTopWindow(nullptr); w;) {
        HWND next = ::GetWindow(w, GW_HWNDNEXT);
        if (auto* web = dynamic_cast<CQVWebDialog*>(CWnd::FromHandlePermanent(w))) {
            EXPECT_EQ(web->m_strUrl, "http://web.example:8080/52.html?u=%23USERNAME%23&p=%23PASSWORD%23");
            ::DestroyWindow(w);
        }
        w = next;
    }
    driver_.RunUntilIdle();
}

}  // namespace
}  // namespace minutetest

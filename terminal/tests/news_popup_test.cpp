// The news popup over the real news module: the "<BR>" split, which stories are shown, the fade
// in and out on timer steps of the test clock with events handled between the steps, a second
// story while shown, and the place in the desktop's work area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "news/news_api.h"
#include "news/tests/news_fixture.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/rich_edit.h"
#include "platform/controls/system_parameters.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "terminal/news_popup.h"
#include "terminal/tests/terminal_root.h"

namespace {

using newstest::Headline;
using newstest::kDay;

// Only the first break divides the text: 甲<BR>乙<BR>丙 keeps 乙<BR>丙 as its summary. Text without a
// break gives two empty strings, not a title of its own, so the popup later treats it like a story
// with no title.
TEST(NewsHeadline, SplitsAtTheFirstBreak) {
    const struct {
        const char* text;
        const char* title;
        const char* summary;
    } cases[] = {
        {"标题<BR>摘要", "标题", "摘要"},
        {"<BR>摘要", "", "摘要"},
        {"标题<BR>", "标题", ""},
        {"甲<BR>乙<BR>丙", "甲", "乙<BR>丙"},
        {"没有分隔", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both start filled, so the cases that expect an empty string fail if SplitHeadline leaves
        // its outputs untouched.
        std::string title = "x", summary = "y";
        qvterm::SplitHeadline(c.text, title, summary);
        EXPECT_EQ(title, c.title) << c.text;
        EXPECT_EQ(summary, c.summary) << c.text;
    }
}

// A test calls Receive to store stories, then Make, then vRecvNewStory with the service, date and
// sequence that name a stored story, and moves time with Advance. Advance and Shown use what Make
// creates, so neither may come before it.
class NewsPopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are on disk before NEWSAPI_bInitialize runs. NEWS_SERVICE lists the same
        // two services the loop below writes a file for; service 1, for example, gets
        // Sys/0001/NEWS_01.
        root.tree.write(root.tree.sys("QVDM.INI"), "[LOG]\nLOGLEVEL=5\n[CONFIG]\nNEWS_SERVICE=1 2\n[NEWS]\n");
        for (int service : {1, 2}) {
            char name[32];
            std::snprintf(name, sizeof name, "Sys/%04X/NEWS_%02X", service, service);
            root.tree.write(root.tree.path(name), "[CONFIG]\nCatId=3 5\nSHORTNAME=A B\n");
        }
        QvInitEventQueue();
        ASSERT_TRUE(NEWSAPI_bInitialize());
    }
    void TearDown() override {
        // The popup goes first, and the messages its end leaves behind are run while the news
        // module and the event queue still exist.
        popup.reset();
        driver.RunUntilIdle();
        NEWSAPI_bUninitialize();
        QvClearEvents();
    }

    // A failed ASSERT here leaves only this helper; the calling test runs on with the failure
    // recorded.
    void Receive(uint8_t service, uint32_t sequence, const std::string& headline, const std::string& story) {
        ASSERT_TRUE(newstest::receive_story(service, sequence, headline, story));
    }

    // Hiding the window makes Shown() false at the start of each test, so a later true comes from
    // a story. The clock starts at 1000 ms and moves only through advance().
    void Make() {
        popup = std::make_unique<CPopMsgDialog>();
        ASSERT_TRUE(popup->CreatePopup());
        popup->ShowWindow(SW_HIDE);
        clock = std::make_unique<qvp::TestClock>(1000);
    }
    // Moves the test clock on in steps of `step` ms, running what became due after each.
    void Advance(uint32_t ms, uint32_t step = 10) {
        // Time moves in whole steps: Advance(1200, 100) makes twelve rounds, while Advance(15)
        // would move 20 ms. Running the driver after each step lets a timer started by one handler
        // come due within the same call.
        for (uint32_t done = 0; done < ms; done += step) {
            clock->advance(step);
            driver.RunUntilIdle();
        }
    }
    bool Shown() const { return ::IsWindowVisible(popup->m_hWnd) != FALSE; }

    termtest::TerminalRoot root;
    qvp::HeadlessDriver driver;
    std::unique_ptr<CPopMsgDialog> popup;
    std::unique_ptr<qvp::TestClock> clock;
};

TEST_F(NewsPopupTest, AStoryFadesInStaysFiveSecondsAndFadesOutOnTimerSteps) {
    Receive(1, 5, "央行降准<BR>释放长期资金约一万亿元", "https://news.example.com/5");
    Make();
    popup->vRecvNewStory(1, qvb::xdate(kDay), 5);
    EXPECT_EQ(popup->Title(), "央行降准");
    EXPECT_EQ(popup->Summary(), "释放长期资金约一万亿元");
    EXPECT_EQ(popup->Link(), "https://news.example.com/5");
    EXPECT_FALSE(Shown()) << "shown a second later";
    // 990 and then 10 ms pin the delay before showing to one second: still hidden just before it,
    // visible once it is reached.
    Advance(990);
    EXPECT_FALSE(Shown());
    Advance(10);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(popup->Alpha(), 0);

    // Each step is a timer tick: what was posted meanwhile is handled between the steps.
    HWND poster = popup->m_hWnd;
    std::vector<int> alphas;
    int handledBetween = 0;
    for (int k = 1; k <= CPopMsgDialog::kFadeInSteps; ++k) {
        ::PostMessage(poster, WM_NULL, 0, 0);
        // The order within a round matters. The message is posted, the tick comes due, and the
        // peek takes the message before RunUntilIdle could handle it and leave nothing to count.
        clock->advance(CPopMsgDialog::kFadeStepMs);
        MSG m;
        if (::PeekMessage(&m, poster, WM_NULL, WM_NULL, PM_REMOVE))
            ++handledBetween;
        driver.RunUntilIdle();
        alphas.push_back(popup->Alpha());
    }
    EXPECT_EQ(handledBetween, CPopMsgDialog::kFadeInSteps);
    // The first step already lifts the alpha off 0, and the last must land on exactly 255, with no
    // remainder left by rounding.
    EXPECT_EQ(alphas.front(), 2);
    EXPECT_EQ(alphas.back(), 255);
    EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end()));
    EXPECT_FALSE(popup->Fading());
    qvp::HeadlessDriver::SavePng(popup->m_hWnd, "news_popup.png");

    // The five seconds run from the last step of the fade in, not from the moment the window
    // became visible.
    Advance(4990);
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(popup->Fading());
    Advance(10);
    EXPECT_TRUE(popup->Fading()) << "five seconds shown, then the fade out";
    // The fade out takes up to 1500 ms: halfway through, the window is still visible but no longer
    // opaque.
    Advance(750);
    EXPECT_TRUE(Shown());
    EXPECT_LT(popup->Alpha(), 255);
    Advance(750);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(popup->Alpha(), 255) << "ready for the next story";
}

TEST_F(NewsPopupTest, NothingIsShownForOtherServicesMissingHeadlinesOrEmptyTitles) {
    Receive(1, 6, "<BR>没有标题", "https://news.example.com/6");
    Receive(1, 7, "没有分隔", "https://news.example.com/7");
    Receive(2, 8, "别的服务<BR>摘要", "https://news.example.com/8");
    Make();
    const struct {
        unsigned char service;
        unsigned sequence;
    } cases[] = {{1, 6}, {1, 7}, {2, 8}, {1, 99}};
    // One popup serves all four cases: an empty title, no break, another service's story although
    // that service is configured, and a sequence never received. Text left by one case would show
    // up in the next.
    for (const auto& c : cases) {
        popup->vRecvNewStory(c.service, qvb::xdate(kDay), c.sequence);
        // 1200 ms goes past the second after which an accepted story appears, so a late showing is
        // caught too.
        Advance(1200, 100);
        EXPECT_FALSE(Shown()) << int(c.service) << "." << c.sequence;
        EXPECT_EQ(popup->Title(), "标题") << "the template's text stays";
    }
}

TEST_F(NewsPopupTest, AStoryThatIsNoWebAddressIsShownWithoutItsLink) {
    Receive(1, 9, "公告<BR>内容", "file:///etc/passwd");
    Make();
    popup->vRecvNewStory(1, qvb::xdate(kDay), 9);
    EXPECT_EQ(popup->Title(), "公告");
    // The story is not dropped for its address; the link falls back to the default one.
    EXPECT_EQ(popup->Link(), CPopMsgDialog::kDefaultLink);
}

TEST_F(NewsPopupTest, ASecondStoryWhileShownReplacesTheFirstAndStaysItsOwnTime) {
    Receive(1, 10, "第一<BR>一", "https://news.example.com/10");
    Receive(1, 11, "第二<BR>二", "https://news.example.com/11");
    Make();
    popup->vRecvNewStory(1, qvb::xdate(kDay), 10);
    Advance(1000 + 1000);  // shown and faded in
    ASSERT_TRUE(Shown());
    popup->vRecvNewStory(1, qvb::xdate(kDay), 11);
    EXPECT_EQ(popup->Title(), "第二");
    Advance(1000);
    EXPECT_EQ(popup->Alpha(), 0) << "faded in again from nothing";
    // Counted from the first story's arrival, the second arrives at 2000 ms and appears at 3000,
    // so this checks 8000. The first story, faded in by 2000, would have begun to leave by 7000;
    // the second, faded in by 4000, leaves by 9000, which the last step reaches.
    Advance(1000 + 4000);
    EXPECT_TRUE(Shown()) << "past the first story's five seconds";
    EXPECT_FALSE(popup->Fading());
    Advance(1000);
    EXPECT_TRUE(popup->Fading());
}

// No story is needed: creating the popup already places it, even while it is hidden.
TEST_F(NewsPopupTest, ItSitsInTheCornerOfTheWorkArea) {
    Make();
    RECT work{}, placed{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    GetWindowRect(popup->m_hWnd, &placed);
    EXPECT_EQ(placed.right, work.right);
    EXPECT_EQ(placed.bottom, work.bottom);
    EXPECT_EQ(placed.right - placed.left, CPopMsgDialog::kWidth);
    EXPECT_EQ(placed.bottom - placed.top, CPopMsgDialog::kHeight);
}

// The tops of the text lines a control shows: bands of rows holding dark pixels.
std::vector<int> TextLineTops(HWND control) {
    ::UpdateWindow(control);
    CClientDC dc(CWnd::FromHandle(control));
    RECT r{};
    ::GetClientRect(control, &r);
    std::vector<int> tops;
    bool inLine = false;
    for (int y = 0; y < r.bottom; ++y) {
        bool dark = false;
        for (int x = 0; x < r.right && !dark; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            // The three channels are summed: white gives 765, black 0, and a mean below 128 counts
            // as dark.
            dark = GetRValue(c) + GetGValue(c) + GetBValue(c) < 384;
        }
        // Only the step from a clear row to a dark one is recorded: dark rows 3 to 9 and 14 to 20
        // give 3 and 14. Lines need a clear row between them to count as two.
        if (dark && !inLine)
            tops.push_back(y);
        inLine = dark;
    }
    return tops;
}

TEST_F(NewsPopupTest, EveryParagraphOfTheSummaryIsSpacedOneAndAHalfLines) {
    const std::string summary = "第一段\n第二段\n第三段";
    Receive(1, 13, "行距<BR>" + summary, "https://news.example.com/13");
    Make();
    popup->vRecvNewStory(1, qvb::xdate(kDay), 13);
    Advance(2000);
    ASSERT_TRUE(Shown());
    HWND box = ::GetDlgItem(popup->m_hWnd, CPopMsgDialog::IDC_SUMMARY);
    // Each paragraph is three characters and a break, so they start at 0, 4 and 8.
    for (LONG start : {0L, 4L, 8L}) {
        CHARRANGE at{start, start};
        ::SendMessage(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
        PARAFORMAT2 format;
        ::SendMessage(box, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
        // In PARAFORMAT2, rule 1 means one-and-a-half line spacing.
        EXPECT_EQ(format.bLineSpacingRule, 1) << "paragraph at " << start;
        EXPECT_EQ(format.dySpaceAfter, 0) << "paragraph at " << start;
    }

    // Drawn: the lines stand half as far apart again as in a box of single spacing.
    const std::vector<int> spaced = TextLineTops(box);
    qvp::HeadlessDriver::SavePng(popup->m_hWnd, "news_popup_paragraphs.png");
    RECT place{};
    ::GetWindowRect(box, &place);
    ::MapWindowPoints(nullptr, popup->m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    ::ShowWindow(box, SW_HIDE);
    // The comparison box takes the summary's exact place, so width and wrapping are the same. Its
    // text height of 175 is in twips, 8.75 points, and must match the summary's for the two
    // pitches to be comparable.
    CRichEditCtrl single;
    ASSERT_TRUE(single.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, place, popup.get(), 4242));
    single.SetBackgroundColor(FALSE, RGB(255, 255, 255));
    CHARFORMAT size;
    size.dwMask = CFM_SIZE;
    size.yHeight = 175;
    single.SetDefaultCharFormat(size);
    single.SetWindowText(summary.c_str());
    const std::vector<int> plain = TextLineTops(single.m_hWnd);
    // Both counts are asserted before the vectors are indexed.
    ASSERT_EQ(spaced.size(), 3u);
    ASSERT_EQ(plain.size(), 3u);
    const int pitch = plain[1] - plain[0];
    // Whole-number arithmetic: a pitch of 16 gives 24, and one of 15 gives 22.
    EXPECT_EQ(spaced[1] - spaced[0], pitch * 3 / 2);
    EXPECT_EQ(spaced[2] - spaced[1], pitch * 3 / 2);
    EXPECT_GT(spaced[0], plain[0]) << "the added space stands above the text";
    single.DestroyWindow();
    ::ShowWindow(box, SW_SHOW);
}

TEST_F(NewsPopupTest, TheCloseButtonFadesOutAtOnce) {
    Receive(1, 12, "关闭<BR>测试", "https://news.example.com/12");
    Make();
    popup->vRecvNewStory(1, qvb::xdate(kDay), 12);
    Advance(2000);
    ASSERT_TRUE(Shown());
    ::SendMessage(popup->m_hWnd, WM_COMMAND, CPopMsgDialog::IDC_CLOSE, 0);
    // No time has passed since the click, so the fade starts in the command handler itself and
    // does not wait for the five seconds to end.
    EXPECT_TRUE(popup->Fading());
    Advance(1500);
    EXPECT_FALSE(Shown());
}

}  // namespace

// The rolling headlines over the real news module: which headline events reload the roll, the
// dates it keeps, category names before the texts, and a clicked story shown at once or when it
// arrives.
#include "views/ticker/tests/ticker_fixture.h"

#include <cstdio>

#include "controls/layout/roll_subtitles.h"
#include "news/tests/news_fixture.h"
#include "platform/controls/dialog.h"
#include "util/logon_info.h"
#include "views/browser/web_dialog.h"
#include "views/ticker/roll_ib_obj.h"

namespace tickertest {
namespace {

using newstest::Headline;
using newstest::kDay;

// Runs the roll against the real news module, with one headline source and two categories. The
// tests deliver packets to the module and then call the roll's event methods themselves, so they
// decide which event the roll sees and when.
class RollTest : public BarGridTest {
protected:
    // The order matters: the clock comes before the roll sets its timer, the configuration files
    // before the news module starts, and the module before the bar that holds the roll is made.
    void SetUp() override {
        clock_ = std::make_unique<qvp::TestClock>(1000);  // before the roll sets its timer
        BarGridTest::SetUp();
        tree_.write(tree_.sys("QVDM.INI"), "[LOG]\nLOGLEVEL=5\n[CONFIG]\nNEWS_SERVICE=1\n[NEWS]\n");
        // The two lists pair by position: category 3 is named 要闻 and category 5 公告.
        tree_.write(tree_.path("Sys/0001/NEWS_01"), "[CONFIG]\nCatId=3 5\nSHORTNAME=要闻 公告\n");
        QvInitEventQueue();
        ASSERT_TRUE(NEWSAPI_bInitialize());
        Grid g;
        g.cells = {{0, 0, "RollInfo"}};
        ASSERT_TRUE(Make(g, 800));
        // Borrowed from the bar, which owns its objects; the pointer is good only as long as the
        // bar exists.
        roll_ = host_.ObjectsOf<CQVRollIBObj>()[0];
    }
    // Undone in reverse: the bar's fixture goes first and the news module after it, so the roll
    // does not outlive the module it reads from. Unused box answers are dropped before that.
    void TearDown() override {
        driver_.ClearScript();
        BarGridTest::TearDown();
        NEWSAPI_bUninitialize();
        QvClearEvents();
    }
    // Headlines (and their stories, where given) as the news server sends them, once the module has
    // them.
    void Receive(const std::vector<Headline>& rows, uint32_t date = kDay) {
        // The module takes packets in its own time, so the count before sending is noted and then
        // polled until it has grown by the number of rows: with 2 present and 1 sent, it waits for
        // 3.
        qvb::recordset before;
        NEWSAPI_bGetHeadline(before, 1, 0, qvb::xdate(date), false);
        for (const Headline& row : rows)
            NEWSAPI_RecvNewsPacket(newstest::headline_broadcast(1, {row}));
        // Kept outside the lambda so that a failed wait can print the last count seen.
        unsigned count = 0;
        ASSERT_TRUE(newstest::wait_until([&] {
            qvb::recordset now;
            NEWSAPI_bGetHeadline(now, 1, 0, qvb::xdate(date), false);
            count = now.get_reccount();
            return now.get_reccount() >= before.get_reccount() + rows.size();
        })) << before.get_reccount() << " then " << count;
    }
    // Returns once the module can give the story back. The roll itself is not told; a test does
    // that through vRecvStoryRecovery.
    void ReceiveStory(uint32_t sequence, const std::string& text) {
        NEWSAPI_RecvNewsPacket(newstest::story_packet(true, 1, kDay, sequence, text));
        ASSERT_TRUE(newstest::wait_until([&] {
            std::string t;
            return NEWSAPI_bGetNewsStory(t, 1, qvb::xdate(kDay), sequence, false);
        }));
    }
    // Answers the next message boxes, noting their texts.
    void AnswerBoxes(int n) {
        // Queue the answers before the call that opens a box, because a modal box does not return
        // until it is answered. Each queued step deals with one box at most and does nothing when
        // none is open.
        for (int i = 0; i < n; ++i)
            driver_.Script([this] {
                if (HWND box = qvp::ActiveModalDialog()) {
                    char text[256] = {};
                    GetDlgItemText(box, 0xFFFF, text, sizeof text);
                    boxes_.push_back(text);
                    qvp::AnswerDialog(box, IDOK);
                }
            });
    }

    std::unique_ptr<qvp::TestClock> clock_;
    qvtest::InstallTree tree_;
    CQVRollIBObj* roll_ = nullptr;
    std::vector<std::string> boxes_;
};

TEST_F(RollTest, HeadlinesOfNoSymbolReloadTheRollWithTheirCategoryNames) {
    roll_->Reload(qvb::xdate(kDay));  // opens the day's list
    EXPECT_TRUE(roll_->Entries().empty());
    Receive({Headline(kDay, 5, 93000, 3, 0, 0, "", "央行降准"), Headline(kDay, 6, 93100, 5, 0, 0, "", "公司公告")});

    // The same new-headline event is ignored when it names a symbol, although the module already
    // holds two headlines that the roll has not listed.
    roll_->vRecvNewHeadLine(1, qvb::xdate(kDay), 3, 0, CSymbolInfo(kShanghai, "600001"));
    EXPECT_TRUE(roll_->Entries().empty()) << "a headline of a symbol does not reload";
    roll_->vRecvHeadLineRecovery(1, qvb::xdate(kDay), 3, 0, CSymbolInfo());
    ASSERT_EQ(roll_->Entries().size(), 2u);
    EXPECT_EQ(roll_->ShownTexts(), (std::vector<std::string>{"【要闻】央行降准", "【公告】公司公告"}));
    EXPECT_EQ(roll_->Entries()[0].number, 5u);
    EXPECT_EQ(roll_->Entries()[0].time, qvb::xtime(93000));
    EXPECT_EQ(roll_->Roll()->GetItemCount(), 2u);
    EXPECT_TRUE(roll_->Roll()->IsRunning());

    // Receive fills the module only. The third text appears because of the event that follows,
    // this time without a symbol.
    Receive({Headline(kDay, 7, 94000, 3, 0, 0, "", "再降准")});
    roll_->vRecvNewHeadLine(1, qvb::xdate(kDay), 3, 0, CSymbolInfo());
    EXPECT_EQ(roll_->ShownTexts().size(), 3u);
    // The items roll in from the right on the roll's timer.
    const int start = roll_->Roll()->GetOffset();
    // 150 steps of 50 ms make 7.5 seconds on the test clock. Messages run after each step, so the
    // roll's timer is handled along the way and not just once at the end.
    for (int i = 0; i < 150; ++i) {
        clock_->advance(50);
        driver_.RunUntilIdle();
    }
    EXPECT_NE(roll_->Roll()->GetOffset(), start);
    host_.Pixel(driver_, 0, 0);
    // The headlines that rolled in read in the headline colour inside the roll.
    {
        CSRollSubtitlesWnd& roll = *roll_->Roll();
        // The roll is repainted in full and at once, so the pixels read below show its present
        // offset.
        roll.Invalidate(FALSE);
        roll.UpdateWindow();
        CRect client;
        roll.GetClientRect(&client);
        CClientDC dc(&roll);
        // Counts exact matches of the headline colour over the whole client area; asking for more
        // than 20 keeps a few stray pixels from passing as text.
        int inked = 0;
        for (int y = client.top; y < client.bottom; ++y)
            for (int x = client.left; x < client.right; ++x)
                inked += dc.GetPixel(x, y) == RGB(255, 201, 14) ? 1 : 0;
        EXPECT_GT(inked, 20) << "no headline shows in the roll";
    }
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(host_.frame->m_hWnd, "info_bar_roll.png").empty());
}

TEST_F(RollTest, AnEarlierDateIsIgnoredAndALaterOneReplacesTheList) {
    roll_->Reload(qvb::xdate(kDay));
    Receive({Headline(kDay, 5, 93000, 3, 0, 0, "", "当日")});
    roll_->Reload(qvb::xdate(kDay));
    ASSERT_EQ(roll_->Entries().size(), 1u);
    // The steps build on each other. An earlier date changes nothing; the next day becomes the
    // listed date and empties the list, as it has no headlines; after that kDay itself is the
    // earlier date and is ignored in turn.
    const struct {
        uint32_t date;
        uint32_t listed;
        size_t entries;
    } steps[] = {
        {kDay - 1, kDay, 1},
        {kDay + 1, kDay + 1, 0},
        {kDay, kDay + 1, 0},
    };
    for (const auto& s : steps) {
        roll_->vRecvNewHeadLine(1, qvb::xdate(s.date), 3, 0, CSymbolInfo());
        EXPECT_EQ(roll_->Date().get_date(), s.listed) << s.date;
        EXPECT_EQ(roll_->Entries().size(), s.entries) << s.date;
    }
}

// Both headlines are listed, but only number 5 has its story in the module. Item 0 can therefore
// be shown at once, while item 1 has to wait for number 6.
TEST_F(RollTest, AClickedStoryIsShownAtOnceOrWhenItArrives) {
    roll_->Reload(qvb::xdate(kDay));
    Receive({Headline(kDay, 5, 93000, 3, 0, 0, "", "有正文"), Headline(kDay, 6, 93100, 3, 0, 0, "", "待正文")});
    roll_->Reload(qvb::xdate(kDay));
    ReceiveStory(5, "正文五");

    AnswerBoxes(1);
    roll_->Roll()->m_pfnClick(0, roll_);  // as the roll reports a click on its first item
    EXPECT_EQ(boxes_, (std::vector<std::string>{"正文五"}));

    roll_->OpenStory(1);
    // An index outside the list opens nothing and leaves the story waited for in place: number 6
    // is still shown when it arrives.
    roll_->OpenStory(7);  // no such item
    EXPECT_EQ(boxes_.size(), 1u) << "the story is not here yet";
    // The arrival is matched by sequence number, so story 5 is not shown again although its text
    // is available.
    roll_->vRecvStoryRecovery(1, qvb::xdate(kDay), 5);
    EXPECT_EQ(boxes_.size(), 1u) << "another story's arrival is ignored";
    AnswerBoxes(1);
    ReceiveStory(6, "正文六");
    roll_->vRecvStoryRecovery(1, qvb::xdate(kDay), 6);
    EXPECT_EQ(boxes_, (std::vector<std::string>{"正文五", "正文六"}));
    // Showing the story ends the wait, so a repeated arrival of the same number opens no second
    // box.
    roll_->vRecvStoryRecovery(1, qvb::xdate(kDay), 6);
    EXPECT_EQ(boxes_.size(), 2u) << "shown once";
}

// A story is the news server's: the user's logon is never filled into its address, not even one
// on a configured web host.
TEST_F(RollTest, AWebStoryOpensWithoutTheUsersLogon) {
    // The story's address uses this same configured host, so the test covers the case in which
    // filling in the logon would seem most natural.
    tree_.write(tree_.sys("QVSock.ini"), "[WEB_URL]\nHOME=http://web.example:8080/index.do\n");
    // A logon is remembered first; without one, empty placeholders would prove nothing.
    ASSERT_TRUE(QV_SetRememberedLogon("张三&co", "s3cret", 1));
    roll_->Reload(qvb::xdate(kDay));
    Receive({Headline(kDay, 5, 93000, 3, 0, 0, "", "网页正文")});
    roll_->Reload(qvb::xdate(kDay));
    ReceiveStory(5, "http://web.example:8080/s?u=#USERNAME#&p=#PASSWORD#");
    // Dialogs are counted against this number, so the test does not depend on how many were open
    // before it.
    const int before = CQVWebDialog::OpenCount();
    roll_->OpenStory(0);
    ASSERT_EQ(CQVWebDialog::OpenCount(), before + 1);
    for (HWND w = ::GetTopWindow(nullptr); w;) {
        // The next window is fetched before this one may be destroyed, since a destroyed handle
        // can no longer lead to its neighbour.
        HWND next = ::GetWindow(w, GW_HWNDNEXT);
        // FromHandlePermanent gives null for a window without a permanent object, and dynamic_cast
        // passes null through, so other top-level windows are skipped.
        if (auto* web = dynamic_cast<CQVWebDialog*>(CWnd::FromHandlePermanent(w))) {
            // The placeholders stay as literal text and their # is written as %23. A bare # would
            // start the address's fragment and cut off the rest of the query.
            EXPECT_EQ(web->m_strUrl, "http://web.example:8080/s?u=%23USERNAME%23&p=%23PASSWORD%23");
            ::DestroyWindow(w);
        }
        w = next;
    }
    driver_.RunUntilIdle();
    EXPECT_EQ(CQVWebDialog::OpenCount(), before);
}

}  // namespace
}  // namespace tickertest

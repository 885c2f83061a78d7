// The company information view against the real feed: topics from local files in an install
// tree (the feed logged off from the quote peer), tab rows, keys, wheel and scroll bar, the
// caption's buttons and notice, and the transfer reports the worker posts, here posted by the
// test. f10_view.png shows it.
#include "board/tests/board_fixture.h"

#include <cstring>

#include "board/f10_view.h"
#include "board/tests/f10_test_files.h"

namespace {

using boardtest::Stock;

using F10Doc = std::pair<std::string, std::string>;  // title, text

// A symbol's index and text file in the local company folder.
void F10Files(const qvtest::InstallTree& tree, const std::string& id, const std::vector<F10Doc>& docs,
              int16_t count = -1) {
    const auto [index, text] = F10IndexAndText(docs, count);
    tree.write(tree.path("Dat/F10/001A/" + id + ".F10"), index);
    tree.write(tree.path("Dat/F10/001A/" + id + ".TXT"), text);
}

std::vector<F10Doc> FiveTopics() {
    std::string profile;
    for (int i = 1; i <= 120; ++i)
        profile += "第" + std::to_string(i) + "行 公司主营业务及经营范围\r\n";
    return {{"公司概况", profile}, {"财务分析", "每股收益 0.52元"}, {"股东研究", "前十大股东"},
            {"分红扩股", "10派3元"}, {"公司公告", "董事会决议公告"}};
}

std::vector<UINT> TabIds(const CSTabbedPanel* row) {
    std::vector<UINT> ids;
    for (int i = 0; row && i < row->GetButtonCount(); ++i) {
        UINT id = 0;
        row->GetButtonCmdId(i, id);
        ids.push_back(id);
    }
    return ids;
}

class F10ViewTest : public boardtest::BoardPeer {
protected:
    void SetUp() override {
        BoardPeer::SetUp();
        if (HasFatalFailure())
            return;
        man_.Add("LocalF10", [] { return static_cast<CQVBaseView*>(new CQVF10View); });
        F10Files(tree_, "600002", FiveTopics());
    }

    // The feed logs off: the view reads the local files.
    void GoOffline() {
        NM_CloseNetPlatform();
        DM_Disconnect();
        ASSERT_TRUE(PumpUntil([] { return !DM_bIsConnect(); }));
    }
    CQVF10View& Open(int w = 640, int h = 420) {
        OpenBoard(w, h, "LocalF10");
        view = dynamic_cast<CQVF10View*>(board_);
        EXPECT_NE(view, nullptr);
        return *view;
    }
    void Show(const std::string& id) {
        view->ChangeSymbol(nullptr, CSymbolInfo(0x1A, id));
        driver_.RunUntilIdle();
    }
    std::string Shown() {
        std::string text(static_cast<size_t>(view->Text().SendMessage(WM_GETTEXTLENGTH)) + 1, '\0');
        view->Text().SendMessage(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    bool Visible(CWnd* w) { return w && w->GetSafeHwnd() && (w->GetStyle() & WS_VISIBLE); }
    SCROLLINFO Bar() {
        SCROLLINFO si;
        view->ScrollBar().GetScrollInfo(&si, SIF_ALL);
        return si;
    }
    void Key(int vk, bool ctrl = false) {
        view->SetFocus();
        // One key at a time through the loop, so each message carries the Ctrl state it went with.
        if (ctrl) {
            driver_.KeyDown(VK_CONTROL);
            driver_.RunUntilIdle();
        }
        driver_.Key(vk);
        driver_.RunUntilIdle();
        if (ctrl)
            driver_.KeyUp(VK_CONTROL);
        driver_.RunUntilIdle();
    }
    // A report as the worker posts it, for the view's current round unless told otherwise.
    void PostAck(int32_t status, const std::string& local, int32_t topic = 0, const std::string& bytes = "",
                 bool missing = false, int round_back = 0) {
        auto ack = std::make_unique<tagF10DownloadAck>();
        ack->info.status = status;
        ack->info.tag1 = 2;
        ack->info.tag2 = topic;
        std::snprintf(ack->info.localPath, sizeof ack->info.localPath, "%s", local.c_str());
        ack->bytes = bytes;
        ack->missing = missing;
        ack->round = view->Round() - static_cast<uint32_t>(round_back);
        ASSERT_TRUE(PostOwned(view->m_hWnd, WM_F10_DOWNLOAD_ACK, 0, std::move(ack)));
        driver_.RunUntilIdle();
    }
    std::string Local(const std::string& name) { return tree_.path("Dat/F10/001A/" + name); }

    CQVF10View* view = nullptr;
};

TEST_F(F10ViewTest, TheFactoryMakesTheCompanyView) {
    std::unique_ptr<CQVBaseView> made(make_("CQVF10View"));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "CQVF10View");
}

TEST_F(F10ViewTest, FiveTopicsSitOnRowsOfTwoAndThreeAndTheArrowsStepThroughThem) {
    GoOffline();
    Open();
    EXPECT_EQ(view->NoticeText(), "以下资料仅供参考");
    Show("600002");
    EXPECT_EQ(view->NoticeText(), "以下资料仅供参考(600002)");
    EXPECT_EQ(TabIds(view->UpperTabs()), (std::vector<UINT>{1, 2}));
    EXPECT_EQ(TabIds(view->LowerTabs()), (std::vector<UINT>{3, 4, 5}));
    EXPECT_TRUE(Visible(view->LowerTabs()));
    EXPECT_TRUE(Visible(&view->ScrollBar()));
    EXPECT_EQ(view->CurrentTopic(), 1u);
    EXPECT_EQ(view->UpperTabs()->GetSelectedIndex(), 0);
    EXPECT_EQ(Shown().rfind("第1行 公司主营业务", 0), 0u);
    driver_.RunUntilIdle();
    qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "f10_view.png");
    // The next button draws its arrow although its id is also the base caption's hidden button's.
    {
        HDC dc = GetDC(view->NextButton().m_hWnd);
        int arrow = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x)
                arrow += GetPixel(dc, x, y) == RGB(255, 220, 0);
        ReleaseDC(view->NextButton().m_hWnd, dc);
        EXPECT_GT(arrow, 20);
    }

    struct Step {
        int key;
        unsigned topic;
        int upper, lower;  // selected tab of each row
        const char* text;  // start of the shown text
    };
    const Step steps[] = {
        {VK_LEFT, 1, 0, -1, "第1行"},             // at the first topic: nothing
        {VK_RIGHT, 2, 1, -1, "每股收益"},
        {VK_RIGHT, 3, -1, 0, "前十大股东"},       // the lower row's first tab
        {VK_RIGHT, 4, -1, 1, "10派3元"},
        {VK_RIGHT, 5, -1, 2, "董事会决议公告"},
        {VK_RIGHT, 5, -1, 2, "董事会决议公告"},   // at the last topic: nothing
        {VK_LEFT, 4, -1, 1, "10派3元"},
        {VK_LEFT, 3, -1, 0, "前十大股东"},
        {VK_LEFT, 2, 1, -1, "每股收益"},
    };
    for (const Step& s : steps) {
        Key(s.key);
        SCOPED_TRACE(s.text);
        EXPECT_EQ(view->CurrentTopic(), s.topic);
        EXPECT_EQ(view->UpperTabs()->GetSelectedIndex(), s.upper);
        EXPECT_EQ(view->LowerTabs()->GetSelectedIndex(), s.lower);
        EXPECT_EQ(Shown().rfind(s.text, 0), 0u) << Shown();
    }

    // A click on a tab shows its topic and clears the other row's selection.
    view->LowerTabs()->SetSelectedIndex(2, TRUE);
    driver_.RunUntilIdle();
    EXPECT_EQ(view->CurrentTopic(), 5u);
    EXPECT_EQ(view->UpperTabs()->GetSelectedIndex(), -1);
}

TEST_F(F10ViewTest, IndexesThatShowFewerTabsOrNone) {
    GoOffline();
    Open();
    F10Files(tree_, "600003", {{"一", "a"}, {"二", "b"}, {"", "c"}, {"四", "d"}, {"五", "e"}});
    F10Files(tree_, "600004", {{"一", "a"}}, 0);
    F10Files(tree_, "600005", {{"一", "a"}, {"二", "b"}}, 3);
    F10Files(tree_, "#BK01", {{"板块", "板块资料"}});
    const std::string waiting = "正在下载相关内容,请稍候浏览... ...";
    struct Case {
        const char* id;
        bool tabs;
        std::vector<UINT> upper, lower;
        bool lower_shown;
        unsigned topic;
        std::string text;
    };
    const Case cases[] = {
        // After an empty title everything goes up and the lower row hides.
        {"600003", true, {1, 2, 4, 5}, {}, false, 1, "a"},
        {"600004", false, {}, {}, false, 0, waiting},  // count 0: nothing shown, no topic loaded
        {"600005", false, {}, {}, false, 0, waiting},  // a count beyond the file's records
        // An id beginning with '#' names its files offline; one topic goes down (half of 1 is 0).
        {"#BK01", true, {}, {1}, true, 1, "板块资料"},
        {"../x", false, {}, {}, false, 0, waiting},
        {"a/b", false, {}, {}, false, 0, waiting},
        {"", false, {}, {}, false, 0, waiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Show(c.id);
        EXPECT_EQ(view->TabsShown(), c.tabs);
        if (c.tabs) {
            EXPECT_EQ(TabIds(view->UpperTabs()), c.upper);
            EXPECT_EQ(TabIds(view->LowerTabs()), c.lower);
            EXPECT_EQ(Visible(view->LowerTabs()), c.lower_shown);
        }
        EXPECT_EQ(view->CurrentTopic(), c.topic);
        EXPECT_EQ(Shown(), c.text);
    }
}

TEST_F(F10ViewTest, TopicRangesOutsideTheTextShowNothing) {
    GoOffline();
    Open();
    std::string index(kF10HeaderSize, '\0');
    const int16_t count = 3;
    std::memcpy(&index[10], &count, 2);
    std::string long_title(kF10TitleSize, 'T');  // no NUL inside the field
    index += F10RecordBytes(long_title, 0, 4) + F10RecordBytes("越界", 2, 10) + F10RecordBytes("负长", 0, -5);
    tree_.write(Local("600006.F10"), index);
    tree_.write(Local("600006.TXT"), "正文");
    Show("600006");
    EXPECT_EQ(Shown(), "正文");
    std::string tab;
    UINT id = 0;
    ASSERT_TRUE(view->UpperTabs()->GetButtonInfo(0, id, tab));
    EXPECT_EQ(tab, long_title.substr(0, 31)) << "the tab holds what its field takes";
    for (unsigned topic : {2u, 3u}) {
        view->LoadTopic(topic);
        EXPECT_EQ(view->CurrentTopic(), topic);
        EXPECT_EQ(Shown(), "正文") << "topic " << topic << " leaves the text as it was";
    }
}

TEST_F(F10ViewTest, TheSameSymbolAgainChangesNothing) {
    GoOffline();
    Open();
    Show("600002");
    Key(VK_RIGHT);
    ASSERT_EQ(view->CurrentTopic(), 2u);
    view->PrevButton().SetText("marked");
    Show("600002");
    EXPECT_EQ(view->CurrentTopic(), 2u);
    EXPECT_EQ(view->PrevButton().text, "marked") << "not even the buttons are named again";
}

TEST_F(F10ViewTest, WheelKeysAndBarScrollTheTextTogether) {
    GoOffline();
    Open();
    Show("600002");
    const SCROLLINFO start = Bar();
    ASSERT_EQ(start.nMax, view->Text().GetLineCount());
    ASSERT_GT(start.nPage, 5u);
    const int last = start.nMax - static_cast<int>(start.nPage) + 1;
    ASSERT_GT(last, 48);

    const POINT inside{50, 50};
    struct Case {
        const char* what;
        std::function<void()> act;
        int pos;
    };
    const Case cases[] = {
        {"wheel down 120: 24 lines", [&] { driver_.Wheel(view->Text().m_hWnd, inside, -120); }, 24},
        {"wheel down 240", [&] { driver_.Wheel(view->Text().m_hWnd, inside, -240); }, 72},
        {"wheel up 120", [&] { driver_.Wheel(view->Text().m_hWnd, inside, 120); }, 48},
        {"Ctrl+Home", [&] { Key(VK_HOME, true); }, 0},
        {"Page Down", [&] { Key(VK_NEXT); }, static_cast<int>(start.nPage)},
        {"Down pages too", [&] { Key(VK_DOWN); }, 2 * static_cast<int>(start.nPage)},
        {"Home alone does nothing", [&] { Key(VK_HOME); }, 2 * static_cast<int>(start.nPage)},
        {"Ctrl+End", [&] { Key(VK_END, true); }, last},
        {"End alone does nothing", [&] { Key(VK_END); }, last},
        {"Up", [&] { Key(VK_UP); }, last - static_cast<int>(start.nPage)},
        {"wheel up past the top", [&] { driver_.Wheel(view->Text().m_hWnd, inside, 120 * 40); }, 0},
    };
    for (const Case& c : cases) {
        c.act();
        driver_.RunUntilIdle();
        EXPECT_EQ(Bar().nPos, c.pos) << c.what;
        // The text follows the bar, up to the line that shows its last line at the bottom.
        if (c.pos < 60)
            EXPECT_EQ(view->Text().GetFirstVisibleLine(), c.pos) << c.what;
        else
            EXPECT_GT(view->Text().GetFirstVisibleLine(), 60) << c.what;
    }
    // A new topic starts at the top.
    Key(VK_END, true);
    Key(VK_RIGHT);
    EXPECT_EQ(Bar().nPos, 0);
    EXPECT_EQ(view->Text().GetFirstVisibleLine(), 0);
}

TEST_F(F10ViewTest, CaptionButtonsNameTheNeighboursAndPostThem) {
    GoOffline();
    Open();
    Show("600002");
    EXPECT_EQ(view->PrevButton().text, "股票1");
    EXPECT_EQ(view->NextButton().text, "股票3");
    view->SendMessage(WM_COMMAND, CQVF10View::kNextButtonId, 0);
    view->SendMessage(WM_COMMAND, CQVF10View::kPrevButtonId, 0);
    Pump();
    EXPECT_EQ(frame_->posted, (std::vector<std::string>{"symbol 600003", "symbol 600001"}));
    EXPECT_EQ(GetFocus(), view->m_hWnd);
}

TEST_F(F10ViewTest, ReportsOfADownloadedIndexOrTopicLandInTheirPlace) {
    // Online: topics come from the transfers' reports (the test posts them as the worker does).
    Open();
    std::vector<F10Doc> many;
    for (int i = 1; i <= 33; ++i)
        many.push_back({"T" + std::to_string(i), std::string(i == 1 ? "一号资料" : "三十三号资料")});
    F10Files(tree_, "600007", many);
    Show("600007");
    EXPECT_FALSE(view->TabsShown()) << "nothing before the index arrives";

    // The caption follows the transfer's progress until its end.
    auto loading = std::make_unique<tagF10DownloadAck>();
    loading->info.status = FDC_STATUS_LOADING;
    loading->info.percent = 40;
    loading->round = view->Round();
    ASSERT_TRUE(PostOwned(view->m_hWnd, WM_F10_DOWNLOAD_ACK, 0, std::move(loading)));
    driver_.RunUntilIdle();
    EXPECT_EQ(view->NoticeText(), "以下资料仅供参考(600007) 40%");

    PostAck(FDC_STATUS_DONE, Local("600007.F10"));
    EXPECT_EQ(view->NoticeText(), "以下资料仅供参考(600007)");
    EXPECT_TRUE(view->TabsShown());
    EXPECT_EQ(view->UpperTabs()->GetButtonCount(), 16);
    EXPECT_EQ(view->LowerTabs()->GetButtonCount(), 17);
    EXPECT_EQ(view->CurrentTopic(), 1u);
    EXPECT_EQ(Shown(), " ") << "topic 1 is on its way";

    PostAck(FDC_STATUS_DONE, Local("600007.tmp"), 1, "一号资料");
    EXPECT_EQ(Shown(), "一号资料");
    // Topic 33 shares topic 1's slot: it takes the slot, and the slot no longer answers for 1.
    PostAck(FDC_STATUS_DONE, Local("600007.tmp"), 33, "三十三号资料");
    EXPECT_EQ(view->CurrentTopic(), 33u);
    EXPECT_EQ(Shown(), "三十三号资料");
    view->LoadTopic(1);
    EXPECT_EQ(Shown(), "三十三号资料") << "asked again, not served from topic 33's slot";
    // More bytes than the topic's record: only the record's length shows.
    PostAck(FDC_STATUS_DONE, Local("600007.tmp"), 1, "一号资料和多出的字节");
    EXPECT_EQ(Shown(), "一号资料");

    // Reports that are not for what is shown now are dropped.
    PostAck(FDC_STATUS_DONE, Local("600008.tmp"), 2, "别的股票");
    EXPECT_EQ(Shown(), "一号资料");
    Show("600002");
    PostAck(FDC_STATUS_DONE, Local("600002.tmp"), 1, "上一轮的", false, 1);
    EXPECT_NE(Shown(), "上一轮的");
}

TEST_F(F10ViewTest, AMissingTopicTextIsToldOnceAndAMissingIndexNotAtAll) {
    Open();
    Show("600009");
    std::string told;
    boardtest::AnswerMessageBox(driver_, &told);
    PostAck(FDC_STATUS_FAILED, Local("600009.F10.new"), 0, "", true);
    EXPECT_EQ(driver_.PendingSteps(), 1u) << "no box for the index";
    PostAck(FDC_STATUS_FAILED, Local("600009.tmp"), 1, "", true);
    EXPECT_EQ(told, "600009无相关基本资料!");
    EXPECT_EQ(driver_.PendingSteps(), 0u);
}

TEST_F(F10ViewTest, AnIndexCurrentLocallyLoadsLikeAFreshOne) {
    Open();
    Show("600002");
    EXPECT_FALSE(view->TabsShown());
    PostAck(FDC_STATUS_CURRENT, Local("600002.F10"));
    EXPECT_EQ(TabIds(view->LowerTabs()), (std::vector<UINT>{3, 4, 5}));
    EXPECT_EQ(view->CurrentTopic(), 1u);
}

}  // namespace

// The company view online: its worker fetches the topic index and each topic's bytes from the
// download peer while the feed is logged on to the quote peer; a refused index keeps the local
// copy, a text the server lacks is told, two views each get their own topics, and closing a view
// in the middle of a stalled transfer stops it.
#include "board/tests/board_fixture.h"

#include <cstring>

#include "board/f10_view.h"
#include "board/tests/f10_test_files.h"
#include "download/fetch/fdc_api.h"
#include "tests/peers/file_srv.h"

namespace {

using boardtest::Stock;

class F10Download : public boardtest::BoardPeer {
protected:
    void SetUp() override {
        BoardPeer::SetUp();
        if (HasFatalFailure())
            return;
        served_ = tree_.path("served");
        std::filesystem::create_directories(served_);
        qvtest::FileSrvOptions options;
        options.root = served_;
        ASSERT_TRUE(files_.Start(options)) << files_.LastError();
        // The shipped QVSock.ini, which the download client reads, names the peer.
        tree_.write(tree_.sys("QVSock.ini"), SockIni() + "[QVDownloadUrl]\nvdir=" + files_.Base() + "\n");
        FDCAckFunc none = nullptr;
        FDC_SetServerInfo("LP", "Admin", "847", none);
        man_.Add("LocalF10", [] { return static_cast<CQVBaseView*>(new CQVF10View); });
    }
    void TearDown() override {
        BoardPeer::TearDown();
        FDC_LogoutFromServer();
        FDCAckFunc none = nullptr;
        FDC_SetServerInfo("LP", "Admin", "847", none);
    }

    void Serve(const std::string& id, const std::pair<std::string, std::string>& files) {
        tree_.write(served_ + "/F10/001A/" + id + ".F10", files.first);
        tree_.write(served_ + "/F10/001A/" + id + ".txt", files.second);
    }
    std::string Local(const std::string& name) { return tree_.path("Dat/F10/001A/" + name); }

    CQVF10View& Open() {
        OpenBoard(640, 420, "LocalF10");
        view = dynamic_cast<CQVF10View*>(board_);
        EXPECT_NE(view, nullptr);
        return *view;
    }
    static std::string Shown(CQVF10View& v) {
        std::string text(static_cast<size_t>(v.Text().SendMessage(WM_GETTEXTLENGTH)) + 1, '\0');
        v.Text().SendMessage(WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    // The ranges of the topic text the peer was asked for, as "offset:length".
    std::vector<std::string> RangesAsked(const std::string& id) {
        std::vector<std::string> out;
        for (const qvtest::FileSrvRequest& r : files_.Requests()) {
            const std::string prefix = "F10\\001A\\" + id + ".txt:";
            if (r.page.find("fdown") != std::string::npos && r.body.rfind(prefix, 0) == 0)
                out.push_back(r.body.substr(prefix.size()));
        }
        return out;
    }
    int Logons() {
        int n = 0;
        for (const qvtest::FileSrvRequest& r : files_.Requests())
            n += r.page.find("logon") != std::string::npos;
        return n;
    }

    std::string served_;
    qvtest::FileSrv files_;
    CQVF10View* view = nullptr;
};

const std::vector<std::pair<std::string, std::string>> kTopics = {
    {"公司概况", "浦发银行主营存贷款业务"}, {"财务分析", "每股收益0.52元"}, {"股东研究", "前十大股东"}};

TEST_F(F10Download, TheIndexAndEachTopicComeFromTheServerOnTheWorker) {
    Serve("600002", F10IndexAndText(kTopics));
    Open();
    view->ChangeSymbol(nullptr, Stock(2));
    ASSERT_TRUE(PumpUntil([&] { return Shown(*view) == "浦发银行主营存贷款业务"; }, 30000)) << Shown(*view);
    EXPECT_EQ(view->UpperTabs()->GetButtonCount(), 1);
    EXPECT_EQ(view->LowerTabs()->GetButtonCount(), 2);
    EXPECT_EQ(qvtest::ReadFile(Local("600002.F10")), F10IndexAndText(kTopics).first) << "the checked index is in place";
    EXPECT_FALSE(std::filesystem::exists(Local("600002.F10.new")));

    view->SetFocus();
    driver_.Key(VK_RIGHT);
    ASSERT_TRUE(PumpUntil([&] { return Shown(*view) == "每股收益0.52元"; }, 30000)) << Shown(*view);
    // Back to topic 1: served from the cache, not asked again.
    driver_.Key(VK_LEFT);
    Pump();
    EXPECT_EQ(Shown(*view), "浦发银行主营存贷款业务");
    EXPECT_EQ(RangesAsked("600002"), (std::vector<std::string>{"0:22", "22:14"}));
}

TEST_F(F10Download, ARefusedIndexKeepsTheLocalCopyAndLogsOnAgainOnce) {
    const std::string good = F10IndexAndText(kTopics).first;
    tree_.write(Local("600002.F10"), good);
    // A count of 9 over three records: not an index to keep.
    Serve("600002", F10IndexAndText(kTopics, 9));
    Open();
    view->ChangeSymbol(nullptr, Stock(2));
    ASSERT_TRUE(PumpUntil([&] { return Logons() >= 2; }, 30000)) << "the client logged on again";
    Pump();
    EXPECT_EQ(qvtest::ReadFile(Local("600002.F10")), good);
    EXPECT_FALSE(view->TabsShown());
    EXPECT_EQ(Logons(), 2) << "once per change of symbol";
    EXPECT_EQ(Shown(*view), "暂无数据") << "the empty pane says there is nothing to show";
}

TEST_F(F10Download, AnIndexTheServerLacksIsSaidInThePane) {
    Open();
    view->ChangeSymbol(nullptr, Stock(5));
    ASSERT_TRUE(PumpUntil([&] { return Shown(*view) == "600005无相关基本资料!"; }, 30000)) << Shown(*view);
    EXPECT_FALSE(view->TabsShown());
}

TEST_F(F10Download, ATopicTextTheServerLacksIsToldOnce) {
    Serve("600003", F10IndexAndText(kTopics));
    std::filesystem::remove(served_ + "/F10/001A/600003.txt");
    Open();
    std::string told;
    boardtest::AnswerMessageBox(driver_, &told);
    view->ChangeSymbol(nullptr, Stock(3));
    ASSERT_TRUE(PumpUntil([&] { return !told.empty(); }, 30000));
    EXPECT_EQ(told, "600003无相关基本资料!");
    EXPECT_TRUE(view->TabsShown());
}

TEST_F(F10Download, TwoViewsEachGetTheirOwnTopics) {
    Serve("600002", F10IndexAndText(kTopics));
    Serve("600004", F10IndexAndText({{"概况", "第二个视图的资料"}}));
    // Both in one layout of one frame.
    tree_.write(tree_.sys("VSptScheme.xml"),
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1><Scheme Name=\"two\">"
                "<Splitter Rows=\"1\" Cols=\"2\" L=\"0\" T=\"0\" R=\"1000\" B=\"420\">"
                "<Grid Row=\"0\" Col=\"0\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\">"
                "<View Name=\"LocalF10\"/></Grid>"
                "<Grid Row=\"0\" Col=\"1\" MinWidth=\"20\" MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\">"
                "<View Name=\"LocalF10\"/></Grid></Splitter></Scheme></ViewSplitterScheme_V1>");
    frame_ = std::make_unique<boardtest::CBoardFrame>();
    ASSERT_TRUE(frame_->CreateWithLayout(man_, 1000, 420));
    driver_.RunUntilIdle();
    ASSERT_TRUE(frame_->Layout()->LoadScheme("two"));
    driver_.RunUntilIdle();
    std::vector<CView*> views;
    frame_->Layout()->GetCurrentSchemeViews(views);
    std::vector<CQVF10View*> f10;
    for (CView* v : views)
        if (auto* company = dynamic_cast<CQVF10View*>(v))
            f10.push_back(company);
    ASSERT_EQ(f10.size(), 2u);
    f10[0]->ChangeSymbol(nullptr, Stock(2));
    f10[1]->ChangeSymbol(nullptr, Stock(4));
    ASSERT_TRUE(PumpUntil([&] {
        return Shown(*f10[0]) == "浦发银行主营存贷款业务" && Shown(*f10[1]) == "第二个视图的资料";
    }, 30000)) << Shown(*f10[0]) << " / " << Shown(*f10[1]);
}

TEST_F(F10Download, ClosingTheViewInAStalledTransferStopsIt) {
    const std::string big(300000, 'x');
    Serve("600002", F10IndexAndText({{"小", "small"}, {"大", big}}));
    Open();
    view->ChangeSymbol(nullptr, Stock(2));
    ASSERT_TRUE(PumpUntil([&] { return Shown(*view) == "small"; }, 30000));
    // A few bytes and then nothing for a minute: only the stop request ends it sooner.
    ASSERT_TRUE(files_.Command("stall fdown.aspx"));
    view->LoadTopic(2);
    view->LoadTopic(2);  // a second ask queued behind the first
    const std::string range = "5:" + std::to_string(big.size());
    auto asked = [&] {
        const std::vector<std::string> all = RangesAsked("600002");
        return std::count(all.begin(), all.end(), range);
    };
    ASSERT_TRUE(PumpUntil([&] { return asked() > 0; }, 30000));
    const uint32_t closing = GetTickCount();
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    frame_.reset();
    EXPECT_LT(GetTickCount() - closing, 30000u) << "the stalled transfer was stopped, not waited out";
    // The worker was stopped and joined: the client is free for the next transfer at once.
    ASSERT_TRUE(files_.Command("reset"));
    tag_FDCDownLoadInfo probe{};
    std::snprintf(probe.serverName, sizeof probe.serverName, "%s", "F10\\001A\\600002.F10");
    std::snprintf(probe.localPath, sizeof probe.localPath, "%s", Local("probe.F10").c_str());
    probe.length = -1;
    EXPECT_TRUE(FDC_DownLoadOneFile(&probe));
    EXPECT_EQ(asked(), 1) << "the queued ask was dropped";
}

}  // namespace

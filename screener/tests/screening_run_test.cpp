// Screening runs through the dialog against the real feed: the fold of conditions and periods,
// the block, log and counters they give with one worker or two, stops, aborts and refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "screener/tests/screener_fixture.h"
#include "study/study_limits.h"

namespace screentest {
namespace {

// The log of a run of the twenty stocks: the start lines, then one line per stock. The history
// is complete, so the quotes are not read first.
std::string RunLog() {
    std::string log =
        "清除\"条件股\"板块股票成功。\n"
        "初始化股票列表成功，有20只股票需要分析。\n";
    const std::vector<CSymbolInfo> stocks = Stocks();
    for (size_t k = 1; k <= stocks.size(); ++k)
        log += stocks[k - 1].symbol_id + " " + (static_cast<int>(k) == kNoHistory ? "没有符合日期的数据。\n" : "\n");
    return log;
}

std::string Plain(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// What a finished run leaves: members of the block, the log, the two counters.
struct RunResult {
    std::vector<std::string> members;
    std::string log;
    std::string symbols;
    std::string matches;
    bool operator==(const RunResult&) const = default;
};

class ScreeningRunTest : public ScreenerDialog {
protected:
    struct Condition {
        std::string name;
        std::vector<std::string> values;
        std::string period;
    };
    // One dialog, its conditions, AND or OR, an optional stage; run to the end.
    RunResult Screen(const std::vector<Condition>& conditions, bool and_mode, int workers = 2,
                     std::pair<uint32_t, uint32_t> stage = {0, 0}) {
        CQVConditionSelDlg dlg;
        Open(dlg);
        dlg.SetWorkerCount(workers);
        for (const Condition& c : conditions)
            AddCondition(dlg, c.name, c.values, c.period);
        EXPECT_EQ(Rows(dlg).size(), conditions.size());
        ::CheckRadioButton(dlg.m_hWnd, 27007, 27008, and_mode ? 27007 : 27008);
        if (stage.first)
            SetStage(dlg, stage.first, stage.second);
        EXPECT_TRUE(Run(dlg));
        RunResult r{Members(ResultBlock()), Plain(dlg.LogText()), Text(dlg.m_hWnd, 27016), Text(dlg.m_hWnd, 27017)};
        dlg.DestroyWindow();
        driver_.RunUntilIdle();
        return r;
    }
};

TEST_F(ScreeningRunTest, AndKeepsStocksMeetingEveryConditionInSymbolOrder) {
    const RunResult r = Screen({{"CLOSEMIN", {"15"}, "日线"}, {"RISE", {}, "日线"}}, true);
    EXPECT_EQ(r.members, StockIds({6, 9, 12, 15, 18}));
    EXPECT_EQ(r.log, RunLog());
    EXPECT_EQ(r.symbols, "20");
    EXPECT_EQ(r.matches, "5/25.0%");
    // The main window is switched once: the layout first, then the block.
    EXPECT_EQ(top_.received, (std::vector<std::string>{"layout 系统分类报价", "block 自选股/条件股"}));
}

TEST_F(ScreeningRunTest, OrKeepsStocksMeetingAnyCondition) {
    const RunResult r = Screen({{"CLOSEMIN", {"15"}, "日线"}, {"RISE", {}, "日线"}}, false);
    EXPECT_EQ(r.members, StockIds({3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(r.matches, "16/80.0%");
}

TEST_F(ScreeningRunTest, OneWorkerAndTwoGiveTheSameBlockLogAndCounters) {
    for (bool and_mode : {true, false}) {
        SCOPED_TRACE(and_mode ? "AND" : "OR");
        const std::vector<Condition> conditions = {{"CLOSEMIN", {"12"}, "日线"}, {"RISE", {}, "日线"}};
        const RunResult one = Screen(conditions, and_mode, 1);
        const RunResult two = Screen(conditions, and_mode, 2);
        EXPECT_EQ(one, two);
        EXPECT_FALSE(one.members.empty());
    }
}

TEST_F(ScreeningRunTest, PeriodsAndStagesDecideAsTheirBarsSay) {
    struct Case {
        const char* what;
        std::vector<Condition> conditions;
        bool and_mode;
        std::pair<uint32_t, uint32_t> stage;
        std::vector<int> stocks;
    };
    const Case cases[] = {
        // Without a stage the range is the market day's one bar.
        {"daily, one bar", {{"CLOSEMIN", {"25"}, "日线"}}, true, {0, 0}, {15, 16, 17, 18, 19}},
        {"minute, one day", {{"MINUP", {}, "5分钟线"}}, true, {0, 0}, {}},
        // A stage: a daily condition holds at the stage's first bar, a minute one at any bar.
        {"daily, stage", {{"RISE", {}, "日线"}}, true, {kDayBefore, kDay},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"minute, stage", {{"MINUP", {}, "5分钟线"}}, true, {kDayBefore, kDay}, {4, 8, 12, 16}},
        // Two periods read separate series and both must hold.
        {"daily and minute", {{"CLOSEMIN", {"15"}, "日线"}, {"MINUP", {}, "5分钟线"}}, true, {kDayBefore, kDay},
         {8, 12, 16}},
        // Two conditions of one period fold bar by bar: over a two-day stage the first bar decides.
        {"two daily, stage", {{"CLOSEMIN", {"15"}, "日线"}, {"RISE", {}, "日线"}}, true, {kDayBefore, kDay},
         {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        // A period text that is none of the twelve is read as daily.
        {"unknown period", {{"CLOSEMIN", {"25"}, "周 线"}}, true, {0, 0}, {15, 16, 17, 18, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = Screen(c.conditions, c.and_mode, 2, c.stage);
        EXPECT_EQ(r.members, StockIds(c.stocks));
    }
}

// A dialog whose worker holds one symbol until the stop comes, as a long test would.
class CGatedDlg : public CQVConditionSelDlg {
public:
    std::string gate;
    std::atomic<bool> reached{false};
    std::atomic<int> others{0};  // symbols other than the gate tested to their end

protected:
    int TestSymbol(int worker, const CSymbolInfo& symbol, std::string& log) override {
        if (symbol.symbol_id == gate) {
            reached = true;
            for (int waited = 0; !StopRequested() && waited < 20000; ++waited)
                Sleep(1);
            return CQVConditionSelDlg::TestSymbol(worker, symbol, log);
        }
        const int result = CQVConditionSelDlg::TestSymbol(worker, symbol, log);
        ++others;
        return result;
    }
};

TEST_F(ScreeningRunTest, AStopEndsTheRunOnceAndLeavesTheSymbolInProgressOpen) {
    for (int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        top_.received.clear();
        CGatedDlg dlg;
        dlg.gate = "600001";  // stock 11
        Open(dlg);
        dlg.SetWorkerCount(workers);
        AddCondition(dlg, "CLOSEMIN", {"15"}, "日线");
        Click(dlg.m_hWnd, 27022);
        EXPECT_EQ(Text(dlg.m_hWnd, 27022), "结束选股");
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, 27003)));
        // One worker has tested every symbol before the gate; two have tested all the others.
        ASSERT_TRUE(PumpUntil([&] { return dlg.reached.load() && (workers == 1 || dlg.others.load() == 19); }));
        // Outcomes before the held symbol may still wait in a batch or in the queue: the stop
        // commits them in order.
        Click(dlg.m_hWnd, 27022);
        const std::string log = Plain(dlg.LogText());
        EXPECT_EQ(log.substr(log.size() - 15), "002005 \n600001 ") << log;
        EXPECT_EQ(Members(ResultBlock()), StockIds({5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(Text(dlg.m_hWnd, 27022), "执行选股");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, 27003)));
        // The workers' own end message comes later and changes nothing.
        Pump();
        Sleep(20);
        Pump();
        EXPECT_EQ(top_.received, (std::vector<std::string>{"layout 系统分类报价", "block 自选股/条件股"}));
        dlg.DestroyWindow();
        driver_.RunUntilIdle();
    }
}

TEST_F(ScreeningRunTest, ClosingDuringARunStopsTheWorkersAndSwitchesNothing) {
    CGatedDlg dlg;
    dlg.gate = "000003";
    Open(dlg);
    AddCondition(dlg, "CLOSEMIN", {"15"}, "日线");
    Click(dlg.m_hWnd, 27022);
    ASSERT_TRUE(dlg.RunActive());
    ASSERT_TRUE(PumpUntil([&] { return dlg.reached.load(); }));
    Click(dlg.m_hWnd, IDOK);
    EXPECT_FALSE(dlg.RunActive());
    EXPECT_FALSE(dlg.IsRunning());
    Pump();
    EXPECT_TRUE(top_.received.empty());
    dlg.DestroyWindow();
    driver_.RunUntilIdle();
}

TEST_F(ScreeningRunTest, AnEvaluationTheEngineRefusesEndsTheRunAtThatSymbol) {
    const uint64_t limit = GetStudyAreaLimit();
    SetStudyAreaLimit(64);
    const RunResult r = Screen({{"CLOSEMIN", {"15"}, "日线"}}, true, 2);
    SetStudyAreaLimit(limit);
    const std::string log = r.log;
    EXPECT_EQ(log.substr(log.find("000001 ")), "000001 计算失败，可能是内部错误，结束。\n");
    EXPECT_TRUE(r.members.empty());
    EXPECT_EQ(top_.received.size(), 2u) << "the end step runs once";
}

TEST_F(ScreeningRunTest, AndStopsAtTheFirstFailingConditionAndOrAtTheFirstHolding) {
    // HEAVY needs a working area the engine refuses under the lowered limit; CLOSEMIN does not.
    // A condition left unevaluated therefore shows as a symbol that does not abort the run.
    std::string heavy = "V0:=C;";
    for (int i = 1; i < 200; ++i)
        heavy += "V" + std::to_string(i) + ":=V" + std::to_string(i - 1) + "+1;";
    ASSERT_TRUE(TAF_SaveTAStudyInfo(Screening("HEAVY", "", heavy + "XG:V199>0;"), true));
    const uint64_t limit = GetStudyAreaLimit();
    SetStudyAreaLimit(8192);
    const RunResult all_hold = Screen({{"CLOSEMIN", {"11"}, "日线"}, {"HEAVY", {}, "日线"}}, false);
    const RunResult first_fails = Screen({{"CLOSEMIN", {"15"}, "日线"}, {"HEAVY", {}, "日线"}}, true);
    SetStudyAreaLimit(limit);
    // OR: the first condition holds for every stock with data, HEAVY is never reached.
    EXPECT_EQ(all_hold.log, RunLog());
    EXPECT_EQ(all_hold.members.size(), 19u);
    // AND: stocks 1 to 4 fail CLOSEMIN and end there; stock 5 reaches HEAVY, which ends the run.
    const std::string& log = first_fails.log;
    EXPECT_EQ(log.substr(log.find("000001 ")), "000001 \n000002 \n000003 \n000004 \n000005 计算失败，可能是内部错误，结束。\n");
}

TEST_F(ScreeningRunTest, ACompileErrorIsLoggedAndNothingStarts) {
    ASSERT_TRUE(TAF_SaveTAStudyInfo(Screening("BROKEN", "", "XG:C>>;"), true));
    CQVConditionSelDlg dlg;
    Open(dlg);
    AddCondition(dlg, "BROKEN", {}, "日线");
    ASSERT_EQ(Rows(dlg), (std::vector<std::string>{"BROKEN 日线"}));
    std::string box;
    AnswerBox(&box);
    Click(dlg.m_hWnd, 27022);
    EXPECT_EQ(box, "公式编译失败\"请联系客服！");
    EXPECT_EQ(Plain(dlg.LogText()).rfind("公式编译错误:", 0), 0u) << dlg.LogText();
    EXPECT_FALSE(dlg.RunActive());
    EXPECT_EQ(Text(dlg.m_hWnd, 27022), "执行选股");
    EXPECT_TRUE(top_.received.empty());
    dlg.DestroyWindow();
}

TEST_F(ScreeningRunTest, RefusedStartsTellTheUser) {
    CQVConditionSelDlg dlg;
    Open(dlg);
    std::string box;
    AnswerBox(&box);
    Click(dlg.m_hWnd, 27022);
    EXPECT_EQ(box, "请先设定选股条件！");
    AddCondition(dlg, "RISE", {}, "日线");
    // A range of one empty block has no symbol.
    qvscreen::ScreeningRange().Clear();
    qvscreen::ScreeningRange().Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo(kBlockTypeSelfBlock, "板块一")));
    AnswerBox(&box);
    Click(dlg.m_hWnd, 27022);
    EXPECT_EQ(box, "没有需要选择的股票，请点击\"改变范围\"按钮选择股票范围！");
    EXPECT_FALSE(dlg.RunActive());
    dlg.DestroyWindow();
}

// The download dialogs a run opens, as a user who does not wait meets them: each one's caption
// is noted and, once the quote peer has the first request the dialog's worker sent, it is
// cancelled. Runs until the script is cleared.
class DownloadDialogs {
public:
    DownloadDialogs(qvp::HeadlessDriver& driver, qvtest::QuoteSim& sim) : driver_(driver), sim_(sim) {
        Note();
        Arm();
    }
    ~DownloadDialogs() { driver_.ClearScript(); }

    std::vector<std::string> captions;

private:
    size_t Requests(uint16_t function) const {
        size_t n = 0;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests())
            n += r.function_no == function;
        return n;
    }
    // The counts a dialog's own request is told by: taken before it opens, since its worker may
    // send before this script first sees it.
    void Note() {
        history_ = Requests(CHistoryRequest::FUNCID);
        memory_ = Requests(CMultiMemoryRequest::FUNCID);
    }
    void Arm() {
        driver_.Script([this] {
            HWND shown = qvp::ActiveModalDialog();
            if (shown && shown != noted_) {
                char text[64] = {};
                ::GetWindowText(shown, text, sizeof text);
                captions.push_back(text);
                noted_ = shown;
                const bool history = captions.back() == "下载k线数据";
                function_ = history ? CHistoryRequest::FUNCID : CMultiMemoryRequest::FUNCID;
                before_ = history ? history_ : memory_;
                waited_ = 0;
            }
            if (shown && shown == noted_ && (Requests(function_) > before_ || ++waited_ > 15000)) {
                EXPECT_GT(Requests(function_), before_) << captions.back() << ": nothing reached the peer";
                noted_ = nullptr;
                qvp::AnswerDialog(shown, IDCANCEL);
                Note();
            } else {
                usleep(2000);
            }
            Arm();
        });
    }

    qvp::HeadlessDriver& driver_;
    qvtest::QuoteSim& sim_;
    HWND noted_ = nullptr;
    uint16_t function_ = 0;
    size_t history_ = 0;
    size_t memory_ = 0;
    size_t before_ = 0;
    int waited_ = 0;
};

TEST_F(ScreeningRunTest, TheQuotesAreRefreshedAtMostOncePerFiveMinutes) {
    // Far from any tick a run of this program noted before.
    qvp::TestClock clock(GetTickCount() + 0x80000000u);
    // The history was last completed two trade days ago: each run offers to complete it, and
    // the download cancelled, it stays so.
    QV_SetLastSaveAllKLineDate(kTwoDaysBefore);
    const std::vector<std::string> download = {"下载k线数据"};
    const std::vector<std::string> all = {"下载k线数据", "刷新行情数据", "刷新行情数据"};
    CQVConditionSelDlg dlg;
    Open(dlg);
    AddCondition(dlg, "RISE", {}, "日线");
    std::vector<std::string> seen;
    auto run = [&] {
        DownloadDialogs dialogs(driver_, sim_);
        EXPECT_TRUE(Run(dlg));
        seen = dialogs.captions;
    };
    // The history download, then two refreshes: the run's symbols and the two indexes.
    run();
    EXPECT_EQ(seen, all);
    std::vector<CSymbolInfo> refreshed;
    for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
        if (r.function_no == CHistoryRequest::FUNCID) {
            CHistoryRequest request;
            ASSERT_TRUE(request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())));
            EXPECT_EQ(request.from_date, qvb::xdate(kTwoDaysBefore));
        }
        if (r.function_no == CMultiMemoryRequest::FUNCID) {
            CMultiMemoryRequest request;
            ASSERT_TRUE(request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())));
            refreshed.insert(refreshed.end(), request.symbols.begin(), request.symbols.end());
        }
    }
    std::vector<CSymbolInfo> expected = Stocks();
    expected.insert(expected.end(), {CSymbolInfo(kShanghai, "000001"), CSymbolInfo(kShenzhen, "399001")});
    EXPECT_EQ(refreshed, expected);
    EXPECT_EQ(QV_GetLastSaveAllKLineDate(), kTwoDaysBefore);

    clock.advance(300000);
    run();
    EXPECT_EQ(seen, download);
    EXPECT_NE(Plain(dlg.LogText()).find("读取行情数据成功。\n"), std::string::npos);
    clock.advance(1);
    run();
    EXPECT_EQ(seen, all);
    dlg.DestroyWindow();
}

}  // namespace
}  // namespace screentest

// The download workers and the main download thread against the quote-server peer: snapshot
// batches and what counts as their answer, history requests with at most three open and nothing
// deleted offline, the queue's order, progress and completion, and stops; the file worker against
// the download peer: a current file's pause and a failed file's new session.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "download/sync/internal/download_dialogs.h"
#include "download/sync/internal/download_threads.h"
#include "download/fetch/tests/fetch_fixture.h"
#include "download/sync/tests/sync_fixture.h"
#include "platform/sys/tick.h"

namespace synctest {
namespace {

// Records what the workers report; called from their threads.
class RecordingProgress : public CQVBaseProgress {
public:
    // A new range also rewinds the position to zero, so later Forward steps add up from the start
    // of that range.
    void SetRange(int upper) override {
        std::lock_guard<std::mutex> hold(m_);
        range_ = upper;
        pos_ = 0;
    }
    void SetMessage(const std::string& text) override {
        {
            // The inner block releases the lock before the hook runs. The mutex is not recursive,
            // so a hook that called Saw or Messages under the lock would deadlock. The text is
            // stored first, so a test waiting in Saw may see it while the hook is still running.
            std::lock_guard<std::mutex> hold(m_);
            messages_.push_back(text);
        }
        if (on_message_)
            on_message_(text);
    }
    // Runs on the worker's thread as each message is told; set before the worker starts.
    std::function<void(const std::string&)> on_message_;
    void SetPos(int pos) override {
        std::lock_guard<std::mutex> hold(m_);
        pos_ = pos;
    }
    void Forward(int step) override {
        std::lock_guard<std::mutex> hold(m_);
        pos_ += step;
    }
    int GetRange() override {
        std::lock_guard<std::mutex> hold(m_);
        return range_;
    }
    int GetPos() override {
        std::lock_guard<std::mutex> hold(m_);
        return pos_;
    }
    std::vector<std::string> Messages() {
        // Returns a copy made under the lock, so a test can search the list while a worker goes on
        // appending to it.
        std::lock_guard<std::mutex> hold(m_);
        return messages_;
    }
    bool Saw(const std::string& text) {
        // Compares whole messages, not parts of them: looking for "66%" does not match a longer
        // text that contains it.
        const std::vector<std::string> all = Messages();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

private:
    // Guards the range, the position and the messages. The hook is outside it, which is why it has
    // to be set before the worker starts.
    std::mutex m_;
    int range_ = 0;
    int pos_ = 0;
    std::vector<std::string> messages_;
};

// The completion callback. The pointer has to be the address of a std::atomic<int>, since the cast
// back from void* is unchecked. It counts calls instead of setting a flag, so a test can tell one
// completion from two.
void Finished(void* flag) {
    static_cast<std::atomic<int>*>(flag)->fetch_add(1);
}

// The tests create the main thread as a local, so it is destroyed before these members. The
// workers can therefore use the reporters and the counter up to their end. One reporter takes a
// single worker's progress, the other that of the whole queue.
class Workers : public SyncPeer {
protected:
    RecordingProgress worker_;
    RecordingProgress overall_;
    std::atomic<int> finished_{0};
};

// AdjustItems edits the list in place and keeps its order. The first 127 becomes 125 for a stock
// or 505 for an index, the first 401 becomes 32770, the first 420 becomes 32771, and the first 144
// is removed. Later repeats stay: {401, 420, 401} gives {32770, 32771, 401}.
TEST(RefreshMemoryItems, RewritesTheFirstOfEachItem) {
    const struct {
        const char* name;
        std::vector<unsigned short> items;
        bool index;
        std::vector<unsigned short> want;
    } cases[] = {
        {"127 of a stock", {126, 127, 127}, false, {126, 125, 127}},
        {"127 of an index", {127}, true, {505}},
        {"401 and 420", {401, 420, 401}, false, {32770, 32771, 401}},
        {"144 dropped once", {144, 126, 144}, false, {126, 144}},
        {"none present", {126, 130, 131}, false, {126, 130, 131}},
        {"empty", {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned short> items = c.items;
        CQVRefreshMemoryDlg::AdjustItems(items, c.index);
        EXPECT_EQ(items, c.want);
    }
}

// The 41 symbols make batches of 20, 20 and 1. The worker's own range counts batches, so it is 3,
// while the overall range counts symbols, so it is 41.
TEST_F(Workers, SnapshotsGoInBatchesOfTwentyAndOnlyTheirAnswersCount) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks();
    const std::vector<unsigned short> items = {125};
    CQVDownloadMainThread main(&overall_, &Finished, &finished_);
    auto owned = std::make_unique<CQVMemoryDownloadThread>(&main, &worker_, &symbols, &items, true);
    // AddWorker takes the ownership, so the plain pointer is taken first. It may be used only
    // while the main thread object lives.
    CQVMemoryDownloadThread* memory = owned.get();
    main.AddWorker(std::move(owned), static_cast<int>(symbols.size()));
    ASSERT_TRUE(main.Start());

    const size_t sizes[] = {20, 20, 1};
    for (size_t batch = 0; batch < 3; ++batch) {
        SCOPED_TRACE(batch);
        // Each round starts only when its own request has gone out. That makes the last recorded
        // request the one for this batch.
        ASSERT_TRUE(PumpUntil([&] { return MemoryRequests().size() == batch + 1; }));
        const CMultiMemoryRequest request = MemoryRequests().back();
        ASSERT_EQ(request.symbols.size(), sizes[batch]);
        // Batch 2 starts at index 40, the last of the 41 symbols.
        EXPECT_EQ(request.symbols.front(), symbols[batch * 20]);
        EXPECT_EQ(request.items, std::vector<uint16_t>{125});
        EXPECT_EQ(worker_.GetRange(), 3);
        if (batch == 1) {
            // A view's snapshot answer meanwhile: neither counted nor stored as a daily bar.
            ASSERT_TRUE(AnswerMemory({CSymbolInfo(kShenzhen, "000002")}));
            // A wait that is meant to run out: the first batch has been counted, so the count has
            // to stay at 1 for the whole time.
            ASSERT_FALSE(PumpUntil([&] { return memory->Count() > 1; }, 300));
            EXPECT_EQ(MemoryRequests().size(), 2u) << "no batch goes out before the one outstanding is answered";
        }
        ASSERT_TRUE(AnswerMemory(request.symbols));
        // Waiting for the count here ties it to this answer; without it the next round could look
        // at the count before the worker had taken the answer in.
        ASSERT_TRUE(PumpUntil([&] { return memory->Count() == static_cast<int>(batch) + 1; }));
    }
    ASSERT_TRUE(PumpUntil([&] { return finished_.load() == 1; }));
    EXPECT_EQ(worker_.GetPos(), 3);
    EXPECT_TRUE(worker_.Saw("开始转档行情数据......"));
    // Two of three batches are 66.67 percent, and the fraction is cut off, not rounded.
    EXPECT_TRUE(worker_.Saw("66%"));
    EXPECT_TRUE(overall_.Saw("正在转档行情数据......"));
    EXPECT_EQ(overall_.GetRange(), 41);
    EXPECT_EQ(MemoryRequests().size(), 3u);
    main.Stop();
}

// The server answers only the symbols it knows: a reply naming part of the batch, in any order,
// answers it; a reply naming anything outside the batch does not.
TEST_F(Workers, ASnapshotAnswerOfPartOfTheBatchCounts) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks();
    const std::vector<unsigned short> items = {125};
    CQVDownloadMainThread main(&overall_, &Finished, &finished_);
    auto owned = std::make_unique<CQVMemoryDownloadThread>(&main, &worker_, &symbols, &items, false);
    CQVMemoryDownloadThread* memory = owned.get();
    main.AddWorker(std::move(owned), static_cast<int>(symbols.size()));
    ASSERT_TRUE(main.Start());

    // The cases depend on their order. A refused answer leaves its batch open, so the first two
    // cases both answer the first batch, the third answers the second, and the fourth answers the
    // last batch of one symbol. The reverse-order case reads b[19], so it has to meet a full batch
    // of 20.
    struct Case {
        const char* what;
        std::function<std::vector<CSymbolInfo>(const std::vector<CSymbolInfo>& batch)> answer;
        bool counts;
    } cases[] = {
        {"one symbol outside the batch besides part of it",
         [](const std::vector<CSymbolInfo>& b) {
             return std::vector<CSymbolInfo>{b[0], b[1], CSymbolInfo(kShenzhen, "000002")};
         },
         false},
        {"all but one, the delisted one left out",
         [](const std::vector<CSymbolInfo>& b) {
             std::vector<CSymbolInfo> known = b;
             // Leaves out the eighth symbol, so 19 of the 20 are answered.
             known.erase(known.begin() + 7);
             return known;
         },
         true},
        {"part of the batch in reverse order",
         [](const std::vector<CSymbolInfo>& b) { return std::vector<CSymbolInfo>{b[19], b[3], b[0]}; }, true},
        {"the whole of the last batch", [](const std::vector<CSymbolInfo>& b) { return b; }, true},
    };
    // Counts the accepted answers, and so also gives the number of requests expected: one more
    // than the batches already answered, because the next batch goes out only after the open one
    // is done.
    int counted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(PumpUntil([&] { return MemoryRequests().size() == static_cast<size_t>(counted) + 1; }));
        ASSERT_TRUE(AnswerMemory(c.answer(MemoryRequests().back().symbols)));
        if (c.counts) {
            ++counted;
            ASSERT_TRUE(PumpUntil([&] { return memory->Count() == counted; })) << "the answer did not count";
        } else {
            // The refused answer must neither raise the count nor release the next batch; both are
            // checked, since either alone could go wrong.
            ASSERT_FALSE(PumpUntil([&] { return memory->Count() > counted; }, 300)) << "a foreign answer counted";
            EXPECT_EQ(MemoryRequests().size(), static_cast<size_t>(counted) + 1);
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return finished_.load() == 1; }));
    EXPECT_EQ(worker_.GetPos(), 3);
    main.Stop();
}

TEST_F(Workers, SnapshotRequestsThatCannotBeSentCountAtOnce) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks();
    const std::vector<unsigned short> none;  // the module refuses a request without items
    // The overall progress may be null; the completion is still told.
    CQVDownloadMainThread main(nullptr, &Finished, &finished_);
    auto owned = std::make_unique<CQVMemoryDownloadThread>(&main, &worker_, &symbols, &none, false);
    CQVMemoryDownloadThread* memory = owned.get();
    main.AddWorker(std::move(owned), static_cast<int>(symbols.size()));
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(PumpUntil([&] { return finished_.load() == 1; }));
    // All three batches count although no request reached the peer. If a refused request were
    // waited for like a sent one, the worker would never come to its end here.
    EXPECT_EQ(memory->Count(), 3);
    EXPECT_EQ(worker_.GetPos(), 3);
    EXPECT_TRUE(MemoryRequests().empty());
    EXPECT_TRUE(worker_.Saw("开始刷新行情数据......"));
    main.Stop();
}

TEST_F(Workers, HistoryKeepsAtMostThreeRequestsOpen) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks(7);
    CQVDownloadMainThread main(&overall_, &Finished, &finished_);
    auto owned = std::make_unique<CQVTADownloadThread>(&main, &worker_, &symbols, qvb::xdate(20240110),
                                                       qvb::xdate(20240201), 'D', CDividenMode{});
    CQVTADownloadThread* history = owned.get();
    main.AddWorker(std::move(owned), static_cast<int>(symbols.size()));
    ASSERT_TRUE(main.Start());

    ASSERT_TRUE(PumpUntil([&] { return HistoryRequests().size() == 3; }));
    // Nothing has been answered yet, so the fourth symbol has to wait until one of the three open
    // requests is done.
    EXPECT_FALSE(PumpUntil([&] { return HistoryRequests().size() > 3; }, 300)) << "a fourth request went out";
    // An event of another period frees nothing.
    history->vRecvHistoryRecovery(symbols[0], 'W');
    EXPECT_FALSE(PumpUntil([&] { return HistoryRequests().size() > 3; }, 300));
    // The first symbol's bars from the start date on were deleted before it was asked for.
    const std::vector<feedtest::HistoryBar> kept = feedtest::ReadHistoryFile(kShanghai, symbols[0].symbol_id, 'D');
    // Guards the back() below, and shows that the bars before the start date were left in the
    // file.
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.back().date, 20240110u);

    // Each answer frees one place, so the requests sent should reach answered + 3, up to the seven
    // symbols. With two answered that is five; from four answered on it stays at seven.
    for (size_t answered = 0; answered < symbols.size(); ++answered) {
        SCOPED_TRACE(answered);
        ASSERT_TRUE(PumpUntil([&] { return HistoryRequests().size() >= std::min(answered + 3, symbols.size()); }));
        const std::vector<CHistoryRequest> asked = HistoryRequests();
        // The wait above only proves that enough requests went out; this proves that no more than
        // three are open.
        EXPECT_LE(asked.size(), answered + 3);
        const CHistoryRequest& request = asked[answered];
        EXPECT_EQ(request.history_type, 'D');
        EXPECT_EQ(request.from_date, qvb::xdate(20240110));
        ASSERT_TRUE(AnswerHistory(request.GetSymbolInfo(), 'D'));
    }
    ASSERT_TRUE(PumpUntil([&] { return finished_.load() == 1; }));
    EXPECT_EQ(history->Count(), 7);
    EXPECT_EQ(worker_.GetRange(), 7);
    EXPECT_TRUE(worker_.Saw("600001 (1/7)"));
    EXPECT_TRUE(worker_.Saw("600007 (7/7)"));
    EXPECT_EQ(overall_.GetRange(), 7);
    // The overall position moves by symbols and ends equal to the range, here 7 of 7.
    EXPECT_EQ(overall_.GetPos(), 7);
    EXPECT_TRUE(overall_.Saw("正在下载日线数据......"));
    main.Stop();
}

TEST_F(Workers, HistoryAsksAgainForWhatANewDayDropped) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks(4);
    CQVDownloadMainThread main(nullptr, &Finished, &finished_);
    main.AddWorker(std::make_unique<CQVTADownloadThread>(&main, &worker_, &symbols, qvb::xdate(20240110),
                                                         qvb::xdate(20240201), 'D', CDividenMode{}),
                   4);
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(PumpUntil([&] { return HistoryRequests().size() == 3; }));

    // The module forgets the three open requests and would drop their answers.
    ASSERT_TRUE(SendNewDay(kShanghai, 20240313));
    // Six requests are the three first ones and their three repeats.
    ASSERT_TRUE(PumpUntil([&] { return HistoryRequests().size() == 6; })) << "the open requests were not asked again";
    std::vector<CHistoryRequest> asked = HistoryRequests();
    // The repeats stand at places 3 to 5, in the order of the symbols and with the same start date
    // as before.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(asked[3 + i].GetSymbolInfo(), symbols[i]);
        EXPECT_EQ(asked[3 + i].from_date, qvb::xdate(20240110));
    }
    // A repeated request keeps its place among the three open ones, so the new day must not let
    // the fourth symbol through.
    EXPECT_FALSE(PumpUntil([&] { return HistoryRequests().size() > 6; }, 300)) << "a fourth symbol went out";

    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(AnswerHistory(symbols[i], 'D'));
    // The worker ends once the last symbol is asked for; the peer may see it a little later.
    ASSERT_TRUE(PumpUntil([&] { return finished_.load() == 1 && HistoryRequests().size() == 7; }));
    // Seven requests in all: three, their three repeats, and the last symbol once the answers had
    // freed a place.
    EXPECT_EQ(HistoryRequests().back().GetSymbolInfo(), symbols[3]);
    main.Stop();
}

TEST_F(Workers, HistoryOfflineDeletesNothing) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks(3);
    // The peer goes away, so the module cannot connect again meanwhile.
    sim_.Stop();
    DM_Disconnect();
    // The worker may start only once the module reports the connection gone; started earlier, it
    // could still find itself online and delete bars.
    ASSERT_TRUE(PumpUntil([] { return !DM_bIsConnect(); }));
    CQVDownloadMainThread main(nullptr, &Finished, &finished_);
    main.AddWorker(std::make_unique<CQVTADownloadThread>(&main, &worker_, &symbols, qvb::xdate(19710101),
                                                         qvb::xdate(20240201), 'D', CDividenMode{}),
                   3);
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(PumpUntil([&] { return finished_.load() == 1; }));
    // The start date of 1971 lies before the stored bars, so a deletion would take them all. The
    // 20 bars left for each symbol show that the worker ended without touching the files.
    for (const CSymbolInfo& s : symbols)
        EXPECT_EQ(feedtest::ReadHistoryFile(kShanghai, s.symbol_id, 'D').size(), 20u) << s.symbol_id;
    main.Stop();
}

TEST_F(Workers, AStopBeforeTheNextSymbolStillEndsInTheCompletion) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks(7);
    CQVDownloadMainThread main(nullptr, &Finished, &finished_);
    auto owned = std::make_unique<CQVTADownloadThread>(&main, &worker_, &symbols, qvb::xdate(20240110),
                                                       qvb::xdate(20240201), 'D', CDividenMode{});
    CQVTADownloadThread* history = owned.get();
    main.AddWorker(std::move(owned), 7);
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(PumpUntil([&] { return HistoryRequests().size() == 3; }));
    // Stops with three requests open and none answered. The counter is read right after, without a
    // wait, so Stop has to return only after the completion has been told.
    main.Stop();
    EXPECT_EQ(finished_.load(), 1);
    // The count is of symbols asked for, not of those answered: three requests went out and no
    // answer came.
    EXPECT_EQ(history->Count(), 3);
    EXPECT_EQ(history->GetThreadHandle(), nullptr);
    main.Stop();  // a second stop finds nothing to do
    EXPECT_EQ(finished_.load(), 1);
}

// A worker that does its units at once, or whose thread cannot start.
class ScriptedWorker : public CQVBaseDownloadThread {
public:
    ScriptedWorker(CQVDownloadMainThread* main, std::string name, int units, bool starts)
        : CQVBaseDownloadThread(main, nullptr, nullptr), name_(std::move(name)), units_(units), starts_(starts) {}
    // The thread is stopped here and not left to the base destructor, because Run is virtual and
    // uses this class's members, which are gone by the time the base destructor runs.
    ~ScriptedWorker() override { CQVBaseDownloadThread::Stop(); }
    // When the worker is set not to start, the base Start is not called at all, so no thread is
    // made and the main thread sees a plain failure.
    bool Start() override { return starts_ && CQVBaseDownloadThread::Start(); }
    std::string GetName() const override { return name_; }

protected:
    // Adds the units in one step and returns, so the worker ends at once.
    void Run() override { m_nCount += units_; }

private:
    std::string name_;
    int units_;
    bool starts_;
};

TEST_F(Workers, TheQueueRunsInOrderAndAWorkerThatCannotStartCountsAsFinished) {
    CQVDownloadMainThread main(&overall_, &Finished, &finished_);
    main.AddWorker(std::make_unique<ScriptedWorker>(&main, "first", 3, true), 3);
    main.AddWorker(std::make_unique<ScriptedWorker>(&main, "broken", 4, false), 4);
    main.AddWorker(std::make_unique<ScriptedWorker>(&main, "last", 2, true), 2);
    // The total is the sum of the shares given to AddWorker, 3 + 4 + 2, and is known before
    // anything runs.
    EXPECT_EQ(main.Total(), 9);
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(PumpUntil([&] { return finished_.load() == 1; }));
    EXPECT_EQ(overall_.Messages(), (std::vector<std::string>{"first", "broken", "last"}));
    EXPECT_EQ(overall_.GetRange(), 9);
    // Only work that was done moves the position: 3 from the first and 2 from the last. The broken
    // worker's 4 stay in the range, so the queue completes at 5 of 9.
    EXPECT_EQ(overall_.GetPos(), 5);
    main.Stop();
    // The queue had already completed, so Stop must not tell the completion a second time.
    EXPECT_EQ(finished_.load(), 1);
}

TEST(WorkerNames, FollowTheKindAndPeriod) {
    const std::vector<CSymbolInfo> none;
    const std::vector<unsigned short> items;
    // The names come from the constructor's arguments alone. These workers are never started, so
    // they need neither a main thread nor a progress.
    EXPECT_EQ(CQVMemoryDownloadThread(nullptr, nullptr, &none, &items, true).GetName(), "正在转档行情数据......");
    EXPECT_EQ(CQVMemoryDownloadThread(nullptr, nullptr, &none, &items, false).GetName(), "正在刷新行情数据......");
    const struct {
        history_t period;
        const char* name;
    } cases[] = {{'D', "正在下载日线数据......"}, {'W', "正在下载周线数据......"}, {'M', "正在下载月线数据......"},
                 {'1', "正在下载1分钟线数据......"}, {'5', "正在下载5分钟线数据......"}, {'U', ""}};
    for (const auto& c : cases)
        EXPECT_EQ(CQVTADownloadThread(nullptr, nullptr, &none, {}, {}, c.period, {}).GetName(), c.name) << c.period;
    // The name is what follows the last backslash; a path without one comes back whole.
    EXPECT_EQ(DownloadFileName("Data\\Sub\\x.zip"), "x.zip");
    EXPECT_EQ(DownloadFileName("plain.txt"), "plain.txt");
}


class FileWorker : public fetchtest::FetchFixture {
protected:
    void SetUp() override {
        FetchFixture::SetUp();
        FDCAckFunc none = nullptr;
        FDC_SetServerInfo("LP", "Admin", "847", none);
        // The file worker needs an open session. A fatal failure in SetUp makes gtest skip the
        // test body, so no test runs without the logon.
        ASSERT_TRUE(FDC_LogonToServer()) << FDC_GetLastError();
    }

    // Starts the main thread over one file worker on the records.
    CQVFileDownloadThread* Start(CQVDownloadMainThread& main, std::vector<tag_FDCDownLoadInfo>& records) {
        // The worker gets the address of the caller's records, so the list has to outlive the main
        // thread. The pointer returned is owned by the main thread and is good only as long as
        // that is.
        auto owned = std::make_unique<CQVFileDownloadThread>(&main, &progress_, &records);
        CQVFileDownloadThread* worker = owned.get();
        main.AddWorker(std::move(owned), static_cast<int>(records.size()));
        // ASSERT_TRUE would not compile here, since it returns without a value and this function
        // returns a pointer.
        EXPECT_TRUE(main.Start());
        return worker;
    }
    // Waits in real time, since the test clock may be held; the bound is for a loaded machine.
    static bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
        // Tests the condition before the bound, so a condition met during the last sleep still
        // counts. The bound adds up nominal sleeps of 2 ms: with 200 it gives up after 101 of
        // them, and the real time may be longer.
        for (int waited = 0; !done(); waited += 2) {
            if (waited > ms)
                return false;
            Sleep(2);
        }
        return true;
    }
    // The pages the peer served from the `from`th request on, with the file for flist and fdown.
    std::vector<std::string> Pages(size_t from = 0) {
        std::vector<std::string> out;
        const std::vector<qvtest::FileSrvRequest> all = peer_.Requests();
        for (size_t i = from; i < all.size(); ++i) {
            const std::string& page = all[i].page;
            const bool file = page == "flist.aspx" || page == "fdown.aspx";
            // The file name is the part of the body before the first colon, giving entries such as
            // "flist.aspx cur.txt". Without a colon the whole body is taken.
            out.push_back(file ? page + " " + all[i].body.substr(0, all[i].body.find(':')) : page);
        }
        return out;
    }
    // "cur.txt", already fetched and so current, then "next.txt".
    void CurrentThenNext(std::vector<tag_FDCDownLoadInfo>& records) {
        Serve("cur.txt", "current");
        Serve("next.txt", "after");
        // This first fetch makes the local copy current. The tests call this helper before they
        // note the number of requests, so its own requests stay out of what they compare.
        tag_FDCDownLoadInfo earlier = fetchtest::Record("cur.txt", Local("cur.txt"));
        ASSERT_TRUE(FDC_DownLoadOneFile(&earlier)) << FDC_GetLastError();
        records = {fetchtest::Record("cur.txt", Local("cur.txt")), fetchtest::Record("next.txt", Local("next.txt"))};
    }
    static std::string ReadFile(const std::string& path) {
        // Read as binary so the bytes compare unchanged; a file that cannot be opened gives an
        // empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    RecordingProgress progress_;
    std::atomic<int> finished_{0};
};

TEST_F(FileWorker, ACurrentFileHoldsTheListForOneSecondOfTheClock) {
    std::vector<tag_FDCDownLoadInfo> records;
    // A fatal assertion inside the helper only leaves the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(CurrentThenNext(records));
    // From here the clock stands at 5000 and moves only by advance. It is set before the worker
    // starts, so the whole pause is measured on it.
    qvp::TestClock clock(5000);
    const size_t before = peer_.Requests().size();
    CQVDownloadMainThread main(nullptr, &Finished, &finished_);
    CQVFileDownloadThread* worker = Start(main, records);

    ASSERT_TRUE(WaitFor([&] { return progress_.Saw("文件 cur.txt 已经是最新"); }));
    // Read right after the message is seen, so the worker has to set the position to 100 before it
    // tells the message.
    EXPECT_EQ(progress_.GetPos(), 100);
    // The clock goes to 5999, one short of the end of the pause at 6000. The wait below then gives
    // the worker real time to go on too early.
    clock.advance(999);
    EXPECT_FALSE(WaitFor([&] { return worker->Count() > 0; }, 200)) << "the pause ended before its second";
    EXPECT_EQ(Pages(before), std::vector<std::string>{"flist.aspx cur.txt"}) << "nothing fetched, nothing more asked";
    clock.advance(1);
    ASSERT_TRUE(WaitFor([&] { return finished_.load() == 1; }));
    // The file that was already current counts as done, like the one fetched.
    EXPECT_EQ(worker->Count(), 2);
    EXPECT_EQ(ReadFile(Local("next.txt")), "after");
    EXPECT_TRUE(progress_.Saw("文件 next.txt 下载成功"));
    main.Stop();
}

// A reader of the message may move the clock before the worker goes on (a slow machine does
// this); the second still counts from the message.
TEST_F(FileWorker, TheCurrentFilesSecondCountsFromItsMessage) {
    std::vector<tag_FDCDownLoadInfo> records;
    ASSERT_NO_FATAL_FAILURE(CurrentThenNext(records));
    qvp::TestClock clock(5000);
    // Runs on the worker's thread inside SetMessage, so the clock stands at 5999 before the worker
    // goes on. A pause that took its start after the message would last until 6999, and the single
    // step to 6000 below would not end it.
    progress_.on_message_ = [&clock](const std::string& text) {
        if (text == "文件 cur.txt 已经是最新")
            clock.advance(999);
    };
    CQVDownloadMainThread main(nullptr, &Finished, &finished_);
    CQVFileDownloadThread* worker = Start(main, records);

    ASSERT_TRUE(WaitFor([&] { return progress_.Saw("文件 cur.txt 已经是最新"); }));
    EXPECT_FALSE(WaitFor([&] { return worker->Count() > 0; }, 200)) << "the pause ended before its second";
    clock.advance(1);
    ASSERT_TRUE(WaitFor([&] { return finished_.load() == 1; }));
    EXPECT_EQ(worker->Count(), 2);
    main.Stop();
}

TEST_F(FileWorker, AStopDuringACurrentFilesPauseEndsTheListThere) {
    std::vector<tag_FDCDownLoadInfo> records;
    ASSERT_NO_FATAL_FAILURE(CurrentThenNext(records));
    qvp::TestClock clock(5000);
    CQVDownloadMainThread main(nullptr, &Finished, &finished_);
    Start(main, records);
    ASSERT_TRUE(WaitFor([&] { return progress_.Saw("文件 cur.txt 已经是最新"); }));
    main.Stop();  // the clock still held: only the stop can end the pause
    // No wait is needed, as Stop returns after the completion has been told.
    EXPECT_EQ(finished_.load(), 1);
    // Had the stop only cut the pause short, the worker would have gone on to fetch this file.
    EXPECT_FALSE(std::filesystem::exists(Local("next.txt")));
}

TEST_F(FileWorker, AFailedFileIsToldAndANewSessionFetchesTheNext) {
    Serve("ok.txt", "fine");
    qvp::TestClock clock(5000);
    std::vector<tag_FDCDownLoadInfo> records = {fetchtest::Record("missing.txt", Local("missing.txt")),
                                                fetchtest::Record("ok.txt", Local("ok.txt"))};
    const size_t before = peer_.Requests().size();
    CQVDownloadMainThread main(nullptr, &Finished, &finished_);
    CQVFileDownloadThread* worker = Start(main, records);

    ASSERT_TRUE(WaitFor([&] { return progress_.Saw("文件 missing.txt 下载失败(file missing.txt not find on server.)"); }));
    // Logged out and on again before the pause; the next file waits for the clock.
    const std::vector<std::string> relogon = {"flist.aspx missing.txt", "exit.aspx", "default.aspx", "logon.aspx"};
    // Waits for at least as many requests as the new logon takes; the exact list is compared
    // further down, after a further wait in which an early request for the next file would show.
    ASSERT_TRUE(WaitFor([&] { return Pages(before).size() >= relogon.size(); }));
    // The failed file is counted only after its pause, so the count is still zero although the new
    // session is already open.
    EXPECT_FALSE(WaitFor([&] { return worker->Count() > 0; }, 200)) << "the pause ended before its second";
    EXPECT_EQ(Pages(before), relogon);
    clock.advance(1000);
    ASSERT_TRUE(WaitFor([&] { return finished_.load() == 1; }));
    std::vector<std::string> all = relogon;
    // A file that is not current takes two requests, the query and the fetch, where the current
    // one took the query alone.
    all.insert(all.end(), {"flist.aspx ok.txt", "fdown.aspx ok.txt"});
    EXPECT_EQ(Pages(before), all);
    EXPECT_EQ(ReadFile(Local("ok.txt")), "fine");
    // The failed file counts too, so the list comes to its full two.
    EXPECT_EQ(worker->Count(), 2);
    main.Stop();
}

}  // namespace
}  // namespace synctest

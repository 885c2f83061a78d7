// The progress dialogs behind the DT_ functions, end to end: the quote peer answers the snapshot
// and history requests while the modal dialog runs, the download peer serves the files; Cancel,
// the A-shares setting with its index run, and the pictures of the running dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include <zip.h>

#include "download/fetch/tests/fetch_fixture.h"
#include "download/sync/dt_functions.h"
#include "download/sync/internal/download_dialogs.h"
#include "download/sync/tests/sync_fixture.h"
#include "platform/controls/dialog.h"
#include "platform/sys/tick.h"
#include "util/profile_helpers.h"

namespace synctest {
namespace {

void DispatchEvents() {
    qvb::ref_ptr<CEventBase> e;
    while (DM_bGetQueueEvent(e))
        CQVSession::ProcessDataEvent(e);
}

void CancelDialog() {
    if (HWND dialog = qvp::ActiveModalDialog())
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

std::string TextOf(HWND dialog, int id) {
    char text[256] = {};
    ::GetWindowText(id ? ::GetDlgItem(dialog, id) : dialog, text, sizeof text);
    return text;
}

// Runs `step` and, with events, dispatches the data events each time a modal loop waits, as the
// main frame's timer would, until the test clears the script; after a generous bound (for a
// loaded machine) it fails the test and cancels the dialog.
void Repeat(qvp::HeadlessDriver& driver, std::function<void()> step, bool events = true, int rounds = 30000) {
    driver.Script([&driver, step, events, rounds] {
        if (events)
            DispatchEvents();
        step();
        if (rounds <= 0) {
            ADD_FAILURE() << "the dialog did not end";
            CancelDialog();
            return;
        }
        Sleep(2);
        Repeat(driver, step, events, rounds - 1);
    });
}

class Dialogs : public SyncPeer {
protected:
    void TearDown() override {
        QV_GetUserConfig().aSharesOnly = 1;
        SyncPeer::TearDown();
    }

    // Answers every snapshot request from the `from`th on as it comes; the picture is taken while
    // the second is out.
    std::function<void()> AnswerSnapshots(const std::string& picture = "", size_t from = 0) {
        auto answered = std::make_shared<size_t>(from);
        return [this, answered, picture] {
            const std::vector<CMultiMemoryRequest> asked = MemoryRequests();
            if (asked.size() > *answered) {
                if (*answered == 1 && !picture.empty()) {
                    caption_ = TextOf(qvp::ActiveModalDialog(), 0);
                    message_ = TextOf(qvp::ActiveModalDialog(), kProgressTextId);
                    qvp::HeadlessDriver::SavePng(qvp::ActiveModalDialog(), picture);
                }
                EXPECT_TRUE(AnswerMemory(asked[*answered].symbols));
                ++*answered;
            }
        };
    }
    std::function<void()> AnswerHistories(const std::string& picture) {
        auto answered = std::make_shared<size_t>(0);
        return [this, answered, picture] {
            const std::vector<CHistoryRequest> asked = HistoryRequests();
            EXPECT_LE(asked.size(), *answered + 3);
            if (asked.size() > *answered) {
                if (*answered == 5) {
                    caption_ = TextOf(qvp::ActiveModalDialog(), 0);
                    qvp::HeadlessDriver::SavePng(qvp::ActiveModalDialog(), picture);
                }
                EXPECT_TRUE(AnswerHistory(asked[*answered].GetSymbolInfo(), 'D'));
                ++*answered;
            }
        };
    }

    std::string caption_;
    std::string message_;
};

TEST_F(Dialogs, RefreshMemoryRunsToItsEndWithTheItemsRewritten) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks();
    std::vector<unsigned short> items = {127, 401, 144, 126};
    Repeat(driver_, AnswerSnapshots("refresh_memory.png"));
    EXPECT_EQ(DT_ShowRefreshMemoryDlg(top_.m_hWnd, symbols, items, false), 1);
    driver_.ClearScript();
    EXPECT_EQ(items, (std::vector<unsigned short>{125, 32770, 126}));
    const std::vector<CMultiMemoryRequest> asked = MemoryRequests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].items, (std::vector<uint16_t>{125, 32770, 126}));
    EXPECT_EQ(caption_, "刷新行情数据");
    EXPECT_EQ(message_, "33%");
}

TEST_F(Dialogs, CancelInTheRefreshGivesZero) {
    const std::vector<CSymbolInfo> symbols = ShanghaiStocks();
    std::vector<unsigned short> items = {125};
    Repeat(driver_, [this] {
        if (!MemoryRequests().empty())
            CancelDialog();
    });
    EXPECT_EQ(DT_ShowRefreshMemoryDlg(top_.m_hWnd, symbols, items, true), 0);
    driver_.ClearScript();
    EXPECT_EQ(MemoryRequests().size(), 1u);
}

TEST_F(Dialogs, AllDailyBarsDownloadedAgainForTheAShares) {
    // The A shares: Shanghai's 41 then Shenzhen's two, never the indexes.
    Repeat(driver_, AnswerHistories("download_kline.png"));
    EXPECT_EQ(DT_ShowDownloadAllKLineDialog(top_.m_hWnd, qvb::xdate(20240110), qvb::xdate(20240201), false), 1);
    driver_.ClearScript();
    const std::vector<CHistoryRequest> asked = HistoryRequests();
    ASSERT_EQ(asked.size(), 43u);
    EXPECT_EQ(asked.front().GetSymbolInfo(), ShanghaiStock(1));
    EXPECT_EQ(asked.back().GetSymbolInfo(), CSymbolInfo(kShenzhen, "000002"));
    EXPECT_EQ(asked.front().from_date, qvb::xdate(20240110));
    EXPECT_EQ(caption_, "下载k线数据");
}

TEST_F(Dialogs, AllDailyBarsFromMemory) {
    const struct {
        const char* name;
        uint8_t aSharesOnly;
        size_t requests;
        CSymbolInfo first;
        uint16_t close;  // item 127 as the first symbol's kind reads it
    } cases[] = {
        // 43 A shares in three batches, then the two indexes.
        {"A shares only", 1, 4, ShanghaiStock(1), 125},
        // Every symbol of 27 and then of 26: 45 in three batches, no index run.
        {"all symbols", 0, 3, CSymbolInfo(kShanghai, "000001"), 505},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = MemoryRequests().size();
        QV_GetUserConfig().aSharesOnly = c.aSharesOnly;
        Repeat(driver_, AnswerSnapshots("", before));
        EXPECT_EQ(DT_ShowDownloadAllKLineDialog(top_.m_hWnd, qvb::xdate(20240110), qvb::xdate(20240201), true), 1);
        driver_.ClearScript();
        const std::vector<CMultiMemoryRequest> asked = MemoryRequests();
        ASSERT_EQ(asked.size(), before + c.requests);
        EXPECT_EQ(asked[before].symbols.front(), c.first);
        // The daily layout's items, with 144 dropped and 127 read as the first symbol's kind says.
        EXPECT_EQ(asked[before].items, (std::vector<uint16_t>{126, c.close, 130, 131, 32770, 32771}));
        if (c.aSharesOnly) {
            EXPECT_EQ(asked.back().symbols,
                      (std::vector<CSymbolInfo>{CSymbolInfo(kShanghai, "000001"), CSymbolInfo(kShenzhen, "399001")}));
            EXPECT_EQ(asked.back().items, (std::vector<uint16_t>{126, 505, 130, 131, 32770, 32771}));
        }
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A package in ZIP form: (stored name, bytes) in order.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& scratch) {
    int error = 0;
    zip_t* z = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), ZIP_FL_ENC_RAW);
    EXPECT_EQ(zip_close(z), 0);
    return ReadFile(scratch);
}

class FileDialog : public fetchtest::FetchFixture {
protected:
    void SetUp() override {
        FetchFixture::SetUp();
        ASSERT_TRUE(top_.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400), nullptr, 0));
        FDCAckFunc none = nullptr;
        FDC_SetServerInfo("LP", "Admin", "847", none);
        ASSERT_TRUE(FDC_LogonToServer()) << FDC_GetLastError();
    }
    void TearDown() override {
        top_.DestroyWindow();
        driver_.ClearScript();
        driver_.RunUntilIdle();
        FetchFixture::TearDown();
    }

    qvp::HeadlessDriver driver_;
    CWnd top_;
};

TEST_F(FileDialog, FetchesTheListUnpacksZipPackagesAndRefusesOnesThatLeaveTheFolder) {
    const std::string package = ZipOf({{"sub\\a.txt", "alpha"}, {"b.txt", "beta"}}, tree_.path("p.tmp"));
    Serve("pkg.zip", package);
    Serve("pkg.ZIP.bak", package);
    Serve("evil.zip", ZipOf({{"ok.txt", "fine"}, {"..\\escape.txt", "out"}}, tree_.path("e.tmp")));
    Serve("after.txt", "the list goes on");
    std::vector<tag_FDCDownLoadInfo> records;
    for (const char* name : {"pkg.zip", "pkg.ZIP.bak", "evil.zip", "after.txt"})
        records.push_back(fetchtest::Record(name, Local(name)));

    std::vector<std::string> boxes;
    HWND progress = nullptr;
    std::string caption;
    Repeat(driver_, [&] {
        HWND active = qvp::ActiveModalDialog();
        if (!progress)
            progress = active;
        if (active && active != progress) {
            // The progress dialog goes on behind the box.
            caption = TextOf(progress, 0);
            qvp::HeadlessDriver::SavePng(progress, "file_download.png");
            boxes.push_back(TextOf(active, 0xFFFF));
            ::SendMessage(active, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }, false);
    EXPECT_EQ(DT_ShowFileDownloadDialog(top_.m_hWnd, records), 1);
    driver_.ClearScript();

    EXPECT_EQ(caption, "专用数据下载");
    EXPECT_EQ(boxes, std::vector<std::string>{"文件解压缩失败"});
    const std::string dat = tree_.path("Dat/");
    EXPECT_EQ(ReadFile(dat + "sub/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dat + "b.txt"), "beta");
    EXPECT_EQ(ReadFile(dat + "after.txt"), "the list goes on");
    // The refused package wrote nothing, not even its harmless entry.
    EXPECT_FALSE(std::filesystem::exists(dat + "ok.txt"));
    EXPECT_FALSE(std::filesystem::exists(tree_.path("escape.txt")));
    // "pkg.ZIP.bak" is kept as fetched, and unpacked nowhere else.
    EXPECT_EQ(ReadFile(dat + "pkg.ZIP.bak"), package);
}

// An update package comes with its signature in the same list: it is kept as it came, never
// unpacked, whatever it holds (here another package under its own name and a backup marker with
// the files it would restore). A package of the list without its signature is still unpacked.
TEST_F(FileDialog, APackageFetchedWithItsSignatureIsKeptPacked) {
    const std::string update = ZipOf({{"9.9.zip", "another package"},
                                      {"Backup/x/install-under-way", "B Bin/package-key.pub\n"},
                                      {"Backup/x/Bin/package-key.pub", "a stranger's key"}},
                                     tree_.path("u.tmp"));
    Serve("UpDate/17/9.9.zip", update);
    Serve("UpDate/17/9.9.zip.sig", std::string(64, 's'));
    Serve("plain.zip", ZipOf({{"inside.txt", "unpacked"}}, tree_.path("p.tmp")));
    std::vector<tag_FDCDownLoadInfo> records = {
        fetchtest::Record("UpDate\\17\\9.9.zip", Local("Update/9.9.zip")),
        fetchtest::Record("UpDate\\17\\9.9.zip.sig", Local("Update/9.9.zip.sig")),
        fetchtest::Record("plain.zip", Local("Other/plain.zip")),
    };
    ASSERT_TRUE(std::filesystem::create_directories(Local("Update")));
    ASSERT_TRUE(std::filesystem::create_directories(Local("Other")));
    EXPECT_EQ(DT_ShowFileDownloadDialog(top_.m_hWnd, records), 1);

    EXPECT_EQ(ReadFile(Local("Update/9.9.zip")), update);
    std::vector<std::string> in_update;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Local("Update")))
        in_update.push_back(std::filesystem::relative(e.path(), Local("Update")).string());
    std::sort(in_update.begin(), in_update.end());
    EXPECT_EQ(in_update, (std::vector<std::string>{"9.9.zip", "9.9.zip.sig"})) << "nothing unpacked beside it";
    EXPECT_EQ(ReadFile(Local("Other/inside.txt")), "unpacked");
}

}  // namespace
}  // namespace synctest

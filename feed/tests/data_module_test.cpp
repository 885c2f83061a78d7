// The data module without a server: the markets of QVDM.INI, the history depths and the service
// thread's log cleanup and walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "feed/dm_api.h"
#include "feed/session/data_module.h"
#include "news/news_api.h"
#include "platform/sys/profile.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"

namespace {

constexpr uint8_t kDmtNewsService = 0x40;

// An install tree with markets 21, 22 and 23 (and 1B when asked), an event queue, and the module
// released at the end.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint8_t id : {0x21, 0x22, 0x23}) {
            tree_.write_market(qvtest::TwoPeriodMarket(id));
        }
        qvdm("21");
        QvInitEventQueue();
        QvClearEvents();
    }
    void TearDown() override { DM_bUninitialize(); }

    void qvdm(const std::string& services, const std::string& extra = std::string()) {
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=" + services + "\n" + extra);
    }

    static std::vector<unsigned char> services() {
        std::vector<unsigned char> ids;
        DM_bGetAllServiceID(ids);
        return ids;
    }

    qvtest::InstallTree tree_;
};

TEST(CDataModuleServiceList, TokensAsTheRuntimeTokenizerSplitsThem) {
    struct Case {
        const char* value;
        std::vector<uint8_t> ids;
    };
    const Case cases[] = {
        {"21,21,22", {0x21, 0x21, 0x22}},  // duplicates are left to the initialisation
        {"21,22 23", {0x21, 0x22, 0x23}},
        {"21.22", {0x21, 0x22}},
        {"21,0,22", {0x21, 0x22}},
        {"21,100,22", {0x21, 0x22}},
        {"zz,22", {0x22}},
        {"21x,22", {0x22}},
        {"21\t22,23", {0x23}},  // the tab does not end the first token
        {"23,21\t22", {0x23, 0x21, 0x22}},  // but it ends every later one
        {"\t21,22", {0x21, 0x22}},          // leading white space is the number reader's to skip
        {",, 21 ,, 22.", {0x21, 0x22}},
        {"0x1b,+1A,-5,ff", {0x1B, 0x1A, 0xFF}},
        {"FFFFFFFFFFFFFFFFFFFF,21", {0x21}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDataModule::ParseServiceList(c.value), c.ids) << "SERVICE=" << c.value;
    }
}

TEST_F(DataModuleTest, InitialisesEveryListedMarketOnce) {
    struct Case {
        const char* value;
        std::vector<unsigned char> markets;
    };
    const Case cases[] = {
        {"21,21,22", {0x21, 0x22}},
        {"22,21", {0x21, 0x22}},
        {"21,0,22", {0x21, 0x22}},
        {"100,zz,23", {0x23}},
        {"21\t22,23", {0x23}},
        {"", {}},
    };
    for (const Case& c : cases) {
        qvdm(c.value);
        EXPECT_TRUE(DM_bInitialize()) << c.value;
        EXPECT_EQ(services(), c.markets) << "SERVICE=" << c.value;
        EXPECT_TRUE(CDataModule::GetInstance()->IsServiceThreadStarted());
    }
}

TEST_F(DataModuleTest, AFailingMarketLeavesNoMarketAndNoNewsModule) {
    tree_.write(tree_.path("Sys/0040/NEWS_40"), "[CONFIG]\nCatId=1\nSHORTNAME=One\n");
    std::filesystem::remove(tree_.market_sys(0x22, "SYM_22"));
    qvdm("21,22,23", "NEWS_SERVICE=40\n");
    EXPECT_FALSE(DM_bInitialize());
    EXPECT_TRUE(services().empty());
    EXPECT_FALSE(CDataModule::GetInstance()->IsServiceThreadStarted());
    std::vector<unsigned char> news;
    NEWSAPI_bGetAllServiceID(news);
    EXPECT_TRUE(news.empty()) << "the news module must not start after the markets failed";

    qvdm("21,23", "NEWS_SERVICE=40\n");
    EXPECT_TRUE(DM_bInitialize());
    EXPECT_EQ(services(), (std::vector<unsigned char>{0x21, 0x23}));
    NEWSAPI_bGetAllServiceID(news);
    EXPECT_EQ(news, std::vector<unsigned char>{kDmtNewsService});
}

TEST_F(DataModuleTest, ASecondInitialisationRebuildsFromTheCurrentFileAndKeepsRegistrations) {
    ASSERT_TRUE(DM_bInitialize());
    EXPECT_EQ(services(), std::vector<unsigned char>{0x21});
    ASSERT_EQ(DM_RegisterSymbol({CSymbolInfo(0x21, "600001")}, {}), DM_OK);
    ASSERT_TRUE(DM_bSetHistoryMultiDays(20));

    qvdm("22,23");
    ASSERT_TRUE(DM_bInitialize());
    EXPECT_EQ(services(), (std::vector<unsigned char>{0x22, 0x23}));
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 1);
    EXPECT_EQ(DM_wGetHistoryMultiDays(), 20);

    // After release the next export finds an empty module again.
    DM_bUninitialize();
    EXPECT_TRUE(services().empty());
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 0);
}

TEST_F(DataModuleTest, HistoryDepthsAreClampedWhenRead) {
    struct Case {
        const char* file;  // Dat/MultiHis.ini, nullptr: absent
        uint16_t days;
        uint16_t mins;
    };
    const Case cases[] = {
        {nullptr, 45, 10},
        {"[HISTORY]\n", 45, 10},
        {"[HISTORY]\nMULTIDAYS=0\nMULTIMINS=0\n", 1, 1},
        {"[HISTORY]\nMULTIDAYS=-5\nMULTIMINS=-1\n", 300, 600},
        {"[HISTORY]\nMULTIDAYS=300\nMULTIMINS=600\n", 300, 600},
        {"[HISTORY]\nMULTIDAYS=301\nMULTIMINS=601\n", 300, 600},
        {"[HISTORY]\nMULTIDAYS=7\nMULTIMINS=15\n", 7, 15},
    };
    const std::string file = tree_.path("Dat/MultiHis.ini");
    for (const Case& c : cases) {
        std::filesystem::remove(file);
        if (c.file != nullptr) {
            tree_.write(file, c.file);
        }
        ASSERT_TRUE(DM_bInitialize());
        EXPECT_EQ(DM_wGetHistoryMultiDays(), c.days) << (c.file ? c.file : "absent");
        EXPECT_EQ(DM_wGetHistoryMultiMins(), c.mins) << (c.file ? c.file : "absent");
    }
}

TEST_F(DataModuleTest, HistoryDepthsAreRefusedOutOfRangeAndWrittenOnlyWhenChanged) {
    struct Case {
        bool days;
        unsigned short value;
        bool accepted;
        const char* written;  // the key's text in the file afterwards; "" when the file is absent
    };
    const Case cases[] = {
        {true, 45, true, ""},  // the current value: accepted, nothing written
        {false, 10, true, ""},
        {true, 300, true, "300"},
        {true, 301, false, "300"},
        {true, 0, false, "300"},
        {true, 0x8000, false, "300"},  // negative as a 16-bit value
        {true, 1, true, "1"},
        {false, 600, true, "600"},
        {false, 601, false, "600"},
        {false, 0xFFFF, false, "600"},
    };
    const std::string file = tree_.path("Dat/MultiHis.ini");
    ASSERT_TRUE(DM_bInitialize());
    for (const Case& c : cases) {
        const char* key = c.days ? "MULTIDAYS" : "MULTIMINS";
        if (*c.written == '\0') {
            std::filesystem::remove(file);
        }
        const bool accepted = c.days ? DM_bSetHistoryMultiDays(c.value) : DM_bSetHistoryMultiMins(c.value);
        EXPECT_EQ(accepted, c.accepted) << key << "=" << c.value;
        const unsigned short now = c.days ? DM_wGetHistoryMultiDays() : DM_wGetHistoryMultiMins();
        if (*c.written == '\0') {
            EXPECT_FALSE(std::filesystem::exists(file)) << key << "=" << c.value << " wrote the file";
        } else {
            EXPECT_EQ(now, std::stoi(c.written)) << key << "=" << c.value;
            char text[16] = {};
            GetPrivateProfileString("HISTORY", key, "", text, sizeof text, file.c_str());
            EXPECT_STREQ(text, c.written) << key << "=" << c.value;
        }
    }
    // A new module reads what was written.
    DM_bUninitialize();
    ASSERT_TRUE(DM_bInitialize());
    EXPECT_EQ(DM_wGetHistoryMultiDays(), 1);
    EXPECT_EQ(DM_wGetHistoryMultiMins(), 600);
}

// Dated log folders and files around Wednesday 2024-03-13; the calendar market 1B trades
// Monday to Friday.
class DataModuleLogs : public DataModuleTest {
protected:
    void make_logs() {
        for (const char* day : {"20240306", "20240307", "20240308", "20240311", "20240312", "20240313"}) {
            tree_.write(tree_.path(std::string("Log/") + day + "/DMMAIN-" + day + ".LOG"), "line\n");
        }
        tree_.write(tree_.path("Log/QVSock-20240307.log"), "line\n");
    }
    std::string kept() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tree_.path("Log"))) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& n : names) {
            if (n.rfind("2024", 0) == 0 || n.rfind("QVSock", 0) == 0) {
                out += (out.empty() ? "" : " ") + n;
            }
        }
        return out;
    }
};

TEST_F(DataModuleLogs, CleanupKeepsTheConfiguredTradingDays) {
    tree_.write_market(qvtest::TwoPeriodMarket(0x1B));
    struct Case {
        const char* services;
        const char* keepdays;  // nullptr: absent
        const char* kept;
    };
    const char* all = "20240306 20240307 20240308 20240311 20240312 20240313 QVSock-20240307.log";
    const Case cases[] = {
        {"1B,21", nullptr, all},
        {"1B,21", "0", all},
        {"1B,21", "-2", all},
        // Three trading days before Wednesday the 13th is Friday the 8th.
        {"1B,21", "3", "20240308 20240311 20240312 20240313"},
        {"1B,21", "1", "20240312 20240313"},
        // Without the calendar market there is no cut-off, and nothing is deleted.
        {"21", "3", all},
        {"21", "1", all},
    };
    for (const Case& c : cases) {
        qvdm(c.services, c.keepdays != nullptr ? std::string("[LOG]\nKEEPDAYS=") + c.keepdays + "\n" : "");
        CDataModule* dm = CDataModule::GetInstance();
        ASSERT_TRUE(DM_bInitialize());
        // Initialising stopped and restarted the thread: a wake counted from here is a new one.
        const uint32_t wakes = dm->GetServiceWakeCount();
        // The service thread's first wake cleans by today's date; the logs go in after it, so that
        // only the cleanup by the fixed date below decides what stays.
        const uint32_t start = GetTickCount();
        while (dm->GetServiceWakeCount() == wakes && GetTickCount() - start < 10000) {
            Sleep(20);
        }
        ASSERT_NE(dm->GetServiceWakeCount(), wakes) << "the service thread never woke";
        make_logs();
        dm->vCleanLogs(qvb::xdate(20240313));
        EXPECT_EQ(kept(), c.kept) << c.services << " KEEPDAYS=" << (c.keepdays ? c.keepdays : "absent");
    }
}

TEST_F(DataModuleLogs, TheFirstWakeCleansEvenOnAnUnchangedDay) {
    const std::string old_folder = tree_.path("Log/20000103");
    const std::string today_folder =
        tree_.path("Log/" + std::to_string(qvb::xdate::get_currdate().get_date()));
    tree_.write_market(qvtest::TwoPeriodMarket(0x1B));
    qvdm("1B,21", "[LOG]\nKEEPDAYS=2\n");
    for (int round = 0; round < 2; ++round) {
        tree_.write(old_folder + "/DMMAIN-20000103.LOG", "line\n");
        tree_.write(today_folder + "/DMMAIN.LOG", "line\n");
        ASSERT_TRUE(DM_bInitialize());
        const uint32_t start = GetTickCount();
        while (std::filesystem::exists(old_folder) && GetTickCount() - start < 5000) {
            Sleep(20);
        }
        EXPECT_FALSE(std::filesystem::exists(old_folder)) << "round " << round;
        EXPECT_TRUE(std::filesystem::exists(today_folder)) << "round " << round;
        // A new module of the same process on the same day cleans again at its first wake.
        DM_bUninitialize();
    }
}

TEST_F(DataModuleTest, TheWalkRunsEveryFifteenSecondsOfTheTickNeverAtTheFirstWake) {
    struct Case {
        const char* name;
        std::vector<uint32_t> wakes;
        uint32_t walks;
    };
    const Case cases[] = {
        {"first wake only stamps", {0}, 0},
        {"a tick of 0 is a stamp", {0, 14999}, 0},
        {"15 s after the stamp", {0, 1000, 14999, 15000}, 1},
        {"the walk renews the stamp", {0, 15000, 29999, 30000}, 2},
        {"across the tick's wrap", {0xFFFFF000u, 0xFFFFF000u + 14999u, 0xFFFFF000u + 15000u}, 1},
        {"past 24.8 days", {0x7FFFFFF0u, 0x7FFFFFF0u + 15000u, 0x7FFFFFF0u + 30000u}, 2},
    };
    for (const Case& c : cases) {
        DM_bUninitialize();
        ASSERT_TRUE(DM_bInitialize());
        CDataModule* dm = CDataModule::GetInstance();
        // The thread's own wakes must not interfere: stop it and drive the steps by hand.
        dm->bUninitialize();
        for (uint32_t tick : c.wakes) {
            dm->vOnServiceTimeout(qvb::xdate(20240313), tick);
        }
        EXPECT_EQ(dm->GetWalkCount(), c.walks) << c.name;
    }
}

}  // namespace

// One request time-out for every store: QVDM.INI [COMMON] REQUEST_TIMEOUT, with the history's
// older [HISTORY] key read when the common one is absent.
#include <gtest/gtest.h>

#include "feed/dm_api.h"
#include "feed/stores/dm_history_object.h"
#include "feed/stores/dm_intraday_files.h"
#include "tests/support/install_tree.h"

namespace {

TEST(StoreRequestTimeout, HistoryAndIntradayStoresReadOneKey) {
    struct Case {
        const char* qvdm;
        uint32_t ms;
    };
    const Case cases[] = {
        {"", 60000},
        {"[COMMON]\nREQUEST_TIMEOUT=7\n", 7000},
        {"[HISTORY]\nREQUEST_TIMEOUT=9\n", 9000},
        {"[COMMON]\nREQUEST_TIMEOUT=7\n[HISTORY]\nREQUEST_TIMEOUT=9\n", 7000},
        {"[COMMON]\nREQUEST_TIMEOUT=0\n[HISTORY]\nREQUEST_TIMEOUT=9\n", 60000},
        {"[COMMON]\nREQUEST_TIMEOUT=-3\n", 60000},
        {"[HISTORY]\nREQUEST_TIMEOUT=0\n", 60000},
    };
    qvtest::InstallTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qvdm);
        qvtest::WriteFile(tree.sys("QVDM.INI"), std::string("[CONFIG]\nSERVICE=\n") + c.qvdm);
        EXPECT_EQ(DMStoreRequestTimeoutMs(), c.ms);
        ASSERT_TRUE(DM_bInitialize());
        EXPECT_EQ(DMGetHistoryRequestTimeout(), c.ms);
        DM_bUninitialize();
    }
}

}  // namespace

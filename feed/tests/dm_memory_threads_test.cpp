// The quote memory shared by the client-data thread (real-time records and answers), the UI
// thread (reads and registrations) and the service thread (connection and day changes): no lock
// is taken in two orders, so withdrawing a symbol while its records arrive cannot deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/event_queue.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "feed/session/data_links.h"
#include "feed/session/data_module.h"
#include "feed/stores/dm_market.h"
#include "feed/tests/memory_fixture.h"
#include "tests/support/install_tree.h"

namespace {

TEST(CDMMemoryThreads, RecordsReadsAndWithdrawalsRunTogether) {
    qvtest::InstallTree tree;
    tree.write_market(qvtest::TwoPeriodMarket(0x21));
    tree.write(tree.sys("QVDM.INI"), "[CONFIG]\nSERVICE=21\n[LOG]\nLOGLEVEL=0\n");
    QvInitEventQueue();
    ASSERT_TRUE(DM_bInitialize());
    // Connected as far as the module knows, with no session: registration requests go nowhere,
    // but every release resets the memory to be asked for again.
    NM_SetConnected(true);
    const CSymbolInfo symbol(0x21, "600001");
    qvb::ref_ptr<CDMSymbol> hub;
    ASSERT_EQ(CDataModule::GetInstance()->dmGetSymbol(symbol, hub), DM_OK);
    const qvb::recordset record = feedtest::OneRecord({{125, 10}, {143, 100000}}, 2);

    constexpr int kRounds = 2000;
    std::atomic<bool> stop{false};
    std::thread client_data([&] {
        while (!stop.load()) {
            DMSymbolChanges changed;
            hub->dmRecvNewMemory(record, changed);
            hub->dmRecvMemoryRecovery(record);
        }
    });
    std::thread service([&] {
        while (!stop.load()) {
            qvb::ref_ptr<CDMMarket> market;
            if (CDataModule::GetInstance()->dmGetMarket(0x21, market) == DM_OK) {
                market->vOnMarketStatusChanged(2, qvb::xdate(20240307), true);
                market->vOnConnectChanged();
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        DM_RegisterSymbol({symbol}, {});
        qvb::recordset out;
        DM_GetMemoryByItemNo(out, {symbol}, {125, 184, 185, 1018}, true);
        DM_RegisterSymbol({}, {symbol});
    }
    stop = true;
    client_data.join();
    service.join();
    // Afterwards the memory still follows its rules.
    DM_RegisterSymbol({symbol}, {});  // counted, though no session takes the request
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 1);
    EXPECT_EQ(hub->dmRecvMemoryRecovery(record), DM_OK);
    DMSymbolChanges changed;
    EXPECT_EQ(hub->dmRecvNewMemory(record, changed), DM_OK);
    int state = -1;
    EXPECT_EQ(hub->dmGetMemoryState(state), DM_OK);
    EXPECT_EQ(state, 2);
    NM_SetConnected(false);
    DM_bUninitialize();
}

}  // namespace

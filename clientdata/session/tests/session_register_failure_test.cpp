// An observer whose registration the market-data module could not send: the module keeps its
// counts (the server and the client disagree until the next rebuild) and the observer reports 0;
// its list follows the counts, so that its withdrawal later takes back exactly what was counted.
#include <gtest/gtest.h>

#include "clientdata/session/tests/session_fixture.h"
#include "feed/nm_api.h"
#include "feed/tests/exports/export_fixture.h"
#include "qv_event_codes.h"

namespace {

const CSymbolInfo kFailA(0x21, "600001");
const CSymbolInfo kFailB(0x21, "600002");

class SessionRegisterFailure : public sessiontest::SessionModuleFixture {
protected:
    void SetUp() override {
        SessionModuleFixture::SetUp();
        ASSERT_TRUE(sim_.Start(exporttest::Keys())) << sim_.LastError();
        tree_.write(tree_.sys("QVSOCK.INI"), exporttest::SockIni(sim_));
    }
    void TearDown() override {
        NM_CloseNetPlatform();
        DM_Disconnect();  // the module reports no connection to the next test
        sim_.Stop();
        SessionModuleFixture::TearDown();
    }

    qvtest::QuoteSim sim_;
};

TEST_F(SessionRegisterFailure, AFailedSendKeepsTheObserversListAndAnswersZero) {
    ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
    qvb::ref_ptr<CEventBase> e = exporttest::NextEvent({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->type_code, QVEV_LOGON_RECOVERY);
    std::vector<std::string> log;
    sessiontest::LoggingObserver o(&log);
    ASSERT_EQ(o.RegisterSymbol({kFailA}, {}), 1);
    ASSERT_EQ(sessiontest::SymText(o.GetRegisteredSymbols()), "{21:600001}");

    // The data connection dropped and the server takes no new one: while the transport retries,
    // the module still reports the connection, and the request cannot go.
    ASSERT_TRUE(sim_.ListenData(false));
    ASSERT_TRUE(sim_.DropData());
    int naps = 0;
    for (; NM_bIsOnline() && naps < 4000; ++naps)
        Sleep(5);
    ASSERT_FALSE(NM_bIsOnline()) << "the drop was never seen";
    ASSERT_TRUE(DM_bIsConnect());
    EXPECT_EQ(o.RegisterSymbol({kFailB}, {kFailA}), 0);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 0) << "the module counted the change all the same";
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600002"), 1);
    EXPECT_EQ(sessiontest::SymText(o.GetRegisteredSymbols()), "{21:600002}") << "the list follows the counts";

    // Withdrawn (offline now, so it goes through): nothing counted for the observer is left.
    DM_Disconnect();
    EXPECT_EQ(o.UnregisterSymbol(), 1);
    EXPECT_TRUE(o.GetRegisteredSymbols().empty());
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 0);
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600002"), 0);
}

}  // namespace

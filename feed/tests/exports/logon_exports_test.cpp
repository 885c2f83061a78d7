// The NM_ exports of libQVFeed.so, used as a host uses them: log on to the quote-server peer,
// keep alive, send a request, close; and a host that exits without closing or uninitialising.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "feed/nm_api.h"
#include "feed/session/messages/data_events.h"
#include "feed/tests/exports/export_fixture.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "qv_event_codes.h"
#include "tests/peers/peer_control.h"
#include "tests/support/checkout_paths.h"

namespace {

class LogonExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Start(exporttest::Keys())) << sim_.LastError();
        qvtest::WriteFile(tree_.sys("QVSOCK.INI"), exporttest::SockIni(sim_));
    }
    void TearDown() override {
        NM_CloseNetPlatform();
        DM_bUninitialize();
        sim_.Stop();
    }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
};

TEST_F(LogonExports, AHostLogsOnKeepsAliveSendsAndClosesThroughTheLibrary) {
    ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
    qvb::ref_ptr<CEventBase> e = exporttest::NextEvent({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT});
    ASSERT_TRUE(e);
    ASSERT_EQ(e->type_code, QVEV_LOGON_RECOVERY) << static_cast<CDisconnectEvent*>(e.get())->code;
    EXPECT_TRUE(DM_bIsConnect());

    ASSERT_TRUE(NM_SendAliveRequest());
    STPacketInfo info;
    info.function_no = 0x144;  // a keep-alive composed by the host itself
    info.tx_seq = 77;
    ASSERT_TRUE(NM_SendRequest(info, qvb::bbdata_t()));
    ASSERT_TRUE(sim_.WaitRequests(4, 10000)) << sim_.LastError();
    int alive = 0;
    bool host_seq = false;
    for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
        if (r.conn == "data" && r.function_no == 0x144) {
            ++alive;
            host_seq |= r.tx_seq == 77;
            EXPECT_NE(r.logon_id, 0u) << "every frame after the logon carries its id";
        }
    }
    EXPECT_EQ(alive, 2);
    EXPECT_TRUE(host_seq);

    NM_CloseNetPlatform();
    EXPECT_FALSE(NM_SendAliveRequest()) << "no data connection after the close";
}

TEST_F(LogonExports, NoServerConfiguredFailsWithoutAnEvent) {
    WritePrivateProfileString("CONNECT", "CURRENT_SERVER", "0", tree_.sys("QVSOCK.INI").c_str());
    EXPECT_FALSE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
    EXPECT_FALSE(exporttest::NextEvent({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT}, 300));
}

// Whether a log file below the folder holds the text.
bool LogsHold(const std::string& folder, const std::string& text) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path());
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The library stops the session's and the module's threads itself when the host leaves without
// closing them, and the markets save what they save at their end; the main log says the host did
// not uninitialise the module. A host that did, and called the library again afterwards (which
// makes a bare module for the call), ends without that line.
TEST_F(LogonExports, AHostThatExitsWithoutUninitialisingEndsCleanly) {
    tree_.write_market(qvtest::TwoPeriodMarket(0x1B));
    qvtest::WriteFile(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1B\n[LOG]\nLOGLEVEL=5\n");
    const std::string status_file = tree_.path("Dat/MarketStatus.ini");
    const struct {
        const char* mode;
        bool faultLine;
    } cases[] = {{"", true}, {"closed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::filesystem::remove(status_file);
        std::filesystem::remove_all(tree_.path("Log"));
        std::vector<std::string> args = {tree_.root()};
        if (*c.mode)
            args.push_back(c.mode);
        qvp::Process host;
        ASSERT_TRUE(qvtest::StartPeer(host, qvtest::TestPluginDir() + "/feed_unload_host", args));
        ASSERT_TRUE(host.wait(30000)) << "the host did not end";
        EXPECT_EQ(host.exit_code(), 0u) << "a sanitizer report or a failed logon";
        char value[64] = {};
        GetPrivateProfileString("001B", "Empty", "", value, sizeof value, status_file.c_str());
        EXPECT_STRNE(value, "") << "the market was not released";
        EXPECT_EQ(LogsHold(tree_.path("Log"), "the host did not uninitialise the module"), c.faultLine);
    }
}

}  // namespace

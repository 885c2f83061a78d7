// For tests of views against the real feed: the shipped settings loaded by the settings manager,
// the market-data module logged on to the quote-server peer on loopback, the data events pumped
// to the views as the main frame's timer does, and a one-cell layout holding the view under test.
// Header-only; UI thread only.
#pragma once

#include <gtest/gtest.h>

#include "feed/tests/exports/export_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/nm_api.h"
#include "pane/tests/support/layout_harness.h"
#include "platform/sys/dynlib.h"
#include "platform/ui/headless_driver.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "util/settings_functions.h"

namespace qvtest {

// The settings manager loads the shipped configuration once per process (a second load of the
// library's store is refused), from the first test's install root; null when that fails.
inline CQVSettings* ShippedSettings() {
    static CQVSettings* store = []() -> CQVSettings* {
        HMODULE prefs = LoadLibrary("QVPrefs");
        if (!prefs)
            return nullptr;
        // Found by name, as the main program finds them.
        auto load = reinterpret_cast<int (*)()>(GetProcAddress(prefs, "LoadSettings"));
        auto handle = reinterpret_cast<CQVSettings* (*)()>(GetProcAddress(prefs, "GetSettingsHandle"));
        return load && handle && load() == 1 ? handle() : nullptr;
    }();
    return store;
}

// Dispatches the queued data events to the observers and runs the windows.
inline void PumpFeed(qvp::HeadlessDriver& driver) {
    qvb::ref_ptr<CEventBase> e;
    while (DM_bGetQueueEvent(e))
        CQVSession::ProcessDataEvent(e);
    driver.RunUntilIdle();
}

// Pumps until done() or the time is up. Counts its rounds rather than reading the tick, which a
// test clock may hold still.
inline bool PumpFeedUntil(qvp::HeadlessDriver& driver, const std::function<bool()>& done, uint32_t ms = 30000) {
    for (uint32_t waited = 0;; waited += 5) {
        PumpFeed(driver);
        if (done())
            return true;
        if (waited > ms)
            return false;
        Sleep(5);
    }
}

// The shipped settings bound, the peer started and the module logged on to it for the services
// (QVDM.INI's "1A 1B" form), with the peer holding the data connection.
inline void LogOnToPeer(InstallTree& tree, QuoteSim& sim, qvp::HeadlessDriver& driver, const std::string& services) {
    ASSERT_NE(ShippedSettings(), nullptr);
    QVS_Init(ShippedSettings());
    tree.write(tree.sys("QVDM.INI"), "[CONFIG]\nSERVICE=" + services + "\n[LOG]\nLOGLEVEL=3\n");
    ASSERT_TRUE(sim.Start(exporttest::Keys())) << sim.LastError();
    tree.write(tree.sys("QVSOCK.INI"), exporttest::SockIni(sim));
    ASSERT_TRUE(DM_bInitialize());
    ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
    ASSERT_TRUE(PumpFeedUntil(driver, [] { return DM_bIsConnect(); })) << "logon";
    // Requests and peer messages go on the data connection: wait until the peer has it.
    ASSERT_TRUE(PumpFeedUntil(driver, [&] {
        for (const QuoteSimRequest& r : sim.Requests())
            if (r.conn == "data")
                return true;
        return false;
    })) << "data connection";
}

inline void LogOffFromPeer(QuoteSim& sim) {
    NM_CloseNetPlatform();
    DM_bUninitialize();
    sim.Stop();
    QVS_Init(nullptr);
}

// Writes a layout "name" of one w x h cell holding the view class into the tree's VSptScheme.xml.
inline void WriteOneCellScheme(InstallTree& tree, const std::string& name, const std::string& view, int w, int h) {
    const std::string bounds = "L=\"0\" T=\"0\" R=\"" + std::to_string(w) + "\" B=\"" + std::to_string(h) + "\"";
    tree.write(tree.sys("VSptScheme.xml"),
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1><Scheme Name=\"" + name + "\">"
               "<Splitter Rows=\"1\" Cols=\"1\" " + bounds + "><Grid Row=\"0\" Col=\"0\" MinWidth=\"20\" "
               "MinHeight=\"20\" FixedWidth=\"0\" FixedHeight=\"0\"><View Name=\"" + view + "\"/></Grid>"
               "</Splitter></Scheme></ViewSplitterScheme_V1>");
}

}  // namespace qvtest

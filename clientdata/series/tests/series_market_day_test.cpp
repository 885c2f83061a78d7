// A market's new trading day (ClearMarket) and a refresh of the real-time records
// (UpdateMemoryData) over a bundle of a main series, its market index and an overlay of another
// market, with quotes that reach the stores through the module's own dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "clientdata/series/ta_data.h"
#include "clientdata/series/tests/series_fixture.h"
#include "feed/dm_api.h"
#include "feed/dm_monitor_api.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/tests/history_fixture.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "qv_event_codes.h"

namespace {

const CSymbolInfo kDayMain(0x1A, "600001");
const CSymbolInfo kDayIndex(0x1B, "000001");  // the market index of 0x1A's symbols
const CSymbolInfo kDayOverlay(0x1B, "600003");

class SeriesMarketDay : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint8_t id : {0x1A, 0x1B}) {
            tree_.write_market(feedtest::HistoryMarket(id));
        }
        for (const CSymbolInfo& s : {kDayMain, kDayIndex, kDayOverlay}) {
            feedtest::WriteHistoryFile(s.service_id, s.symbol_id, 'D', feedtest::DailyBars(10));
        }
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1A,1B\n");
        QvInitEventQueue();
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_TRUE(DM_bSetMonitorEnabled(true));
    }
    void TearDown() override {
        DM_bSetMonitorEnabled(false);
        DM_bUninitialize();
    }

    // A real-time price pushed through the dispatch as if the server had sent it; true once the
    // store has taken it (event 3).
    bool quote(const CSymbolInfo& s, double price) {
        CMemoryBroadcast message(0, s);
        // 127 is the series' close in every layout of these markets.
        message.record = seriestest::Records({{127, price}, {143, 100000}}, 2);
        STPacketData packet;
        message.vCombine(packet.payload);
        packet.info = message.GetPacketInfo();
        QvClearEvents();
        if (!DM_bPushSimulationMessage(packet)) {
            return false;
        }
        const uint32_t start = GetTickCount();
        while (GetTickCount() - start < 5000) {
            qvb::ref_ptr<CEventBase> e;
            while (DM_bGetQueueEvent(e)) {
                if (e->type_code == QVEV_NEW_MEMORY && e->service_id == s.service_id && e->symbol_id == s.symbol_id) {
                    return true;
                }
            }
            Sleep(5);
        }
        return false;
    }

    // Every series has read its bars and a quote of p0 is in every store.
    void prepare(CTAData& bundle) {
        // Reading makes the quote memories, which real-time records only update.
        bundle.SetSymbolInfo(kDayMain);
        bundle.AddOverlapSymbol(kDayOverlay);
        for (const CSymbolInfo& s : {kDayMain, kDayIndex, kDayOverlay}) {
            ASSERT_TRUE(quote(s, kP0)) << s.symbol_id;
        }
        bundle.UpdateMemoryData();
        ASSERT_TRUE(bundle.ReadHistoryData(5));
    }

    static constexpr double kP0 = 12.5;
    static constexpr double kP1 = 13.75;
    qvtest::InstallTree tree_;
};

struct Watched {
    const char* name;
    CTASymbolData* series;
};

std::vector<Watched> watched(CTAData& bundle) {
    return {{"main", bundle.GetSymbolDataPtr()},
            {"index", bundle.GetMISymbolDataPtr()},
            {"overlay", bundle.GetOverlapSymbolDataPtr(0)}};
}

TEST_F(SeriesMarketDay, ANewDayClearsAndReReadsOnlyTheSeriesOfThatMarket) {
    struct Case {
        uint8_t service;
        std::vector<const char*> cleared;
    };
    const Case cases[] = {
        {0x1A, {"main"}},
        {0x1B, {"index", "overlay"}},
        {0x21, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        CTAData bundle(true);
        prepare(bundle);
        if (HasFatalFailure()) {
            return;
        }
        std::vector<size_t> bars;
        for (const Watched& w : watched(bundle)) {
            bars.push_back(w.series->GetBaseDataVec().size());
            ASSERT_GT(bars.back(), 0u) << w.name;
            ASSERT_FLOAT_EQ(w.series->GetRealTimeData().close, kP0) << w.name;
        }
        for (const CSymbolInfo& s : {kDayMain, kDayIndex, kDayOverlay}) {
            ASSERT_TRUE(quote(s, kP1)) << s.symbol_id;
        }
        bundle.ClearMarket(c.service);
        size_t i = 0;
        for (const Watched& w : watched(bundle)) {
            const bool cleared =
                std::find_if(c.cleared.begin(), c.cleared.end(),
                             [&](const char* n) { return std::string(n) == w.name; }) != c.cleared.end();
            EXPECT_EQ(w.series->GetBaseDataVec().size(), cleared ? 0u : bars[i]) << w.name;
            if (cleared) {
                EXPECT_FALSE(w.series->IsFinished()) << w.name;
            }
            // The cleared series read the real-time record again; the others keep what they had.
            EXPECT_FLOAT_EQ(w.series->GetRealTimeData().close, cleared ? kP1 : kP0) << w.name;
            EXPECT_EQ(w.series->GetSymbolName(), w.series->GetSymbolInfo().symbol_id == "000001" ? "Index"
                                                 : w.series->GetSymbolInfo().symbol_id == "600001" ? "Alpha"
                                                                                                    : "Gamma")
                << w.name << ": the base information read again";
            ++i;
        }
    }
}

// Every series with a symbol re-reads, with or without the request flag (its symbol list is kept
// either way); the bars stay as they are.
TEST_F(SeriesMarketDay, ARefreshReReadsTheRealTimeRecordOfEverySeriesWithASymbol) {
    for (bool request : {true, false}) {
        SCOPED_TRACE(request ? "a view's bundle" : "a screening bundle");
        CTAData bundle(request);
        bundle.SetSymbolInfo(kDayMain);
        bundle.AddOverlapSymbol(kDayOverlay);
        for (const CSymbolInfo& s : {kDayMain, kDayIndex, kDayOverlay}) {
            ASSERT_TRUE(quote(s, kP0)) << s.symbol_id;
        }
        // A new symbol reads the real-time record once.
        bundle.SetSymbolInfo(CSymbolInfo(0x1A, "600002"));
        bundle.SetSymbolInfo(kDayMain);
        bundle.GetOverlapSymbolDataPtr(0)->UpdateMemoryData();
        ASSERT_TRUE(bundle.ReadHistoryData(5));
        std::vector<std::vector<TABaseData>> bars;
        std::vector<float> before;
        for (const Watched& w : watched(bundle)) {
            bars.push_back(w.series->GetBaseDataVec());
            before.push_back(w.series->GetRealTimeData().close);
        }
        for (const CSymbolInfo& s : {kDayMain, kDayIndex, kDayOverlay}) {
            ASSERT_TRUE(quote(s, kP1)) << s.symbol_id;
        }
        bundle.UpdateMemoryData();
        size_t i = 0;
        for (const Watched& w : watched(bundle)) {
            EXPECT_FLOAT_EQ(before[i], kP0) << w.name;
            EXPECT_FLOAT_EQ(w.series->GetRealTimeData().close, kP1) << w.name;
            ASSERT_EQ(w.series->GetBaseDataVec().size(), bars[i].size()) << w.name << ": the bars are not touched";
            EXPECT_FLOAT_EQ(w.series->GetBaseDataVec().back().close, bars[i].back().close) << w.name;
            ++i;
        }
    }
}

}  // namespace

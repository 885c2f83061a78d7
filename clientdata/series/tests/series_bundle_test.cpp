// The series bundle: the index series of the main symbol, overlays and their registrations, the
// request flag, and the fan-out of cycle, dividend mode and real-time records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientdata/series/ta_data.h"
#include "clientdata/series/tests/series_fixture.h"

namespace {

using seriestest::SeriesModule;

// Drives a CTAData bundle over the offline module of SeriesModule and checks that its main, index
// and overlay series stay in step. The registration counts show which symbols the bundle holds
// with the market-data module, and the request flag decides whether it registers them. Tests that
// only follow data through the series build the bundle with false, and use the returned series
// pointers to tell overlays apart from the main and index series.
const CSymbolInfo kBunA(0x1A, "600001");
const CSymbolInfo kBunB(0x1A, "600002");
const CSymbolInfo kBunIndex(0x1B, "000001");

class SeriesBundle : public SeriesModule {};

TEST_F(SeriesBundle, TheMainSymbolBringsItsMarketIndex) {
    struct Case {
        CSymbolInfo symbol;
        CSymbolInfo index;
    };
    const std::vector<Case> cases = {
        {kBunA, kBunIndex},                        // service 26: "000001" of 27
        {CSymbolInfo(0x1B, "600003"), kBunIndex},  // service 27: its own "000001"
        {CSymbolInfo(0x05, "600001"), CSymbolInfo()},
    };
    for (const Case& c : cases) {
        // A fresh bundle for each case keeps the index of the previous case from passing as this
        // one's result.
        CTAData bundle;
        bundle.SetSymbolInfo(c.symbol);
        EXPECT_EQ(bundle.GetSymbolDataPtr()->GetSymbolInfo(), c.symbol);
        // For service 5 the expected index is a default CSymbolInfo, so the index series must stay
        // without a symbol.
        EXPECT_EQ(bundle.GetMISymbolDataPtr()->GetSymbolInfo(), c.index) << c.symbol.symbol_id;
    }
}

TEST_F(SeriesBundle, WithoutRequestNothingIsRegistered) {
    CTAData bundle;
    // The flag has to be cleared before the first symbol is set, because setting a symbol is what
    // registers it.
    bundle.SetRequest(false);
    bundle.SetSymbolInfo(kBunA);
    bundle.AddOverlapSymbol(kBunB);
    EXPECT_EQ(count(kBunA), 0);
    EXPECT_EQ(count(kBunB), 0);
    EXPECT_EQ(count(kBunIndex), 0);
    // Series already set keep their flag: a later SetRequest(true) registers only new symbols.
    bundle.SetRequest(true);
    bundle.AddOverlapSymbol(kBunB);
    // Two overlays of this symbol now exist, but only the second was added with the flag on, so
    // the count is 1.
    EXPECT_EQ(count(kBunB), 1);
    EXPECT_EQ(count(kBunA), 0);
}

TEST_F(SeriesBundle, OverlaysAreWithdrawnWhenTheBundleGoes) {
    {
        // The inner scope destroys the bundle before the counts are read again; the destructors of
        // its series must withdraw what they registered.
        CTAData bundle;
        bundle.SetSymbolInfo(kBunA);
        EXPECT_EQ(count(kBunA), 1);
        EXPECT_EQ(count(kBunIndex), 1);
        bundle.AddOverlapSymbol(kBunB);
        bundle.AddOverlapSymbol(kBunB);  // the same symbol twice is two overlays
        EXPECT_EQ(count(kBunB), 2);
        EXPECT_EQ(bundle.GetOverlapSymbolVec().size(), 2u);
        EXPECT_EQ(bundle.GetOverlapSymbolDataPtr(-1), nullptr);
        // Two overlays make 0 and 1 the valid positions, so 2 is the first one past the end.
        EXPECT_EQ(bundle.GetOverlapSymbolDataPtr(2), nullptr);
        EXPECT_EQ(bundle.GetOverlapSymbolDataPtr(1), bundle.GetOverlapSymbolVec()[1]);
    }
    EXPECT_EQ(count(kBunA), 0);
    EXPECT_EQ(count(kBunB), 0);
    EXPECT_EQ(count(kBunIndex), 0);

    CTAData bundle;
    // An overlay needs no main symbol; this bundle never gets one.
    bundle.AddOverlapSymbol(kBunB);
    bundle.DelOverlapSymbol();
    EXPECT_EQ(count(kBunB), 0);
    EXPECT_TRUE(bundle.GetOverlapSymbolVec().empty());
}

TEST_F(SeriesBundle, CycleDividendAndRecordsReachEverySeries) {
    CTAData bundle(false);
    // Cycle and dividend mode are set before any series has a symbol, so the overlays created
    // later can only get them from the bundle. Key 1 is the weekly period 'W' and key 2 the
    // monthly 'M'.
    bundle.SetDataCycle(1);
    CDividenMode backward;
    backward.mode = 2;
    bundle.SetDividend(backward);
    bundle.SetSymbolInfo(kBunA);
    CTASymbolData* first = bundle.AddOverlapSymbol(kBunIndex);
    CTASymbolData* second = bundle.AddOverlapSymbol(kBunB);
    EXPECT_EQ(first->GetHistoryType(), 'W') << "a new overlay takes the bundle's cycle";
    EXPECT_EQ(first->GetDividend().mode, 2);
    bundle.SetDataCycle(2);
    for (const CTASymbolData* s : {bundle.GetSymbolDataPtr(), bundle.GetMISymbolDataPtr(), first, second}) {
        EXPECT_EQ(s->GetHistoryType(), 'M');
    }

    // The index symbol is both the index series and the first overlay: both take its record.
    bundle.SetMemoryData(kBunIndex, seriestest::Records({{2020, 0, "Composite"}}, 2));
    EXPECT_EQ(bundle.GetMISymbolDataPtr()->GetSymbolName(), "Composite");
    EXPECT_EQ(first->GetSymbolName(), "Composite");
    EXPECT_EQ(second->GetSymbolName(), "Beta") << "as read from the quote memory on the change of symbol";
    EXPECT_EQ(bundle.GetSymbolDataPtr()->GetSymbolName(), "Alpha");

    EXPECT_EQ(bundle.FindSymbolDataPtr(kBunA), bundle.GetSymbolDataPtr());
    // This symbol matches two series, and the lookup must return the index series ahead of the
    // overlay.
    EXPECT_EQ(bundle.FindSymbolDataPtr(kBunIndex), bundle.GetMISymbolDataPtr());
    EXPECT_EQ(bundle.FindSymbolDataPtr(kBunB), second);
    EXPECT_EQ(bundle.FindSymbolDataPtr(CSymbolInfo(0x1A, "600003")), nullptr);
}

TEST_F(SeriesBundle, ClearEmptiesOnlyTheMainAndIndexBars) {
    CTAData bundle(false);
    bundle.SetSymbolInfo(kBunA);
    CTASymbolData* overlay = bundle.AddOverlapSymbol(kBunB);
    const std::vector<TABaseData> bars = seriestest::Bars({{20240102, 1, 1, 1, 1, 1, 1}});
    bundle.SetBaseDataVec(bars);
    // The index series and the overlay are fed on their own, so each has a bar before Clear and
    // the checks afterwards mean something.
    bundle.GetMISymbolDataPtr()->SetBaseDataVec(bars);
    overlay->SetBaseDataVec(bars);
    EXPECT_EQ(bundle.GetRecCount(), 1);
    bundle.Clear();
    EXPECT_EQ(bundle.GetRecCount(), 0);
    EXPECT_TRUE(bundle.GetMIBaseDataVec().empty());
    EXPECT_EQ(overlay->GetBaseDataVec().size(), 1u);
}

}  // namespace

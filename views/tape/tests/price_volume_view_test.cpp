// The price-volume table against the quote peer: the day's ticks folded by price, a read that
// fails midway and is completed on the next call, paging, a new day, and what the rows show.
#include "views/tape/tests/tape_fixture.h"

#include <limits>

namespace tapetest {
namespace {

class PriceVolume : public TapePeer {
protected:
    void Show(CQVPriceVolumeView& view, const std::vector<Tick>& ticks, double reference = 10.0) {
        view.ChangeSymbol(nullptr, kStock);
        AnswerReference(kStock, reference);
        AnswerTicks(kStock, ticks);
        ASSERT_TRUE(PumpUntil([&] {
            return view.Rows().processed == static_cast<int>(ticks.size()) && view.ReferencePrice() > 0;
        })) << view.Rows().processed;
    }
};

TEST_F(PriceVolume, TheDaysTicksFoldIntoRowsByPrice) {
    CQVPriceVolumeView& view = Open<CQVPriceVolumeView>("CQVPriceVolumeView", 500, 300);
    // In shares; the table shows lots of 100.
    Show(view, {{93000, 10.00, 10000, 1}, {93001, 10.01, 5000, 2}, {93002, 10.00, 3000, 0}, {93003, 9.99, 100, 0}});
    const auto& rows = view.Rows().Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FLOAT_EQ(rows[0].price, 10.01f);
    EXPECT_FLOAT_EQ(rows[1].price, 10.00f);
    EXPECT_FLOAT_EQ(rows[1].volume, 130);
    EXPECT_EQ(BuyRatioText(rows[1].buyVolume, rows[1].volume), "76.92");
    EXPECT_FLOAT_EQ(view.Rows().Largest(), 130);
    EXPECT_EQ(view.CaptionText(), "600001 股票一 分价表");
    view.UpdateWindow();
    driver_.RunUntilIdle();
    EXPECT_FALSE(SavePng("price_volume.png").empty());

    // The bars: 0x0000FF above the reference, white at it, 0xFFFF00 below; the 10.00 bar is the
    // largest and fills the bar span, the 9.99 bar is 1 pixel wide.
    CDC* dc = view.GetMemDC();
    const RECT table = view.GetClientRectangle();
    const int middle = table.top + 24 + 1 + 9;  // of the first row, below the header
    int x0 = -1, x1 = -1;
    for (int x = 0; x < 250 && x1 < 0; ++x) {
        const bool white = dc->GetPixel(x, middle + 18) == 0xFFFFFF;
        if (white && x0 < 0 && dc->GetPixel(x + 20, middle + 18) == 0xFFFFFF)
            x0 = x;
        if (!white && x0 >= 0 && x > x0)
            x1 = x;
    }
    ASSERT_GE(x0, 0) << "the 10.00 bar";
    EXPECT_GT(x1 - x0, 50);
    const struct {
        int dx, row;
        COLORREF colour;
    } probes[] = {{0, 0, 0x0000FF}, {0, 2, 0xFFFF00}, {1, 2, 0x000000}, {x1 - x0 - 1, 1, 0xFFFFFF}};
    for (const auto& p : probes)
        EXPECT_EQ(dc->GetPixel(x0 + p.dx, middle + 18 * p.row), p.colour) << "row " << p.row << " at +" << p.dx;
}

// Volumes from the server that are not finite are left out; the ticks still count as read.
TEST_F(PriceVolume, TicksWithAVolumeThatIsNotFiniteAreLeftOut) {
    CQVPriceVolumeView& view = Open<CQVPriceVolumeView>("CQVPriceVolumeView", 500, 300);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Show(view, {{93000, 10.00, 10000, 1}, {93001, 10.00, nan, 1}, {93002, 10.01, inf, 0}, {93003, 10.01, 5000, 2},
                {93004, 9.99, -inf, 0}});
    const auto& rows = view.Rows().Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FLOAT_EQ(rows[0].price, 10.01f);
    EXPECT_FLOAT_EQ(rows[0].volume, 50);
    EXPECT_FLOAT_EQ(rows[1].volume, 100);
    EXPECT_FLOAT_EQ(rows[1].buyVolume, 100);
    EXPECT_FLOAT_EQ(view.Rows().Largest(), 100);
}

TEST_F(PriceVolume, ATickReadFallingShortIsCompletedByTheNextCall) {
    CQVPriceVolumeView& view = Open<CQVPriceVolumeView>("CQVPriceVolumeView", 500, 300);
    Show(view, DayTicks(10));
    // Folded again from the start with a total beyond what the store holds: the ten it has are
    // folded and counted, the rest is asked for next time.
    view.ClearItems();
    view.AccumulateTicks(15);
    EXPECT_EQ(view.Rows().processed, 10);
    EXPECT_EQ(view.Rows().Count(), 10);
    view.AccumulateTicks(10);
    EXPECT_EQ(view.Rows().processed, 10) << "nothing new";
    for (unsigned i = 10; i < 15; ++i) {
        CMemoryBroadcast b(0, kStock);
        b.record = QuoteRecord({{125, DayTick(i).price}, {143, DayTick(i).time}, {401, 1000.0 * i}});
        ASSERT_TRUE(sim_.Send(CMemoryBroadcast::FUNCID, kMarket, kStock.symbol_id, Body(b)));
    }
    ASSERT_TRUE(PumpUntil([&] { return view.Rows().processed == 15; })) << view.Rows().processed;
    EXPECT_EQ(view.Rows().Count(), 15);
}

TEST_F(PriceVolume, FiftyPricesPageOnThirtySixRows) {
    CQVPriceVolumeView& view = Open<CQVPriceVolumeView>("CQVPriceVolumeView", 300, 710);
    ASSERT_EQ(view.PageSize(), 36);
    Show(view, DayTicks(50));
    EXPECT_EQ(view.Rows().firstRow, 14);
    const COLORREF bk = view.Background();
    view.SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(view.Rows().firstRow, 0);
    EXPECT_NE(view.Background(), bk);
    view.SendMessage(WM_KEYDOWN, VK_UP, 0);  // lines do nothing here
    view.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(view.Rows().firstRow, 14);
    EXPECT_TRUE(view.IsFollowing());
    EXPECT_EQ(view.Background(), bk);
}

TEST_F(PriceVolume, ANewDayOfItsMarketStartsTheTableAgain) {
    CQVPriceVolumeView& view = Open<CQVPriceVolumeView>("CQVPriceVolumeView", 500, 300);
    Show(view, DayTicks(20));
    const uint32_t next = today_.get_date() == 20990105 ? 20990106 : 20990105;
    ASSERT_TRUE(SendStatus(next, 1));
    ASSERT_TRUE(PumpUntil([&] { return view.MarketStatus().market_date.get_date() == next; }));
    EXPECT_EQ(view.Rows().Count(), 0);
    AnswerTicks(kStock, DayTicks(2), qvb::xdate(next));
    ASSERT_TRUE(PumpUntil([&] { return view.Rows().processed == 2; })) << view.Rows().processed;
    EXPECT_EQ(view.Rows().Count(), 2);
}

}  // namespace
}  // namespace tapetest

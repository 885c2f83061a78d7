// The tick lists against the quote peer: a day's ticks answered by the peer, paged and followed,
// the rows' colours and marks, the compact list, a new day and a reconnection, and the past-day
// list fed by its host.
#include "views/tape/tests/tape_fixture.h"

#include "feed/session/messages/data_events.h"
#include "util/profile_helpers.h"
#include "views/tape/internal/tick_burst_read.h"

namespace tapetest {
namespace {

class TickList : public TapePeer {
protected:
    // A compact list of one column of 36 rows.
    CQVTickView& OpenCompact() { return Open<CQVTickView>("CQVTickView.TradeView", 200, 660); }

    // The view shows the symbol, the peer answers its reference price and the day's ticks.
    void Show(CQVTickView& view, const CSymbolInfo& symbol, const std::vector<Tick>& ticks, double reference = 10.0) {
        view.ChangeSymbol(nullptr, symbol);
        AnswerReference(symbol, reference);
        AnswerTicks(symbol, ticks);
        const size_t rows = std::min<size_t>(ticks.size(), static_cast<size_t>(view.PageSize()));
        ASSERT_TRUE(PumpUntil([&] { return view.ItemCount() == rows && view.ReferencePrice() > 0; }))
            << view.ItemCount() << " rows";
    }
    static std::string Times(const CQVTickView& view) {
        std::string out;
        for (size_t i = 0; i < view.ItemCount(); i += view.ItemCount() - 1 ? view.ItemCount() - 1 : 1)
            out += (out.empty() ? "" : "-") + view.Item(i).time;
        return out;
    }
    static std::string Time(unsigned i) {
        char t[16];
        const uint32_t v = DayTick(i).time;
        std::snprintf(t, sizeof t, "%02u:%02u:%02u", v / 10000, v / 100 % 100, v % 100);
        return t;
    }
};

TEST_F(TickList, ACompactListShowsTheLastPageAndPagesThroughTheDay) {
    CQVTickView& view = OpenCompact();
    EXPECT_TRUE(view.IsCompact());
    EXPECT_EQ(view.Layout().columns, 1);
    EXPECT_EQ(view.PageSize(), 36);
    Show(view, kStock, DayTicks(100));
    EXPECT_EQ(Times(view), Time(64) + "-" + Time(99));
    EXPECT_EQ(view.Paging().firstIndex, 64);

    const COLORREF bk = view.Background();
    view.SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
    ASSERT_TRUE(PumpUntil([&] { return view.ItemCount() == 36 && view.Item(0).time == Time(28); }));
    EXPECT_FALSE(view.IsFollowing());
    EXPECT_EQ(view.Background(), CQVTradeTableView::DimmedBackground(bk));
    view.UpdateWindow();
    driver_.RunUntilIdle();
    EXPECT_EQ(view.GetMemDC()->GetPixel(190, 10), view.Background()) << "the dimmed background is painted";

    view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    ASSERT_TRUE(PumpUntil([&] { return view.ItemCount() == 36 && view.Item(0).time == Time(0); }));
    const struct {
        UINT key;
        unsigned first;
        bool follow;
    } down[] = {{VK_NEXT, 36, false}, {VK_DOWN, 64, true}};
    for (const auto& d : down) {
        view.SendMessage(WM_KEYDOWN, d.key, 0);
        ASSERT_TRUE(PumpUntil([&] { return view.ItemCount() == 36 && view.Item(0).time == Time(d.first); }))
            << view.Item(0).time;
        EXPECT_EQ(view.IsFollowing(), d.follow);
    }
    EXPECT_EQ(view.Background(), bk);

    // New ticks scroll in; the list keeps one page.
    for (unsigned i = 100; i < 103; ++i) {
        CMemoryBroadcast b(0, kStock);
        b.record = QuoteRecord({{125, DayTick(i).price}, {143, DayTick(i).time}, {401, 1000.0 + i}});
        ASSERT_TRUE(sim_.Send(CMemoryBroadcast::FUNCID, kMarket, kStock.symbol_id, Body(b)));
    }
    ASSERT_TRUE(PumpUntil([&] { return view.Item(view.ItemCount() - 1).time == Time(102); }))
        << view.Item(view.ItemCount() - 1).time;
    EXPECT_EQ(view.ItemCount(), 36u);
    EXPECT_EQ(view.Item(0).time, Time(67));
    EXPECT_EQ(view.Paging().firstIndex, 67);
    // As drawn: no header, the first row at the table's top and the newest in the 36th, each
    // price in its colour on the undimmed background.
    view.Invalidate(FALSE);
    view.UpdateWindow();
    driver_.RunUntilIdle();
    {
        const RECT table = view.GetClientRectangle();
        const int third = (table.right - table.left - 4) / 3;
        CDC* dc = view.GetMemDC();
        const auto inked = [&](int row, COLORREF colour) {
            const int left = table.left + 4 + third, top = table.top + row * 18;
            return InkedPixels(dc, RECT{left, top, left + third, top + 18}, colour);
        };
        for (int row : {0, 35})
            EXPECT_GT(inked(row, view.PriceColour(view.Item(static_cast<size_t>(row)))), 3)
                << "price of row " << row;
        EXPECT_EQ(dc->GetPixel(table.right - 2, table.top + 1), bk);
    }
    EXPECT_FALSE(SavePng("tick_list_compact.png").empty());

    view.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(50, 50));
    driver_.RunUntilIdle();
    EXPECT_EQ(frame_->layouts, std::vector<std::string>{"系统成交明细"});
}

TEST_F(TickList, RowsColourPricesVolumesAndMarks) {
    CQVTickView& view = Open<CQVTickView>("CQVTickView", 500, 400);
    EXPECT_FALSE(view.IsCompact());
    EXPECT_EQ(view.Layout().columns, 2) << "as many 240-pixel columns as fit";
    // Volumes in shares; the market's stock section trades in lots of 100, which the list shows.
    const std::vector<Tick> ticks = {
        {93000, 10.05, 50000, 1}, {93001, 9.95, 49900, 2}, {93002, 10.00, 100, 0}, {93003, 10.00, 700, 5}};
    Show(view, kStock, ticks, 10.0);
    EXPECT_FLOAT_EQ(view.ReferencePrice(), 10.0f);
    const COLORREF up = QV_GetSysColor("Up", 0x0000FF), down = QV_GetSysColor("Down", 0x00FF00),
                   equal = QV_GetSysColor("Equal", 0xFFFFFF), value = QV_GetSysColor("Value", 0x00FFFF),
                   highlight = QV_GetSysColor("HighLight", 0xC000C0);
    ASSERT_EQ(QV_GetUserConfig().bigTradeVolume, 500);
    const struct {
        const char* time;
        const char* price;
        const char* volume;
        COLORREF priceColour, volumeColour;
        unsigned char direction;
    } rows[] = {{"09:30:00", "10.05", "500", up, highlight, 1},
                {"09:30:01", "9.95", "499", down, value, 2},
                {"09:30:02", "10.00", "1", equal, value, 0},
                {"09:30:03", "10.00", "7", equal, value, 5}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = view.Item(i);
        EXPECT_EQ(row.time, rows[i].time);
        EXPECT_EQ(row.price.GetText(), rows[i].price);
        EXPECT_EQ(row.volume.GetText(), rows[i].volume);
        EXPECT_EQ(view.PriceColour(row), rows[i].priceColour) << i;
        EXPECT_EQ(view.VolumeColour(row), rows[i].volumeColour) << i;
        EXPECT_EQ(row.direction, rows[i].direction);
    }
    EXPECT_EQ(view.CaptionText(), "600001 股票一 分时成交明细");
    // As drawn: each row's price and volume in its colour, in the first column under the
    // 24-pixel header, rows of 18 pixels split into time, price and volume thirds.
    view.Invalidate(FALSE);
    view.UpdateWindow();
    driver_.RunUntilIdle();
    const RECT column = view.Layout().ColumnRect(view.GetClientRectangle(), 0, false, 24);
    const int third = (column.right - column.left - 4) / 3;
    const auto shown = [&](size_t row, int part, COLORREF colour) {
        const int left = column.left + 4 + part * third, top = column.top + static_cast<int>(row) * 18;
        return InkedPixels(view.GetMemDC(), RECT{left, top, left + third, top + 18}, colour);
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_GT(shown(i, 1, rows[i].priceColour), 3) << "price of row " << i;
        EXPECT_GT(shown(i, 2, rows[i].volumeColour), 3) << "volume of row " << i;
    }
    EXPECT_EQ(shown(0, 1, down), 0);
    EXPECT_EQ(shown(1, 1, up), 0);
    EXPECT_FALSE(SavePng("tick_list.png").empty());

    // An index's large volume is not highlighted.
    Show(view, kIndex, {{93000, 3000.5, 50000, 0}}, 3000);
    EXPECT_EQ(view.Item(0).volume.GetText(), "500");
    EXPECT_EQ(view.VolumeColour(view.Item(0)), value);
}

TEST_F(TickList, AWindowNarrowerThanAColumnDrawsOnlyTheBackground) {
    CQVTickView& view = Open<CQVTickView>("CQVTickView", 200, 300);
    EXPECT_EQ(view.Layout().columns, 0);
    EXPECT_EQ(view.PageSize(), 0);
    view.ChangeSymbol(nullptr, kStock);
    view.UpdateWindow();
    driver_.RunUntilIdle();
    EXPECT_EQ(view.GetMemDC()->GetPixel(100, 150), view.Background());
}

// The peer answers a day without a trade: the list says so in its first row instead of
// looking like a view that failed.
TEST_F(TickList, ADayWithoutTradesSaysSoInTheFirstRow) {
    CQVTickView& view = OpenCompact();
    view.ChangeSymbol(nullptr, kStock);
    AnswerReference(kStock, 10.0);
    AnswerTicks(kStock, {});
    ASSERT_TRUE(PumpUntil([&] { return view.ReferencePrice() > 0; }));
    view.Invalidate();
    view.UpdateWindow();
    driver_.RunUntilIdle();
    const CRect client = view.GetClientRectangle();
    auto texted = [&](int top, int bottom) {
        return InkedPixels(view.GetMemDC(), RECT{client.left, top, client.right, bottom}, view.TextColour());
    };
    EXPECT_GT(texted(client.top, client.top + view.RowHeight() + 2), 20) << "the first row carries the line";
    EXPECT_EQ(texted(client.top + 2 * view.RowHeight(), client.bottom), 0) << "only the first row";
    EXPECT_STREQ(CQVTickView::kNoTicksText, "暂无成交明细");
}

TEST_F(TickList, ANewDayOfItsMarketReloadsTheList) {
    CQVTickView& view = OpenCompact();
    Show(view, kStock, DayTicks(40));
    const uint32_t next = today_.get_date() == 20990105 ? 20990106 : 20990105;  // the peer's new trading day
    ASSERT_TRUE(SendStatus(next, 1));
    ASSERT_TRUE(PumpUntil([&] { return view.MarketStatus().market_date.get_date() == next; }));
    AnswerTicks(kStock, DayTicks(3), qvb::xdate(next));
    ASSERT_TRUE(PumpUntil([&] { return view.ItemCount() == 3; })) << view.ItemCount();
    EXPECT_EQ(view.Item(0).time, Time(0));
}

TEST_F(TickList, AReconnectionReloadsTheDay) {
    CQVTickView& view = OpenCompact();
    Show(view, kStock, DayTicks(40));
    const size_t asked = TickRequestCount(kStock);
    ASSERT_TRUE(sim_.DropData());
    ASSERT_TRUE(PumpUntil([&] { return TickRequestCount(kStock) > asked; })) << "asked again after the reconnection";
    AnswerTicks(kStock, DayTicks(45));
    ASSERT_TRUE(PumpUntil([&] { return view.ItemCount() == 36 && view.Item(35).time == Time(44); }))
        << view.Item(view.ItemCount() - 1).time;
}

// Every list of a symbol hears the same new-tick event: the second reads the burst from the
// first one's read, until something that may change the stored day (here a reconnection whose
// answer replaces it) makes the views forget it.
TEST_F(TickList, ABurstReadIsLentToTheNextViewUntilTheDayMayHaveChanged) {
    CQVTickView& view = OpenCompact();
    Show(view, kStock, DayTicks(10));
    auto priceOf = [](const qvb::recordset& set) {
        const qvb::fieldinfo* f = set.get_fieldinfobyitem(125);
        float p = 0;
        if (f && set.get_reccount() > 0)
            CItemReader(set.get_record(0) + f->offset, f->type, f->length, 2).Read(p);
        return p;
    };
    qvb::recordset first, second, other;
    ASSERT_EQ(tape_burst::Read(true, first, kStock, today_, 5, 5), DM_OK);
    ASSERT_EQ(tape_burst::Read(true, second, kStock, today_, 5, 5), DM_OK);
    ASSERT_EQ(second.get_reccount(), 5u);
    EXPECT_EQ(second.get_record(0), first.get_record(0)) << "the same read lent";
    ASSERT_EQ(tape_burst::Read(true, other, kStock, today_, 4, 6), DM_OK);
    EXPECT_NE(other.get_record(0), first.get_record(0)) << "another range is read from the store";
    ASSERT_EQ(tape_burst::Read(false, second, kStock, today_, 4, 6), DM_OK);
    EXPECT_NE(second.get_record(0), other.get_record(0)) << "a read outside a burst is its own";
    EXPECT_FLOAT_EQ(priceOf(other), 10.04f);

    const size_t asked = TickRequestCount(kStock);
    ASSERT_TRUE(sim_.DropData());
    ASSERT_TRUE(PumpUntil([&] { return TickRequestCount(kStock) > asked; }));
    std::vector<Tick> again = DayTicks(10);
    for (Tick& t : again)
        t.price += 5;
    AnswerTicks(kStock, again, qvb::xdate(), true);
    ASSERT_TRUE(PumpUntil([&] { return view.ItemCount() == 10 && view.Item(9).price.GetText() == "15.09"; }))
        << view.Item(view.ItemCount() - 1).price.GetText();
    ASSERT_EQ(tape_burst::Read(true, second, kStock, today_, 4, 6), DM_OK);
    EXPECT_FLOAT_EQ(priceOf(second), 15.04f) << "the day as answered again, not the burst read before";
}

}  // namespace
}  // namespace tapetest

// The sector trace: the block statistics and value texts as tables, then the view against the
// block store of an install tree and the quote peer (its own multi-memory reply, the refresh on
// the test clock, tabs, sorting, the double click and the title). sector_trace.png shows it.
#include "board/tests/board_fixture.h"

#include <cfloat>

#include "board/block_trace_view.h"
#include "feed/dms_api.h"
#include "feed/tests/dbf_fixture.h"
#include "platform/sys/tick.h"

namespace {

using boardtest::Stock;

// Per symbol: change %, amount, fund flow.
struct Trade {
    CSymbolInfo symbol;
    double change, amount, flow;
};

// Builds the records of a reply, one per trade in the order given. The default items are those the
// sector view asks for; other items make a reply of the kind another view would get.
qvb::recordset TradeRecords(const std::vector<Trade>& trades, std::vector<uint16_t> items = {185, 1507, 420}) {
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(static_cast<unsigned>(trades.size()));
    set.set_reccount(static_cast<unsigned>(trades.size()));
    for (size_t i = 0; i < trades.size(); ++i) {
        // Blanks the record first, so that no field starts from leftover buffer contents.
        set.set_record_blank(static_cast<int>(i));
        for (uint16_t item : items) {
            CItemInfo info{};
            layout.GetItemInfoByItemno(item, info);
            // 185 takes the change and 420 the amount; any other item number gets the fund flow,
            // which is meant for 1507.
            const double value = item == 185 ? trades[i].change : item == 420 ? trades[i].amount : trades[i].flow;
            // Writes straight into the set's buffer at the field's offset, in the type and length
            // the layout gives, so the test does not depend on how a number is encoded. The cast
            // is needed because get_record hands out a const pointer.
            CItemWriter(const_cast<uint8_t*>(set.get_record(static_cast<int>(i))) + info.offset, info.type,
                        info.length, 2)
                .Write(value);
        }
    }
    return set;
}
// The records carry no symbol, so this list has to keep the same order as TradeRecords: entry i
// names record i.
std::vector<CSymbolInfo> SymbolsOf(const std::vector<Trade>& trades) {
    std::vector<CSymbolInfo> out;
    for (const Trade& t : trades)
        out.push_back(t.symbol);
    return out;
}

// Member numbers are taken as given, repeats included, so that a block can list a stock twice.
BlockStat Block(const std::string& name, std::vector<int> members) {
    BlockStat b;
    b.block = CBlockInfo("行业", name);
    for (int n : members)
        b.members.push_back(Stock(n));
    return b;
}

TEST(SectorStats, BlocksAddUpTheirMembersOverTheIndex) {
    CSectorStats stats;
    stats.Build({{"行业", {Block("four", {1, 2, 3, 4}), Block("idle", {5, 6}), Block("twice", {1, 1, 7})}},
                 {"概念", {Block("empty", {}), Block("other", {2})}}});
    // Index 0 covers the blocks of both types, 3 + 2 = 5; 1 and 2 stand for one type each, and an
    // index past the last type gives an empty list.
    ASSERT_EQ(stats.Shown(0).size(), 5u);
    ASSERT_EQ(stats.Shown(2).size(), 2u);
    EXPECT_TRUE(stats.Shown(3).empty());
    // Stocks 2, 4 and 7 are block members without a trade, and stock 9 trades but is in no block,
    // so its 900 must not turn up in a sum.
    const std::vector<Trade> trades = {{Stock(1), 2.0, 100, 10}, {Stock(3), 4.0, 300, -30}, {Stock(5), 1.0, 0, 0},
                                       {Stock(6), 3.0, 0, 0}, {Stock(9), 9.0, 900, 90}};
    ASSERT_TRUE(stats.Compute(SymbolsOf(trades), TradeRecords(trades), 10000));

    struct Case {
        size_t index;
        float avg, weighted, flow, amount, share;
    };
    // The average divides by the number of listed members, traded or not. The weighted change is
    // the sum of change * amount over the sum of amounts, and the share is the block's amount as a
    // percentage of the market's.
    const Case cases[] = {
        {0, 1.5f, 3.5f, -20, 400, 4.0f},   // (2 + 4) / 4, (200 + 1200) / 400, 400 / (10000 / 100)
        {1, 2.0f, 0, 0, 0, 0},             // no amount: the average still divides, no share
        {2, 2.0f / 3, 2.0f, 10, 100, 1.0f},  // a member listed twice counts once, divided by all 3
        {3, 0, 0, 0, 0, 0},
        {4, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const BlockStat& b = *stats.Block(0, c.index);
        SCOPED_TRACE(b.block.GetBlockName());
        EXPECT_FLOAT_EQ(b.avgChange, c.avg);
        EXPECT_FLOAT_EQ(b.weightedChange, c.weighted);
        EXPECT_FLOAT_EQ(b.fundFlow, c.flow);
        EXPECT_FLOAT_EQ(b.totalAmount, c.amount);
        EXPECT_FLOAT_EQ(b.marketShare, c.share);
    }

    // A small market leaves every share 0; a reply without fund flow changes nothing.
    ASSERT_TRUE(stats.Compute(SymbolsOf(trades), TradeRecords(trades), 0.1f));
    EXPECT_EQ(stats.Block(0, 0)->marketShare, 0);
    // A refused reply must leave the earlier figures alone, which the last check confirms: block 0
    // still has its 400.
    EXPECT_FALSE(stats.Compute(SymbolsOf(trades), TradeRecords(trades, {185, 420}), 10000));
    EXPECT_FALSE(stats.Compute({Stock(1)}, TradeRecords(trades), 10000)) << "records and symbols differ";
    EXPECT_FLOAT_EQ(stats.Block(0, 0)->totalAmount, 400);
}

TEST(SectorStats, ValueTexts) {
    struct Case {
        float value;
        const char* text;
    };
    // From 100000 up the text is in 万 (10,000), from 100 million in 亿: 234567 / 10000 = 23.4567
    // gives "23.46万", while 99999 is still written out. Zero gives "-"; a value as tiny as 1e-11
    // or as large as FLT_MAX gives an empty text.
    const Case cases[] = {{0, "-"},           {234567, "23.46万"},   {-234567, "-23.46万"}, {2.5e8f, "2.50亿"},
                          {99999, "99999.00"}, {100000, "10.00万"},  {-1.5f, "-1.50"},      {1e-11f, ""},
                          {FLT_MAX, ""},      {1e8f, "1.00亿"}};
    for (const Case& c : cases)
        EXPECT_EQ(SectorValueText(c.value), c.text) << c.value;
}

// The view in a frame, over system blocks of two types and the user's blocks.
class SectorTrace : public boardtest::BoardView {
protected:
    void SetUp() override {
        BoardView::SetUp();
        // An ASSERT that fails inside the base SetUp returns from that function alone, so the
        // failure has to be tested here before going on.
        if (HasFatalFailure())
            return;
        qvtest::DbfTableRows system;
        system.fields = {{"ID", 'N', 6}, {"TYPE", 'C', 16}, {"NAME", 'C', 20}, {"SERVICE", 'C', 2}, {"SYMBOL", 'C', 10}};
        int id = 0;
        // Adds one table row per member, with the id counting on across blocks. Stock 1 ends up in
        // both 银行 and 芯片, so one trade has to count in two blocks.
        auto add = [&](const char* type, const char* name, std::vector<int> members) {
            for (int n : members)
                system.rows.push_back({' ', {std::to_string(++id), type, name, "1A", Stock(n).symbol_id}});
        };
        add("行业", "银行", {1, 2, 3, 4});
        add("行业", "地产", {5, 6});
        add("行业", "钢铁", {7});
        add("概念", "芯片", {1, 8});
        tree_.write(tree_.path("DB/Block.dbf"), qvtest::DbfBytes(system));
        tree_.write(tree_.path("DB/SelfSymbol.dbf"),
                    qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "自选A", "600001", "1A"}}})));
        tree_.write(tree_.path("DB/SelfBlock.dbf"),
                    qvtest::DbfBytes(qvtest::UserBlockTable({{' ', {"1", "我的板块", "600002", "1A"}}})));
        // Reads the block tables, so the three files have to be written before this call, and the
        // view opened after it.
        ASSERT_EQ(DMS_InitBlock(), DM_OK);
        man_.Add("CQVBlockTraceView", [this] { return make_("CQVBlockTraceView"); });
    }
    void TearDown() override {
        // The base closes down first. Then the tables go and the block store is loaded again, so
        // that these blocks do not stay in it for the next test.
        BoardView::TearDown();
        for (const char* table : {"DB/Block.dbf", "DB/SelfSymbol.dbf", "DB/SelfBlock.dbf"})
            std::filesystem::remove(tree_.path(table));
        DMS_InitBlock();
    }

    CQVBlockTraceView& OpenTrace(int w = 700, int h = 400) {
        OpenBoard(w, h, "CQVBlockTraceView");
        view = dynamic_cast<CQVBlockTraceView*>(board_);
        EXPECT_NE(view, nullptr);
        Pump();
        return *view;
    }
    // The requests of the sector items (another view's ask for other items is left out).
    std::vector<CMultiMemoryRequest> SectorAsked() {
        std::vector<CMultiMemoryRequest> out;
        // Compares the item list exactly, order included; a view that asks for the same items in
        // another order would not be counted.
        for (const CMultiMemoryRequest& m : MultiAsked())
            if (m.items == std::vector<uint16_t>{185, 1507, 420})
                out.push_back(m);
        return out;
    }
    // The peer answers the last sector request: symbol n trades by `trade`, others not at all.
    void Answer(const std::function<Trade(int n)>& trade, std::vector<uint16_t> items = {185, 1507, 420}) {
        // Returns at once if a sector request was ever made, even one already answered. A test
        // that wants to answer a new request must first wait for the count to rise.
        ASSERT_TRUE(PumpUntil([&] { return !SectorAsked().empty(); }));
        AnswerWith(SectorAsked().back().symbols, trade, std::move(items));
    }
    // The peer answers with these symbols, whatever was asked.
    void AnswerWith(const std::vector<CSymbolInfo>& symbols, const std::function<Trade(int n)>& trade,
                    std::vector<uint16_t> items = {185, 1507, 420}) {
        std::vector<Trade> trades;
        for (const CSymbolInfo& s : symbols) {
            // The stock number is the code without its first digit: "600005" gives "00005", which
            // is 5. The trade function leaves the symbol empty, and it is filled in on the next
            // line.
            Trade t = trade(std::stoi(s.symbol_id.substr(1)));
            t.symbol = s;
            trades.push_back(t);
        }
        CMultiMemoryResponse response;
        response.symbols = symbols;
        response.records = TradeRecords(trades, items);
        ASSERT_TRUE(sim_.Send(CMultiMemoryResponse::FUNCID, 0, "^MULTI", boardtest::Body(response)));
    }
    // Gives 银行 (stocks 1 to 4) an average of (2 + 4) / 4 = 1.50 and a flow of 1e6 - 2.5e8,
    // "-2.49亿". 芯片 (1 and 8) gets 7 / 2 = 3.50, a weighted (200 + 499995) / 100099, about 5.00,
    // and an amount of 100099, "10.01万". 钢铁 has no trade.
    static Trade Example(int n) {
        switch (n) {
            case 1: return {{}, 2.0, 100, 1e6};
            case 3: return {{}, 4.0, 300, -2.5e8};
            case 5: return {{}, -1.0, 234567, 0};
            case 8: return {{}, 5.0, 99999, 234567};
            default: return {{}, 0, 0, 0};
        }
    }
    // Rows as "rank name avg weighted flow amount share".
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        CGridCtrlNormalSys& grid = view->Grid();
        // Row 0 is the heading, so data rows count from 1 and the rank in column 0 equals the row
        // number.
        for (int row = 1; row < grid.GetRowCount(); ++row) {
            std::string line;
            for (int col = 0; col < 7; ++col)
                line += (col ? " " : "") + grid.GetItemText(row, col);
            out.push_back(line);
        }
        return out;
    }
    int TabOf(const std::string& type) {
        for (int tab = 0; tab < view->Tabs().GetCount(); ++tab)
            if (view->Tabs().GetTabsTitle(tab) == type)
                return tab;
        return -1;
    }
    // Rows move whenever the grid is sorted, so tests look a block up by name each time instead of
    // keeping its row; -1 means it is not listed.
    int RowOf(const std::string& name) {
        for (int row = 1; row < view->Grid().GetRowCount(); ++row)
            if (view->Grid().GetItemText(row, 1) == name)
                return row;
        return -1;
    }

    CQVBlockTraceView* view = nullptr;
};

TEST_F(SectorTrace, TheSystemBlocksAreRankedFromTheirOwnReply) {
    OpenTrace();
    std::vector<std::string> names;
    for (int row = 1; row < view->Grid().GetRowCount(); ++row) {
        names.push_back(view->Grid().GetItemText(row, 1));
        EXPECT_EQ(view->Grid().GetItemText(row, 0), std::to_string(row));
        for (int col = 2; col < 7; ++col)
            EXPECT_EQ(view->Grid().GetItemText(row, col), "-") << "zero values until the reply";
    }
    // With no values yet there is no ranking to check, so the names are compared without regard to
    // their order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"地产", "钢铁", "芯片", "银行"})) << "the user's blocks left out";
    ASSERT_TRUE(PumpUntil([&] { return SectorAsked().size() == 1; }));
    EXPECT_EQ(SectorAsked()[0].symbols.size(), static_cast<size_t>(kStocks)) << "the A-share list";

    // Another view's reply (other items) changes nothing.
    Answer(Example, {185, 420});
    Pump();
    // Nothing should change here, so there is no condition to wait for: the pause gives the reply
    // time to arrive, and the second Pump would let the view act on it.
    Sleep(50);
    Pump();
    EXPECT_EQ(view->Grid().GetItemText(1, 2), "-");
    EXPECT_NE(view->RefreshTimer(), 0u) << "a refused reply restarts the 30 s refresh";

    Answer(Example);
    ASSERT_TRUE(PumpUntil([&] { return view->Grid().GetItemText(RowOf("银行"), 2) != "-"; }));
    // Ranked by average change, highest first: 3.50, 1.50, 0, -0.50. A block without trades
    // therefore stands above a falling one.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 芯片 3.50 5.00 123.46万 10.01万 -",
                                                "2 银行 1.50 3.50 -2.49亿 400.00 -",
                                                "3 钢铁 - - - - -",
                                                "4 地产 -0.50 -1.00 - 23.46万 -"}));
    // The colour follows the sign of the cell's own value: 1.50 rises, -1.00 falls and a zero flow
    // is flat.
    EXPECT_EQ(view->Grid().GetItemFgColour(RowOf("银行"), 2), CQVBlockTraceView::kRise);
    EXPECT_EQ(view->Grid().GetItemFgColour(RowOf("地产"), 3), CQVBlockTraceView::kFall);
    EXPECT_EQ(view->Grid().GetItemFgColour(RowOf("钢铁"), 4), CQVBlockTraceView::kFlat);
    EXPECT_NE(view->RefreshTimer(), 0u) << "the 30 s refresh runs after a reply";
    EXPECT_EQ(view->Tabs().GetCount(), 3) << "所有板块, 行业, 概念; the user's types left out";
    EXPECT_EQ(view->Tabs().GetTabsTitle(0), "所有板块");
}

// The server answers only the symbols it knows, in its own order.
TEST_F(SectorTrace, AReplyOfPartOfTheAskedSymbolsIsTaken) {
    OpenTrace();
    ASSERT_TRUE(PumpUntil([&] { return SectorAsked().size() == 1; }));
    const std::vector<CSymbolInfo> asked = SectorAsked()[0].symbols;
    // Filled from the front, which reverses the asked order and leaves out stocks 2 and 6. A view
    // that matched records by their place in its request would put the trades on the wrong stocks.
    std::vector<CSymbolInfo> known;
    for (const CSymbolInfo& s : asked)
        if (s.symbol_id != Stock(2).symbol_id && s.symbol_id != Stock(6).symbol_id)
            known.insert(known.begin(), s);
    ASSERT_EQ(known.size() + 2, static_cast<size_t>(kStocks));
    AnswerWith(known, Example);
    ASSERT_TRUE(PumpUntil([&] { return view->Grid().GetItemText(RowOf("银行"), 2) != "-"; }))
        << "the reply without the two unknown symbols was dropped";
    // The same figures as for a full reply: stocks 2 and 6 have zeros in Example, and a member
    // missing from the reply still counts in the divisor, so 银行 stays at 6 / 4 = 1.50.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 芯片 3.50 5.00 123.46万 10.01万 -",
                                                "2 银行 1.50 3.50 -2.49亿 400.00 -",
                                                "3 钢铁 - - - - -",
                                                "4 地产 -0.50 -1.00 - 23.46万 -"}));
    EXPECT_NE(view->RefreshTimer(), 0u);
}

// A reply naming a symbol that was not asked for is another view's; the view keeps waiting, and
// asks again at the next tick while Shanghai trades, rather than never.
TEST_F(SectorTrace, ARefusedReplyRestartsTheRefresh) {
    // Stands before OpenTrace so that the view's timer runs on the clock the test moves, not on
    // real time.
    qvp::TestClock clock(100000);
    OpenTrace();
    ASSERT_TRUE(SendStatus(0x1B, 20261215, 2));
    ASSERT_TRUE(PumpUntil([&] { return SectorAsked().size() == 1; }));
    std::vector<CSymbolInfo> foreign = SectorAsked()[0].symbols;
    // The asked symbols are complete and one more is added, so a single foreign symbol is enough
    // to refuse the reply.
    foreign.push_back(CSymbolInfo(0x1B, "600999"));
    AnswerWith(foreign, Example);
    ASSERT_TRUE(PumpUntil([&] { return view->RefreshTimer() != 0; })) << "refused, and no tick to ask again";
    EXPECT_EQ(view->Grid().GetItemText(RowOf("银行"), 2), "-");
    clock.advance(CQVBlockTraceView::kRefreshMs);
    ASSERT_TRUE(PumpUntil([&] { return SectorAsked().size() == 2; }));
    Answer(Example);
    ASSERT_TRUE(PumpUntil([&] { return view->Grid().GetItemText(RowOf("银行"), 2) == "1.50"; }));
}

TEST_F(SectorTrace, AHeadingSortSurvivesUpdatesWithRanksRewritten) {
    qvp::TestClock clock(100000);
    OpenTrace();
    ASSERT_TRUE(SendStatus(0x1B, 20261215, 2));
    Answer(Example);
    ASSERT_TRUE(PumpUntil([&] { return view->Grid().GetItemText(1, 2) != "-"; }));
    CGridCtrlNormalSys& grid = view->Grid();
    // A click on "总成交": descending first.
    CRect cell;
    ASSERT_TRUE(grid.GetCellRect(0, 5, &cell));
    // A click needs both messages, button down and button up, at the same point of the heading
    // cell.
    grid.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(cell.CenterPoint().x, cell.CenterPoint().y));
    grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(cell.CenterPoint().x, cell.CenterPoint().y));
    Pump();
    EXPECT_EQ(grid.GetSortColumn(), 5);
    EXPECT_EQ(grid.GetItemText(1, 1), "地产");

    // The next reply turns the amounts round: the order follows, ranks 1..n again.
    clock.advance(CQVBlockTraceView::kRefreshMs);
    // Without this wait Answer would find the first request and reply before the view had asked
    // again.
    ASSERT_TRUE(PumpUntil([&] { return SectorAsked().size() == 2; }));
    // 钢铁 now has 500 million and 地产 10, so the two must change places under the same descending
    // sort.
    Answer([](int n) { return Trade{{}, 1.0, n == 7 ? 5e8 : n == 5 ? 10.0 : 0.0, 0}; });
    ASSERT_TRUE(PumpUntil([&] { return grid.GetItemText(1, 1) == "钢铁"; }));
    EXPECT_EQ(grid.GetSortColumn(), 5);
    EXPECT_EQ(grid.GetItemText(1, 5), "5.00亿");
    EXPECT_EQ(grid.GetItemText(2, 1), "地产");
    // The ranks are numbered anew after sorting and do not travel with their blocks.
    for (int row = 1; row < grid.GetRowCount(); ++row)
        EXPECT_EQ(grid.GetItemText(row, 0), std::to_string(row));
}

TEST_F(SectorTrace, RequestsAgainOnlyWhileShanghaiTradesAndTheViewIsVisible) {
    qvp::TestClock clock(100000);
    OpenTrace();
    ASSERT_TRUE(SendStatus(0x1B, 20261215, 0));
    Answer(Example);
    ASSERT_TRUE(PumpUntil([&] { return view->RefreshTimer() != 0; }));
    clock.advance(30000);
    Pump();
    Sleep(50);
    Pump();
    EXPECT_EQ(SectorAsked().size(), 1u) << "Shanghai closed";

    ASSERT_TRUE(SendStatus(0x1B, 20261215, 2));
    // The status must have reached the store before the clock moves; otherwise the missing request
    // below could be due to the closed market instead of the hidden view.
    ASSERT_TRUE(PumpUntil([&] {
        CMarketStatus s;
        return DM_bGetMarketStatus(0x1B, "000001", s) && s.state == 2;
    }));
    view->ShowWindow(SW_HIDE);
    clock.advance(30000);
    Pump();
    Sleep(50);
    Pump();
    EXPECT_EQ(SectorAsked().size(), 1u) << "hidden";

    view->ShowWindow(SW_SHOW);
    // No reply has come since the first one, so this tick also shows that the timer kept running
    // through the two that asked for nothing.
    clock.advance(30000);
    ASSERT_TRUE(PumpUntil([&] { return SectorAsked().size() == 2; })) << "trading and visible";
    EXPECT_EQ(view->RefreshTimer(), 0u) << "stopped until the reply";
    // With a request still open, a further 30 s must not send a second one.
    clock.advance(30000);
    Pump();
    Sleep(50);
    Pump();
    EXPECT_EQ(SectorAsked().size(), 2u);
}

TEST_F(SectorTrace, TabsDoubleClicksAndTheTitle) {
    OpenTrace();
    Answer(Example);
    ASSERT_TRUE(PumpUntil([&] { return view->Grid().GetItemText(1, 2) != "-"; }));
    EXPECT_EQ(view->TitleText(), "热门板块分析 -- 所有板块板块");

    const int concepts = TabOf("概念"), industry = TabOf("行业");
    // Must be above 0: tab 0 holds the blocks of every type, and -1 would mean that the type has
    // no tab.
    ASSERT_GT(concepts, 0);
    ASSERT_GT(industry, 0);
    EXPECT_FALSE(view->OnTabClick(0, 0, concepts));
    EXPECT_EQ(view->CurrentTab(), concepts);
    EXPECT_EQ(view->TitleText(), "热门板块分析 -- 概念板块");
    EXPECT_EQ(Rows(), std::vector<std::string>{"1 芯片 3.50 5.00 123.46万 10.01万 -"});
    // The tab already shown refills nothing: a cell changed by hand stays.
    view->Grid().SetItemText(1, 2, "x");
    view->OnTabClick(0, 0, concepts);
    EXPECT_EQ(view->Grid().GetItemText(1, 2), "x");
    view->OnTabClick(0, 0, 7);
    EXPECT_EQ(view->CurrentTab(), concepts) << "no such type";

    view->OnTabClick(0, 0, industry);
    EXPECT_EQ(Rows().size(), 3u);
    const int row = RowOf("地产");
    ASSERT_GT(row, 0);
    // Drops whatever the frame was sent before, so that the comparison below sees the double
    // clicks alone.
    frame_->posted.clear();
    // The notification is built by hand in the form the grid sends to its parent, so the row is
    // chosen directly, without mouse positions or double-click timing.
    NM_GRIDVIEW nm{};
    nm.hdr.hwndFrom = view->Grid().GetSafeHwnd();
    nm.hdr.idFrom = CQVBlockTraceView::kGridId;
    nm.hdr.code = static_cast<UINT>(NM_GRID_DBLCLK);
    nm.iRow = row;
    view->SendMessage(WM_NOTIFY, CQVBlockTraceView::kGridId, reinterpret_cast<LPARAM>(&nm));
    nm.iRow = 0;
    view->SendMessage(WM_NOTIFY, CQVBlockTraceView::kGridId, reinterpret_cast<LPARAM>(&nm));
    Pump();
    EXPECT_EQ(frame_->posted, std::vector<std::string>{"block 行业/地产"}) << "the heading row posts nothing";

    // The market date of Shanghai with its weekday (2026-12-15 is a Tuesday).
    ASSERT_TRUE(SendStatus(0x1B, 20261215, 2));
    ASSERT_TRUE(PumpUntil([&] { return view->DateText() == "今日: 2026-12-15, 二"; })) << view->DateText();
    ASSERT_TRUE(SendStatus(0x1B, 20261220, 2));
    ASSERT_TRUE(PumpUntil([&] { return view->DateText() == "今日: 2026-12-20, 日"; })) << view->DateText();
}

TEST_F(SectorTrace, Pictures) {
    OpenTrace(760, 300);
    ASSERT_TRUE(SendStatus(0x1B, 20261215, 2));
    Answer(Example);
    ASSERT_TRUE(PumpUntil([&] { return view->Grid().GetItemText(1, 2) != "-"; }));
    view->Invalidate();
    Pump();
    // What the grid shows: a rising block's averages in the rise colour, a falling one's in the
    // fall colour, each cell in its own.
    CGridCtrlNormalSys& grid = view->Grid();
    // Paints at once; the pixels read below would otherwise come from a grid not yet redrawn.
    grid.UpdateWindow();
    // Counts the cell's pixels of exactly this colour. A missing row or cell gives -1, which fails
    // both checks below, so a block that is not shown cannot pass as having no pixels of the other
    // colour.
    const auto drawn = [&](int row, int col, COLORREF colour) {
        CRect cell;
        if (row < 0 || !grid.GetCellRect(row, col, &cell))
            return -1;
        CClientDC dc(&grid);
        int n = 0;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                n += dc.GetPixel(x, y) == colour ? 1 : 0;
        return n;
    };
    // Both averages of 芯片 are positive (3.50 and 5.00) and both of 地产 negative (-0.50 and -1.00),
    // so each block must show one colour in columns 2 and 3 and no trace of the other.
    const struct {
        const char* block;
        COLORREF colour, other;
    } rows[] = {{"芯片", CQVBlockTraceView::kRise, CQVBlockTraceView::kFall},
                {"地产", CQVBlockTraceView::kFall, CQVBlockTraceView::kRise}};
    for (const auto& r : rows)
        for (int col : {2, 3}) {
            EXPECT_GT(drawn(RowOf(r.block), col, r.colour), 3) << r.block << " column " << col;
            EXPECT_EQ(drawn(RowOf(r.block), col, r.other), 0) << r.block << " column " << col;
        }
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "sector_trace.png").empty());
}

}  // namespace

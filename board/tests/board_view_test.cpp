// The quote board against the quote peer: cell texts and colours from the quote memory, the
// highlight of new prices, sorting by header clicks and by parameters, the refresh after a
// scroll, selection and keys posting to the frame, column widths
// kept per caption, two boards side by side, and the list a board given none shows. Pictures of
// the board for review.
#include "board/tests/board_fixture.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/market_status.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "platform/afx/wnd_dc.h"
#include "platform/sys/profile.h"

namespace {

using boardtest::BoardPeer;
using boardtest::Quote;
using boardtest::Stock;

using boardtest::BoardView;

TEST_F(BoardView, CellsFollowThePriceRulesAndTheItemColours) {
    CQVBoard& view = Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible([](int n) { return n == 4 ? Quote{{125, 0}, {126, 0}, {129, 10}, {101, 9.9}} : Mixed(n); });
    const tagQuoteTheme theme = tagQuoteTheme::Load();
    struct Case {
        int row;
        uint16_t item;
        std::string text;
        COLORREF colour;  // SHEET_NO_COLOR: not checked
    };
    const Case cases[] = {
        {0, 125, "10.01", theme.up},     {1, 125, "9.98", theme.down},  {2, 125, "10.00", theme.equal},
        {0, 184, "0.01", theme.up},      {1, 184, "-0.02", theme.down}, {0, 185, "0.10%", theme.up},
        {0, 1018, "600001", SHEET_NO_COLOR}, {0, 2020, "股票1", theme.value},
        // No price: every column but row number, code and name shows "-", even the closing ones.
        {3, 125, "-", SHEET_NO_COLOR},   {3, 129, "-", SHEET_NO_COLOR}, {3, 1018, "600004", SHEET_NO_COLOR},
        {3, 2020, "股票4", SHEET_NO_COLOR},
    };
    for (const Case& c : cases) {
        ASSERT_GE(Column(c.item), 0) << c.item;
        EXPECT_EQ(Text(c.row, c.item), c.text) << "row " << c.row << " item " << c.item;
        if (c.colour != SHEET_NO_COLOR) {
            EXPECT_EQ(Sheet().GetItemTextColor(c.row, Column(c.item)), c.colour) << "row " << c.row << " item " << c.item;
        }
    }

    // A new price lights its cell (inset 2, RGB 32,32,164) for a second.
    ASSERT_TRUE(Broadcast(Stock(1), {{125, 10.05}, {129, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.05"; }));
    Sheet().UpdateWindow();
    int x = 0;
    for (int c = 0; c < Column(125); ++c)
        x += Sheet().GetColumnWidth(c);
    const int y = Sheet().GetHeaderHeight();
    CClientDC dc(&Sheet());
    EXPECT_EQ(dc.GetPixel(x + 2, y + 2), CQVQuoteSheetWnd::kHighlight);
    EXPECT_NE(dc.GetPixel(x + 1, y + 1), CQVQuoteSheetWnd::kHighlight) << "inset by 2";
    Sleep(1100);
    ASSERT_TRUE(Broadcast(Stock(2), {{125, 9.9}, {129, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return Text(1, 125) == "9.90"; }));
    EXPECT_FALSE(Sheet().GetItemState(0) & 0x10) << "row 1's light is stale";
    EXPECT_TRUE(Sheet().GetItemState(1) & 0x10);
    (void)view;
}

// Volumes arrive in shares; the board shows 总手 and 现手 in hands of the section's unit (100 here),
// as the quote panel and the tick list show them.
TEST_F(BoardView, VolumesShowInHandsLikeEveryOtherView) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible([](int n) {
        Quote quote = Mixed(n);
        if (n == 1)
            for (auto& [item, value] : quote)
                value = item == 125 ? 10.9 : item == 401 ? 573200.0 : item == 420 ? 6248000.0 : item == 410 ? 500.0 : value;
        return quote;
    });
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.90"; }));
    EXPECT_EQ(Text(0, 401), "5732");
    EXPECT_EQ(Text(0, 410), "5");
    ASSERT_TRUE(Broadcast(Stock(1), {{125, 10.91}, {129, 10.8}, {401, 574000.0}, {410, 800.0}}));
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.91"; }));
    EXPECT_EQ(Text(0, 401), "5740");
    EXPECT_EQ(Text(0, 410), "8");
}

// Only a price that moved lights its cell; the light goes out after a second without a further
// record, and the board painted then shows none; the next new price lights it again, as long.
TEST_F(BoardView, AChangedPriceLightsItsCellForASecondAndAnUnchangedPriceNever) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.01" && Text(1, 125) == "9.98"; }));
    qvp::TestClock clock(GetTickCount());
    // The price cell's pixel inside the light's inset, as painted now.
    auto lit = [&](int row) {
        int y = Sheet().GetHeaderHeight();
        for (int r = 0; r < row; ++r)
            y += Sheet().GetItemHeight(r);
        int x = 0;
        for (int c = 0; c < Column(125); ++c)
            x += Sheet().GetColumnWidth(c);
        Sheet().UpdateWindow();
        CClientDC dc(&Sheet());
        const bool painted = dc.GetPixel(x + 2, y + 2) == CQVQuoteSheetWnd::kHighlight;
        EXPECT_EQ(painted, (Sheet().GetItemState(row) & 0x10) != 0) << "row " << row << " painted otherwise";
        return painted;
    };
    EXPECT_FALSE(lit(0)) << "loaded prices are not news";
    // The same price again (with a new volume), then a new price; the peer keeps their order.
    ASSERT_TRUE(Broadcast(Stock(2), {{125, 9.98}, {129, 10}, {401, 5000.0}}));
    ASSERT_TRUE(Broadcast(Stock(1), {{125, 10.05}, {129, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.05"; }));
    EXPECT_TRUE(lit(0)) << "a changed price";
    EXPECT_FALSE(lit(1)) << "an unchanged price";
    clock.advance(CQVBoard::kHighlightMs);
    Pump();
    EXPECT_TRUE(lit(0)) << "out before its second";
    clock.advance(CQVBoard::kHighlightCheckMs + 1);
    EXPECT_TRUE(PumpUntil([&] { return !lit(0); })) << "still lit after its second, with no record since";
    EXPECT_FALSE(lit(1));

    ASSERT_TRUE(Broadcast(Stock(1), {{125, 10.09}, {129, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.09"; }));
    EXPECT_TRUE(lit(0)) << "a second changed price";
    clock.advance(CQVBoard::kHighlightMs + CQVBoard::kHighlightCheckMs + 1);
    EXPECT_TRUE(PumpUntil([&] { return !lit(0); })) << "the second light still on after its second";
}

// A broadcast the session can read nothing back for reaches the board as an empty record set: the
// row keeps its values and every observer after the board still gets the broadcast.
TEST_F(BoardView, AnEmptyRecordSetFromTheSessionKeepsTheRowAndReachesTheObserversAfterTheBoard) {
    CQVBoard& view = Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.01"; }));
    struct Later : CQVSession {
        void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& r) override {
            seen.push_back(symbol);
            sets.push_back(r);
        }
        std::vector<CSymbolInfo> seen;
        std::vector<qvb::recordset> sets;
    } later;
    ASSERT_TRUE(BroadcastWithUnknownItem(Stock(1), 10.07));
    ASSERT_TRUE(PumpUntil([&] { return !later.seen.empty(); })) << "the walk stopped at the board";
    EXPECT_EQ(later.seen[0], Stock(1));
    EXPECT_FALSE(later.sets[0].checkvalid()) << "the session read nothing back";
    EXPECT_EQ(Text(0, 125), "10.01");
    // What the board got, as it got it: taken without failing.
    EXPECT_NO_THROW(view.vRecvNewMemory(Stock(1), later.sets[0]));
    EXPECT_NO_THROW(view.vRecvMultiMemoryRecovery({Stock(1)}, later.sets[0]));
    // The next sound broadcast still updates the row.
    ASSERT_TRUE(Broadcast(Stock(1), {{125, 10.05}, {129, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.05"; }));
}

// Loaded quotes without the previous last price, as the market simulator answers: before a trade
// gives one, its column shows the quote's own price in the price's colour, never a price of 0.
TEST_F(BoardView, ThePreviousPriceColumnNeverReadsZero) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible([](int n) {
        Quote quote = Mixed(n);
        std::erase_if(quote, [](const auto& value) { return value.first == 182; });
        return quote;
    });
    ASSERT_GE(Column(182), 0);
    for (int row : {0, 1, 2}) {
        EXPECT_EQ(Text(row, 182), Text(row, 125)) << "row " << row;
        EXPECT_EQ(Sheet().GetItemTextColor(row, Column(182)), Sheet().GetItemTextColor(row, Column(125))) << row;
    }
    ASSERT_TRUE(Broadcast(Stock(1), {{125, 10.05}, {129, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 125) == "10.05"; }));
    EXPECT_EQ(Text(0, 182), "10.01") << "the price before the trade";
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "quote_board_previous_price.png").empty());
}

TEST_F(BoardView, HeaderClicksSortDescendingThenAscendingAndRowNumbersRestoreTheList) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    const std::vector<std::string> source = Codes();
    const int code = Column(1018);
    Click(HeaderPoint(code));
    EXPECT_EQ(board->SortItem(), 1018);
    EXPECT_EQ(board->SortDirection(), 2);
    EXPECT_EQ(Sheet().GetColumnSortMark(code), 2);
    EXPECT_EQ(Text(0, 1018), "600080");
    Click(HeaderPoint(code));
    EXPECT_EQ(board->SortDirection(), 1);
    EXPECT_EQ(Sheet().GetColumnSortMark(code), 1);
    EXPECT_EQ(Codes(), source);
    Click(HeaderPoint(code));
    Click(HeaderPoint(Column(0)));
    EXPECT_EQ(Codes(), source) << "the row numbers give the list's own order";
    EXPECT_EQ(Sheet().GetColumnSortMark(Column(0)), 0) << "no mark on the row-number column";
    EXPECT_EQ(Sheet().GetColumnSortMark(code), 0);
    EXPECT_FALSE(board->IsSortActive()) << "a local item is sorted once";
}

TEST_F(BoardView, AServerItemIsAskedForEveryRowOnceThenTheAnswerSortsTheList) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    Click(HeaderPoint(Column(185)));
    std::vector<CMultiMemoryRequest> asked;
    ASSERT_TRUE(PumpUntil([&] { return !(asked = MultiAsked()).empty(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].symbols.size(), static_cast<size_t>(kStocks));
    EXPECT_EQ(asked[0].items, std::vector<uint16_t>{185});
    EXPECT_FALSE(asked[0].update_memory);
    AnswerChangePercent(asked[0]);
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 1018) == "600079"; })) << Text(0, 1018);
    const std::vector<std::string> codes = Codes();
    EXPECT_EQ(codes[1], "600076");
    EXPECT_EQ(codes[kStocks - kStocks / 5 - 1], "600077") << "the lowest value before the rows without one";
    EXPECT_EQ(codes[kStocks - kStocks / 5], "600005") << "rows without a value last, in their order";
    EXPECT_EQ(codes.back(), "600080");
}

TEST_F(BoardView, AServerItemIsAskedAgainEvery15sWhileTheMarketIsOpenAndNoMoreAfterANewDay) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    const int seen = status_events_;
    ASSERT_TRUE(SendStatus(0x1A, 20261215, 2));
    // The status event of the first status, new day included, reaches the board first.
    ASSERT_TRUE(PumpUntil([&] {
        CMarketStatus status;
        return DM_bGetMarketStatus(0x1A, "000001", status) && status.state == 2 && status_events_ > seen;
    }));
    qvp::TestClock clock(GetTickCount());
    Click(HeaderPoint(Column(185)));
    std::vector<CMultiMemoryRequest> asked;
    ASSERT_TRUE(PumpUntil([&] { return !(asked = MultiAsked()).empty(); }));
    AnswerChangePercent(asked[0]);
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 1018) == "600079"; }));
    EXPECT_TRUE(board->IsSortActive());
    clock.advance(14999);
    Pump();
    EXPECT_EQ(MultiAsked().size(), 1u);
    clock.advance(1);
    ASSERT_TRUE(PumpUntil([&] { return MultiAsked().size() == 2; })) << "15 s later";

    ASSERT_TRUE(SendStatus(0x1A, 20261216, 2));
    ASSERT_TRUE(PumpUntil([&] { return !board->IsSortActive(); })) << "a new day ends the cycle";
    clock.advance(30000);
    Pump();
    Sleep(50);
    Pump();
    EXPECT_EQ(MultiAsked().size(), 2u);
}

TEST_F(BoardView, ParametersSelectAPagedSymbolAndSortWithoutRebuilding) {
    CQVParamSet params = SectionParam(0x1A, 1, "A股");
    params.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo("行业", "空板块")));
    params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(Stock(40)));
    Open(1000, 600, params);
    EXPECT_FALSE(board->IsUserBlock()) << "a section in the list";
    EXPECT_EQ(board->GetCaption(), "空板块");
    ASSERT_EQ(Sheet().GetSelectedItemCount(), 1);
    EXPECT_EQ(Sheet().GetSelectedItem(0), 39);
    const std::vector<int> page = Sheet().GetVisibleRows();
    EXPECT_NE(std::find(page.begin(), page.end(), 39), page.end()) << "paged to the selected symbol";
    EXPECT_GT(page.front(), 0);

    CQVParamSet sort;
    sort.Add(new TQVParam<uint16_t, QVPT_ITEMNO>(static_cast<uint16_t>(-1018)));
    board->ChangeParam(nullptr, sort);
    EXPECT_EQ(Sheet().GetItemCount(), kStocks) << "the list stays";
    EXPECT_EQ(board->SortItem(), 1018);
    EXPECT_EQ(board->SortDirection(), 2);
    EXPECT_EQ(Text(0, 1018), "600080");
    CQVParamSet absent;
    absent.Add(new TQVParam<uint16_t, QVPT_ITEMNO>(static_cast<uint16_t>(999)));
    board->ChangeParam(nullptr, absent);
    EXPECT_EQ(board->SortItem(), 1018) << "an item without a column is ignored";
}

// A board that no one gives a list by the time its window runs (a layout opened without a market,
// a cell the user set) lists the section of the symbol the user is on, with its row chosen, else
// the first section of the first market; one given a list as it is made keeps that one and never
// registers another.
TEST_F(BoardView, ABoardGivenNoListShowsTheSectionOfTheCurrentSymbolElseTheFirstMarketsFirst) {
    struct Case {
        const char* what;
        CSymbolInfo current;
        std::optional<CQVParamSet> given;
        std::string caption;
        uint8_t market;
        int rows;
        std::string chosen;  // the code of the selected row
    };
    const Case cases[] = {
        {"on an index of the second market", CSymbolInfo(0x1B, "000016"), std::nullopt, "指数", 0x1B, 5, "000016"},
        {"on no symbol", CSymbolInfo(), std::nullopt, "A股", 0x1A, kStocks, "600001"},
        {"given a list", CSymbolInfo(0x1A, "000016"), SectionParam(0x1B, 1, "A股"), "A股", 0x1B, kStocks, "600001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQVSession::SetCurrentSymbol(c.current);
        const size_t asked = Registrations().size();
        board = nullptr;
        OpenBoard(1000, 600, "LocalBoard", [&](CQVBaseView& view) {
            board = dynamic_cast<CQVBoard*>(&view);
            if (board && c.given)
                board->ChangeParam(nullptr, *c.given);
        });
        ASSERT_NE(board, nullptr);
        Pump();
        EXPECT_EQ(board->GetCaption(), c.caption);
        ASSERT_EQ(Sheet().GetItemCount(), c.rows);
        CSymbolInfo first;
        ASSERT_TRUE(board->RowSymbol(0, first));
        EXPECT_EQ(first.service_id, c.market);
        ASSERT_EQ(Sheet().GetSelectedItemCount(), 1);
        EXPECT_EQ(Text(Sheet().GetSelectedItem(0), 1018), c.chosen);
        // Only the list shown was registered (the signal blocks' streams register apart); another
        // list's registration would have gone first.
        ASSERT_TRUE(PumpUntil([&] {
            const std::vector<CRegisterSymbolRequest> all = Registrations();
            for (size_t i = asked; i < all.size(); ++i)
                for (const CSymbolInfo& s : all[i].added)
                    if (s == first)
                        return true;
            return false;
        })) << "the shown rows were not registered";
        const std::vector<CRegisterSymbolRequest> all = Registrations();
        for (size_t i = asked; i < all.size(); ++i)
            for (const CSymbolInfo& s : all[i].added)
                EXPECT_TRUE(s.symbol_id == "SIGNAL_UPSTOP" || s.service_id == c.market) << s.symbol_id;
        frame_->DestroyWindow();
        driver_.RunUntilIdle();
        frame_.reset();
    }
    CQVSession::SetCurrentSymbol(CSymbolInfo());
}

TEST_F(BoardView, AScrollRegistersTheNewPageOnce100msLater) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    // The page's registration (the signal blocks' streams register apart).
    ASSERT_TRUE(PumpUntil([&] {
        for (const CRegisterSymbolRequest& r : Registrations())
            if (std::find(r.added.begin(), r.added.end(), Stock(1)) != r.added.end())
                return true;
        return false;
    }));
    Pump();
    const size_t before = Registrations().size();
    const std::vector<int> first = board->VisibleRows();
    qvp::TestClock clock(100000);
    Sheet().SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    Sheet().SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    driver_.RunUntilIdle();
    clock.advance(99);
    driver_.RunUntilIdle();
    Sleep(50);
    EXPECT_EQ(Registrations().size(), before) << "not before 100 ms";
    clock.advance(1);
    driver_.RunUntilIdle();
    ASSERT_TRUE(PumpUntil([&] { return Registrations().size() > before; }));
    Sleep(100);
    Pump();
    const std::vector<CRegisterSymbolRequest> all = Registrations();
    ASSERT_EQ(all.size(), before + 1) << "two pages, one subscription";
    const std::vector<int> now = board->VisibleRows();
    ASSERT_EQ(all.back().added.size(), now.size());
    EXPECT_EQ(all.back().added.front(), Stock(now.front() + 1));
    EXPECT_EQ(now.front(), first.front() + 2 * static_cast<int>(first.size()));
}

TEST_F(BoardView, SelectionAndKeysPostToTheFrame) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    EXPECT_FALSE(board->IsUserBlock());
    frame_->posted.clear();

    Sheet().SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    EXPECT_EQ(frame_->posted, std::vector<std::string>{"symbol 600002"}) << "from the first row, selected with the list";
    frame_->posted.clear();
    Click(RowPoint(2), WM_LBUTTONDBLCLK, 0);
    Pump();
    EXPECT_EQ(frame_->posted, (std::vector<std::string>{"symbol 600003", "layout 系统分时图"}));
    frame_->posted.clear();
    Sheet().SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_EQ(frame_->posted, std::vector<std::string>{"layout 系统分时图"});

    MSG del{Sheet().m_hWnd, WM_KEYDOWN, VK_DELETE, 0, 0, {0, 0}};
    board->PreTranslateMessage(&del);
    EXPECT_EQ(Sheet().GetItemCount(), kStocks) << "Delete works in user blocks only";

    board->ShowView(false);
    std::vector<CSymbolInfo> published;
    CQVSession::GetCurrentSymbolList(published);
    ASSERT_EQ(published.size(), static_cast<size_t>(kStocks));
    EXPECT_EQ(published[0], Stock(1));
    EXPECT_EQ(published.back(), Stock(kStocks));

    CQVParamSet watch;
    watch.Add(new TQVParam<CBlockInfo, QVPT_BLOCK>(CBlockInfo("自选股", "空的自选")));
    board->ChangeParam(nullptr, watch);
    EXPECT_TRUE(board->IsUserBlock());
    EXPECT_EQ(Sheet().GetItemCount(), 0);
    EXPECT_FALSE(board->DeleteSelectedMember()) << "nothing selected in an empty list";
}

TEST_F(BoardView, KeysAndTheWheelStayInsideThePageOrTurnWholePages) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    const std::vector<int> page = Sheet().GetVisibleRows();
    ASSERT_GT(page.size(), 3u);
    const struct {
        int from;  // the selected row before the key
        UINT key;
        int to;
    } cases[] = {
        {page.back(), VK_DOWN, page.front()},  // wraps to the top of the page
        {page.front(), VK_DOWN, page.front() + 1},
        {page.front(), VK_UP, page.back()},    // wraps to the last whole row
        {page.back(), VK_UP, page.back() - 1},
    };
    for (const auto& c : cases) {
        Sheet().SelectItem(c.from);
        Sheet().SendMessage(WM_KEYDOWN, c.key, 0);
        ASSERT_EQ(Sheet().GetSelectedItemCount(), 1);
        EXPECT_EQ(Sheet().GetSelectedItem(0), c.to) << "from " << c.from << " key " << c.key;
    }
    EXPECT_EQ(Sheet().GetVisibleRows(), page) << "the keys do not scroll";

    Sheet().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    driver_.RunUntilIdle();
    EXPECT_EQ(Sheet().GetVisibleRows().front(), page.back() + 1) << "one notch, one page";
    Sheet().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    driver_.RunUntilIdle();
    EXPECT_EQ(Sheet().GetVisibleRows(), page);

    // No values yet: the cells show "-" in the theme's White; the cut row below the page is not
    // drawn at all.
    Sheet().Invalidate(FALSE);
    Sheet().UpdateWindow();
    CRect client;
    Sheet().GetClientRect(&client);
    const int header = Sheet().GetHeaderHeight();
    int x = 0;
    for (int c = 0; c < Column(125); ++c)
        x += Sheet().GetColumnWidth(c);
    CClientDC dc(&Sheet());
    int white = 0;
    for (int py = header; py < header + 24; ++py)
        for (int px = x; px < x + Sheet().GetColumnWidth(Column(125)); ++px)
            white += dc.GetPixel(px, py) == QV_GetSysColor("White", 0xFFFFFF);
    EXPECT_GT(white, 3) << "a white dash";
    const int cut = header + static_cast<int>(page.size()) * 24;
    ASSERT_LT(cut, client.bottom);
    int drawn = 0;
    for (int py = cut; py < client.bottom; ++py)
        for (int px = 0; px < client.right; px += 2)
            drawn += dc.GetPixel(px, py) != Sheet().GetBkColor();
    EXPECT_EQ(drawn, 0) << "the cut row is not drawn";
}

TEST_F(BoardView, ColumnWidthsAreKeptPerCaption) {
    tree_.write(tree_.sys("Guest.ini"), "[QuoteView]\n");
    Open(1000, 600, SectionParam(0x1A, 1, "宽度测试"));
    const int width = Sheet().GetColumnWidth(3) + 37;
    Sheet().SetColumnWidth(3, width);
    const std::string set = [&] {
        std::string s;
        for (int c = 0; c < Sheet().GetColumnCount(); ++c)
            s += (c ? "," : "") + std::to_string(Sheet().GetColumnItem(c)) + ":" + std::to_string(Sheet().GetColumnWidth(c));
        return s;
    }();
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    char saved[512] = {};
    GetPrivateProfileString("QuoteView", "宽度测试", "", saved, sizeof saved, tree_.sys("Guest.ini").c_str());
    EXPECT_EQ(std::string(saved), set);
    frame_.reset();
    board_ = nullptr;
    Open(1000, 600, SectionParam(0x1A, 1, "宽度测试"));
    EXPECT_EQ(Sheet().GetColumnWidth(3), width) << "read back by caption";
}

TEST_F(BoardView, AnotherBoardRebuildingItsColumnsLeavesTheseCellsAlone) {
    Open(1000, 600, SectionParam(0x1A, 1, "A股"));
    AnswerVisible(Mixed);
    const std::string price = Text(0, 125), volume = Text(0, 401);
    // The second board's own column set starts with items this one never used.
    QVS_SetStringAttr(QVS_GetKey("QuoteView", "Items"), "另一列表", "0,1018,2020,480,410,182,127,125");
    auto other = std::unique_ptr<CQVBoard>(new CQVBoard);
    ASSERT_TRUE(other->Create(nullptr, "other", WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 300), frame_.get(), 0xEA00));
    other->ChangeParam(nullptr, SectionParam(0x1B, 1, "另一列表"));
    Pump();
    EXPECT_EQ(Text(0, 125), price);
    EXPECT_EQ(Text(0, 401), volume);
    other->DestroyWindow();
    other.release();  // the view frees itself with its window
}

// Pictures for review: a full page of live rows with rising and falling colours and lit prices,
// the same list sorted by change in percent, and an index list.
TEST_F(BoardView, Pictures) {
    Open(1000, 21 + 2 + 24 + 60 * 24 + 20, SectionParam(0x1A, 1, "A股"));
    ASSERT_GE(board->VisibleRows().size(), 60u);
    AnswerVisible(Mixed);
    for (int n : {2, 7, 11, 30})
        ASSERT_TRUE(Broadcast(Stock(n), {{125, 10 + (n % 2 ? 0.2 : -0.2)}, {129, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return Text(1, 125) == "9.80" && Text(29, 125) == "9.80"; }));
    Sheet().SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    // What the page shows: each price in the colour of its move, the rows that just traded lit,
    // the selected row underlined.
    const tagQuoteTheme theme = tagQuoteTheme::Load();
    const auto drawn = [&](int row, uint16_t item, COLORREF colour) {
        Sheet().Invalidate(FALSE);
        Sheet().UpdateWindow();
        int left = 0;
        for (int c = 0; c < Column(item); ++c)
            left += Sheet().GetColumnWidth(c);
        const int top = Sheet().GetHeaderHeight() + row * 24;
        CClientDC dc(&Sheet());
        int n = 0;
        for (int y = top; y < top + 24; ++y)
            for (int x = left; x < left + Sheet().GetColumnWidth(Column(item)); ++x)
                n += dc.GetPixel(x, y) == colour ? 1 : 0;
        return n;
    };
    const struct {
        int row;
        COLORREF colour, other;
        bool lit;
    } prices[] = {{0, theme.up, theme.down, false},
                  {1, theme.down, theme.up, true},
                  {2, theme.equal, theme.down, false},
                  {6, theme.up, theme.down, true}};
    for (const auto& p : prices) {
        EXPECT_GT(drawn(p.row, 125, p.colour), 3) << "row " << p.row;
        EXPECT_EQ(drawn(p.row, 125, p.other), 0) << "row " << p.row;
        EXPECT_EQ(drawn(p.row, 125, CQVQuoteSheetWnd::kHighlight) > 0, p.lit) << "row " << p.row;
    }
    ASSERT_EQ(Sheet().GetSelectedItemCount(), 1);
    const int selected = Sheet().GetSelectedItem(0);
    {
        CClientDC dc(&Sheet());
        const int x = Sheet().GetColumnWidth(0) + 40;
        EXPECT_EQ(dc.GetPixel(x, Sheet().GetHeaderHeight() + selected * 24 + 23),
                  CQVQuoteSheetWnd::kSelectionLine);
        EXPECT_NE(dc.GetPixel(x, Sheet().GetHeaderHeight() + (selected + 1) * 24 + 23),
                  CQVQuoteSheetWnd::kSelectionLine);
    }
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "quote_board.png").empty());

    Click(HeaderPoint(Column(185)));
    std::vector<CMultiMemoryRequest> asked;
    ASSERT_TRUE(PumpUntil([&] { return !(asked = MultiAsked()).empty(); }));
    AnswerChangePercent(asked[0]);
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 1018) == "600079"; }));
    AnswerVisible(Mixed);
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "quote_board_sorted.png").empty());

    board->ChangeParam(nullptr, SectionParam(0x1B, 9, "指数"));
    Pump();
    std::vector<std::pair<CSymbolInfo, Quote>> answers;
    CSymbolInfo symbol;
    for (int row : board->VisibleRows())
        if (board->RowSymbol(row, symbol))
            answers.push_back({symbol, {{505, 3000 + 10 * row}, {129, 3010}, {126, 3000}, {130, 3050}, {131, 2990},
                                        {401, 1.5e6}, {420, 2.5e9}}});
    ASSERT_TRUE(AnswerMemory(answers));
    ASSERT_TRUE(PumpUntil([&] { return Text(0, 2020) != "-" && Text(0, 126) != "-"; }));
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "quote_board_index.png").empty());
}

}  // namespace

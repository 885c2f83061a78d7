// The trade-signal lists and view: how picks are placed by their dates (a held pick whose exit
// arrives leaves the held list), the running return, the row keys, and the view against the
// quote peer: rows, prices and colours, the strategy mask, clicks and the switch buttons.
#include "board/tests/board_fixture.h"

#include <map>

#include "board/trade_signal_lists.h"
#include "feed/dm_memory_api.h"
#include "feed/session/messages/quote_messages.h"
#include "platform/afx/wnd_dc.h"
#include "platform/sys/profile.h"

namespace {

using boardtest::BoardView;

constexpr uint32_t kDay = 20261215;

// One pick: code, kind, entry date and price, exit date and price (market 0x1B).
struct Pick {
    const char* code;
    uint8_t kind;
    uint32_t date;
    float price;
    uint32_t exit = 0;
    float exit_price = 0;
};

std::vector<_tag_TradeSignal> Picks(const std::vector<Pick>& picks, uint8_t market = 0x1B) {
    std::vector<_tag_TradeSignal> out;
    for (const Pick& p : picks) {
        // The record starts zeroed, so fields not set below and the rest of the code buffer have
        // the same content for equal picks.
        _tag_TradeSignal s{};
        s.service_id = market;
        std::snprintf(s.symbol_id, sizeof s.symbol_id, "%s", p.code);
        s.kind = p.kind;
        s.date = p.date;
        s.price = p.price;
        s.close_date = p.exit;
        s.close_price = p.exit_price;
        out.push_back(s);
    }
    return out;
}

// Codes are joined in list order, so comparing the text checks content, order and duplicates
// together; an empty list gives "".
std::string Codes(const CTradeSignalLists::List& list) {
    std::string out;
    for (const _tag_TradeSignal& s : list)
        out += (out.empty() ? "" : " ") + TradeSignalCode(s);
    return out;
}

TEST(TradeSignalLists, PicksArePlacedByTheirDates) {
    struct Case {
        const char* what;
        std::vector<std::vector<Pick>> batches;
        const char* entered;
        const char* left;
        const char* held;
        const char* closed;
    };
    // Two dates decide the place. Entry on the market date puts a pick in the entered list; exit
    // on that date puts it in the left list, an earlier exit in the closed list, and no exit in
    // the held list. A pick can therefore be in two lists, as 600003 is. The kind is part of a
    // pick's identity, so 600005 with kinds 2 and 3 is held twice.
    const Case cases[] = {
        {"entered and left on the market date", {{{"600001", 1, kDay, 10, kDay, 11}}}, "600001", "600001", "", ""},
        {"left before", {{{"600002", 1, 20261201, 10, 20261210, 9}}}, "", "", "", "600002"},
        {"entered today, held", {{{"600003", 2, kDay, 10}}}, "600003", "", "600003", ""},
        {"held from before", {{{"600004", 2, 20261201, 10}}}, "", "", "600004", ""},
        {"the same pick twice", {{{"600005", 2, 20261201, 10}}, {{"600005", 2, 20261201, 10}}}, "", "", "600005", ""},
        {"another strategy is another pick", {{{"600005", 2, 20261201, 10}, {"600005", 3, 20261201, 10}}},
         "", "", "600005 600005", ""},
        {"a held pick's exit arrives", {{{"600006", 2, 20261201, 10}}, {{"600006", 2, 20261201, 10, kDay, 12}}},
         "", "600006", "", ""},
        {"a held pick's earlier exit arrives", {{{"600007", 2, 20261201, 10}}, {{"600007", 2, 20261201, 10, 20261210, 8}}},
         "", "", "", "600007"},
    };
    for (const Case& c : cases) {
        CTradeSignalLists lists;
        // The batches go in one after the other into the same lists: an exit in the second batch
        // has to find the held pick that the first one left there.
        for (const std::vector<Pick>& batch : c.batches)
            lists.Distribute(Picks(batch), kDay);
        EXPECT_EQ(Codes(lists.Get(kTradeEntered)), c.entered) << c.what;
        EXPECT_EQ(Codes(lists.Get(kTradeLeft)), c.left) << c.what;
        EXPECT_EQ(Codes(lists.Get(kTradeHeld)), c.held) << c.what;
        EXPECT_EQ(Codes(lists.Get(kTradeClosed)), c.closed) << c.what;
    }
}

TEST(TradeSignalLists, AnExitUpdatesTheEntryOfTodayInPlaceAndReportsTheChangedLists) {
    CTradeSignalLists lists;
    // The result has one bit for each list that changed, numbered by the list constants, and is 0
    // when a batch brings nothing new.
    EXPECT_EQ(lists.Distribute(Picks({{"600001", 1, kDay, 10}}), kDay), (1u << kTradeEntered) | (1u << kTradeHeld));
    EXPECT_EQ(lists.Distribute(Picks({{"600001", 1, kDay, 10}}), kDay), 0u) << "nothing new";
    // Three lists change: the entry gets its exit date and price, the left list gains the pick,
    // and the held list loses it.
    EXPECT_EQ(lists.Distribute(Picks({{"600001", 1, kDay, 10, kDay, 12.5f}}), kDay),
              (1u << kTradeEntered) | (1u << kTradeLeft) | (1u << kTradeHeld));
    ASSERT_EQ(lists.Get(kTradeEntered).size(), 1u);
    // The pick is a packed record: its fields are copied out before they are compared.
    const auto close_date = lists.Get(kTradeEntered)[0].close_date;
    const float close_price = lists.Get(kTradeEntered)[0].close_price;
    EXPECT_EQ(close_date, kDay);
    EXPECT_FLOAT_EQ(close_price, 12.5f);
    EXPECT_TRUE(lists.Get(kTradeHeld).empty());
    // The pick is now in both the entered and the left list, but its symbol is reported once.
    EXPECT_EQ(lists.Symbols(), std::vector<CSymbolInfo>{CSymbolInfo(0x1B, "600001")});
    // Without a market date no held pick counts as having left "today".
    CTradeSignalLists undated;
    // An open pick has exit date 0, which equals the market date 0 passed here. A bare comparison
    // of the two would put it in the left list.
    undated.Distribute(Picks({{"600002", 1, 20261201, 10}}), 0);
    EXPECT_TRUE(undated.Get(kTradeLeft).empty());
    EXPECT_EQ(undated.Get(kTradeHeld).size(), 1u);
}

TEST(TradeSignalLists, ReturnsAndRowKeys) {
    const std::vector<_tag_TradeSignal> s =
        Picks({{"600001", 1, kDay, 10}, {"600002", 1, kDay, 10, kDay, 12}, {"600003", 1, kDay, 0}});
    // (11 - 10) / 10 is 10 percent. The next pick has left at 12, so its return is (12 - 10) / 10
    // = 20 percent and the current price of 11 plays no part.
    EXPECT_DOUBLE_EQ(*TradeSignalReturn(s[0], 11), 10.0) << "held: against the price";
    EXPECT_DOUBLE_EQ(*TradeSignalReturn(s[1], 11), 20.0) << "left: against the exit price";
    EXPECT_FALSE(TradeSignalReturn(s[2], 11).has_value()) << "no entry price, no return";
    // 65535 and 65536 lie on either side of what 16 bits can hold: an index cut to 16 bits would
    // come back as 0 for 65536 and as 4464 for 70000. The first argument must also change the key,
    // or rows with the same index would be confused.
    for (size_t index : {size_t{0}, size_t{65535}, size_t{65536}, size_t{70000}}) {
        const uintptr_t key = TradeRowKey(7, index);
        EXPECT_EQ(TradeRowIndex(key), index);
        EXPECT_NE(key, TradeRowKey(6, index));
    }
}

// ---- the view against the peer ----

class TradeView : public BoardView {
protected:
    void SetUp() override {
        BoardView::SetUp();
        // 255 sets bits 0 to 7, so picks of kinds 0 to 7 are listed unless a test overwrites the
        // file. It has to do so before OpenTrade, which creates the view.
        tree_.write(tree_.sys("Guest.ini"), "[CVornakTradeView]\nCHECK_STATUS=255\n");
        theme = tagQuoteTheme::Load();
    }
    CVornakTradeView& OpenTrade() {
        // The send is repeated until it succeeds. These checks are EXPECT because gtest's fatal
        // assertions cannot be used in a function that returns a value.
        EXPECT_TRUE(PumpUntil([&] { return SendStatus(0x1B, kDay, 2); })) << "the data connection";
        // The new day resets the trade signals' request: the view asks after it.
        EXPECT_TRUE(PumpUntil([&] { return status_days_[0x1B] == kDay; })) << "the market's new day";
        OpenBoard(900, 560, "LocalTrade");
        view = dynamic_cast<CVornakTradeView*>(board_);
        EXPECT_NE(view, nullptr);
        return *view;
    }
    // The trade-signal lists the view asked for, as "market/id".
    std::vector<std::string> Asked() {
        std::vector<std::string> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests())
            if (r.function_no == CTradeSignalRequest::FUNCID)
                out.push_back(std::to_string(r.service_id) + "/" + r.symbol);
        // Sorted, so that the tests do not depend on the order in which the markets are asked.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The same picks can go out as the answer to a request or as a broadcast; the message type
    // supplies the function number. The signal name goes into both the message and the envelope,
    // and a test can change it to send picks the view must not take.
    template <class Message>
    bool SendPicks(uint8_t market, const std::vector<Pick>& picks, const std::string& id = "SIGNAL_VJTRADE") {
        Message message(0, CSymbolInfo(market, id));
        message.records = Picks(picks, market);
        return sim_.Send(Message::FUNCID, market, id, boardtest::Body(message));
    }
    // Answers the view's request for items 125 and 185 of the picks with {symbol code: price, change}.
    void AnswerPrices(const std::map<std::string, std::pair<double, double>>& prices) {
        CMultiMemoryRequest asked;
        // A failed ASSERT leaves only this helper, not the test that called it. The first request
        // that parses is answered, with exactly the symbols it names.
        ASSERT_TRUE(PumpUntil([&] {
            for (const qvtest::QuoteSimRequest& r : sim_.Requests())
                if (r.function_no == CMultiMemoryRequest::FUNCID &&
                    asked.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())))
                    return true;
            return false;
        }));
        EXPECT_EQ(asked.items, (std::vector<uint16_t>{125, 185}));
        CMultiMemoryResponse response;
        response.symbols = asked.symbols;
        const CRecordInfo layout(std::vector<uint16_t>{125, 185});
        response.records = layout.CreateRecordSet(static_cast<unsigned>(asked.symbols.size()));
        response.records.set_reccount(static_cast<unsigned>(asked.symbols.size()));
        for (size_t i = 0; i < asked.symbols.size(); ++i) {
            response.records.set_record_blank(static_cast<int>(i));
            const auto it = prices.find(asked.symbols[i].symbol_id);
            // A symbol the test did not name gets price 1 and change 1, so the answer still has a
            // record for every symbol asked.
            const std::pair<double, double> value = it == prices.end() ? std::pair<double, double>{1, 1} : it->second;
            uint8_t* record = const_cast<uint8_t*>(response.records.get_record(static_cast<int>(i)));
            for (const auto& [item, v] : {std::pair<uint16_t, double>{125, value.first}, {185, value.second}}) {
                CItemInfo info{};
                // Where an item lies in the record and how it is stored come from the layout, so
                // the values are written the way the record set describes them.
                layout.GetItemInfoByItemno(item, info);
                CItemWriter(record + info.offset, info.type, info.length, 2).Write(v);
            }
        }
        ASSERT_TRUE(sim_.Send(CMultiMemoryResponse::FUNCID, 0, "^MULTI", boardtest::Body(response)));
    }
    std::string Cell(int list, int row, int column) { return view->Sheet(list).GetItemText(row, column); }
    COLORREF CellColour(int list, int row, int column) { return view->Sheet(list).GetItemTextColor(row, column); }
    COLORREF ViewPixel(int x, int y) {
        // Pending painting is done first; otherwise the pixel could still show the state before
        // the last click.
        view->UpdateWindow();
        CClientDC dc(view);
        return dc.GetPixel(x, y);
    }
    void ClickView(int x, int y) {
        // The coordinates are those of the view's client area. Pumping afterwards lets whatever
        // the click posted arrive before the test looks at the result.
        view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        Pump();
    }

    CVornakTradeView* view = nullptr;
    tagQuoteTheme theme;
};

TEST_F(TradeView, PicksFromThePeerAreListedWithPricesAndReturns) {
    OpenTrade();
    ASSERT_TRUE(PumpUntil([&] { return Asked().size() >= 2u; }));
    // 26 and 27 are the markets 0x1A and 0x1B: the same signal name is asked for once in each.
    EXPECT_EQ(Asked(), (std::vector<std::string>{"26/SIGNAL_VJTRADE", "27/SIGNAL_VJTRADE"}));
    // 600001 goes to the entered and held sheets, 600002 only to held, and 600003, with its
    // earlier exit, only to closed. That makes one, two and one rows.
    ASSERT_TRUE(SendPicks<CTradeSignalResponse>(0x1B, {{"600001", 2, kDay, 10},
                                                       {"600002", 0, 20261201, 0},
                                                       {"600003", 1, 20261201, 8, 20261210, 9}}));
    ASSERT_TRUE(PumpUntil([&] { return view->Sheet(kTradeClosed).GetItemCount() == 1; }));
    EXPECT_EQ(view->Sheet(kTradeEntered).GetItemCount(), 1);
    EXPECT_EQ(view->Sheet(kTradeHeld).GetItemCount(), 2);
    EXPECT_EQ(Cell(kTradeEntered, 0, 0), "股票1");
    EXPECT_EQ(Cell(kTradeEntered, 0, 1), "600001");
    EXPECT_EQ(Cell(kTradeEntered, 0, 4), "2026-12-15");
    EXPECT_EQ(Cell(kTradeEntered, 0, 5), "10.00");
    EXPECT_EQ(Cell(kTradeEntered, 0, 6), "信号2");
    EXPECT_EQ(CellColour(kTradeEntered, 0, 6), theme.equal);

    // Prices: a change of 0 is drawn as falling; no entry price, no return.
    AnswerPrices({{"600001", {11, 0}}, {"600002", {5, -1.5}}, {"600003", {9.5, 2.25}}});
    // The closed sheet's price shows that the answer has been handled; the cells after it are then
    // read without another wait.
    ASSERT_TRUE(PumpUntil([&] { return Cell(kTradeClosed, 0, 2) == "9.50"; }));
    EXPECT_EQ(Cell(kTradeEntered, 0, 2), "11.00");
    EXPECT_EQ(Cell(kTradeEntered, 0, 3), "0.00%");
    EXPECT_EQ(CellColour(kTradeEntered, 0, 3), theme.down);
    EXPECT_EQ(Cell(kTradeEntered, 0, 7), "10.00%");
    EXPECT_EQ(CellColour(kTradeEntered, 0, 7), theme.up);
    EXPECT_EQ(Cell(kTradeHeld, 1, 7), "") << "entry price 0";
    EXPECT_EQ(Cell(kTradeClosed, 0, 3), "2.25%");
    EXPECT_EQ(CellColour(kTradeClosed, 0, 3), theme.up);
    // (9 - 8) / 8 is 12.5 percent, whereas the current price of 9.50 would give 18.75.
    EXPECT_EQ(Cell(kTradeClosed, 0, 7), "12.50%") << "closed: its exit price, not the price";

    // The held pick's exit arrives: it leaves the held sheet for today's exits.
    ASSERT_TRUE(SendPicks<CTradeSignalBroadcast>(0x1B, {{"600001", 2, kDay, 10, kDay, 11.5f}}));
    ASSERT_TRUE(PumpUntil([&] { return view->Sheet(kTradeLeft).GetItemCount() == 1; }));
    EXPECT_EQ(view->Sheet(kTradeHeld).GetItemCount(), 1);
    // The exit at 11.50 replaces the current price of 11 in the return, so the entered row goes
    // from 10 to 15 percent without a new price.
    EXPECT_EQ(Cell(kTradeEntered, 0, 7), "15.00%");
    // Another signal name changes nothing.
    ASSERT_TRUE(SendPicks<CTradeSignalBroadcast>(0x1B, {{"600009", 2, kDay, 10}}, "SIGNAL_OTHER"));
    // This pick is sent last as a marker. Once the second row is there, the one with the other
    // signal name has had its turn, and finding 600010 in that row shows it was not listed.
    ASSERT_TRUE(SendPicks<CTradeSignalBroadcast>(0x1A, {{"600010", 2, kDay, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return view->Sheet(kTradeEntered).GetItemCount() == 2; }));
    EXPECT_EQ(Cell(kTradeEntered, 1, 1), "600010");
}

TEST_F(TradeView, TheMaskChoosesTheStrategiesAndIsKept) {
    tree_.write(tree_.sys("Guest.ini"), "[CVornakTradeView]\nCHECK_STATUS=0\n");
    OpenTrade();
    ASSERT_TRUE(PumpUntil([&] { return Asked().size() >= 2u; }));
    ASSERT_TRUE(SendPicks<CTradeSignalResponse>(0x1B, {{"600001", 2, kDay, 10}, {"600002", 0, kDay, 10}}));
    // The wait is on the lists, not on the sheets: with mask 0 the sheets stay empty, so they
    // could not show that the picks had arrived.
    ASSERT_TRUE(PumpUntil([&] { return view->Lists().Get(kTradeEntered).size() == 2u; }));
    for (int list = 0; list < kTradeListCount; ++list)
        EXPECT_EQ(view->Sheet(list).GetItemCount(), 0) << "mask 0 lists nothing";
    bool subscribed = false;
    ASSERT_TRUE(PumpUntil([&] {
        for (const CRegisterSymbolRequest& r : Registrations())
            for (const CSymbolInfo& s : r.added)
                subscribed = subscribed || s == CSymbolInfo(0x1B, "600002");
        return subscribed;
    })) << "the picks stay subscribed";

    // The box of strategy 2 (the first one drawn) refills the sheets with its picks.
    frame_->posted.clear();
    ClickView(10, 35);
    EXPECT_EQ(view->Mask(), 1u << 2);
    EXPECT_EQ(view->Sheet(kTradeEntered).GetItemCount(), 1);
    EXPECT_EQ(view->Sheet(kTradeHeld).GetItemCount(), 1);
    // The entered and held sheets both start with 600001, so its symbol is sent twice. The list of
    // posted messages was emptied before the click to make this count exact.
    EXPECT_EQ(std::count(frame_->posted.begin(), frame_->posted.end(), "symbol 600001"), 2)
        << "each refilled sheet with rows sends its first symbol";
    frame_->DestroyWindow();
    driver_.RunUntilIdle();
    frame_.reset();
    // The file is read once the frame is gone. Bit 2 gives 4, and the default of -1 makes a
    // missing key fail the check.
    EXPECT_EQ(GetPrivateProfileInt("CVornakTradeView", "CHECK_STATUS", -1, tree_.sys("Guest.ini").c_str()), 4u);
}

TEST_F(TradeView, AnEmptyRecordSetFromTheSessionIsIgnoredAndReachesTheObserversAfterTheView) {
    OpenTrade();
    ASSERT_TRUE(PumpUntil([&] { return Asked().size() >= 2u; }));
    ASSERT_TRUE(SendPicks<CTradeSignalResponse>(0x1B, {{"600001", 2, kDay, 10}}));
    ASSERT_TRUE(PumpUntil([&] { return view->Sheet(kTradeEntered).GetItemCount() == 1; }));
    // The sheet needs a price first, so that the check further down can tell an ignored record set
    // from a cell that was empty all along.
    AnswerPrices({{"600001", {10.4, 1.2}}});
    ASSERT_TRUE(PumpUntil([&] { return Cell(kTradeEntered, 0, 2) == "10.40"; }));
    // Created after the view, this session gets its calls after it. It counts recoveries and keeps
    // what it is handed, so the test can see both that the call got past the view and what the
    // record set looked like.
    struct Later : CQVSession {
        void vRecvMemoryRecovery(const CSymbolInfo&) override { ++recovered; }
        void vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset& r) override {
            seen.push_back(symbol);
            sets.push_back(r);
        }
        int recovered = 0;
        std::vector<CSymbolInfo> seen;
        std::vector<qvb::recordset> sets;
    } later;
    // The symbol's memory as the peer answers it, which the broadcast then changes.
    const CSymbolInfo pick(0x1B, "600001");
    ASSERT_TRUE(AnswerMemory({{pick, {{125, 10.4}, {185, 1.2}}}}));
    // The broadcast has to meet a memory that is already known, so the test waits for the recovery
    // before sending it.
    ASSERT_TRUE(PumpUntil([&] { return later.recovered > 0; }));
    ASSERT_TRUE(BroadcastWithUnknownItem(pick, 10.9));
    ASSERT_TRUE(PumpUntil([&] { return !later.seen.empty(); })) << "the walk stopped at the view";
    EXPECT_EQ(later.seen[0], pick);
    EXPECT_FALSE(later.sets[0].checkvalid()) << "the session read nothing back";
    // The broadcast carried 10.9; the earlier price stays because the record set that arrived was
    // not valid.
    EXPECT_EQ(Cell(kTradeEntered, 0, 2), "10.40");
    // What the view got, as it got it: taken without failing.
    EXPECT_NO_THROW(view->vRecvNewMemory(pick, later.sets[0]));
    EXPECT_NO_THROW(view->vRecvMultiMemoryRecovery({pick}, later.sets[0]));
}

// The mask has 32 bits: a pick of a kind past them is never listed, whatever the mask holds.
TEST_F(TradeView, KindsPastTheMaskAreNotListed) {
    tree_.write(tree_.sys("Guest.ini"), "[CVornakTradeView]\nCHECK_STATUS=-1\n");
    OpenTrade();
    ASSERT_TRUE(PumpUntil([&] { return Asked().size() >= 2u; }));
    // C++ leaves a 32-bit shift by 32 or more undefined, and on x86 the count commonly wraps: 32
    // would test bit 0 and 33 bit 1. With all bits set by -1, such picks would be listed, so only
    // kind 31 may appear.
    ASSERT_TRUE(SendPicks<CTradeSignalResponse>(
        0x1B, {{"600001", 31, kDay, 10}, {"600002", 32, kDay, 10}, {"600003", 33, kDay, 10}, {"600004", 255, kDay, 10}}));
    // The lists keep all four picks; the kind is filtered only when a sheet is filled.
    ASSERT_TRUE(PumpUntil([&] { return view->Lists().Get(kTradeEntered).size() == 4u; }));
    ASSERT_EQ(view->Sheet(kTradeEntered).GetItemCount(), 1);
    EXPECT_EQ(Cell(kTradeEntered, 0, 1), "600001");
}

TEST_F(TradeView, ClicksHandOnTheStrategyAndTheSwitchButtonsShowTheirSheet) {
    OpenTrade();
    ASSERT_TRUE(PumpUntil([&] { return Asked().size() >= 2u; }));
    ASSERT_TRUE(SendPicks<CTradeSignalResponse>(0x1B, {{"600001", 2, kDay, 10}, {"600004", 5, kDay, 10, kDay, 11}}));
    ASSERT_TRUE(PumpUntil([&] { return view->Sheet(kTradeEntered).GetItemCount() == 2; }));
    EXPECT_EQ(Cell(kTradeEntered, 0, 2), "") << "no price before the memory is known";
    AnswerPrices({{"600001", {10.4, 1.2}}, {"600004", {10.9, -0.5}}});
    ASSERT_TRUE(PumpUntil([&] { return Cell(kTradeEntered, 1, 2) == "10.90"; }));
    // (11 - 10) / 10 is 10 percent; the current price of 10.90 would give 9.
    EXPECT_EQ(Cell(kTradeEntered, 1, 7), "10.00%") << "left today: against its exit price";
    frame_->posted.clear();
    CSSheetWnd& entered = view->Sheet(kTradeEntered);
    // One row of 24 below the header plus half a row lands in the middle of the second row, which
    // is 600004.
    const int y = entered.GetHeaderHeight() + 24 + 12;
    // Sent to the sheet itself, in its own coordinates; ClickView would send the click to the view
    // instead.
    entered.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, y));
    entered.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, y));
    Pump();
    EXPECT_EQ(frame_->posted, (std::vector<std::string>{"symbol 600004", "param SIGNAL_VJTRADE:5"}));
    frame_->posted.clear();
    entered.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, y));
    Pump();
    // A double click repeats the symbol and the strategy before it asks for the layout, so the
    // order of the three messages matters here.
    EXPECT_EQ(frame_->posted,
              (std::vector<std::string>{"symbol 600004", "param SIGNAL_VJTRADE:5", "layout 系统量化交易"}));

    // Buttons: lit while their sheet shows. A click in the lower half of a button does nothing.
    EXPECT_EQ(ViewPixel(186, 22), CVornakTradeView::kShownButton);
    EXPECT_EQ(ViewPixel(266, 22), CVornakTradeView::kHiddenButton);
    ClickView(301, 35);
    EXPECT_EQ(ViewPixel(266, 22), CVornakTradeView::kHiddenButton);
    ClickView(301, 15);
    EXPECT_TRUE(view->Sheet(kTradeLeft).IsWindowVisible());
    EXPECT_FALSE(view->Sheet(kTradeEntered).IsWindowVisible());
    EXPECT_EQ(ViewPixel(266, 22), CVornakTradeView::kShownButton);
    EXPECT_EQ(ViewPixel(186, 22), CVornakTradeView::kHiddenButton);
    // The lower pair has not moved: each pair switches its own two sheets.
    EXPECT_EQ(ViewPixel(186, 302), CVornakTradeView::kShownButton);
    ClickView(301, 290);
    EXPECT_EQ(ViewPixel(266, 302), CVornakTradeView::kShownButton);
    EXPECT_EQ(ViewPixel(186, 302), CVornakTradeView::kHiddenButton);
    // Both pairs go back to their first button, so the size checks and the picture start from the
    // opening state.
    ClickView(221, 290);
    ClickView(221, 15);

    // The lower sheets follow the view's height, never below zero.
    CRect held, client;
    view->GetClientRect(&client);
    view->Sheet(kTradeHeld).GetWindowRect(&held);
    view->ScreenToClient(&held);
    EXPECT_EQ(held, CRect(180, 310, 880, client.bottom - 1));
    // Only the message is sent and the window keeps its size. With a height of 200 the lower
    // sheets would end at 199, above their top of 310, so the height has to be held at 0 instead
    // of becoming -111.
    view->SendMessage(WM_SIZE, 0, MAKELPARAM(900, 200));
    view->Sheet(kTradeClosed).GetWindowRect(&held);
    EXPECT_EQ(held.Height(), 0);
    // The layout is put back to the full height before the picture is saved.
    view->SendMessage(WM_SIZE, 0, MAKELPARAM(900, 560));
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "trade_signal_view.png").empty());
}

}  // namespace

// The rank quote view against the quote peer: one request per ranking, the server's order, events
// of other rankings and parameters of other kinds ignored, unknown rankings, and the scroll bar
// in the strip under the sheet.
#include "board/tests/board_fixture.h"

#include <cstring>

#include "feed/session/messages/quote_messages.h"

namespace {

using boardtest::BoardView;

// Rank rows of {market, code}, in the server's order.
std::vector<_tag_RankData> RankRows(const std::vector<std::pair<uint8_t, std::string>>& rows) {
    std::vector<_tag_RankData> out;
    for (const auto& [market, code] : rows) {
        _tag_RankData r{};
        r.service_id = market;
        std::memcpy(r.symbol_id, code.data(), std::min(code.size(), sizeof r.symbol_id));
        out.push_back(r);
    }
    return out;
}

class RankView : public BoardView {
protected:
    CQVRankQuoteView& OpenRank(int w, int h, const std::function<void(CQVBaseView&)>& given = {}) {
        OpenBoard(w, h, "LocalRank", given);
        rank = dynamic_cast<CQVRankQuoteView*>(board_);
        board = rank;
        EXPECT_NE(rank, nullptr);
        return *rank;
    }
    static CQVParamSet RankParam(uint8_t market, const std::string& id) {
        CQVParamSet params;
        params.Add(new TQVParam<CSymbolInfo, QVPT_CMDSYMBOL>(CSymbolInfo(market, id)));
        return params;
    }
    // The rankings asked of the peer, as "market/id".
    std::vector<std::string> RanksAsked() {
        std::vector<std::string> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests())
            if (r.function_no == CRankDataRequest::FUNCID)
                out.push_back(std::to_string(r.service_id) + "/" + r.symbol);
        return out;
    }
    template <class Message>
    bool SendRanks(uint8_t market, const std::string& id, const std::vector<std::pair<uint8_t, std::string>>& rows) {
        Message message(0, CSymbolInfo(market, id));
        message.records = RankRows(rows);
        return sim_.Send(Message::FUNCID, market, id, boardtest::Body(message));
    }

    CQVRankQuoteView* rank = nullptr;
};

TEST_F(RankView, ARankingIsAskedForOnceAndListedInTheServersOrder) {
    OpenRank(900, 500);
    rank->ChangeParam(nullptr, RankParam(0x1A, "Rank_SuperTurn"));
    ASSERT_TRUE(PumpUntil([&] { return !RanksAsked().empty(); }));
    EXPECT_EQ(rank->GetCaption(), "大单强势");
    ASSERT_TRUE(SendRanks<CRankDataResponse>(0x1A, "Rank_SuperTurn", {{0x1A, "600007"}, {0x1B, "600003"}, {0x1A, "600001"}}));
    ASSERT_TRUE(PumpUntil([&] { return Sheet().GetItemCount() == 3; }));
    EXPECT_EQ(Codes(), (std::vector<std::string>{"600007", "600003", "600001"}));
    CSymbolInfo second;
    ASSERT_TRUE(rank->RowSymbol(1, second));
    EXPECT_EQ(second.service_id, 0x1B);

    // The same ranking again, and a parameter set holding a section only: nothing changes.
    rank->ChangeParam(nullptr, RankParam(0x1A, "Rank_SuperTurn"));
    rank->ChangeParam(nullptr, SectionParam(0x1A, 1, "A股"));
    Pump();
    EXPECT_EQ(rank->GetCaption(), "大单强势");
    EXPECT_EQ(Codes(), (std::vector<std::string>{"600007", "600003", "600001"}));

    // Another ranking's event is ignored; this ranking's broadcast replaces the list.
    ASSERT_TRUE(SendRanks<CRankDataBroadcast>(0x1A, "Rank_BigTurn", {{0x1A, "600009"}}));
    ASSERT_TRUE(SendRanks<CRankDataBroadcast>(0x1B, "Rank_SuperTurn", {{0x1A, "600010"}}));
    ASSERT_TRUE(SendRanks<CRankDataBroadcast>(0x1A, "Rank_SuperTurn", {{0x1A, "600002"}, {0x1A, "600004"}}));
    ASSERT_TRUE(PumpUntil([&] { return Sheet().GetItemCount() == 2; }));
    EXPECT_EQ(Codes(), (std::vector<std::string>{"600002", "600004"}));
    EXPECT_EQ(RanksAsked(), std::vector<std::string>{"26/Rank_SuperTurn"}) << "one request for the ranking";
}

// A view no one gives a ranking (its layout opened from the layout manager, a cell set to it)
// shows 大单强势 of the market of the symbol the user is on, else of the first market; a ranking
// that comes with its layout is the only one it asks for.
TEST_F(RankView, AViewGivenNoRankingShowsTheBigOrderRankingOfTheUsersMarket) {
    const struct {
        const char* what;
        CSymbolInfo current;
        const char* given;  // a ranking of market 1B handed over with the layout, or none
        const char* shown;  // market/ranking id
    } cases[] = {
        {"no symbol chosen", CSymbolInfo(), nullptr, "26/Rank_SuperTurn"},
        {"a symbol of 1B chosen", CSymbolInfo(0x1B, "600005"), nullptr, "27/Rank_SuperTurn"},
        {"a symbol of an unknown market chosen", CSymbolInfo(0x33, "600005"), nullptr, "26/Rank_SuperTurn"},
        {"a ranking given", CSymbolInfo(0x1A, "000001"), "Rank_BigTurn", "27/Rank_BigTurn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQVSession::SetCurrentSymbol(c.current);
        const size_t before = RanksAsked().size();
        OpenRank(900, 500, [&](CQVBaseView& view) {
            if (c.given)
                view.ChangeParam(nullptr, RankParam(0x1B, c.given));
        });
        const std::string shown = c.shown;
        const auto showing = [&] {
            const CSymbolInfo& r = rank->RankSymbol();
            return std::to_string(r.service_id) + "/" + r.symbol_id;
        };
        ASSERT_TRUE(PumpUntil([&] { return showing() == shown; })) << showing();
        Pump();
        // Each ranking is asked for once: a market's 大单强势 shown again is not asked again.
        std::vector<std::string> asked = RanksAsked();
        asked.erase(asked.begin(), asked.begin() + static_cast<long>(before));
        for (const std::string& a : asked)
            EXPECT_EQ(a, shown) << "another ranking asked for";
        EXPECT_EQ(rank->GetCaption(), c.given ? "热门强势" : "大单强势");
        ASSERT_TRUE(SendRanks<CRankDataResponse>(rank->RankSymbol().service_id, rank->RankSymbol().symbol_id,
                                                 {{0x1B, "600005"}}));
        EXPECT_TRUE(PumpUntil([&] { return Sheet().GetItemCount() == 1; })) << "no ranked row";
    }
    CQVSession::SetCurrentSymbol(CSymbolInfo());
}

TEST_F(RankView, RankingsAreCaptionedByTheirIdsAndUnknownOnesStillListed) {
    OpenRank(900, 500);
    const struct {
        const char* id;
        const char* caption;
    } cases[] = {
        {"Rank_SuperTurn", "大单强势"},
        {"Rank_BigTurn", "热门强势"},
        {"Rank_BigBuyTurn", "资金强势"},
        {"Rank_Other", "未知排名"},
    };
    for (const auto& c : cases) {
        rank->ChangeParam(nullptr, RankParam(0x1B, c.id));
        ASSERT_TRUE(PumpUntil([&] { return RanksAsked().size() && RanksAsked().back() == std::string("27/") + c.id; }));
        ASSERT_TRUE(SendRanks<CRankDataResponse>(0x1B, c.id, {{0x1B, "600005"}, {0x1B, "600006"}}));
        ASSERT_TRUE(PumpUntil([&] { return Sheet().GetItemCount() == 2; })) << c.id;
        EXPECT_EQ(rank->GetCaption(), c.caption);
        EXPECT_EQ(Codes(), (std::vector<std::string>{"600005", "600006"})) << c.id;
        rank->ChangeParam(nullptr, RankParam(0x1B, "Rank_Empty"));  // the next ranking starts from an empty list
        Pump();
        EXPECT_EQ(Sheet().GetItemCount(), 0);
    }
    // The old ranking is withdrawn from the subscription when another one is given.
    bool withdrawn = false;
    for (const CRegisterSymbolRequest& r : Registrations())
        for (const CSymbolInfo& s : r.removed)
            withdrawn = withdrawn || s == CSymbolInfo(0x1B, "Rank_SuperTurn");
    EXPECT_TRUE(withdrawn);
}

TEST_F(RankView, TheScrollBarRunsAlongTheStripUnderTheSheet) {
    OpenRank(900, 500);
    rank->ChangeParam(nullptr, RankParam(0x1A, "Rank_BigBuyTurn"));
    ASSERT_TRUE(PumpUntil([&] { return !RanksAsked().empty(); }));
    std::vector<std::pair<uint8_t, std::string>> rows;
    for (int n = 30; n >= 1; --n)
        rows.push_back({0x1A, boardtest::Stock(n).symbol_id});
    ASSERT_TRUE(SendRanks<CRankDataResponse>(0x1A, "Rank_BigBuyTurn", rows));
    ASSERT_TRUE(PumpUntil([&] { return Sheet().GetItemCount() == 30; }));
    AnswerVisible(Mixed);

    ASSERT_NE(rank->ScrollBar(), nullptr);
    CRect client = rank->GetClientRectangle(), sheet, bar;
    Sheet().GetWindowRect(&sheet);
    rank->ScrollBar()->GetWindowRect(&bar);
    rank->ScreenToClient(&sheet);
    rank->ScreenToClient(&bar);
    EXPECT_EQ(sheet, CRect(client.left, client.top, client.right, client.bottom - 15));
    EXPECT_EQ(bar, CRect(client.left, client.bottom - 15, client.right, client.bottom));
    EXPECT_TRUE(rank->ScrollBar()->IsWindowVisible());
    EXPECT_EQ(Sheet().GetScrollBarCtrl(SB_HORZ), rank->ScrollBar()) << "the sheet's horizontal bar is the view's";
    EXPECT_NE(Sheet().GetScrollBarCtrl(SB_VERT), rank->ScrollBar());
    EXPECT_FALSE(qvp::HeadlessDriver::SavePng(frame_->m_hWnd, "rank_view.png").empty());
}

}  // namespace

// The rank quote view.
#include "board/rank_quote_view.h"

#include <algorithm>
#include <cstring>

#include "feed/dm_api.h"
#include "feed/dm_signal_api.h"
#include "include/qv_param.h"

namespace {

const char kHScrollBitmap[] = "..\\Sys\\res\\hscroll.bmp";
constexpr DWORD kScrollBarStyle = 0x1800;  // the control's frame and gripper

struct tagRankCaption {
    const char* id;
    const char* caption;
};
// The order matters: OnOwnRanking takes entry 0 as the default ranking, so moving another row to
// the top changes what a view without a ranking opens with.
const tagRankCaption kRankCaptions[] = {
    {"Rank_SuperTurn", "大单强势"},
    {"Rank_BigTurn", "热门强势"},
    {"Rank_BigBuyTurn", "资金强势"},
};

}  // namespace

IMPLEMENT_DYNCREATE(CQVRankQuoteView, CQVBoard)

BEGIN_MESSAGE_MAP(CQVRankQuoteView, CQVBoard)
ON_REGISTERED_MESSAGE(SWRM_SCROLLBARCTRL, OnRankScrollBarCtrl)
ON_MESSAGE(CQVRankQuoteView::kOwnRankingMessage, OnOwnRanking)
END_MESSAGE_MAP()

CQVRankQuoteView::~CQVRankQuoteView() {
    // An empty symbol_id means no ranking was ever registered. Otherwise the one still held is
    // passed in the second list, the symbols to drop.
    if (!m_rankSymbol.symbol_id.empty())
        DM_RegisterSymbol({}, {m_rankSymbol});
    if (m_scrollBar && m_scrollBar->GetSafeHwnd())
        m_scrollBar->DestroyWindow();
}

// The id must match a table entry exactly, case included: "Rank_BigTurn" gives "热门强势", anything
// else the fallback text. The result becomes the view's caption, from which ShowRanks builds the
// columns.
std::string CQVRankQuoteView::RankCaption(const std::string& rank_id) {
    for (const tagRankCaption& c : kRankCaptions)
        if (rank_id == c.id)
            return c.caption;
    return "未知排名";
}

void CQVRankQuoteView::OnInitialUpdate() {
    CQVBoard::OnInitialUpdate();
    // Behind the layout's own parameters, as the board's own list: a ranking that came with the
    // layout is shown, not replaced.
    PostMessage(kOwnRankingMessage);
}

// Picks the market for the default ranking: that of the current symbol if its service is in the
// list, else the first service listed. With services {16, 32} and a current symbol in 8, market 16
// is used. With no services the view stays without a ranking.
LRESULT CQVRankQuoteView::OnOwnRanking(WPARAM, LPARAM) {
    if (!m_rankSymbol.symbol_id.empty())
        return 0;
    CSymbolInfo current;
    CQVSession::GetCurrentSymbol(current);
    std::vector<unsigned char> services;
    DM_bGetAllServiceID(services);
    unsigned char market = 0;
    if (!current.symbol_id.empty() &&
        std::find(services.begin(), services.end(), current.service_id) != services.end())
        market = current.service_id;
    else if (!services.empty())
        market = services.front();
    else
        return 0;
    CQVParamSet params;
    params.Add(new TQVParam<CSymbolInfo, QVPT_CMDSYMBOL>(CSymbolInfo(market, kRankCaptions[0].id)));
    // Going through ChangeParam keeps registration, caption and first fill on one path.
    ChangeParam(this, params);
    return 0;
}

int CQVRankQuoteView::OnCreate(CREATESTRUCT* cs) {
    // The bar is made before the base class's OnCreate, so a request for it that arrives during
    // that call already finds it.
    if (!m_scrollBar) {
        m_scrollBar = std::make_unique<CSScrollBar>();
        if (m_scrollBar->Create(WS_CHILD | kScrollBarStyle, CRect(10, 10, 100, 20), this, kScrollBarId)) {
            m_scrollBar->SetCtrlBitmap(kHScrollBitmap, TRUE);
            m_scrollBar->ShowWindow(SW_SHOW);
        }
    }
    return CQVBoard::OnCreate(cs);
}

void CQVRankQuoteView::OnSize(UINT type, int cx, int cy) {
    CQVBoard::OnSize(type, cx, cy);
    const CRect& client = GetClientRectangle();
    // Runs after the base class's own sizing and overrides the sheet's place, leaving the bottom
    // strip to the bar. In a client shorter than the strip the sheet gets height 0 and the bar
    // starts at the top.
    const int sheet_height = std::max(0, client.Height() - kScrollStrip);
    if (Sheet().GetSafeHwnd())
        Sheet().MoveWindow(client.left, client.top, client.Width(), sheet_height, TRUE);
    if (m_scrollBar && m_scrollBar->GetSafeHwnd())
        m_scrollBar->MoveWindow(client.left, client.top + sheet_height, client.Width(), kScrollStrip, TRUE);
}

LRESULT CQVRankQuoteView::OnRankScrollBarCtrl(WPARAM wparam, LPARAM lparam) {
    auto* request = reinterpret_cast<tagSScrollBarCtrlStr*>(lparam);
    if (!request)
        return 0;
    // Only the horizontal bar is replaced; any other orientation is answered with null. The view
    // keeps ownership of the bar it hands out.
    if (request->nOp == SSBC_GETBAR)
        request->pScrollBar = wparam == SB_HORZ ? m_scrollBar.get() : nullptr;
    else if (request->nOp == SSBC_INFOCHANGE)
        request->p = 0;
    return 0;
}

void CQVRankQuoteView::ChangeParam(const CView*, const CQVParamSet& params) {
    for (int i = 0; i < params.GetCount(); ++i) {
        const CQVParam* p = params.GetParam(i);
        if (!p || p->GetType() != QVPT_CMDSYMBOL)
            continue;
        const CSymbolInfo& rank = static_cast<const TQVParam<CSymbolInfo, QVPT_CMDSYMBOL>*>(p)->m_value;
        // The ranking already shown is skipped, so sending it again neither rebuilds the list nor
        // scrolls it to the top.
        if (rank.service_id == m_rankSymbol.service_id && rank.symbol_id == m_rankSymbol.symbol_id)
            continue;
        std::vector<CSymbolInfo> remove;
        if (!m_rankSymbol.symbol_id.empty())
            remove.push_back(m_rankSymbol);
        DM_RegisterSymbol({rank}, remove);
        m_rankSymbol = rank;
        // Must come before ShowRanks, which reads the caption back to choose the column set.
        SetCaption(RankCaption(rank.symbol_id));
        std::vector<_tag_RankData> ranks;
        DM_GetRankData(ranks, rank.service_id, rank.symbol_id, true);
        ShowRanks(ranks);
        // Only a change of ranking scrolls to the top; later updates of the same ranking arrive
        // through vRecvNewRankData and don't post this.
        Sheet().PostMessage(WM_VSCROLL, SB_TOP, 0);
    }
}

void CQVRankQuoteView::vRecvNewRankData(const CSymbolInfo& symbol, const std::vector<_tag_RankData>& rows,
                                        const std::vector<CSymbolInfo>&) {
    // Both market and id must match, since the same ranking id can exist in several markets.
    if (m_rankSymbol.symbol_id.empty() || symbol.service_id != m_rankSymbol.service_id ||
        symbol.symbol_id != m_rankSymbol.symbol_id)
        return;
    ShowRanks(rows);
}

void CQVRankQuoteView::vRecvRankDataRecovery(const CSymbolInfo& symbol, const std::vector<_tag_RankData>& rows,
                                             const std::vector<CSymbolInfo>& symbols) {
    vRecvNewRankData(symbol, rows, symbols);
}

// Each ranking replaces the list: columns rebuilt (sort and selection cleared), rows in the
// server's order.
void CQVRankQuoteView::ShowRanks(const std::vector<_tag_RankData>& ranks) {
    BuildColumnSet(GetCaption());
    std::vector<CSymbolInfo> symbols;
    symbols.reserve(ranks.size());
    // strnlen bounds the read to the array, so an id that fills it without a terminating zero is
    // still taken whole and no further.
    for (const _tag_RankData& r : ranks)
        symbols.emplace_back(r.service_id, std::string(r.symbol_id, strnlen(r.symbol_id, sizeof r.symbol_id)));
    FillRows(symbols, {});
    RefreshVisibleRows();
}

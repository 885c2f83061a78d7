// The index quote of the information bar.
#include "views/ticker/index_ib_obj.h"

#include <memory>

#include "base/item_rw.h"
#include "feed/dm_api.h"
#include "feed/dm_memory_api.h"
#include "include/qv_message.h"
#include "include/qv_param.h"
#include "platform/gfx/gdi.h"
#include "util/message_records.h"
#include "util/profile_helpers.h"
#include "util/settings_functions.h"
#include "util/view_messages.h"
#include "views/ticker/info_status_bar.h"

// Shows one index at a time and steps through the child keys of its node. Advance picks the
// service and symbol, RegisterShown subscribes to them, and the data events merely invalidate the
// cell. The values are not kept: DrawContent calls ReadQuote at each paint and gets them from the
// quote memory. The symbol therefore has to be registered before a paint can show figures while
// connected.
IMPLEMENT_DYNAMIC(CQVIndexIBObj, CQVBaseIBObj)

namespace {

// Price comes under one of two items: ReadQuote asks for kItemIndexPrice when the symbol is an
// index and for kItemPrice otherwise.
constexpr uint16_t kItemName = 2020, kItemIndexPrice = 505, kItemPrice = 125, kItemChange = 184,
                   kItemChangePercent = 185, kItemAmount = 420;

}  // namespace

CQVIndexIBObj::CQVIndexIBObj(CQVInfoStatusBar* bar, CQVAttrTreeNode* node, CQVTickerSptGrid* cell)
    : CQVBaseIBObj(bar, node, cell) {
    m_pFont = QV_GetSysFont("Song16_B");
    // Must come before the registration below, which reads the service and symbol set here.
    Advance();
    // A bar made after the logon would otherwise wait for the next recovery to show anything.
    if (DM_bIsConnect())
        RegisterShown();
    // Seconds become milliseconds: a ScrollWait of 5 gives 5000. With 0 or less no timer is set
    // and the first index stays.
    m_nWaitMs = QVS_GetIntAttr(node, "ScrollWait", 0) * 1000;
    if (m_nWaitMs > 0 && bar && bar->GetSafeHwnd())
        m_nTimer = bar->SetTimer(bar->TimerIdOf(bar->ObjectCount()), static_cast<UINT>(m_nWaitMs), nullptr);
}

// The timer belongs to the bar's window, so it can be killed only while that window exists; the
// bar deletes its objects in OnDestroy for this reason among others.
CQVIndexIBObj::~CQVIndexIBObj() {
    if (m_nTimer && m_pBar && m_pBar->GetSafeHwnd())
        m_pBar->KillTimer(m_nTimer);
    DelClientData(this);
    UnregisterSymbol();
}

// With children A, B and C the calls give A, B, C, A. A single child follows itself. Without
// children the service and symbol keep their present values.
void CQVIndexIBObj::Advance() {
    CQVAttrTreeNode* next = m_pCurrent ? QVS_GetKeySibling(m_pCurrent) : nullptr;
    if (!next)
        next = QVS_GetKeyFirstChild(m_pNode);
    if (!next)
        return;
    m_pCurrent = next;
    m_nService = static_cast<uint8_t>(QVS_GetIntAttr(next, "Service", 0));
    m_strSymbol = QVS_GetStringAttr(next, "Symbol", "");
}

void CQVIndexIBObj::RegisterShown() {
    RegisterSymbol({Shown()}, GetRegisteredSymbols());
}

// Registration follows Advance because it takes whatever Shown returns then; without it ReadQuote
// would give an empty quote for the new index while connected.
void CQVIndexIBObj::OnTimer(UINT_PTR) {
    if (!DM_bIsConnect())
        return;
    Advance();
    RegisterShown();
    Draw(nullptr);
}

// The arguments are not looked at: a recovery of whichever market registers the shown index again.
void CQVIndexIBObj::vRecvMarketStatusRecovery(const CSymbolInfo&, const CMarketStatus&) {
    RegisterShown();
    Draw(nullptr);
}

// The record itself is not used; the repaint reads the quote memory. Other symbols cause no
// repaint.
void CQVIndexIBObj::vRecvNewMemory(const CSymbolInfo& symbol, const qvb::recordset&) {
    if (symbol == Shown())
        Draw(nullptr);
}

void CQVIndexIBObj::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (symbol == Shown())
        Draw(nullptr);
}

// Gives the default quote, with an empty name and zeros, when the symbol is not registered while
// connected or the read fails. Offline the registration is not required, so remembered values can
// still be shown.
qvticker::IndexQuote CQVIndexIBObj::ReadQuote(int* decimals) const {
    qvticker::IndexQuote quote;
    int digits = 2, unit = 1;
    uint8_t section = 0;
    DM_GetSectionIDBySymbolID(section, m_nService, m_strSymbol);
    QV_GetBaseUnitBySectionID(m_nService, section, digits, unit, m_strSymbol);
    // Set ahead of the early returns, so the caller can format an empty quote too.
    if (decimals)
        *decimals = digits;
    const bool connected = DM_bIsConnect();
    if (!DM_bIsSymbolRegistered(m_nService, m_strSymbol) && connected)
        return quote;
    const uint16_t price = DM_bSymbolIsIndex(m_nService, m_strSymbol) ? kItemIndexPrice : kItemPrice;
    qvb::recordset records;
    // A result of 100 or more is taken as a failure.
    if (DM_GetMemoryByItemNo(records, {Shown()}, {kItemName, price, kItemChange, kItemChangePercent, kItemAmount},
                             connected) >= 100)
        return quote;
    // Fields are matched by item number, not by position. An item that is absent keeps its
    // default, and a later record overwrites an earlier one.
    for (unsigned r = 0; r < records.get_reccount(); ++r) {
        const uint8_t* record = records.get_record(static_cast<int>(r));
        for (int f = 0; record && f < records.get_fieldcount(); ++f) {
            const qvb::fieldinfo* field = records.get_fieldinfo(f);
            if (!field)
                continue;
            const CItemReader reader(record + field->offset, field->type, field->length, static_cast<uint8_t>(digits));
            switch (field->itemno) {
            case kItemName:
                reader.Read(quote.name);
                break;
            case kItemIndexPrice:
            case kItemPrice:
                reader.Read(quote.price);
                break;
            case kItemChange:
                reader.Read(quote.change);
                break;
            case kItemChangePercent:
                reader.Read(quote.changePercent);
                break;
            case kItemAmount:
                reader.Read(quote.amount);
                break;
            default:
                break;
            }
        }
    }
    return quote;
}

void CQVIndexIBObj::DrawContent(CDC* dc, const CRect& rect) {
    const COLORREF bk = m_pBar ? m_pBar->BkColor() : 0;
    dc->FillSolidRect(&rect, bk);
    ScopedSaveDC saved(*dc);
    dc->SetBkMode(TRANSPARENT);
    if (m_pFont)
        dc->SelectObject(m_pFont);
    int decimals = 2;
    const qvticker::IndexQuote quote = ReadQuote(&decimals);
    // Integer division; the last column runs to the right edge and takes the remainder. A width of
    // 503 gives w = 100 and an amount column of 103.
    const int w = rect.Width() / 5;
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    const COLORREF value = QV_GetSysColor("Value", RGB(255, 255, 0));
    // One sign colours price, change and percent alike, so the three cannot disagree.
    const int sign = qvticker::ChangeSign(quote);
    const COLORREF moved = sign > 0   ? QV_GetSysColor("Up", RGB(255, 0, 0))
                           : sign < 0 ? QV_GetSysColor("Down", RGB(0, 255, 0))
                                      : QV_GetSysColor("Equal", RGB(255, 255, 255));
    struct Piece {
        std::string text;
        CRect at;
        UINT align;
        COLORREF colour;
    };
    const Piece pieces[] = {
        {quote.name, rect, DT_LEFT, value},
        {qvticker::PriceText(quote, decimals), CRect(rect.left + w, rect.top, rect.left + 2 * w, rect.bottom),
         DT_CENTER, moved},
        {qvticker::ChangeText(quote, decimals), CRect(rect.left + 2 * w, rect.top, rect.left + 3 * w, rect.bottom),
         DT_CENTER, moved},
        {qvticker::PercentText(quote), CRect(rect.left + 3 * w, rect.top, rect.left + 4 * w, rect.bottom), DT_CENTER,
         moved},
        {qvticker::AmountText(quote.amount), CRect(rect.left + 4 * w, rect.top, rect.right, rect.bottom), DT_RIGHT,
         value},
    };
    for (const Piece& piece : pieces) {
        // DrawText takes a rectangle it may change, and the pieces are const, so it gets a copy.
        CRect at = piece.at;
        dc->SetTextColor(piece.colour);
        dc->DrawText(piece.text, &at, line | piece.align);
    }
}

void CQVIndexIBObj::OnLButtonDblClk(CPoint) {
    CWnd* frame = m_pBar ? m_pBar->GetParent() : nullptr;
    if (!frame || !frame->GetSafeHwnd())
        return;
    auto layout = std::make_unique<tagQVMessageStr>();
    layout->params.Add(new TQVParam<std::string, QVPT_LAYOUT>("系统分时图"));
    // Messages posted to one window arrive in posting order, so the frame gets the layout change
    // before the symbol meant for it. Each message's ownership goes to PostOwned.
    PostOwned(frame->GetSafeHwnd(), QVRWM_CHANGE_LAYOUT, 0, std::move(layout));
    auto symbol = std::make_unique<tagQVMessageStr>();
    symbol->params.Add(new TQVParam<CSymbolInfo, QVPT_SYMBOL>(Shown()));
    PostOwned(frame->GetSafeHwnd(), QVRWM_CHANGE_SYMBOL, 0, std::move(symbol));
}

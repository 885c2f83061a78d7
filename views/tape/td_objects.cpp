// The quote panel's separator, title, recent-trades strip and view object.
#include "views/tape/td_objects.h"
#include "views/tape/internal/tape_items.h"

#include "base/item_rw.h"
#include "feed/dm_memory_api.h"
#include "feed/dms_api.h"
#include "include/qv_block_info.h"
#include "pane/base_view.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"
#include "views/tape/trade_table_view.h"

namespace {
const char kSelfSelectedBlock[] = "自选股";

// A LineColor in the settings wins; the shared border colour is used only when the attribute is
// absent.
COLORREF LineColourOf(CQVAttrTreeNode* node) {
    return QVS_HasAttr(node, "LineColor") ? QVS_GetColorAttr(node, "LineColor", 0xFFFFFF)
                                          : QV_GetSysColor("Border", 150);
}
}  // namespace

// ---- separator ----

CQVSeperatorTdObj::CQVSeperatorTdObj(CQVBaseView* owner, CQVAttrTreeNode* node) : CQVBaseTdObj(owner, node) {
    ReadSettings(node);
}

void CQVSeperatorTdObj::Reset() {
    m_nHeight = -1;
    m_nLineWidth = 0;
    m_clrLine = 0;
}

void CQVSeperatorTdObj::ReadSettings(CQVAttrTreeNode* node) {
    m_pNode = node;
    Reset();
    m_nHeight = QVS_GetIntAttr(node, "Height", 0);
    m_nLineWidth = QVS_GetIntAttr(node, "LineWidth", 0);
    m_clrLine = LineColourOf(node);
}

void CQVSeperatorTdObj::DrawContent(CDC* dc) {
    ScopedSaveDC saved(*dc);
    FillBackground(*dc);
    // A width of zero or less makes the separator a plain gap in the background colour.
    if (m_nLineWidth <= 0)
        return;
    CPen pen(PS_SOLID, m_nLineWidth, m_clrLine);
    // Declared after the pen so that it is destroyed first: the pen must be out of the device
    // context before it is deleted.
    ScopedSelectObject selected(*dc, pen);
    // The line is centred by the configured height: with the top at 100 and a height of 9 it runs
    // at 104.
    const int y = m_rect.top + m_nHeight / 2;
    dc->MoveTo(m_rect.left, y);
    dc->LineTo(m_rect.right, y);
}

// ---- symbol title ----

CQVSymbolTitleTdObj::CQVSymbolTitleTdObj(CQVBaseView* owner, CQVAttrTreeNode* node)
    : CQVBaseDataTdObj(owner, node) {
    ReadSettings(node);
}

void CQVSymbolTitleTdObj::ReadSettings(CQVAttrTreeNode* node) {
    m_pNode = node;
    m_nHeight = QVS_GetIntAttr(node, "Height", 0);
    m_strName.clear();
}

void CQVSymbolTitleTdObj::ChangeSymbol(const CSymbolInfo& symbol) {
    if (symbol.service_id == m_symbol.service_id && symbol.symbol_id == m_symbol.symbol_id)
        return;
    m_symbol = symbol;
    // Membership of the block is looked up once per change of symbol and kept for NameColour. It
    // is set before LoadName, which calls Draw.
    m_bSelfSelected = DMS_bHaveBlockSymbolRelationship(CBlockInfo(kSelfSelectedBlock, ""), symbol) ? 1 : 0;
    RegisterSymbol({symbol}, GetRegisteredSymbols());
    LoadName(true);
}

void CQVSymbolTitleTdObj::vRecvMemoryRecovery(const CSymbolInfo& symbol) {
    if (symbol == m_symbol)
        LoadName(false);
}

void CQVSymbolTitleTdObj::LoadName(bool request) {
    // Cleared before the read, so that a failure can't leave the previous symbol's name beside the
    // new id.
    m_strName.clear();
    qvb::recordset records;
    // On failure the title is still drawn, with the id alone. A later vRecvMemoryRecovery for the
    // symbol tries the name again.
    if (DM_GetMemoryByItemNo(records, {m_symbol}, {tape_items::kName}, request) >= 100) {
        Draw(nullptr);
        return;
    }
    const qvb::fieldinfo* field = records.get_fieldcount() > 0 ? records.get_fieldinfo(0) : nullptr;
    if (!field || field->itemno != tape_items::kName)
        return;
    if (records.get_reccount() > 0)
        CItemReader(records.get_record(0) + field->offset, field->type, field->length, 0).Read(m_strName);
    Draw(nullptr);
}

COLORREF CQVSymbolTitleTdObj::IdColour() const {
    return QV_GetSysColor("Value", 0x00FFFF);
}

COLORREF CQVSymbolTitleTdObj::NameColour() const {
    return m_bSelfSelected ? QV_GetSysColor("SelfSymValue", 0xF4E202) : IdColour();
}

void CQVSymbolTitleTdObj::DrawContent(CDC* dc) {
    ScopedSaveDC saved(*dc);
    // The font has to be selected before the text is measured below, as the name's position
    // depends on its digit width.
    if (m_pFont)
        dc->SelectObject(m_pFont);
    FillBackground(*dc);
    dc->SetBkMode(TRANSPARENT);
    const UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    RECT id{m_rect.left + 30, m_rect.top, m_rect.right, m_rect.bottom};
    dc->SetTextColor(IdColour());
    dc->DrawText(m_symbol.symbol_id, &id, format);
    // Four times the width of "00" leaves room for eight digits, so the name starts at the same
    // place whatever the id's length. After a six-digit id there is a gap of two digits.
    RECT name{m_rect.left + 30 + 4 * dc->GetTextExtent(std::string("00")).cx, m_rect.top, m_rect.right,
              m_rect.bottom};
    dc->SetTextColor(NameColour());
    dc->DrawText(m_strName, &name, format);
}

// ---- recent-trades strip ----

CQVTickTdObj::CQVTickTdObj(CQVBaseView* owner, CQVAttrTreeNode* node) : CQVBaseDataTdObj(owner, node) {
    ReadSettings(node);
}

void CQVTickTdObj::ReadSettings(CQVAttrTreeNode* node) {
    m_pNode = node;
    m_nHeight = QVS_GetIntAttr(node, "Height", 0);
}

void CQVTickTdObj::DrawContent(CDC* dc) {
    FillBackground(*dc);
}

// ---- view object ----

CQVPaneTdObj::CQVPaneTdObj(CQVBaseView* owner, CQVAttrTreeNode* node) : CQVBaseTdObj(owner, node) {
    ReadSettings(node);
}

// The child view isn't freed with this object, so it has to be given back to the owner here.
CQVPaneTdObj::~CQVPaneTdObj() {
    Reset();
}

// The child was made by the owner's CreateView and is destroyed through the owner as well.
// Clearing the pointer makes a second call harmless and lets ReadSettings create a child again.
void CQVPaneTdObj::Reset() {
    if (m_pChild && m_pOwner)
        m_pOwner->DestroyView(m_pChild);
    m_pChild = nullptr;
}

void CQVPaneTdObj::ReadSettings(CQVAttrTreeNode* node) {
    m_pNode = node;
    m_nHeight = QVS_GetIntAttr(node, "Height", 0);
    // An existing child is kept when the settings are read again. The class name and the index
    // choice are therefore read only while there is no child, and a changed ClassName takes effect
    // only after Reset.
    if (!m_pChild && m_pOwner) {
        m_bIndex = QVS_GetStringAttr(node, "ChangeSymbol", "") == "Index" ? 1 : 0;
        const std::string className = QVS_GetStringAttr(node, "ClassName", "");
        // The cast gives null for anything that isn't a CQVBaseView, and the other methods then
        // treat the object as having no child.
        if (!className.empty())
            m_pChild = dynamic_cast<CQVBaseView*>(m_pOwner->CreateView(className, nullptr));
    }
    if (auto* list = dynamic_cast<CQVTradeTableView*>(m_pChild); list && list->GetSafeHwnd()) {
        const std::string name = list->GetClassName();
        // Only the tick and price-volume lists are made compact. The names are compared by prefix,
        // so longer class names that begin the same way are included.
        if (name.rfind("CQVTickView", 0) == 0 || name.rfind("CQVPriceVolumeView", 0) == 0) {
            list->SetColumnSetting(1);
            list->RecalcLayout();
            list->SetCompact(true);
            list->RecalcLayout();
        }
    }
    RecalcLayout();
}

void CQVPaneTdObj::RecalcLayout() {
    if (m_pChild && m_pChild->GetSafeHwnd()) {
        // The child is a window of its own and doesn't follow m_rect by itself, so it is moved and
        // repainted here.
        m_pChild->MoveWindow(CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom));
        m_pChild->Invalidate(FALSE);
    }
}

// Picks the index by service and keeps the service: a symbol of service 26 gives 399001 in service
// 26. Services not listed give an empty id.
CSymbolInfo CQVPaneTdObj::MainIndexOf(const CSymbolInfo& symbol) {
    switch (symbol.service_id) {
        case 8:
        case 26: return CSymbolInfo(symbol.service_id, "399001");
        case 14:
        case 27: return CSymbolInfo(symbol.service_id, "000001");
        default: return CSymbolInfo(symbol.service_id, "");
    }
}

void CQVPaneTdObj::ChangeSymbol(const CSymbolInfo& symbol) {
    if (!m_pChild || !m_pChild->GetSafeHwnd())
        return;
    // With the index setting on, the child follows the index of the symbol's service, not the
    // symbol itself. Two symbols of one service then lead to the same index.
    m_pChild->ChangeSymbol(nullptr, m_bIndex ? MainIndexOf(symbol) : symbol);
}

void CQVPaneTdObj::DrawContent(CDC* dc) {
    FillBackground(*dc);
}

// The quote panel view.
#include "views/tape/trade_ment_view.h"

#include "feed/dm_memory_api.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/thread_check.h"
#include "util/settings_functions.h"
#include "views/tape/table_pane_td_obj.h"
#include "views/tape/td_objects.h"

namespace {

// Builds and shows the quote panel of one symbol from settings. A symbol change picks the settings
// root; when the service or the index kind changes, the pages bar is reloaded and the page built
// again, otherwise the present objects just get the new symbol. BuildPage turns the children of
// the configuration key into drawing objects, which RecalcClient stacks above the bar and OnDraw
// paints in order. A click on a tab leads back to BuildPage with that tab's CmdID. Settings nodes
// identify the objects, so those on both the old and the new page are kept.
struct ObjectKind {
    // Compared with the start of the key name, so "ST" also takes a key named "ST2".
    const char* prefix;
    const char* font;  // null: none set
    std::unique_ptr<CQVBaseTdObj> (*make)(CQVBaseView*, CQVAttrTreeNode*);
};

// Gives each object class the same function signature, so that the table below can hold plain
// function pointers.
template <class T>
std::unique_ptr<CQVBaseTdObj> Make(CQVBaseView* owner, CQVAttrTreeNode* key) {
    return std::make_unique<T>(owner, key);
}

// Tried in order; the first prefix that matches decides.
const ObjectKind kObjectKinds[] = {
    {"ST", "Song16_N", &Make<CQVSymbolTitleTdObj>}, {"Sep", nullptr, &Make<CQVSeperatorTdObj>},
    {"TableP", "Song14_N", &Make<CQVTablePaneTdObj>}, {"RT", "Song14_N", &Make<CQVTickTdObj>},
    {"CV", nullptr, &Make<CQVPaneTdObj>},
};

// A key without "Page" belongs to every page. With "Page" set to "1,3" it is built for command 3
// but not for 2, nor for 0, the page used when there is no bar.
bool OnPage(CQVAttrTreeNode* key, int cmdId) {
    if (!QVS_HasAttr(key, "Page"))
        return true;
    const std::string pages = QVS_GetStringAttr(key, "Page", "");
    for (const std::string& piece : QV_StringSplitWith(pages, ","))
        if (QV_StringToInt(piece, nullptr) == cmdId)
            return true;
    return false;
}

bool IsIndex(const CSymbolInfo& symbol) {
    return DM_bSymbolIsIndex(symbol.service_id, symbol.symbol_id);
}

}  // namespace

IMPLEMENT_DYNCREATE(CQVTradeMentView, CQVBaseView)

CQVTradeMentView::CQVTradeMentView() : m_uiThread(GetCurrentThreadId()) {}

CQVTradeMentView::~CQVTradeMentView() = default;

// The index test comes first: an index gets "TradeViewIndex" even when its service is one of those
// listed below.
std::string CQVTradeMentView::RootOf(const CSymbolInfo& symbol) {
    if (IsIndex(symbol))
        return "TradeViewIndex";
    switch (symbol.service_id) {
        case 0x31:
        case 0x3B:
        case 0x3C:
        case 0x3D:
        case 0x40: return "TradeViewMeta";
        default: return "TradeViewStock";
    }
}

// Null until a symbol has set the root; callers must check, since the settings may also lack the
// key.
CQVAttrTreeNode* CQVTradeMentView::ConfigKey() const {
    return m_strRoot.empty() ? nullptr : QVS_GetKey(m_strRoot, GetClassName());
}

// ---- symbol and configuration ----

void CQVTradeMentView::ChangeSymbol(const CView*, const CSymbolInfo& symbol) {
    QV_DCHECK_ON_THREAD(m_uiThread);
    if (symbol.service_id == m_symbol.service_id && symbol.symbol_id == m_symbol.symbol_id)
        return;
    // Must be set before Rebuild, which finds its configuration through the root.
    m_strRoot = RootOf(symbol);
    const bool hasSymbol = m_symbol.service_id != 0 || !m_symbol.symbol_id.empty();
    // m_symbol must still hold the previous symbol here, as the comparison needs it. Objects made
    // by Rebuild therefore get the old symbol first and the new one from the loop below.
    if (!hasSymbol || m_symbol.service_id != symbol.service_id || IsIndex(m_symbol) != IsIndex(symbol))
        Rebuild();
    m_symbol = symbol;
    for (const auto& object : m_objects)
        object->ChangeSymbol(symbol);
}

void CQVTradeMentView::ChangeParam(const CView*, const CQVParamSet&) {}

void CQVTradeMentView::Rebuild() {
    LoadPagesBar();
    m_nCurrentPage = 0;
    // Without this BuildPage would return at once whenever the new page has the same number as the
    // old, for example 0 and 0.
    m_bPageBuilt = false;
    // Read after LoadPagesBar, because the new bar's selection decides the page; with no bar or no
    // selection it is page 0.
    const CQVPageTabChart::_tagPageStr* page = m_pPagesBar ? m_pPagesBar->Selected() : nullptr;
    BuildPage(page ? page->CmdID : 0);
}

void CQVTradeMentView::LoadPagesBar() {
    CQVAttrTreeNode* key = ConfigKey();
    if (!key)
        return;
    m_pPagesBar.reset();
    m_nPagesBarHeight = 0;
    CQVAttrTreeNode* pages = QVS_GetKey(key, "Pages");
    // A configuration without "Pages" has no bar, and the height of 0 set above leaves the whole
    // area to the objects.
    if (!pages)
        return;
    m_nPagesBarHeight = QVS_GetIntAttr(pages, "Height", 0);
    m_pPagesBar = std::make_unique<CQVPageTabChart>(this, pages);
    m_pPagesBar->SetFont(QV_GetSysFont("Song14_N"));
    m_pPagesBar->SetBkColor(QV_GetSysColor("ViewBk", 0));
}

std::unique_ptr<CQVBaseTdObj> CQVTradeMentView::MakeObject(CQVAttrTreeNode* key) const {
    const std::string name = QVS_GetKeyName(key);
    for (const ObjectKind& kind : kObjectKinds) {
        // True when the name does not begin with the prefix: rfind from position 0 can match only
        // there.
        if (name.rfind(kind.prefix, 0) != 0)
            continue;
        std::unique_ptr<CQVBaseTdObj> object = kind.make(const_cast<CQVTradeMentView*>(this), key);
        if (kind.font)
            object->SetFont(QV_GetSysFont(kind.font));
        return object;
    }
    // Not an error: children that are no drawing objects, such as "Pages", end here and BuildPage
    // skips them.
    return nullptr;
}

void CQVTradeMentView::BuildPage(int cmdId) {
    if (m_bPageBuilt && cmdId == m_nCurrentPage)
        return;
    m_nCurrentPage = cmdId;
    m_bPageBuilt = true;
    CQVAttrTreeNode* config = ConfigKey();
    if (!config)
        return;
    const COLORREF bk = QV_GetSysColor("ViewBk", 0);
    std::vector<std::unique_ptr<CQVBaseTdObj>> built;
    for (CQVAttrTreeNode* key = QVS_GetKeyFirstChild(config); key; key = QVS_GetKeySibling(key)) {
        if (!OnPage(key, cmdId))
            continue;
        std::unique_ptr<CQVBaseTdObj> object;
        // An object made from the same node is moved over with its state instead of being made
        // again. The move leaves a null in m_objects, hence the test of old before its node is
        // read.
        for (auto& old : m_objects)
            if (old && old->GetNode() == key)
                object = std::move(old);
        if (!object)
            object = MakeObject(key);
        if (!object)
            continue;
        object->SetBkColor(bk);
        built.push_back(std::move(object));
    }
    m_objects = std::move(built);  // the old objects not kept go here
    // Kept and new objects alike get the symbol, then a new layout, since their neighbours may
    // have changed.
    for (const auto& object : m_objects)
        object->ChangeSymbol(m_symbol);
    RecalcClient();
}

// ---- layout and drawing ----

void CQVTradeMentView::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    RecalcLayout();
}

void CQVTradeMentView::RecalcLayout() {
    QV_DCHECK_ON_THREAD(m_uiThread);
    CRect client;
    GetClientRect(&client);
    // The panel has no caption, so the client area is the whole window and starts at 0,0; the copy
    // in OnDraw relies on that.
    m_rcCaption = CRect(0, 0, 0, 0);
    m_rcClient = client;
    InitMemDC(client);
    RecalcClient();
}

void CQVTradeMentView::RecalcClient() {
    RECT area = m_rcClient;
    if (m_pPagesBar) {
        // The bar takes the bottom strip: with an area from 0 to 400 and a height of 24 it lies at
        // 376 to 400, and the objects share 0 to 376.
        m_pPagesBar->SetRect(RECT{area.left, area.bottom - m_nPagesBarHeight, area.right, area.bottom});
        area.bottom -= m_nPagesBarHeight;
    }
    StackTdObjects(m_objects, area);
    // A symbol can arrive before the window exists; the layout is then computed but there is
    // nothing to repaint.
    if (GetSafeHwnd())
        InvalidateRect(&m_rcClient, FALSE);
}

COLORREF CQVTradeMentView::EmptyTextColour() {
    return QV_GetSysColor("Text", 0xFFFFFF);
}

void CQVTradeMentView::OnDraw(CDC* dc) {
    QV_DCHECK_ON_THREAD(m_uiThread);
    CDC* mem = GetMemDC();
    CDC& target = mem ? *mem : *dc;
    {
        // Restores the font, colours and mode at the end of this block, before the copy to the
        // screen.
        ScopedSaveDC saved(target);
        for (const auto& object : m_objects)
            object->Draw(&target);
        if (m_objects.empty()) {
            target.FillSolidRect(&m_rcClient, QV_GetSysColor("ViewBk", 0));
            // A blank column looks like a view that failed: say that there is nothing to show.
            if (CFont* font = QV_GetSysFont(""))
                target.SelectObject(font);
            target.SetTextColor(EmptyTextColour());
            target.SetBkMode(TRANSPARENT);
            CRect line(m_rcClient.left + 4, m_rcClient.top + 4, m_rcClient.right - 4, m_rcClient.top + 28);
            target.DrawText(kEmptyText, &line, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        // Drawn last, because the fill for an empty panel covers the bar's strip too.
        if (m_pPagesBar)
            m_pPagesBar->Draw(target);
    }
    if (mem)
        dc->BitBlt(m_rcClient.left, m_rcClient.top, m_rcClient.Width(), m_rcClient.Height(), mem, 0, 0, SRCCOPY);
}

// ---- window ----

void CQVTradeMentView::OnDestroy() {
    CQVBaseView::OnDestroy();
    m_pPagesBar.reset();
    m_objects.clear();
}

void CQVTradeMentView::OnLButtonDown(UINT flags, CPoint point) {
    QV_DCHECK_ON_THREAD(m_uiThread);
    if (m_pPagesBar) {
        CQVPageTabChart::_tagPageStr* page = m_pPagesBar->HitTest(point);
        if (page && !page->selected) {
            m_pPagesBar->Select(page);
            // A tab with CmdID 0 is only marked as selected, and the click goes on to the objects.
            // Any other tab ends the click here, so that the objects just built do not receive it.
            if (page->CmdID != 0) {
                BuildPage(page->CmdID);
                CQVBaseView::OnLButtonDown(flags, point);
                return;
            }
        }
    }
    // A handler must not change m_objects, directly or through BuildPage, while this loop walks
    // it.
    for (const auto& object : m_objects)
        object->OnLButtonDown(point);
    CQVBaseView::OnLButtonDown(flags, point);
}

void CQVTradeMentView::OnLButtonDblClk(UINT flags, CPoint point) {
    for (const auto& object : m_objects)
        object->OnLButtonDblClk(point);
    CQVBaseView::OnLButtonDblClk(flags, point);
}

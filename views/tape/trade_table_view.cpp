// The trade table base view.
#include "views/tape/trade_table_view.h"

#include "platform/gfx/gdi.h"
#include "platform/sys/thread_check.h"
#include "util/settings_functions.h"
#include "util/settings_tree.h"

// Provides the frame that trade lists share: colours, layout, buffered painting, the grid and the
// routing of keys and wheel. RecalcLayout sets the rectangles and the memory DC, and RecalcClient
// derives the columns and rows that DrawTable later uses. Painting runs from OnDraw through Draw
// and DrawTable to DrawHeader and DrawColumn for each column. The hooks for rows and paging do
// nothing here; derived views override them to supply content.
IMPLEMENT_DYNCREATE(CQVTradeTableView, CQVBaseView)

COLORREF CQVTradeTableView::DimmedBackground(COLORREF bk) {
    COLORREF out = 0;
    // Adds 20 to each colour channel separately. The mask keeps a carry out of the next channel,
    // so 0x000000 becomes 0x141414, while a channel of 240 wraps to 4.
    for (int shift : {0, 8, 16})
        out |= static_cast<COLORREF>(((bk >> shift) + 20) & 0xFF) << shift;
    return out;
}

// The colours are read once, here, with fallbacks in COLORREF order, where 0x0000FF is red.
// m_clrBk has to come before the dimmed colour computed from it.
CQVTradeTableView::CQVTradeTableView() : m_uiThread(GetCurrentThreadId()) {
    m_clrBk = QV_GetSysColor("ViewBk", 0);
    m_clrDimBk = DimmedBackground(m_clrBk);
    m_clrGrid = QV_GetSysColor("Border", 150);
    m_clrText = QV_GetSysColor("Text", 0xFFFFFF);
    m_clrValue = QV_GetSysColor("Value", 0x00FFFF);
    m_clrUp = QV_GetSysColor("Up", 0x0000FF);
    m_clrDown = QV_GetSysColor("Down", 0x00FF00);
    m_clrEqual = QV_GetSysColor("Equal", 0xFFFFFF);
    m_clrWhite = QV_GetSysColor("White", 0xFFFFFF);
    m_clrRed = QV_GetSysColor("Red", 0x0000FF);
    m_clrGreen = QV_GetSysColor("Green", 0x00FF00);
    m_clrHighLight = QV_GetSysColor("HighLight", 0xC000C0);
    m_pTableFont = QV_GetSysFont("Song14_N");
}

CQVTradeTableView::~CQVTradeTableView() = default;

// ---- window ----

int CQVTradeTableView::OnCreate(CREATESTRUCT* cs) {
    // Only -1 counts as failure; any other result of the base becomes 0, which lets window
    // creation go on.
    return CQVBaseView::OnCreate(cs) == -1 ? -1 : 0;
}

void CQVTradeTableView::OnDestroy() {
    CQVBaseView::OnDestroy();
    ClearItems();
}

void CQVTradeTableView::OnSize(UINT type, int cx, int cy) {
    CQVBaseView::OnSize(type, cx, cy);
}

void CQVTradeTableView::OnInitialUpdate() {
    CQVBaseView::OnInitialUpdate();
    RecalcLayout();
}

void CQVTradeTableView::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    QV_DCHECK_ON_THREAD(m_uiThread);
    switch (ch) {
        case VK_PRIOR: PageUp(); break;
        case VK_NEXT: PageDown(); break;
        case VK_UP: LineUp(); break;
        case VK_DOWN: LineDown(); break;
        default: CQVBaseView::OnKeyDown(ch, repeat, flags); break;
    }
}

BOOL CQVTradeTableView::OnMouseWheel(UINT, short delta, CPoint) {
    QV_DCHECK_ON_THREAD(m_uiThread);
    // One page per wheel message, however large delta is; its sign alone gives the direction.
    if (delta > 0)
        PageUp();
    else
        PageDown();
    return TRUE;
}

// ---- layout ----

int CQVTradeTableView::CreateCaption() {
    return CQVBaseView::CreateCaption();
}

void CQVTradeTableView::RecalcLayout() {
    QV_DCHECK_ON_THREAD(m_uiThread);
    // Compact mode has no caption: the empty rectangle makes DrawListCaption return early, and the
    // table takes the whole window.
    if (m_bCompact) {
        CRect area;
        GetClientRect(&area);
        m_rcCaption = CRect(0, 0, 0, 0);
        m_rcClient = area;
        RecalcClient();
    } else {
        CQVBaseView::RecalcLayout();
    }
    CRect client;
    GetClientRect(&client);
    // Sized to the whole window rather than m_rcClient, as OnDraw paints the caption into it as
    // well.
    InitMemDC(client);
    Draw(nullptr);
}

// Must run after any change to m_rcClient, the column settings, the compact flag or the header
// height, since drawing reads the stored layout.
void CQVTradeTableView::RecalcClient() {
    m_layout = tagTradeTableLayout::Compute(m_nColumnSetting, m_nColumnWidth, m_bCompact != 0, m_nHeaderHeight,
                                            m_rcClient);
}

// ---- drawing ----

void CQVTradeTableView::OnDraw(CDC* dc) {
    QV_DCHECK_ON_THREAD(m_uiThread);
    CDC* mem = GetMemDC();
    // Without a memory DC the same two steps paint straight to the screen.
    if (!mem) {
        DrawCaption(dc);
        Draw(dc);
        return;
    }
    DrawCaption(mem);
    Draw(mem);
    CRect client;
    GetClientRect(&client);
    dc->BitBlt(0, 0, client.Width(), client.Height(), mem, 0, 0, SRCCOPY);
}

void CQVTradeTableView::Draw(CDC* dc) {
    // A null dc asks for a repaint: the area is invalidated and the drawing happens later through
    // OnDraw. Before the window exists the call does nothing.
    if (!dc) {
        if (GetSafeHwnd())
            InvalidateRect(&m_rcClient, FALSE);
        return;
    }
    ScopedSaveDC saved(*dc);
    dc->FillSolidRect(&m_rcClient, Background());
    DrawTable(dc);
}

void CQVTradeTableView::DrawTable(CDC* dc) {
    // Also guards the division by the column count below.
    if (m_layout.columns <= 0)
        return;
    ScopedSaveDC saved(*dc);
    CPen pen(PS_SOLID, 1, m_clrGrid);
    // Declared after the pen, so it is destroyed first and the pen is out of the DC before it is
    // deleted.
    ScopedSelectObject selected(*dc, pen);
    const RECT& table = m_rcClient;
    if (!m_bCompact) {
        for (int y : {table.top, table.top + m_nHeaderHeight}) {
            dc->MoveTo(table.left, y);
            dc->LineTo(table.right, y);
        }
    }
    // The same division as in HeaderRect, so the vertical lines and the headers stay aligned.
    const int w = (table.right - table.left) / m_layout.columns;
    for (int i = 0; i < m_layout.columns; ++i) {
        // Each column draws its left line; compact mode keeps just the first.
        if (!(m_bCompact && i > 0)) {
            dc->MoveTo(table.left + i * w, table.top);
            dc->LineTo(table.left + i * w, table.bottom);
        }
        if (!m_bCompact)
            DrawHeader(dc, m_layout.HeaderRect(table, i, false, m_nHeaderHeight));
        DrawColumn(dc, i, m_layout.ColumnRect(table, i, m_bCompact != 0, m_nHeaderHeight));
    }
}

void CQVTradeTableView::DrawHeader(CDC* dc, const RECT& rect) {
    ScopedSaveDC saved(*dc);
    if (m_pTableFont)
        dc->SelectObject(m_pTableFont);
    DrawCell(*dc, "时间    价格    现量", rect, DT_CENTER, m_clrText);
}

void CQVTradeTableView::DrawColumn(CDC*, int, const RECT&) {}

void CQVTradeTableView::DrawRow(CDC*, _tagTTItemStr*, RECT&) {}

void CQVTradeTableView::ClearItems() {
    m_items.clear();
}

// Defaults for tables without paging; OnKeyDown and OnMouseWheel call whichever override the view
// has.
void CQVTradeTableView::PageUp() {}
void CQVTradeTableView::PageDown() {}
void CQVTradeTableView::LineUp() {}
void CQVTradeTableView::LineDown() {}

// Leaves the text colour and background mode changed, so callers should hold a ScopedSaveDC.
// DT_NOPREFIX draws an ampersand as it is instead of underlining the next letter.
void CQVTradeTableView::DrawCell(CDC& dc, const std::string& text, RECT rect, UINT align, COLORREF colour) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colour);
    dc.DrawText(text, &rect, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void CQVTradeTableView::DrawListCaption(CDC* dc, const std::string& title) {
    // As in Draw, null asks for a repaint, here of the caption alone.
    if (!dc) {
        if (GetSafeHwnd())
            InvalidateRect(&m_rcCaption, FALSE);
        return;
    }
    if (m_rcCaption.IsRectEmpty())
        return;
    ScopedSaveDC saved(*dc);
    CQVAttrTreeNode* colours = QVS_GetKey("Sys", "Color");
    dc->FillSolidRect(&m_rcCaption, QVS_GetColorAttr(colours, "ViewCptBk", 0));
    dc->SetBkMode(TRANSPARENT);
    if (CFont* font = QV_GetSysFont(""))
        dc->SelectObject(font);
    CRect text = m_rcCaption;
    text.DeflateRect(0, 2);
    text.left += 4;
    dc->SetTextColor(QVS_GetColorAttr(colours, "ViewCptText", 0x00FFFF));
    dc->DrawText(title, &text, DT_VCENTER);
    // The key hint starts at a fixed 220 pixels after the title's left edge, whatever the title's
    // length.
    text.left += 220;
    dc->SetTextColor(QV_GetSysColor("Text", 0xFFFFFF));
    dc->DrawText(std::string("Up/PageUp:上翻 Down/PageDown:下翻"), &text, DT_VCENTER);
}

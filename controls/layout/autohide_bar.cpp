// The auto-hide strips and the frame that owns them: pinning a bar away, the strip's place in
// the frame's layout, its tabs, and docking a bar back.
#include "controls/layout/autohide_bar.h"

#include <algorithm>

#include "controls/layout/autohide_bar_internal.h"
#include "controls/layout/dock_bar.h"
#include "platform/afx/exceptions.h"
#include "platform/afx/wnd_dc.h"

// Lets a docked bar be folded into a strip of tabs along the frame's edge. A posted SWM_AUTOHIDEON
// reaches OnAutoHideOn, which hands the bar to the strip of that side; the strip wraps it in an
// item that hides the bar and prepares a pop-up. Layout passes then give the strip its band in
// OnSizeParent, painting lays out the tabs, and a mouse move over a tab moves that page's window
// into the pop-up. Docking back reverses this: pages return to their bar before the pop-up is
// destroyed, since a destroyed window takes its children with it.
IMPLEMENT_DYNAMIC(CSAutoHideBar, CControlBar)
IMPLEMENT_DYNCREATE(CSAutoHideBarFrameWnd, CFrameWnd)

const SAutoHideBarMapEntry dwHideBarMap[4] = {
    {AFX_IDW_AUTOHIDEBAR_TOP, CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM},
    {AFX_IDW_AUTOHIDEBAR_BOTTOM, CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP},
    {AFX_IDW_AUTOHIDEBAR_LEFT, CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT},
    {AFX_IDW_AUTOHIDEBAR_RIGHT, CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT},
};

namespace {

// Marks a colour that was not set. RGB() leaves the top byte zero, so no colour made with it can
// equal this value.
constexpr COLORREF kAutoHideNoColour = 0xFF000000;
constexpr int kAutoHideTabLength = 24, kAutoHideShownTabExtra = 30, kAutoHideItemGap = 8;

// Ties a dock bar to its side of the frame and to the strip there: EnableDocking goes by the
// alignment, OnAutoHideOn finds strip_id from dock_id.
struct AutoHideDockEdge {
    UINT dock_id;
    DWORD align;
    DWORD opposite_border;
    UINT strip_id;
};
// In the order the dock bars are made.
constexpr AutoHideDockEdge kAutoHideDockEdges[] = {
    {AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP, CBRS_BORDER_BOTTOM, AFX_IDW_AUTOHIDEBAR_TOP},
    {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM, CBRS_BORDER_TOP, AFX_IDW_AUTOHIDEBAR_BOTTOM},
    {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT, CBRS_BORDER_RIGHT, AFX_IDW_AUTOHIDEBAR_LEFT},
    {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT, CBRS_BORDER_LEFT, AFX_IDW_AUTOHIDEBAR_RIGHT},
};

}  // namespace

// ---- The frame ----

void CSAutoHideBarFrameWnd::EnableDocking(DWORD dock_style) {
    // A row whose id already has a bar is passed over, so a later call with more sides adds just
    // the missing strips and dock bars.
    for (const SAutoHideBarMapEntry& row : dwHideBarMap) {
        if (!(row.style & dock_style & CBRS_ALIGN_ANY) || GetControlBar(row.id))
            continue;
        // The unique_ptr owns the strip until Create has succeeded, so the throw below does not
        // leak it.
        auto strip = std::make_unique<CSAutoHideBar>();
        strip->SetBkColorEx(m_crHideBarBack);
        strip->SetItemColor(m_crHideItem);
        if (!strip->Create(this, row.style | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, row.id))
            AfxThrowResourceException();
        strip.release();  // the frame's WM_DESTROY deletes it
    }
    for (const AutoHideDockEdge& edge : kAutoHideDockEdges) {
        if (!(dock_style & edge.align) || GetControlBar(edge.dock_id))
            continue;
        auto* dock = new CSDockBar;
        dock->m_bAutoDelete = TRUE;
        dock->SetBkColorEx(m_crDockBarBack);
        // The border style is used only while no back colour is set; a coloured dock bar gets
        // none.
        const DWORD border = m_crDockBarBack == kAutoHideNoColour ? edge.opposite_border : 0;
        if (!dock->Create(this, edge.align | border | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                          edge.dock_id)) {
            delete dock;
            AfxThrowResourceException();
        }
    }
}

LRESULT CSAutoHideBarFrameWnd::OnAutoHideOn(WPARAM dock_bar_id, LPARAM bar) {
    // Posted: the bar may be gone, so it is looked for among this frame's bars before it is used.
    CControlBar* found = nullptr;
    for (CControlBar* candidate : m_listControlBars)
        if (reinterpret_cast<LPARAM>(candidate) == bar)
            found = candidate;
    // The visibility test also turns away a second request for a bar already pinned away, because
    // Attach hides the bar. Without it the bar would get two items on the strip.
    if (!found || !found->m_hWnd || !found->IsKindOf(RUNTIME_CLASS(CSStudBar)) || !found->IsWindowVisible())
        return 0;
    UINT strip_id = 0;
    for (const AutoHideDockEdge& edge : kAutoHideDockEdges)
        if (edge.dock_id == dock_bar_id)
            strip_id = edge.strip_id;
    CControlBar* strip = strip_id ? GetControlBar(strip_id) : nullptr;
    if (!strip || !strip->IsKindOf(RUNTIME_CLASS(CSAutoHideBar)))
        return 0;
    static_cast<CSAutoHideBar*>(strip)->HidePageBar(static_cast<CSStudBar*>(found));
    // HidePageBar only marks the strip as having tabs. This layout pass makes the strip take its
    // band and reassigns the room of the hidden bar.
    RecalcLayout(TRUE);
    return 0;
}

LRESULT CSAutoHideBarFrameWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == SWM_AUTOHIDEON)
        return OnAutoHideOn(wparam, lparam);
    return CFrameWnd::WindowProc(message, wparam, lparam);
}

void CSAutoHideBarFrameWnd::OnDestroy() {
    // Done before the base class handles the message: a frame gets WM_DESTROY while its child
    // windows still exist, so pages held by a pop-up can still return to their bars.
    for (const SAutoHideBarMapEntry& row : dwHideBarMap) {
        CControlBar* strip = GetControlBar(row.id);
        if (!strip || !strip->IsKindOf(RUNTIME_CLASS(CSAutoHideBar)))
            continue;
        strip->DestroyWindow();
        delete strip;
    }
    CFrameWnd::OnDestroy();
}

// ---- The strip ----

CSAutoHideBar::CSAutoHideBar() = default;
CSAutoHideBar::~CSAutoHideBar() {
    m_items.clear();
}

BOOL CSAutoHideBar::Create(CWnd* parent, DWORD style, UINT id) {
    m_dwHideStyle = style & CBRS_ALL;
    const char* cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW),
                                          GetSysColorBrush(COLOR_BTNFACE));
    LOGFONTA lf{};
    // A positive height asks GDI for a cell height of 13, internal leading included; a negative
    // one would mean the character height.
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    // Tabs on a left or right strip read downwards.
    lf.lfEscapement = (m_dwHideStyle & CBRS_ORIENT_HORZ) ? 0 : -900;
    // Both angles are in tenths of a degree, so -900 is a quarter turn clockwise. In GDI's
    // compatible graphics mode the two have to be equal.
    lf.lfOrientation = lf.lfEscapement;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Tahoma");
    m_font.CreateFontIndirect(&lf);
    return CreateBarWindow(cls, style | WS_CLIPCHILDREN, CRect(0, 0, 0, 0), parent, id);
}

COLORREF CSAutoHideBar::BackColour() const {
    return m_crBack == kAutoHideNoColour ? GetSysColor(COLOR_MENU) : m_crBack;
}

COLORREF CSAutoHideBar::ItemColour() const {
    return m_crItem == kAutoHideNoColour ? GetSysColor(COLOR_BTNHIGHLIGHT) : m_crItem;
}

// Adds an item for the bar and leaves the frame's layout to the caller. The raw pointer stays good
// if m_items grows, since the vector moves only the unique_ptrs and not the items.
void CSAutoHideBar::HidePageBar(CSStudBar* bar) {
    if (!bar)
        return;
    m_dwHideStyle |= kHasTabs;
    auto item = std::make_unique<CAutoHideBarItem>();
    CAutoHideBarItem* raw = item.get();
    m_items.push_back(std::move(item));
    raw->Attach(bar, this);
    Invalidate(TRUE);
}

void CSAutoHideBar::UpdateBar() {
    // An empty page list is the sign that an item is finished: DockBack clears the list, and the
    // item is dropped here. Once the last one goes, kHasTabs is cleared and the layout below makes
    // the strip hide itself.
    std::erase_if(m_items, [](const std::unique_ptr<CAutoHideBarItem>& item) { return item->m_pages.empty(); });
    if (m_items.empty())
        m_dwHideStyle &= ~kHasTabs;
    Invalidate(TRUE);
    if (m_pDockSite && m_pDockSite->m_hWnd)
        m_pDockSite->RecalcLayout(TRUE);
}

// The rectangle is in the strip's client co-ordinates and dates from the last UpDateSize, that is,
// the last paint. An unknown bar or a page out of range gives an empty rectangle.
CRect CSAutoHideBar::GetTabRect(CSStudBar* bar, int page) const {
    for (const auto& item : m_items)
        if (item->m_pBar == bar && page >= 0 && page < static_cast<int>(item->m_pages.size()))
            return item->m_pages[static_cast<size_t>(page)]->m_rect;
    return CRect();
}

CWnd* CSAutoHideBar::GetFloatWnd(CSStudBar* bar) const {
    for (const auto& item : m_items)
        if (item->m_pBar == bar)
            return item->m_pFloatWnd.get();
    return nullptr;
}

// Answers the frame's layout pass. layout->rect is the room still free; the strip cuts its band
// from one side and leaves the rest to the bars asked after it. A query pass does the same
// arithmetic but touches no window.
LRESULT CSAutoHideBar::OnSizeParent(WPARAM, LPARAM lparam) {
    auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lparam);
    if (!(m_dwHideStyle & kHasTabs) || !(m_dwHideStyle & CBRS_ALIGN_ANY)) {
        if (!layout->bQuery)
            SetWindowPos(nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
        return 0;
    }
    // A reference, so that the cuts below reach the caller; band is a separate copy that becomes
    // the strip's own place.
    CRect& rect = *reinterpret_cast<CRect*>(&layout->rect);
    CRect band = rect;
    if (m_dwHideStyle & CBRS_ORIENT_HORZ) {
        // Limited to the room that is left, and never below zero, so a very small frame cannot
        // turn the remaining rectangle inside out.
        const int thick = std::min(kThickness, std::max(0, rect.Height()));
        layout->sizeTotal.cy += thick;
        layout->sizeTotal.cx = std::max<LONG>(layout->sizeTotal.cx, std::min(kThickness, std::max(0, rect.Width())));
        if (m_dwHideStyle & CBRS_ALIGN_TOP) {
            band.bottom = band.top + thick;
            rect.top += thick;
        } else {
            band.top = band.bottom - thick;
            rect.bottom -= thick;
        }
    } else {
        const int thick = std::min(kThickness, std::max(0, rect.Width()));
        layout->sizeTotal.cx += thick;
        layout->sizeTotal.cy = std::max<LONG>(layout->sizeTotal.cy, std::min(kThickness, std::max(0, rect.Height())));
        if (m_dwHideStyle & CBRS_ALIGN_LEFT) {
            band.right = band.left + thick;
            rect.left += thick;
        } else {
            band.left = band.right - thick;
            rect.right -= thick;
        }
    }
    if (layout->bQuery)
        return 0;
    SetWindowPos(nullptr, band.left, band.top, band.Width(), band.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    m_nWidth = band.Width();
    m_nHeight = band.Height();
    return 0;
}

// Computes the rectangles that DrawItem paints and OnMouseMove tests. `run` is the part of the
// strip still free. Example for a horizontal strip: three pages, the second shown with text 40
// wide, get tabs 2-26, 26-96 and 96-120, and the next item starts at 128.
void CSAutoHideBar::UpDateSize() {
    CRect run;
    GetClientRect(&run);
    const bool horz = IsHorizontalStrip();
    if (horz) {
        run.left += 2;
        if (m_dwHideStyle & CBRS_ALIGN_TOP)
            run.bottom -= 2;
        else
            run.top += 2;
    } else {
        run.top += 2;
        if (m_dwHideStyle & CBRS_ALIGN_LEFT)
            run.right -= 2;
        else
            run.left += 2;
    }
    CClientDC dc(this);
    // The text has to be measured in the font OnPaint draws with, otherwise the shown tab would
    // not fit its caption.
    CFont* old = dc.SelectObject(&m_font);
    for (const auto& item : m_items) {
        item->m_rect = run;
        int pos = horz ? run.left : run.top;
        for (size_t i = 0; i < item->m_pages.size(); ++i) {
            CSAutoHidePageItem& page = *item->m_pages[i];
            const bool shown = static_cast<int>(i) == item->m_nShown;
            page.m_nShowText = shown ? 1 : 0;
            // GetTextExtent ignores the font's rotation, so cx is the length along the text and
            // serves as the tab's height on a vertical strip too. A text of 40 gives 30 + 40 = 70.
            const int length = shown ? kAutoHideShownTabExtra + dc.GetTextExtent(page.m_strText).cx : kAutoHideTabLength;
            page.m_rect = horz ? CRect(pos, run.top, pos + length, run.bottom) : CRect(run.left, pos, run.right, pos + length);
            pos += length;
        }
        if (horz) {
            item->m_rect.right = pos;
            run.left = pos + kAutoHideItemGap;
        } else {
            item->m_rect.bottom = pos;
            run.top = pos + kAutoHideItemGap;
        }
    }
    dc.SelectObject(old);
}

// Relies on the caller for two things: UpDateSize must have run, and the strip's font must be
// selected into dc.
void CSAutoHideBar::DrawItem(CDC* dc) {
    const bool horz = IsHorizontalStrip();
    CPen outline(PS_SOLID, 1, 0x808080);
    CPen* old_pen = dc->SelectObject(&outline);
    const int old_mode = dc->SetBkMode(TRANSPARENT);
    for (const auto& item : m_items) {
        CRect r = item->m_rect;
        dc->FillSolidRect(&r, ItemColour());
        // The two ends and the side facing the frame's interior.
        if (horz) {
            dc->MoveTo(r.left, r.top);
            dc->LineTo(r.left, r.bottom);
            // The right and bottom edges of a rectangle lie outside it, hence the - 1 to keep the
            // line within the item.
            dc->MoveTo(r.right - 1, r.top);
            dc->LineTo(r.right - 1, r.bottom);
            const int y = (m_dwHideStyle & CBRS_ALIGN_TOP) ? r.bottom - 1 : r.top;
            dc->MoveTo(r.left, y);
            dc->LineTo(r.right, y);
        } else {
            dc->MoveTo(r.left, r.top);
            dc->LineTo(r.right, r.top);
            dc->MoveTo(r.left, r.bottom - 1);
            dc->LineTo(r.right, r.bottom - 1);
            const int x = (m_dwHideStyle & CBRS_ALIGN_LEFT) ? r.right - 1 : r.left;
            dc->MoveTo(x, r.top);
            dc->LineTo(x, r.bottom);
        }
        for (const auto& page : item->m_pages) {
            const CRect& tab = page->m_rect;
            if (page->m_hIcon)
                DrawIconEx(dc->GetSafeHdc(), tab.left + 1, tab.top + 1, page->m_hIcon, 16, 16, 0, nullptr, DI_NORMAL);
            if (page->m_nShowText) {
                // The icon covers pixels 1 to 16 of the tab, so the text starts at 20. On a
                // vertical strip the text is turned clockwise and its top faces right, which is
                // why it is anchored at the tab's right edge.
                CRect clip = tab;
                if (horz)
                    dc->ExtTextOut(tab.left + 20, tab.top + 2, ETO_CLIPPED, &clip, page->m_strText);
                else
                    dc->ExtTextOut(tab.right - 2, tab.top + 20, ETO_CLIPPED, &clip, page->m_strText);
            }
            if (horz) {
                dc->MoveTo(tab.right - 1, tab.top);
                dc->LineTo(tab.right - 1, tab.bottom);
            } else {
                dc->MoveTo(tab.left, tab.bottom - 1);
                dc->LineTo(tab.right, tab.bottom - 1);
            }
        }
    }
    dc->SetBkMode(old_mode);
    // The old pen goes back before `outline` is destroyed, because GDI does not delete a pen that
    // is still selected into a device context.
    dc->SelectObject(old_pen);
}

void CSAutoHideBar::OnPaint() {
    CPaintDC paint(this);
    // The layout is redone with each paint, so code that changes the items or the shown page needs
    // only to call Invalidate.
    UpDateSize();
    CRect client;
    GetClientRect(&client);
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    // At least one pixel each way: for a zero size GDI would return a monochrome 1 by 1 bitmap
    // instead of a compatible one.
    bitmap.CreateCompatibleBitmap(&paint, std::max(1, client.Width()), std::max(1, client.Height()));
    CBitmap* old_bitmap = mem.SelectObject(&bitmap);
    CFont* old_font = mem.SelectObject(&m_font);
    mem.FillSolidRect(&client, BackColour());
    DrawItem(&mem);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old_font);
    mem.SelectObject(old_bitmap);
}

BOOL CSAutoHideBar::OnEraseBkgnd(CDC* dc) {
    if (m_crBack == kAutoHideNoColour)
        return CWnd::OnEraseBkgnd(dc);
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_crBack);
    return TRUE;
}

void CSAutoHideBar::OnMouseMove(UINT flags, CPoint pt) {
    // A copy of the pointers: showing a page runs window calls that may re-enter.
    std::vector<CAutoHideBarItem*> items;
    for (const auto& item : m_items)
        items.push_back(item.get());
    for (CAutoHideBarItem* item : items) {
        if (!item->m_rect.PtInRect(pt))
            continue;
        for (size_t i = 0; i < item->m_pages.size(); ++i)
            if (item->m_pages[i]->m_rect.PtInRect(pt)) {
                item->ShowPage(static_cast<int>(i));
                break;
            }
    }
    // Repaints so that the newly shown tab gets its caption and the others shrink. No erase is
    // needed, as OnPaint covers the whole client area from its bitmap.
    Invalidate(FALSE);
    CControlBar::OnMouseMove(flags, pt);
}

LRESULT CSAutoHideBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // wParam carries the item's address. It is only compared with the items on the strip and not
    // dereferenced, so an item that went away in the meantime is simply not found.
    if (message == kAutoHideDockBackMessage) {
        // Only an item still on this strip docks back: the message was posted.
        auto it = std::find_if(m_items.begin(), m_items.end(), [wparam](const std::unique_ptr<CAutoHideBarItem>& item) {
            return reinterpret_cast<WPARAM>(item.get()) == wparam;
        });
        if (it != m_items.end()) {
            (*it)->DockBack();
            UpdateBar();
        }
        return 0;
    }
    return CControlBar::WindowProc(message, wparam, lparam);
}

void CSAutoHideBar::OnDestroy() {
    m_items.clear();  // their floating windows go first, the pages back to their bars
    CControlBar::OnDestroy();
}

// ---- One pinned-away bar ----

CAutoHideBarItem::~CAutoHideBarItem() {
    // The page has to leave the pop-up before DestroyWindow, or it would be destroyed as its
    // child. After DockBack the pop-up is already gone and nothing is left to do here.
    if (m_pFloatWnd && m_pFloatWnd->m_hWnd) {
        GiveShownPageBack();
        m_pFloatWnd->DestroyWindow();
    }
}

// Hides the bar and makes the pop-up at the bar's old place, so the first page opens with the
// bar's former width or height. If the window cannot be created, m_pFloatWnd stays null, ShowPage
// does nothing, and DockBack can still bring the bar back.
void CAutoHideBarItem::Attach(CSStudBar* bar, CSAutoHideBar* strip) {
    m_dwStyle = strip->m_dwHideStyle;
    m_pStrip = strip;
    m_pBar = bar;
    bar->GetWindowRect(&m_rcBar);
    // Kept in the frame's client co-ordinates; for the pop-up it is turned back into screen
    // co-ordinates below. Without a dock site both steps are skipped and it stays in screen
    // co-ordinates.
    if (CWnd* frame = strip->m_pDockSite)
        frame->ScreenToClient(&m_rcBar);
    bar->ShowWindow(SW_HIDE);
    if (!m_pFloatWnd) {
        auto wnd = std::make_unique<CSAutoHideFloatWnd>();
        wnd->m_dwAlign = m_dwStyle;
        wnd->m_pItem = this;
        CRect screen = m_rcBar;
        if (CWnd* frame = strip->m_pDockSite)
            frame->ClientToScreen(&screen);
        const char* cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
        if (wnd->CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE | WS_BORDER | WS_THICKFRAME, screen, strip, 0))
            m_pFloatWnd = std::move(wnd);
    }
    if (m_pFloatWnd)
        m_pFloatWnd->ShowWindow(SW_HIDE);
    bar->GetAutoHideInfo(m_nShown, m_pages);
}

// Only the page at m_nShown can be inside the pop-up, because ShowPage returns the previous one
// before it takes the next. The parent test leaves a page alone that was never moved out, as when
// the item is dropped before a tab was opened.
void CAutoHideBarItem::GiveShownPageBack() {
    if (m_nShown < 0 || m_nShown >= static_cast<int>(m_pages.size()) || !m_pBar || !m_pBar->m_hWnd)
        return;
    HWND page = m_pages[static_cast<size_t>(m_nShown)]->m_hWnd;
    if (::IsWindow(page) && ::GetParent(page) != m_pBar->m_hWnd)
        ::SetParent(page, m_pBar->m_hWnd);
}

void CAutoHideBarItem::ShowPage(int index) {
    if (!m_pFloatWnd || !m_pFloatWnd->m_hWnd || index < 0 || index >= static_cast<int>(m_pages.size()))
        return;
    // The index alone is not enough: after Attach m_nShown already names a page although the
    // pop-up is still hidden, and that page must open too.
    if (index == m_nShown && m_pFloatWnd->IsWindowVisible())
        return;
    CRect strip, now;
    m_pStrip->GetWindowRect(&strip);
    m_pFloatWnd->GetWindowRect(&now);
    // The pop-up takes the strip's full length and keeps its own depth. A top strip from (100,50)
    // to (900,74) with a pop-up 200 high gives (100,74) to (900,274).
    CRect target = strip;
    if (m_dwStyle & CBRS_ALIGN_TOP)
        target = CRect(strip.left, strip.bottom, strip.right, strip.bottom + now.Height());
    else if (m_dwStyle & CBRS_ALIGN_BOTTOM)
        target = CRect(strip.left, strip.top - now.Height(), strip.right, strip.top);
    else if (m_dwStyle & CBRS_ALIGN_LEFT)
        target = CRect(strip.right, strip.top, strip.right + now.Width(), strip.bottom);
    else if (m_dwStyle & CBRS_ALIGN_RIGHT)
        target = CRect(strip.left - now.Width(), strip.top, strip.left, strip.bottom);

    m_pFloatWnd->ShowWindow(SW_HIDE);
    m_pFloatWnd->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Must come before m_nShown changes, as that index is the only record of which page the pop-up
    // holds.
    if (m_nShown >= 0 && m_nShown < static_cast<int>(m_pages.size())) {
        HWND old = m_pages[static_cast<size_t>(m_nShown)]->m_hWnd;
        if (::IsWindow(old)) {
            ::ShowWindow(old, SW_HIDE);
            ::SetParent(old, m_pBar->m_hWnd);
        }
    }
    m_nShown = index;
    CSAutoHidePageItem& page = *m_pages[static_cast<size_t>(index)];
    // A page without a live window still opens the pop-up with its caption; only the steps on the
    // page's window are left out.
    const bool window = ::IsWindow(page.m_hWnd);
    if (window)
        ::SetParent(page.m_hWnd, m_pFloatWnd->m_hWnd);
    m_pFloatWnd->m_strCaption = page.m_strText;
    m_pFloatWnd->SetWindowText(page.m_strText.c_str());
    m_pFloatWnd->MoveWindow(target.left, target.top, target.Width(), target.Height());
    if (window) {
        // Read after MoveWindow, so the page fills the new client area and not the previous one.
        CRect client;
        m_pFloatWnd->GetClientRect(&client);
        ::MoveWindow(page.m_hWnd, client.left, client.top, client.Width(), client.Height(), TRUE);
        ::ShowWindow(page.m_hWnd, SW_SHOW);
    }
    m_pFloatWnd->m_rcTab = page.m_rect;
    m_pFloatWnd->ShowWindow(SW_SHOW);
}

// The order matters: GiveShownPageBack needs m_pages, so the list is cleared after it, and the
// pop-up is destroyed only when the page is out of it. The frame's own layout is left to
// UpdateBar, which the strip calls next.
void CAutoHideBarItem::DockBack() {
    GiveShownPageBack();
    m_pages.clear();
    if (m_pFloatWnd) {
        if (m_pFloatWnd->m_hWnd) {
            m_pFloatWnd->GetWindowRect(&m_rcBar);
            m_pFloatWnd->DestroyWindow();
        }
        m_pFloatWnd.reset();
    }
    if (m_pBar && m_pBar->m_hWnd) {
        m_pBar->ShowWindow(SW_SHOW);
        m_pBar->RecalcLayout();
    }
}

// The skin button: cells of one bitmap, hover by timer, the hand cursor and the tip.
#include "controls/layout/skin_button.h"

#include "controls/layout/library_module_internal.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/tooltip.h"

namespace {

// Identifies the hover timer within this window; OnTimer passes every other id to CButton. The
// period below is in milliseconds, so the hover look can outlast the pointer by about a tenth of a
// second.
constexpr UINT_PTR kSkinButtonHoverTimer = 1;
constexpr UINT kSkinButtonHoverPeriod = 100;

bool SkinButtonRectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

CSkinButton::CSkinButton() = default;

// The tip is a popup, so its owner is the top-level window above the button and destroying the
// button alone would leave it alive. IsWindow covers an owner that went first and took the tip
// along. The bitmap goes last, after the window that paints from it.
CSkinButton::~CSkinButton() {
    if (m_hTip && ::IsWindow(m_hTip))
        ::DestroyWindow(m_hTip);
    m_hTip = nullptr;
    if (m_hWnd)
        DestroyWindow();
    if (m_hSkin)
        ::DeleteObject(m_hSkin);
}

void CSkinButton::PreSubclassWindow() {
    m_hCursor = ::LoadCursor(nullptr, IDC_HAND);
    CButton::PreSubclassWindow();
}

// A null or empty name, or a failed load, hands Adopt a null bitmap: the old skin is dropped and
// Redraw then paints nothing.
void CSkinButton::SetBitmap(const char* file, int rows, int columns, int normal, int selected, int hover,
                            COLORREF transparent) {
    HBITMAP skin = nullptr;
    if (file && *file) {
        const std::string path = QvControlsResolveFile(file);
        skin = static_cast<HBITMAP>(::LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    }
    Adopt(skin, rows, columns, normal, selected, hover, transparent);
}

void CSkinButton::SetBitmap(UINT resource_id, int rows, int columns, int normal, int selected, int hover,
                            COLORREF transparent) {
    auto* skin = static_cast<HBITMAP>(
        ::LoadImage(AfxGetInstanceHandle(), MAKEINTRESOURCE(resource_id), IMAGE_BITMAP, 0, 0, 0));
    Adopt(skin, rows, columns, normal, selected, hover, transparent);
}

// Takes ownership of the bitmap, freeing the previous one here and the last one in the destructor.
// The cell indexes count from zero, left to right and then down.
void CSkinButton::Adopt(HBITMAP skin, int rows, int columns, int normal, int selected, int hover,
                        COLORREF transparent) {
    if (m_hSkin)
        ::DeleteObject(m_hSkin);
    m_hSkin = skin;
    m_hParent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    m_crTransparent = transparent;
    // A strip of no rows or columns would divide by nothing: it counts as one.
    rows = rows > 0 ? rows : 1;
    columns = columns > 0 ? columns : 1;
    BITMAP info{};
    if (!skin || !::GetObject(skin, sizeof info, &info))
        info.bmWidth = info.bmHeight = 0;
    const int cw = info.bmWidth / columns, ch = info.bmHeight / rows;
    // For a 120 by 60 bitmap in 2 rows and 3 columns, cells are 40 by 30; index 4 gives row 1,
    // column 1, thus the rectangle 40, 30, 80, 60.
    auto cell = [&](int index) {
        const int row = index / columns, column = index % columns;
        return RECT{column * cw, row * ch, column * cw + cw, row * ch + ch};
    };
    m_rcNormal = cell(normal);
    m_rcSelected = cell(selected);
    m_rcHover = cell(hover);
    m_bHover = FALSE;
    if (m_hWnd)
        Invalidate(TRUE);
}

// The first call creates the tip and registers the client area as its tool; later calls only
// change the text. Text given before the window exists is dropped, not remembered.
void CSkinButton::SetToolTipText(const std::string& text) {
    if (!m_hWnd)
        return;
    TOOLINFO ti;
    ti.hwnd = m_hWnd;
    ti.uId = 1;
    if (!m_hTip) {
        m_hTip = ::CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
        if (!m_hTip)
            return;
        ::SendMessage(m_hTip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 100);
        ::SendMessage(m_hTip, TTM_SETMAXTIPWIDTH, 0, 200);
        ::GetClientRect(m_hWnd, &ti.rect);
        ti.lpszText = const_cast<char*>("");
        ::SendMessage(m_hTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
    ti.lpszText = const_cast<char*>(text.c_str());
    ::SendMessage(m_hTip, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CSkinButton::SetSelected(BOOL selected) {
    // Reduced to TRUE or FALSE so that two different nonzero values compare equal and cause no
    // repaint.
    selected = selected ? TRUE : FALSE;
    if (selected == m_bSelected)
        return;
    m_bSelected = selected;
    Redraw();
}

// Null brings back the hand and returns FALSE. The handle is never destroyed here, so the caller
// must keep it valid while the button uses it.
BOOL CSkinButton::SetButtonCursor(HICON cursor) {
    if (!cursor) {
        m_hCursor = ::LoadCursor(nullptr, IDC_HAND);
        return FALSE;
    }
    m_hCursor = cursor;
    return TRUE;
}

BOOL CSkinButton::PreTranslateMessage(MSG* msg) {
    if (m_hTip && msg)
        ::SendMessage(m_hTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    return CButton::PreTranslateMessage(msg);
}

// Handles the owner-draw request passed back by the parent; a TRUE return tells the parent that
// drawing is done.
BOOL CSkinButton::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
    *result = TRUE;
    return TRUE;
}

void CSkinButton::DrawItem(DRAWITEMSTRUCT*) {
    Redraw();
}

void CSkinButton::Redraw() {
    if (!m_hWnd || !m_hSkin)
        return;
    // Selection outranks hover, so a selected button looks the same under the pointer.
    RECT source = m_bSelected ? m_rcSelected : m_bHover ? m_rcHover : m_rcNormal;
    CRect client;
    GetClientRect(&client);
    // The normal cell sets the drawn size for all three states, from the client's top left corner.
    CRect dest(client.left, client.top, client.left + (m_rcNormal.right - m_rcNormal.left),
               client.top + (m_rcNormal.bottom - m_rcNormal.top));
    if (dest.IsRectEmpty())
        dest = client;
    if (SkinButtonRectEmpty(source))
        source = dest;
    CClientDC dc(this);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(m_hSkin));
    const int sw = source.right - source.left, sh = source.bottom - source.top;
    if (m_crTransparent == kOpaque) {
        dc.BitBlt(dest.left, dest.top, sw, sh, &mem, source.left, source.top, SRCCOPY);
    } else {
        // CLR_DEFAULT takes the top left pixel of the whole bitmap, not of the current cell, so
        // all cells share one see-through colour.
        const COLORREF see_through = m_crTransparent == CLR_DEFAULT ? mem.GetPixel(0, 0) : m_crTransparent;
        ::SetStretchBltMode(dc.m_hDC, COLORONCOLOR);
        ::TransparentBlt(dc.m_hDC, dest.left, dest.top, dest.Width(), dest.Height(), mem.m_hDC, source.left,
                         source.top, sw, sh, see_through);
    }
    // The skin must leave the memory DC, since a bitmap still selected into one cannot be deleted
    // by Adopt or the destructor.
    mem.SelectObject(old);
}

BOOL CSkinButton::OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    if (m_hCursor) {
        ::SetCursor(m_hCursor);
        return TRUE;
    }
    return CButton::OnSetCursor(wnd, hit, message);
}

void CSkinButton::OnMouseMove(UINT flags, CPoint pt) {
    // The flag limits the repaint and timer start to the first move of a hover.
    if (!m_bHover) {
        m_bHover = TRUE;
        Redraw();
        SetTimer(kSkinButtonHoverTimer, kSkinButtonHoverPeriod, nullptr);
    }
    CButton::OnMouseMove(flags, pt);
}

void CSkinButton::OnTimer(UINT_PTR id) {
    if (id != kSkinButtonHoverTimer) {
        CButton::OnTimer(id);
        return;
    }
    POINT cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    CRect client;
    GetClientRect(&client);
    // While selected, the timer keeps running and the hover flag stays set; the first tick after
    // deselection with the pointer outside clears both.
    if (!client.PtInRect(cursor) && !m_bSelected) {
        KillTimer(kSkinButtonHoverTimer);
        m_bHover = FALSE;
        Redraw();
    }
}

// TRUE reports the background as erased, so no fill flashes before the skin is drawn.
BOOL CSkinButton::OnEraseBkgnd(CDC* dc) {
    dc->SetBkMode(TRANSPARENT);
    return TRUE;
}

// The tabbed panel: skins with key-colour masks, widths and positions, scrolling with arrows,
// selection and popup buttons with their notifications, painting and the mouse.
#include "controls/layout/tabbed_panel.h"

#include <algorithm>
#include <cstring>

#include "controls/layout/library_module.h"
#include "controls/layout/library_module_internal.h"
#include "platform/afx/exceptions.h"
#include "platform/afx/wnd_dc.h"

// Implements a strip of tab buttons, sorted by command id and drawn from skins or plain fills,
// that reports to its parent through WM_NOTIFY. RecalcLayout measures widths, RecalcPosition turns
// them and m_nFirstVisible into rectangles, and UpdateLRArrowState derives the arrow states from
// those, so the order matters. Painting and hit testing both read the rectangles and map them onto
// the skin cell in the same way. In auto-size mode the arrows vanish and the window is sized to
// its buttons. Notifications are synchronous, so the parent runs in the middle of the methods that
// send them.
const char* const CSTabbedPanel::CLASSNAME = "TabbedPanel_$A";

namespace {

HBITMAP PanelLoadNamed(LPCSTR name) {
    return ::LoadBitmap(nullptr, name);
}

HBITMAP PanelLoadFile(const char* path) {
    const std::string full = QvControlsResolveFile(path);
    if (full.empty())
        return nullptr;
    return static_cast<HBITMAP>(::LoadImage(nullptr, full.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

}  // namespace

void CSTabbedPanel::Skin::Reset() {
    bitmap.DeleteObject();
    opaque.clear();
    width = height = 0;
    keyed = false;
}

// Zeroing the whole field first supplies the terminator, as at most 31 of the 32 bytes are then
// copied. QvControlsWholeCharPrefix picks the length within that limit. Null text gives an empty
// field.
void CSTabbedPanel::CopyItemText(char (&field)[32], const char* text) {
    std::memset(field, 0, sizeof field);
    if (!text)
        return;
    std::memcpy(field, text, QvControlsWholeCharPrefix(text, sizeof field - 1));
}

CSTabbedPanel::CSTabbedPanel() {
    QvControlsRegisterButtonFaceClass(CLASSNAME);
}

CSTabbedPanel::~CSTabbedPanel() {
    // Destroying the window here, while the object is still a CSTabbedPanel, lets this class's
    // OnDestroy run; in the base destructor the override would no longer be reached.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSTabbedPanel::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style) {
    if (!CreateEx(0, CLASSNAME, "", style | WS_CHILD, rect, parent, id))
        return FALSE;
    SizeToContent();
    return TRUE;
}

void CSTabbedPanel::PreSubclassWindow() {
    // Runs before the first layout, since the layout reads m_wStyle. The TPS_ flags sit in the low
    // word of the window style.
    ApplyStyleWord(static_cast<WORD>(GetStyle() & 0xFFFF), true);
    RecalcLayout();
    RecalcPosition();
    CWnd::PreSubclassWindow();
}

// Flipping is its own inverse, so a skin is mirrored once whenever TPS_FLIPSKINS changes, in
// either direction. On the initial call the old style counts as zero, so skins loaded earlier are
// flipped when the flag is set.
void CSTabbedPanel::ApplyStyleWord(WORD style, bool initial) {
    const WORD old = initial ? 0 : m_wStyle;
    m_wStyle = style;
    if ((old ^ style) & TPS_FLIPSKINS) {
        MirrorCells(m_skinButton, 5);
        MirrorCells(m_popMark, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Skins
// ---------------------------------------------------------------------------------------------

bool CSTabbedPanel::TakeSkin(Skin& skin, HBITMAP bitmap, COLORREF mask) {
    // A null handle leaves the current skin alone, while an unreadable bitmap is deleted and
    // clears it. From here on the handle belongs to this method or to the skin.
    if (!bitmap)
        return false;
    BITMAP info{};
    if (!::GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) {
        ::DeleteObject(bitmap);
        skin.Reset();
        return false;
    }
    skin.Reset();
    skin.bitmap.Attach(bitmap);
    skin.width = info.bmWidth;
    skin.height = info.bmHeight;
    // One byte per pixel, row by row; with CLR_NONE every pixel stays opaque and the skin is
    // unkeyed.
    skin.opaque.assign(static_cast<size_t>(skin.width) * static_cast<size_t>(skin.height), 1);
    if (mask == CLR_NONE)
        return true;
    CClientDC screen(nullptr);
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap* old = mem.SelectObject(&skin.bitmap);
    // CLR_DEFAULT takes the top left pixel as the key colour.
    const COLORREF key = mask == CLR_DEFAULT ? mem.GetPixel(0, 0) : mask;
    for (int y = 0; y < skin.height; ++y)
        for (int x = 0; x < skin.width; ++x)
            skin.opaque[static_cast<size_t>(y) * static_cast<size_t>(skin.width) + static_cast<size_t>(x)] =
                mem.GetPixel(x, y) != key;
    mem.SelectObject(old);
    skin.keyed = true;
    skin.key = key;
    return true;
}

// Turns each cell upside down while the cells keep their order. With height 100 and 5 cells, row
// 20, the top of the second cell, goes to row 39. The mask is turned the same way, so hit tests
// still match the picture.
void CSTabbedPanel::MirrorCells(Skin& skin, int cells) {
    if (!skin.Loaded() || cells <= 0)
        return;
    const int ch = skin.height / cells;
    if (ch <= 0)
        return;
    CClientDC screen(nullptr);
    CDC src, dst;
    src.CreateCompatibleDC(&screen);
    dst.CreateCompatibleDC(&screen);
    CBitmap flipped;
    flipped.CreateBitmap(skin.width, skin.height, 1, 32, nullptr);
    CBitmap* old_src = src.SelectObject(&skin.bitmap);
    CBitmap* old_dst = dst.SelectObject(&flipped);
    // Copying everything first keeps the rows left over by the division: height 103 with 5 cells
    // leaves rows 100 to 102 as they were.
    dst.BitBlt(0, 0, skin.width, skin.height, &src, 0, 0, SRCCOPY);
    std::vector<uint8_t> opaque = skin.opaque;
    for (int c = 0; c < cells; ++c) {
        for (int y = 0; y < ch; ++y) {
            const int from = c * ch + y, to = c * ch + (ch - 1 - y);
            dst.BitBlt(0, to, skin.width, 1, &src, 0, from, SRCCOPY);
            std::copy_n(skin.opaque.begin() + static_cast<long>(from) * skin.width, skin.width,
                        opaque.begin() + static_cast<long>(to) * skin.width);
        }
    }
    src.SelectObject(old_src);
    dst.SelectObject(old_dst);
    skin.bitmap.DeleteObject();
    skin.bitmap.Attach(flipped.Detach());
    skin.opaque = std::move(opaque);
}

// Widths come first, then rectangles, then the window size, which may trigger OnSize, and the
// arrow states last because they compare the final rectangles. The parent hears TPN_RESIZED only
// while the panel is visible.
void CSTabbedPanel::FullLayoutAfterSkin(bool notify_resize) {
    if (!m_hWnd)
        return;
    RecalcLayout();
    RecalcPosition();
    SizeToContent();
    UpdateLRArrowState(false);
    if (IsWindowVisible()) {
        Repaint();
        if (notify_resize) {
            NMHDR nm;
            nm.hwndFrom = m_hWnd;
            nm.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
            nm.code = TPN_RESIZED;
            if (HWND parent = ::GetParent(m_hWnd))
                ::SendMessage(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
        }
    }
}

// Each skin setter comes in a by-name and a by-file form; both load the bitmap and hand it here,
// so the two forms cannot drift apart in how the skin is taken in and laid out.
bool CSTabbedPanel::TakeButtonSkin(HBITMAP bm, int left_overlap, int right_overlap, COLORREF mask) {
    if (!bm)
        return false;
    if (!TakeSkin(m_skinButton, bm, mask))
        return false;
    m_nCellWidth = m_skinButton.width;
    // The skin is a column of five equal cells, so height 100 gives 20-pixel cells; DrawButton
    // uses the first four.
    m_nCellHeight = m_skinButton.height / 5;
    m_nLeftOverlap = left_overlap;
    m_nRightOverlap = right_overlap;
    // A fresh skin arrives unflipped, and ApplyStyleWord acts only on a change of the flag, so it
    // is flipped here.
    if (m_wStyle & TPS_FLIPSKINS)
        MirrorCells(m_skinButton, 5);
    FullLayoutAfterSkin(true);
    return true;
}

bool CSTabbedPanel::SetButtonBitmap(LPCSTR name, int left_overlap, int right_overlap, COLORREF mask) {
    return TakeButtonSkin(PanelLoadNamed(name), left_overlap, right_overlap, mask);
}

bool CSTabbedPanel::SetButtonBitmapFile(const char* path, int left_overlap, int right_overlap, COLORREF mask) {
    return TakeButtonSkin(PanelLoadFile(path), left_overlap, right_overlap, mask);
}

bool CSTabbedPanel::TakeArrowSkin(HBITMAP bm, COLORREF mask) {
    if (!bm || !TakeSkin(m_skinArrow, bm, mask))
        return false;
    // Two columns, left arrow then right, by five rows of states; DrawArrow chooses the row.
    m_nArrowCellWidth = m_skinArrow.width / 2;
    m_nArrowCellHeight = m_skinArrow.height / 5;
    FullLayoutAfterSkin(true);
    return true;
}

bool CSTabbedPanel::SetArrowBitmap(LPCSTR name, COLORREF mask) {
    return TakeArrowSkin(PanelLoadNamed(name), mask);
}

bool CSTabbedPanel::SetArrowBitmapFile(const char* path, COLORREF mask) {
    return TakeArrowSkin(PanelLoadFile(path), mask);
}

bool CSTabbedPanel::TakeRowBack(HBITMAP bm, int mode) {
    BITMAP info{};
    // The new bitmap is checked before the old one is deleted, so a failed load keeps the present
    // background. On success m_bmpRowBack owns the handle.
    if (!bm || !::GetObject(bm, sizeof info, &info)) {
        if (bm)
            ::DeleteObject(bm);
        return false;
    }
    m_bmpRowBack.DeleteObject();
    m_bmpRowBack.Attach(bm);
    m_nRowBackWidth = info.bmWidth, m_nRowBackHeight = info.bmHeight, m_nRowBackMode = mode;
    if (m_hWnd && IsWindowVisible())
        Repaint();
    return true;
}

bool CSTabbedPanel::SetTabBkBitmap(LPCSTR name, int mode) {
    return TakeRowBack(PanelLoadNamed(name), mode);
}

bool CSTabbedPanel::SetTabBkBitmapFile(const char* path, int mode) {
    return TakeRowBack(PanelLoadFile(path), mode);
}

bool CSTabbedPanel::TakeButtonImages(HBITMAP loaded, int cx, int cy, COLORREF mask) {
    // bm owns the loaded handle and frees it on return; the image list keeps its own copy of the
    // pixels. A null handle fails here, before the old list is dropped, but a later failure leaves
    // no list at all.
    CBitmap bm;
    if (!bm.Attach(loaded))
        return false;
    m_icons.DeleteImageList();
    if (!m_icons.Create(cx, cy, ILC_COLOR24 | ILC_MASK, 4, 4) || m_icons.Add(&bm, mask) < 0) {
        m_icons.DeleteImageList();
        return false;
    }
    m_nIconWidth = cx, m_nIconHeight = cy;
    if (m_hWnd) {
        RecalcLayout();
        RecalcPosition();
        if (IsWindowVisible())
            Repaint();
    }
    return true;
}

bool CSTabbedPanel::SetButtonImages(LPCSTR name, int cx, int cy, COLORREF mask) {
    return TakeButtonImages(PanelLoadNamed(name), cx, cy, mask);
}

bool CSTabbedPanel::SetButtonImagesFile(const char* path, int cx, int cy, COLORREF mask) {
    return TakeButtonImages(PanelLoadFile(path), cx, cy, mask);
}

bool CSTabbedPanel::TakePopflagSkin(HBITMAP bm, COLORREF mask) {
    if (!bm || !TakeSkin(m_popMark, bm, mask))
        return false;
    if (m_wStyle & TPS_FLIPSKINS)
        MirrorCells(m_popMark, 1);
    if (m_hWnd && IsWindowVisible())
        Repaint();
    return true;
}

bool CSTabbedPanel::SetPopflagBitmap(LPCSTR name, COLORREF mask) {
    return TakePopflagSkin(PanelLoadNamed(name), mask);
}

bool CSTabbedPanel::SetPopflagBitmapFile(const char* path, COLORREF mask) {
    return TakePopflagSkin(PanelLoadFile(path), mask);
}

// ---------------------------------------------------------------------------------------------
// Appearance and layout
// ---------------------------------------------------------------------------------------------

void CSTabbedPanel::SetBorderWidth(int width) {
    m_nBorderWidth = std::max(width, 1);
    if (m_hWnd) {
        RecalcPosition();
        UpdateLRArrowState(false);
    }
}

void CSTabbedPanel::SetDividerWidth(int width) {
    m_nDividerWidth = std::max(width, 1);
    if (m_hWnd) {
        RecalcPosition();
        UpdateLRArrowState(false);
    }
}

void CSTabbedPanel::SetHorzPadWidthOfButtonText(int left, int right) {
    // A padding below 1 selects 12 pixels. The padding is part of each width, so this needs
    // RecalcLayout as well as RecalcPosition.
    m_nPadLeft = left < 1 ? 12 : left;
    m_nPadRight = right < 1 ? 12 : right;
    if (m_hWnd) {
        RecalcLayout();
        RecalcPosition();
        UpdateLRArrowState(false);
    }
}

void CSTabbedPanel::EnableActiveTextShadow(BOOL enable) {
    m_bActiveShadow = enable != 0;
    if (m_hWnd)
        Repaint();
}

void CSTabbedPanel::EnableInactiveTextShadow(BOOL enable) {
    m_bInactiveShadow = enable != 0;
    if (m_hWnd)
        Repaint();
}

int CSTabbedPanel::GetProperCtrlHeight() const {
    int h = m_nCellHeight > 0 ? m_nCellHeight : (m_nRowBackHeight > 0 ? m_nRowBackHeight : 20);
    if (m_wStyle & TPS_BORDER)
        h += 2 * m_nBorderWidth;
    return h;
}

void CSTabbedPanel::SizeToContent() {
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    // Without a skin or row background the present client height stays, border included, and only
    // an empty client falls back to GetProperCtrlHeight. Otherwise the border is added to the
    // picture height.
    int h = m_nCellHeight > 0 ? m_nCellHeight : m_nRowBackHeight;
    const bool border = (m_wStyle & TPS_BORDER) != 0;
    if (h <= 0) {
        h = client.Height() > 0 ? client.Height() : GetProperCtrlHeight();
    } else if (border) {
        h += 2 * m_nBorderWidth;
    }
    int w = client.Width();
    if (m_wStyle & TPS_AUTOSIZE) {
        const int n = GetButtonCount();
        // Three 50-pixel buttons with a 1-pixel border and divider and no margin or overlaps give
        // 2 + 2 + 150 = 154.
        w = (border ? 2 * m_nBorderWidth : 0) + ((m_wStyle & TPS_DIVIDER) && n > 1 ? (n - 1) * m_nDividerWidth : 0) +
            m_nLeftMargin + m_nLeftOverlap + m_nRightOverlap;
        for (const Button& b : m_buttons)
            w += b.width;
    }
    if (w != client.Width() || h != client.Height())
        SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT CSTabbedPanel::FontFor(bool selected) const {
    // The regular font stands in when there is no bold one. The result may be null, in which case
    // DrawButton keeps the DC's font.
    const bool bold = selected ? (m_wStyle & TPS_BOLDSELECTED) != 0 : (m_wStyle & TPS_BOLDOTHERS) != 0;
    if (bold && m_fontBold.m_hObject)
        return static_cast<HFONT>(m_fontBold.m_hObject);
    return m_hFont;
}

void CSTabbedPanel::RecalcLayout() {
    if (m_hWnd) {
        CClientDC dc(this);
        HGDIOBJ old = m_hFont ? ::SelectObject(dc.m_hDC, m_hFont) : nullptr;
        for (Button& b : m_buttons) {
            // Measured with the regular font whatever the style, so selecting a button does not
            // change its width; bold text is clipped to its slot when drawn. A 40-pixel text with
            // 12-pixel pads and a 16-pixel icon gives 80.
            b.width = static_cast<int>(dc.GetTextExtent(b.text).cx) + m_nPadLeft + m_nPadRight;
            if (m_icons.GetSafeHandle() && b.image >= 0)
                b.width += m_nIconWidth;
            // The mark and its 4-pixel gap must match the content width worked out in DrawButton.
            if (b.popup)
                b.width += m_popMark.width + 4;
        }
        if (old)
            ::SelectObject(dc.m_hDC, old);
    }
    if (m_wStyle & TPS_AUTOSIZE) {
        // No arrows in auto-size mode; this has to be set before FitWidths, which subtracts the
        // arrow width.
        m_nArrowWidth = 0;
        if (m_wStyle & TPS_FITWIDTH)
            FitWidths();
    } else {
        m_nArrowWidth = m_skinArrow.Loaded() ? m_nArrowCellWidth : 16;
    }
}

void CSTabbedPanel::FitWidths() {
    if (!m_hWnd || m_buttons.empty())
        return;
    CRect client;
    GetClientRect(&client);
    const int n = GetButtonCount();
    int available = client.Width() - 2 * m_nArrowWidth - m_nLeftMargin -
                    ((m_wStyle & TPS_BORDER) ? 2 * m_nBorderWidth : 0) -
                    ((m_wStyle & TPS_DIVIDER) && n > 1 ? (n - 1) * m_nDividerWidth : 0);
    for (int j = 0; j < n; ++j) {
        int rest = 0;
        for (int k = j; k < n; ++k)
            rest += m_buttons[static_cast<size_t>(k)].width;
        // Each step shares what is left among the buttons still to come, so the last one absorbs
        // the rounding. Widths 30, 40 and 50 with 130 available get 3, 3 and 4 more and end as 33,
        // 43 and 54. A negative share shrinks buttons that are too wide.
        const int extra = (available - rest) / (n - j);
        m_buttons[static_cast<size_t>(j)].width += extra;
        available -= m_buttons[static_cast<size_t>(j)].width;
    }
}

void CSTabbedPanel::RecalcPosition() {
    if (!m_hWnd)
        return;
    CRect inner;
    GetClientRect(&inner);
    if (m_wStyle & TPS_BORDER)
        inner.DeflateRect(m_nBorderWidth, m_nBorderWidth);
    if (m_skinButton.Loaded())
        inner.bottom = inner.top + m_nCellHeight;
    m_rectButtons = inner;
    const bool dividers = (m_wStyle & TPS_DIVIDER) != 0;
    const int a = m_nArrowWidth, d = dividers ? m_nDividerWidth : 0;
    if (m_wStyle & TPS_AUTOSIZE) {
        m_rectLeftArrow.SetRectEmpty();
        m_rectRightArrow.SetRectEmpty();
    } else {
        // With both or neither side flag set, one arrow goes to each end.
        const bool left_side = (m_wStyle & TPS_ARROWSLEFT) && !(m_wStyle & TPS_ARROWSRIGHT);
        const bool right_side = (m_wStyle & TPS_ARROWSRIGHT) && !(m_wStyle & TPS_ARROWSLEFT);
        if (left_side) {
            m_rectLeftArrow = CRect(inner.left, inner.top, inner.left + a, inner.bottom);
            m_rectRightArrow = CRect(inner.left + a, inner.top, inner.left + 2 * a, inner.bottom);
            // The extra d leaves room for the divider DrawFrame paints between the arrows and the
            // buttons.
            m_rectButtons.left = inner.left + 2 * a + d;
        } else if (right_side) {
            m_rectRightArrow = CRect(inner.right - a, inner.top, inner.right, inner.bottom);
            m_rectLeftArrow = CRect(inner.right - 2 * a, inner.top, inner.right - a, inner.bottom);
            m_rectButtons.right = inner.right - 2 * a - d;
        } else {
            m_rectLeftArrow = CRect(inner.left, inner.top, inner.left + a, inner.bottom);
            m_rectRightArrow = CRect(inner.right - a, inner.top, inner.right, inner.bottom);
            m_rectButtons.DeflateRect(a + d, 0);
        }
    }
    // x marks where a button's own width begins; its rectangle reaches m_nLeftOverlap before that
    // and m_nRightOverlap past its end, so neighbouring skins can overlap.
    const int start = m_rectButtons.left + m_nLeftMargin + m_nLeftOverlap;
    int x = start;
    for (int i = m_nFirstVisible; i < GetButtonCount(); ++i) {
        Button& b = m_buttons[static_cast<size_t>(i)];
        b.rect = CRect(x - m_nLeftOverlap, m_rectButtons.top, x + b.width + m_nRightOverlap, m_rectButtons.bottom);
        x += b.width + d;
    }
    x = start;
    // Buttons scrolled off are laid out leftwards from the start, so their rectangles stay usable
    // for scrolling. With start 20, divider 1, no overlaps and first visible 1, a 50-pixel button
    // 0 lies at -31 to 19. m_nFirstVisible may equal the count, hence the min.
    for (int i = std::min(m_nFirstVisible, GetButtonCount()) - 1; i >= 0; --i) {
        Button& b = m_buttons[static_cast<size_t>(i)];
        x -= b.width + d;
        b.rect = CRect(x - m_nLeftOverlap, m_rectButtons.top, x + b.width + m_nRightOverlap, m_rectButtons.bottom);
    }
}

bool CSTabbedPanel::ScrollIntoView(int index) {
    if (index < 0 || index >= GetButtonCount() || (m_wStyle & TPS_AUTOSIZE))
        return false;
    const int before = m_nFirstVisible;
    // Moves one button at a time and lays out again after each step, as the next test reads the
    // new rectangle. It stops once the button fits, or once it is the first visible one, which
    // covers a button wider than the strip. The guard bounds the loop to count + 1 passes.
    for (int guard = 0; guard <= GetButtonCount(); ++guard) {
        const CRect r = m_buttons[static_cast<size_t>(index)].rect;
        const bool inside = !r.IsRectEmpty() && r.left >= m_rectButtons.left && r.right <= m_rectButtons.right;
        if (inside || index == m_nFirstVisible)
            break;
        if (r.IsRectEmpty() || r.left < m_rectButtons.left)
            --m_nFirstVisible;
        else
            ++m_nFirstVisible;
        m_nFirstVisible = std::clamp(m_nFirstVisible, 0, GetButtonCount());
        RecalcPosition();
    }
    return m_nFirstVisible != before;
}

void CSTabbedPanel::UpdateLRArrowState(bool redraw) {
    if (m_wStyle & TPS_AUTOSIZE)
        return;
    // State 0 is enabled, 1 pressed and 2 disabled. Only a disabled arrow is set back to 0, so a
    // pressed one stays pressed while scrolling goes on, and reaching the end turns it to 2, which
    // stops the repeat.
    const int old_left = m_nLeftArrowState, old_right = m_nRightArrowState;
    if (m_buttons.empty()) {
        m_nLeftArrowState = m_nRightArrowState = 2;
    } else {
        if (m_nFirstVisible == 0)
            m_nLeftArrowState = 2;
        else if (m_nLeftArrowState == 2)
            m_nLeftArrowState = 0;
        const CRect last = m_buttons.back().rect;
        // Nothing is left to scroll to when the last button fits, or when it already starts at the
        // strip's left edge though too wide.
        if (last.left == m_rectButtons.left || (last.left >= m_rectButtons.left && last.right <= m_rectButtons.right))
            m_nRightArrowState = 2;
        else if (m_nRightArrowState == 2)
            m_nRightArrowState = 0;
    }
    if (redraw && m_hWnd) {
        if (old_left != m_nLeftArrowState)
            InvalidateRect(&m_rectLeftArrow, FALSE);
        if (old_right != m_nRightArrowState)
            InvalidateRect(&m_rectRightArrow, FALSE);
        UpdateWindow();
    }
}

void CSTabbedPanel::Repaint() {
    if (!m_hWnd)
        return;
    // No erase is asked for, as OnDraw covers the client area, and UpdateWindow paints at once
    // instead of waiting for the queue.
    Invalidate(FALSE);
    UpdateWindow();
}

// ---------------------------------------------------------------------------------------------
// Buttons and selection
// ---------------------------------------------------------------------------------------------

tagTPTABINFO CSTabbedPanel::InfoOf(int index) const {
    tagTPTABINFO info;
    if (index >= 0 && index < GetButtonCount()) {
        info.nCmdID = m_buttons[static_cast<size_t>(index)].id;
        CopyItemText(info.szText, m_buttons[static_cast<size_t>(index)].text.c_str());
    }
    return info;
}

void CSTabbedPanel::Notify(UINT code, int index, int flag, const tagTPTABINFO& item) {
    // Without a window or parent nothing is sent. The flag tells what happened: 0 deselected, 1
    // selected, 2 added, 3 deleted. SendMessage returns only when the parent has handled it, and
    // the parent may call back into the panel meanwhile.
    HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    if (!parent)
        return;
    tagTPNMITEM nm;
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.nIndex = index;
    nm.nFlag = flag;
    nm.item = item;
    ::SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

int CSTabbedPanel::AddButtonEx(const tagTPTABINFO& item, int image, int popup) {
    char text[33] = {};
    std::memcpy(text, item.szText, sizeof item.szText);  // a full field may lack its terminator
    return AddButtonEx(item.nCmdID, text, image, popup);
}

int CSTabbedPanel::AddButtonEx(UINT id, const char* text, int image, int popup) {
    Button b;
    b.id = id;
    char cut[32];
    CopyItemText(cut, text);
    b.text = cut;
    b.image = image;
    b.popup = popup;
    // Keeps the vector sorted by id, with a duplicate going after its equals: adding 20 to 10, 20,
    // 20, 30 gives index 3. Buttons behind it move up by one, so indices a caller kept may no
    // longer fit.
    auto at = std::upper_bound(m_buttons.begin(), m_buttons.end(), id,
                               [](UINT v, const Button& x) { return v < x.id; });
    const int index = static_cast<int>(at - m_buttons.begin());
    m_buttons.insert(at, b);
    // The selection follows its button when the insertion moves it.
    if (m_nSelected >= index)
        ++m_nSelected;
    if (m_hWnd) {
        RecalcLayout();
        RecalcPosition();
        if (m_wStyle & TPS_AUTOSIZE)
            SizeToContent();
        Notify(TPN_BUTTONADDED, index, 2, InfoOf(index));
        UpdateLRArrowState(false);
        Repaint();
    }
    return index;
}

void CSTabbedPanel::DeleteButton(int index) {
    if (index < 0 || index >= GetButtonCount())
        return;
    // Copied before the erase, as the notifications below still describe the removed button.
    const tagTPTABINFO removed = InfoOf(index);
    m_buttons.erase(m_buttons.begin() + index);
    if (m_hWnd) {
        RecalcLayout();
        if (m_wStyle & TPS_AUTOSIZE)
            SizeToContent();
    }
    if (m_nSelected == index) {
        // Cleared first, so a parent asking during the notification finds no selection rather than
        // the button that moved into this index.
        m_nSelected = -1;
        Notify(TPN_SELCHANGE, index, 0, removed);
        Notify(TPN_BUTTONDELETED, index, 3, removed);
        int next = -1;
        // The selection goes to the first ordinary button at or after the gap; popup buttons are
        // passed over. When the last button was deleted, only its direct left neighbour is tried:
        // deleting index 2 of 3 tries index 1.
        for (int i = index; i < GetButtonCount() && next < 0; ++i)
            if (!m_buttons[static_cast<size_t>(i)].popup)
                next = i;
        if (next < 0 && index == GetButtonCount() && index > 0 && !m_buttons[static_cast<size_t>(index - 1)].popup)
            next = index - 1;
        if (next >= 0) {
            m_nSelected = next;
            Notify(TPN_SELCHANGE, next, 1, InfoOf(next));
        }
    } else {
        if (m_nSelected > index)
            --m_nSelected;
        Notify(TPN_BUTTONDELETED, index, 3, removed);
    }
    m_nFirstVisible = std::min(m_nFirstVisible, GetButtonCount());
    if (m_hWnd) {
        RecalcPosition();
        if (!(m_wStyle & TPS_AUTOSIZE)) {
            // Scroll back while the button before the first visible one fits the free space.
            while (m_nFirstVisible > 0 && !m_buttons.empty()) {
                // Say 70 pixels are free and the hidden neighbour is 60 wide: it scrolls in and
                // about 10 remain. RecalcPosition has to follow each step because the next pass
                // measures from the last button's rectangle.
                const int free_space = m_rectButtons.right - m_buttons.back().rect.right;
                if (m_buttons[static_cast<size_t>(m_nFirstVisible - 1)].width >= free_space)
                    break;
                --m_nFirstVisible;
                RecalcPosition();
            }
        }
        UpdateLRArrowState(false);
        Repaint();
    }
}

bool CSTabbedPanel::GetButtonCmdId(int index, UINT& id) const {
    if (index < 0 || index >= GetButtonCount())
        return false;
    id = m_buttons[static_cast<size_t>(index)].id;
    return true;
}

bool CSTabbedPanel::GetButtonInfo(int index, UINT& id, std::string& text) const {
    if (index < 0 || index >= GetButtonCount())
        return false;
    id = m_buttons[static_cast<size_t>(index)].id;
    text = m_buttons[static_cast<size_t>(index)].text;
    return true;
}

bool CSTabbedPanel::IsPopupButton(int index) const {
    return index >= 0 && index < GetButtonCount() && m_buttons[static_cast<size_t>(index)].popup != 0;
}

int CSTabbedPanel::FindButtonIndex(int id) const {
    for (int i = 0; i < GetButtonCount(); ++i)
        if (m_buttons[static_cast<size_t>(i)].id == static_cast<UINT>(id))
            return i;
    return -1;
}

UINT CSTabbedPanel::GetSelectedCmdId() const {
    if (m_nSelected < 0 || m_nSelected >= GetButtonCount())
        return 0;
    // For a popup button the selection is the item chosen from it, so that item's id is returned
    // instead of the button's own.
    if (m_buttons[static_cast<size_t>(m_nSelected)].popup)
        return m_selPopupItem.nCmdID;
    return m_buttons[static_cast<size_t>(m_nSelected)].id;
}

CRect CSTabbedPanel::GetButtonRect(int index) const {
    if (index < 0 || index >= GetButtonCount())
        return CRect(0, 0, 0, 0);
    return m_buttons[static_cast<size_t>(index)].rect;
}

int CSTabbedPanel::GetButtonWidth(int index) const {
    if (index < 0 || index >= GetButtonCount())
        return 0;
    return m_buttons[static_cast<size_t>(index)].width;
}

void CSTabbedPanel::SetSelectedIndex(int index, BOOL redraw) {
    if (m_buttons.empty() || index >= GetButtonCount())
        return;
    if (index < 0) {
        if (m_nSelected >= 0 && m_nSelected < GetButtonCount()) {
            const int old = m_nSelected;
            m_nSelected = -1;
            Notify(TPN_SELCHANGE, old, 0, IsPopupButton(old) ? m_selPopupItem : InfoOf(old));
            if (redraw && m_hWnd) {
                InvalidateRect(&m_rectButtons, FALSE);
                UpdateWindow();
            }
        }
        return;
    }
    // A popup button is selected through SetSelectedPopupItem instead, which also supplies the
    // chosen item.
    if (IsPopupButton(index))
        return;
    const bool scrolled = ScrollIntoView(index);
    // Selecting the current button again may scroll it into view but sends no notification.
    if (index == m_nSelected) {
        if (scrolled && redraw) {
            UpdateLRArrowState(true);
            Repaint();
        }
        return;
    }
    const int old = m_nSelected;
    // Changed before either notification, so a parent that asks during the first one already sees
    // the new selection.
    m_nSelected = index;
    if (old >= 0)
        Notify(TPN_SELCHANGE, old, 0, IsPopupButton(old) ? m_selPopupItem : InfoOf(old));
    Notify(TPN_SELCHANGE, index, 1, InfoOf(index));
    if (redraw) {
        if (scrolled)
            UpdateLRArrowState(true);
        Repaint();
    }
}

void CSTabbedPanel::SetSelectedPopupItem(int index, const tagTPTABINFO& item, BOOL redraw) {
    if (!IsPopupButton(index))
        return;
    EnsureVisible(index, redraw);
    // The same item of the same button sends nothing, but another item of that button sends a
    // deselect and a select.
    if (m_nSelected == index && m_selPopupItem.nCmdID == item.nCmdID)
        return;
    const int old = m_nSelected;
    // Sent while m_selPopupItem still holds the old item; storing the new one first would report
    // the wrong item.
    if (old >= 0 && old < GetButtonCount())
        Notify(TPN_SELCHANGE, old, 0, IsPopupButton(old) ? m_selPopupItem : InfoOf(old));
    m_nSelected = index;
    tagTPTABINFO stored = item;
    // The caller's text may fill all 32 bytes, so the last one is forced to zero.
    stored.szText[sizeof stored.szText - 1] = '\0';
    m_selPopupItem = stored;
    Notify(TPN_SELCHANGE, index, 1, stored);
    if (redraw)
        Repaint();
}

bool CSTabbedPanel::EnsureVisible(int index, BOOL redraw) {
    if (index < 0 || index >= GetButtonCount() || (m_wStyle & TPS_AUTOSIZE))
        return false;
    const bool changed = ScrollIntoView(index);
    if (redraw) {
        if (changed)
            UpdateLRArrowState(true);
        Repaint();
    }
    return changed;
}

int CSTabbedPanel::HitTestItem(const CPoint& point) const {
    if (m_rectLeftArrow.PtInRect(point))
        return TP_HOVER_LEFTARROW;
    if (m_rectRightArrow.PtInRect(point))
        return TP_HOVER_RIGHTARROW;
    if (!m_rectButtons.PtInRect(point))
        return -1;
    auto hits = [&](int i) {
        const CRect r = m_buttons[static_cast<size_t>(i)].rect;
        if (!r.PtInRect(point))
            return false;
        if (!m_skinButton.Loaded() || !m_skinButton.keyed || m_nCellWidth <= 0 || m_nCellHeight <= 0)
            return true;
        // Maps the point onto the cell as DrawButton stretches it: both ends unscaled and the
        // middle from one column. With a 40-pixel cell on a 100-pixel button, offset 10 reads
        // column 10, offset 50 column 20 and offset 95 column 35.
        const int half = std::min(m_nCellWidth, r.Width()) / 2;
        int cx = m_nCellWidth / 2;
        if (point.x - r.left < half)
            cx = point.x - r.left;
        else if (r.right - point.x <= half)
            cx = m_nCellWidth - (r.right - point.x);
        const int cy = std::clamp(static_cast<int>(point.y - r.top), 0, m_nCellHeight - 1);
        cx = std::clamp(cx, 0, m_nCellWidth - 1);
        // A transparent pixel does not count as a hit, so the point falls through to a neighbour
        // under the overlap. The first cell's mask is used whatever the button's state.
        return m_skinButton.opaque[static_cast<size_t>(cy) * static_cast<size_t>(m_skinButton.width) +
                                   static_cast<size_t>(cx)] != 0;
    };
    // Follows the paint order: OnDraw paints the selected button last, and the others from last to
    // first, so a lower index lies on top. The two orders have to change together.
    if (m_nSelected >= 0 && m_nSelected < GetButtonCount() && hits(m_nSelected))
        return m_nSelected;
    for (int i = 0; i < GetButtonCount(); ++i)
        if (hits(i))
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

void CSTabbedPanel::DrawSkinPart(CDC* dc, Skin& skin, const CRect& src, const CRect& dst) {
    if (dst.Width() <= 0 || dst.Height() <= 0 || src.Width() <= 0 || src.Height() <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&skin.bitmap);
    if (skin.keyed)
        ::TransparentBlt(dc->m_hDC, dst.left, dst.top, dst.Width(), dst.Height(), mem.m_hDC, src.left, src.top,
                         src.Width(), src.Height(), skin.key);
    else
        dc->StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), &mem, src.left, src.top, src.Width(), src.Height(),
                       SRCCOPY);
    mem.SelectObject(old);
}

void CSTabbedPanel::DrawFrame(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    CRect inside = client;
    if (m_wStyle & TPS_BORDER) {
        CBrush border(m_crBorder);
        for (int i = 0; i < m_nBorderWidth; ++i) {
            dc->FrameRect(&inside, &border);
            inside.DeflateRect(1, 1);
        }
    }
    dc->FillSolidRect(&inside, m_crBack);
    const CRect& a = m_rectButtons;
    if (m_bmpRowBack.m_hObject && a.Width() > 0 && a.Height() > 0) {
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&m_bmpRowBack);
        const int bw = m_nRowBackWidth, bh = m_nRowBackHeight, w = a.Width(), h = a.Height();
        switch (m_nRowBackMode) {
            case 1: {
                CBrush tile(&m_bmpRowBack);
                // Starts the pattern at the strip's corner instead of the DC's origin.
                dc->SetBrushOrg(a.left, a.top);
                dc->FillRect(&a, &tile);
                break;
            }
            case 2:
                dc->StretchBlt(a.left, a.top, w, h, &mem, 0, 0, bw, bh, SRCCOPY);
                break;
            case 3: {
                // Mode 3 keeps the bitmap at the right end and fills the rest by stretching its
                // first column: 100 pixels in a 250-pixel strip leave 150 to fill. A strip
                // narrower than the bitmap shows its right part.
                const int part = std::min(bw, w);
                dc->StretchBlt(a.right - part, a.top, part, h, &mem, bw - part, 0, part, bh, SRCCOPY);
                if (w > part)
                    dc->StretchBlt(a.left, a.top, w - part, h, &mem, 0, 0, 1, bh, SRCCOPY);
                break;
            }
            case 4: {
                // Mode 4 mirrors this: the bitmap sits at the left end, and its last column fills
                // the rest.
                const int part = std::min(bw, w);
                dc->StretchBlt(a.left, a.top, part, h, &mem, 0, 0, part, bh, SRCCOPY);
                if (w > part)
                    dc->StretchBlt(a.left + part, a.top, w - part, h, &mem, part - 1, 0, 1, bh, SRCCOPY);
                break;
            }
            case 5: {
                // Mode 5 puts half the bitmap at each end and stretches the middle column between
                // them; a 100-pixel bitmap in a 250-pixel strip leaves 150.
                const int half = std::min(bw, w) / 2;
                dc->StretchBlt(a.left, a.top, half, h, &mem, 0, 0, half, bh, SRCCOPY);
                dc->StretchBlt(a.right - half, a.top, half, h, &mem, bw - half, 0, half, bh, SRCCOPY);
                if (w > 2 * half)
                    dc->StretchBlt(a.left + half, a.top, w - 2 * half, h, &mem, bw / 2, 0, 1, bh, SRCCOPY);
                break;
            }
            default:
                dc->BitBlt(a.left, a.top, std::min(bw, w), std::min(bh, h), &mem, 0, 0, SRCCOPY);
        }
        mem.SelectObject(old);
    }
    if (m_wStyle & TPS_DIVIDER) {
        const int d = m_nDividerWidth;
        auto divider = [&](int x) { dc->FillSolidRect(x, a.top, d, a.Height(), m_crBorder); };
        if (!(m_wStyle & TPS_AUTOSIZE)) {
            divider(a.left - d);
            divider(a.right);
        }
        for (int i = m_nFirstVisible; i < GetButtonCount(); ++i) {
            const Button& b = m_buttons[static_cast<size_t>(i)];
            // Taking the overlap back out gives the end of the button's own width, which is where
            // RecalcPosition left the gap.
            const int x = b.rect.left + m_nLeftOverlap + b.width;
            if (x >= a.right)
                break;
            divider(x);
        }
    }
}

void CSTabbedPanel::DrawArrow(CDC* dc, bool left) {
    const CRect box = left ? m_rectLeftArrow : m_rectRightArrow;
    if (box.IsRectEmpty())
        return;
    const int state = left ? m_nLeftArrowState : m_nRightArrowState;
    const bool hover = m_nHover == (left ? TP_HOVER_LEFTARROW : TP_HOVER_RIGHTARROW);
    if (m_skinArrow.Loaded()) {
        // Skin rows are normal, hover, pressed, pressed with hover and disabled, so a disabled
        // arrow ignores the pointer.
        const int row = state == 2 ? 4 : (state == 1 ? 2 + (hover ? 1 : 0) : (hover ? 1 : 0));
        const CRect src((left ? 0 : 1) * m_nArrowCellWidth, row * m_nArrowCellHeight,
                        (left ? 1 : 2) * m_nArrowCellWidth, (row + 1) * m_nArrowCellHeight);
        DrawSkinPart(dc, m_skinArrow, src, box);
        return;
    }
    dc->FillSolidRect(&box, state == 1 ? m_crDownBack : m_crBack);
    // A 5 x 9 triangle, centred, pixel by pixel.
    const int shift = state == 1 ? 1 : 0;
    const int x0 = box.left + (box.Width() - 5) / 2 + shift, y0 = box.top + (box.Height() - 9) / 2 + shift;
    auto glyph = [&](int dx, int dy, COLORREF c) {
        for (int col = 0; col < 5; ++col) {
            const int reach = left ? 4 - col : col;  // distance from the tip column
            // A column spans rows reach to 8 - reach: reach 0 is the full 9-pixel side and reach 4
            // a single pixel at row 4. The left arrow has that pixel in column 0, the right one in
            // column 4.
            for (int row = 4 - (4 - reach); row <= 4 + (4 - reach) && row < 9; ++row)
                if (std::abs(row - 4) <= 4 - reach)
                    dc->SetPixelV(x0 + col + dx, y0 + row + dy, c);
        }
    };
    if (state == 2) {
        // White goes down first, one pixel off, and the glyph in the disabled colour then covers
        // all but its edge, giving an etched look.
        glyph(1, 1, RGB(255, 255, 255));
        glyph(0, 0, m_crArrowDisabled);
    } else {
        glyph(0, 0, hover ? m_crArrowHover : m_crArrow);
    }
}

void CSTabbedPanel::DrawButton(CDC* dc, int index) {
    Button& b = m_buttons[static_cast<size_t>(index)];
    const CRect r = b.rect;
    const bool selected = index == m_nSelected;
    const bool hover = index == m_nHover;
    if (!m_skinButton.Loaded()) {
        CRect fill = r;
        fill.right = std::min(fill.right, m_rectButtons.right);
        dc->FillSolidRect(&fill, selected ? m_crDownBack : m_crBack);
    } else {
        const int row = 2 * (selected ? 1 : 0) + (hover ? 1 : 0);
        const int top = row * m_nCellHeight;
        // The two ends keep their width and one middle column is stretched between them, so shaped
        // edges are not distorted. A button narrower than the cell gets only the outer parts.
        const int half = std::min(m_nCellWidth, r.Width()) / 2;
        DrawSkinPart(dc, m_skinButton, CRect(0, top, half, top + m_nCellHeight), CRect(r.left, r.top, r.left + half, r.bottom));
        DrawSkinPart(dc, m_skinButton, CRect(m_nCellWidth - half, top, m_nCellWidth, top + m_nCellHeight),
                     CRect(r.right - half, r.top, r.right, r.bottom));
        if (r.Width() > 2 * half)
            DrawSkinPart(dc, m_skinButton, CRect(m_nCellWidth / 2, top, m_nCellWidth / 2 + 1, top + m_nCellHeight),
                         CRect(r.left + half, r.top, r.right - half, r.bottom));
    }
    const CRect slot(r.left + m_nLeftOverlap + m_nPadLeft, r.top, r.right - m_nRightOverlap - m_nPadRight, r.bottom);
    HFONT font = FontFor(selected);
    HGDIOBJ old_font = font ? ::SelectObject(dc->m_hDC, font) : nullptr;
    const CSize extent = dc->GetTextExtent(b.text);
    const bool icon = m_icons.GetSafeHandle() && b.image >= 0;
    int content = static_cast<int>(extent.cx) + (icon ? m_nIconWidth : 0) + (b.popup ? m_popMark.width + 4 : 0);
    // Icon, text and mark are centred as one block. Adding 1 rounds an odd remainder up, so 40
    // pixels of content in a 61-pixel slot start 11 in.
    int x = slot.left + (slot.Width() - content + 1) / 2;
    const int y = r.top + (r.Height() - static_cast<int>(extent.cy) + 1) / 2;
    if (icon) {
        m_icons.Draw(dc, b.image, CPoint(x - 4, r.top + (r.Height() - m_nIconHeight) / 2),
                     selected || hover ? ILD_NORMAL : ILD_BLEND50);
        x += m_nIconWidth;
    }
    dc->SetBkMode(TRANSPARENT);
    // The bold face already widens each stroke by the pixel a shadow would take: a shadow under
    // it fills the gaps between strokes and the text no longer reads.
    const bool bold = font && font == static_cast<HFONT>(m_fontBold.m_hObject);
    const bool shadow = (selected ? m_bActiveShadow : m_bInactiveShadow) && !bold;
    if (shadow) {
        dc->SetTextColor(selected ? m_crActiveTextShadow : m_crInactiveTextShadow);
        // The shadow goes first, one pixel down and right, so the text covers it.
        dc->ExtTextOut(x + 1, y + 1, ETO_CLIPPED, &slot, b.text);
    }
    const COLORREF text = selected ? (hover ? m_crActiveTextHover : m_crActiveText)
                                   : (hover ? m_crInactiveTextHover : m_crInactiveText);
    dc->SetTextColor(text);
    dc->ExtTextOut(x, y, ETO_CLIPPED, &slot, b.text);
    if (b.popup && m_popMark.Loaded()) {
        const int mx = x + static_cast<int>(extent.cx) + 4;
        const int my = r.top + (r.Height() - m_popMark.height) / 2;
        // Painted through the mask in the text colour, so the mark follows hover and selection and
        // the bitmap's own colours do not matter.
        for (int py = 0; py < m_popMark.height; ++py)
            for (int px = 0; px < m_popMark.width; ++px)
                if (m_popMark.opaque[static_cast<size_t>(py) * static_cast<size_t>(m_popMark.width) +
                                     static_cast<size_t>(px)])
                    dc->SetPixelV(mx + px, my + py, text);
    }
    if (old_font)
        ::SelectObject(dc->m_hDC, old_font);
}

void CSTabbedPanel::OnDraw(CDC* target) {
    CRect client;
    GetClientRect(&client);
    CDC dc;
    dc.CreateCompatibleDC(target);
    CBitmap bm;
    // At least one pixel each way, as CreateCompatibleBitmap with a zero size yields a monochrome
    // bitmap.
    bm.CreateCompatibleBitmap(target, std::max(1, static_cast<int>(client.Width())),
                              std::max(1, static_cast<int>(client.Height())));
    CBitmap* old = dc.SelectObject(&bm);
    DrawFrame(&dc);
    if (!(m_wStyle & TPS_AUTOSIZE)) {
        DrawArrow(&dc, true);
        DrawArrow(&dc, false);
    }
    const int saved = dc.SaveDC();
    // Keeps partly scrolled buttons from painting over the arrows and border.
    dc.IntersectClipRect(&m_rectButtons);
    for (int i = GetButtonCount() - 1; i >= 0; --i)
        if (i != m_nSelected)
            DrawButton(&dc, i);
    if (m_nSelected >= 0 && m_nSelected < GetButtonCount())
        DrawButton(&dc, m_nSelected);
    dc.RestoreDC(saved);
    target->BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
    dc.SelectObject(old);
}

void CSTabbedPanel::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}

BOOL CSTabbedPanel::OnEraseBkgnd(CDC*) {
    // Reports the background as erased; OnDraw paints it all from an off-screen bitmap, so erasing
    // would only flicker.
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------------

LRESULT CSTabbedPanel::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(m_hFont);
        case WM_SETFONT: {
            // The handle is kept but not owned, so the sender has to keep the font alive. Only the
            // bold copy built from it belongs to the panel.
            m_hFont = reinterpret_cast<HFONT>(wparam);
            m_fontBold.DeleteObject();
            if (m_hFont) {
                LOGFONTA lf{};
                if (::GetObject(m_hFont, sizeof lf, &lf)) {
                    lf.lfWeight = FW_BOLD;
                    m_fontBold.CreateFontIndirect(&lf);
                }
            }
            RecalcLayout();
            RecalcPosition();
            if (m_wStyle & TPS_AUTOSIZE)
                SizeToContent();
            if (LOWORD(lparam))
                Repaint();
            return 0;
        }
        case WM_STYLECHANGED: {
            if (static_cast<int>(wparam) != GWL_STYLE)
                break;
            auto* ss = reinterpret_cast<STYLESTRUCT*>(lparam);
            // Read before ApplyStyleWord overwrites m_wStyle, otherwise no change would be seen
            // below.
            const WORD old = m_wStyle;
            const WORD now = static_cast<WORD>(ss->styleNew & 0xFFFF);
            ApplyStyleWord(now, false);
            const WORD changed = old ^ now;
            if (changed & (TPS_BORDER | TPS_AUTOSIZE | TPS_DIVIDER | TPS_ARROWSLEFT | TPS_ARROWSRIGHT)) {
                if (changed & (TPS_AUTOSIZE | TPS_FITWIDTH))
                    RecalcLayout();
                // Without arrows there is no way to scroll back, so the strip starts at its first
                // button.
                if ((changed & TPS_AUTOSIZE) && (now & TPS_AUTOSIZE))
                    m_nFirstVisible = 0;
                RecalcPosition();
                UpdateLRArrowState(false);
            }
            return 0;
        }
        default:
            break;
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

void CSTabbedPanel::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if ((m_wStyle & TPS_AUTOSIZE) && (m_wStyle & TPS_FITWIDTH))
        RecalcLayout();
    RecalcPosition();
    // A smaller strip may push the selected button out of view; an index of -1 is ignored by
    // ScrollIntoView.
    if (!(m_wStyle & TPS_AUTOSIZE))
        ScrollIntoView(m_nSelected);
    UpdateLRArrowState(false);
    Repaint();
}

void CSTabbedPanel::OnDestroy() {
    if (m_nRepeatTimer)
        KillTimer(m_nRepeatTimer);
    m_nRepeatTimer = 0;
    CWnd::OnDestroy();
}

void CSTabbedPanel::OnLButtonDown(UINT flags, CPoint point) {
    m_bButtonDown = true;
    const int hit = HitTestItem(point);
    if (hit >= 0 && hit < GetButtonCount() && IsPopupButton(hit)) {
        // This path takes no capture and starts no timer, so OnLButtonUp is left nothing to undo.
        m_bButtonDown = false;
        // Scrolling first means rcButton below holds the rectangle where the button finally is.
        EnsureVisible(hit, TRUE);
        HWND parent = ::GetParent(m_hWnd);
        if (parent) {
            tagTPNMPOPUP nm;
            nm.hdr.hwndFrom = m_hWnd;
            nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
            nm.hdr.code = TPN_POPUP;
            nm.nIndex = hit;
            nm.item = InfoOf(hit);
            nm.rcButton = m_buttons[static_cast<size_t>(hit)].rect;
            ::SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
            // The parent fills answer during the SendMessage; an id of 0 means nothing was chosen
            // and the selection stays.
            if (nm.answer.nCmdID != 0)
                SetSelectedPopupItem(hit, nm.answer, TRUE);
        }
        return;
    }
    if (hit >= 0 && hit < GetButtonCount()) {
        SetSelectedIndex(hit, TRUE);
        SetCapture();
        return;
    }
    if (hit == TP_HOVER_LEFTARROW || hit == TP_HOVER_RIGHTARROW) {
        const bool left = hit == TP_HOVER_LEFTARROW;
        int& state = left ? m_nLeftArrowState : m_nRightArrowState;
        if (state == 0) {
            m_nFirstVisible = std::clamp(m_nFirstVisible + (left ? -1 : 1), 0, GetButtonCount());
            RecalcPosition();
            // Set before UpdateLRArrowState, which turns it to 2 if this step reached the end.
            // From first visible 1, a left press gives 0, state 2 and so no repeat timer.
            state = 1;
            UpdateLRArrowState(false);
            Repaint();
            // The first repeat waits 400 milliseconds; OnTimer then goes on every 100.
            if (state == 1)
                m_nRepeatTimer = SetTimer(kRepeatTimer, 400);
        }
        SetCapture();
        return;
    }
    SetCapture();
    CWnd::OnLButtonDown(flags, point);
}

void CSTabbedPanel::OnTimer(UINT_PTR id) {
    if (id != kRepeatTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // Used as a one-shot: stopped here and set again only after painting, while the arrow is still
    // pressed.
    KillTimer(kRepeatTimer);
    m_nRepeatTimer = 0;
    const bool left = m_nLeftArrowState == 1;
    const bool right = m_nRightArrowState == 1;
    if (!left && !right)
        return;
    m_nFirstVisible = std::clamp(m_nFirstVisible + (left ? -1 : 1), 0, GetButtonCount());
    RecalcPosition();
    UpdateLRArrowState(false);
    Repaint();
    if ((left ? m_nLeftArrowState : m_nRightArrowState) == 1)
        m_nRepeatTimer = SetTimer(kRepeatTimer, 100);
}

void CSTabbedPanel::OnLButtonUp(UINT flags, CPoint point) {
    if (m_bButtonDown) {
        m_bButtonDown = false;
        if (m_nRepeatTimer) {
            KillTimer(m_nRepeatTimer);
            m_nRepeatTimer = 0;
        }
        // A disabled arrow stays at 2; only a pressed one goes back to 0.
        if (m_nLeftArrowState == 1) {
            m_nLeftArrowState = 0;
            Repaint();
        }
        if (m_nRightArrowState == 1) {
            m_nRightArrowState = 0;
            Repaint();
        }
        // The capture may have gone to another window meanwhile, and then it is not this panel's
        // to release.
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    }
    CWnd::OnLButtonUp(flags, point);
}

void CSTabbedPanel::OnMouseMove(UINT flags, CPoint point) {
    // Asked again only after OnMouseLeave has cleared the flag, as one request gives one
    // WM_MOUSELEAVE.
    if (!m_bTracking)
        m_bTracking = QvControlsTrackMouseLeave(m_hWnd);
    const int hover = HitTestItem(point);
    if (hover != m_nHover) {
        m_nHover = hover;
        Repaint();
    }
    CWnd::OnMouseMove(flags, point);
}

void CSTabbedPanel::OnMouseLeave() {
    m_bTracking = false;
    if (m_nHover >= 0) {
        m_nHover = -1;
        Repaint();
    }
}

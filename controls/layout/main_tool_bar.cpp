// The main tool bar and its lite extra buttons.
#include "controls/layout/main_tool_bar.h"

#include <algorithm>

#include "controls/layout/library_module.h"
#include "controls/layout/library_module_internal.h"
#include "platform/afx/exceptions.h"
#include "platform/afx/wnd_dc.h"
#include "util/settings_functions.h"

// Runs a tool bar whose buttons behave as one check group, plus a row of child-window buttons laid
// over it. Each extra button keeps its look in state bits that the mouse handlers change and
// OnDraw reads, and it reports a click to its parent as WM_COMMAND. The bar looks among the extras
// first when a check state is read or set by command id, then asks the tool bar control. Its
// WindowProc compares press and release to correct the control's grouping, paints over an optional
// background bitmap, and places the extras again after each resize.
const char* const CSLiteToolButton::CLASSNAME = "LiteToolButton_$A";

namespace {

// Cuts a bitmap into `cells` images with the top-left pixel's colour transparent.
bool ToolCutStrip(CImageList& list, HBITMAP bitmap, int cells, int* cell_w, int* cell_h) {
    BITMAP info{};
    // Refuses a null handle, a handle that is no bitmap, and a strip with less than one pixel per
    // cell; the list is still untouched at this point. A strip 80 pixels wide with 4 cells gives
    // images 20 wide.
    if (!bitmap || !::GetObject(bitmap, sizeof info, &info) || cells <= 0 || info.bmWidth / cells <= 0)
        return false;
    const int w = info.bmWidth / cells, h = info.bmHeight;
    // An existing list is dropped first so that a strip can be replaced. A failure after this
    // point leaves the list without images, and the caller's sizes are written only on success.
    list.DeleteImageList();
    if (!list.Create(w, h, ILC_COLOR24 | ILC_MASK, cells, 1))
        return false;
    CClientDC screen(nullptr);
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    HGDIOBJ old = ::SelectObject(mem.m_hDC, bitmap);
    // The bitmap is selected only long enough to read the corner pixel; it has to be out of the
    // device context before the image list call below can use it.
    const COLORREF key = mem.GetPixel(0, 0);
    ::SelectObject(mem.m_hDC, old);
    if (ImageList_AddMasked(list, bitmap, key) < 0) {
        list.DeleteImageList();
        return false;
    }
    *cell_w = w;
    *cell_h = h;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CSLiteToolButton
// ---------------------------------------------------------------------------------------------

CSLiteToolButton::CSLiteToolButton() {
    // Runs for each button made, but only the first call registers the class. It throws when
    // registration fails, so constructing a button can throw.
    QvControlsRegisterButtonFaceClass(CLASSNAME);
}

CSLiteToolButton::~CSLiteToolButton() {
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSLiteToolButton::Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(CLASSNAME, caption, style, rect, parent, id);
}

bool CSLiteToolButton::SetImageStrip(HBITMAP bitmap) {
    // The four cells are, from the left, normal, pushed or checked, hover and disabled, the order
    // OnDraw picks them in.
    return ToolCutStrip(m_images, bitmap, 4, &m_nImageWidth, &m_nImageHeight);
}

void CSLiteToolButton::SizeToContent() {
    if (!m_hWnd)
        return;
    int w = 0, h = 0;
    if (m_images.GetSafeHandle()) {
        // An image list that exists but is empty leaves both sizes at zero, and the window then
        // keeps its size.
        if (m_images.GetImageCount() > 0)
            w = m_nImageWidth, h = m_nImageHeight;
    } else {
        CWindowDC dc(CWnd::FromHandle(::GetDesktopWindow()));
        // The text must be measured in the font OnDraw will use, so WM_SETFONT has to come before
        // this call.
        HGDIOBJ old = m_hFont ? ::SelectObject(dc.m_hDC, m_hFont) : nullptr;
        const CSize extent = dc.GetTextExtent(GetWindowText());
        if (old)
            ::SelectObject(dc.m_hDC, old);
        // The margins leave room for the frame: a caption measuring 48 by 12 gives a button of 64
        // by 20.
        w = static_cast<int>(extent.cx) + 16, h = static_cast<int>(extent.cy) + 8;
    }
    if (w != 0 || h != 0)
        SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSLiteToolButton::SetBits(int bits, bool on) {
    const int before = m_nState;
    m_nState = on ? m_nState | bits : m_nState & ~bits;
    // Redraws only on a real change, so repeated mouse moves over the button cause no repaint.
    if (before != m_nState && m_hWnd)
        Invalidate(FALSE);
}

void CSLiteToolButton::SetChecked(bool checked) {
    SetBits(ST_CHECKED, checked);
}

void CSLiteToolButton::OnLButtonDown(UINT, CPoint) {
    if (m_bPressing)
        return;
    m_bPressing = true;
    // With the capture the button still gets the moves and the release when the pointer has left
    // it.
    SetCapture();
    if (!(m_nState & ST_DISABLED)) {
        m_nState |= ST_PUSHED;
        m_nState &= ~ST_HOVER;
        Invalidate(FALSE);
    }
}

void CSLiteToolButton::OnMouseMove(UINT, CPoint point) {
    if (m_nState & ST_DISABLED)
        return;
    if (m_bPressing) {
        CRect client;
        GetClientRect(&client);
        // While the button is held, the pushed look follows the pointer: dragging off lifts it and
        // dragging back pushes it again. The release reads this bit to decide whether there was a
        // click.
        SetBits(ST_PUSHED, client.PtInRect(point) != 0);
        return;
    }
    // The flag avoids a new request on every move; OnMouseLeave clears it so that the next entry
    // asks again.
    if (!m_bTracking)
        m_bTracking = QvControlsTrackMouseLeave(m_hWnd);
    SetBits(ST_HOVER, true);
}

void CSLiteToolButton::OnLButtonUp(UINT, CPoint point) {
    // A release without a press that began here, or after WM_ENABLE ended the press, does nothing.
    if (!m_bPressing)
        return;
    m_bPressing = false;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point) && !(m_nState & ST_DISABLED) && (m_nState & ST_PUSHED)) {
        m_nState &= ~ST_PUSHED;
        // Bit 0 of the check mode makes a click toggle the check; without it the button only sends
        // its command.
        if (m_nCheckMode & 1)
            m_nState ^= ST_CHECKED;
        // Sent after the state has changed, so a handler that asks for the check state gets the
        // new one. The zero high word is the ordinary button-click notification.
        if (HWND parent = ::GetParent(m_hWnd))
            ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
        Invalidate(FALSE);
    } else {
        SetBits(ST_PUSHED, false);
    }
}

void CSLiteToolButton::OnMouseLeave() {
    m_bTracking = false;
    SetBits(ST_PUSHED | ST_HOVER, false);
}

LRESULT CSLiteToolButton::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ENABLE:
            m_nState = wparam ? m_nState & ~ST_DISABLED : m_nState | ST_DISABLED;
            // A disabled button keeps neither the pushed nor the hover bit, so neither look
            // returns by itself when it is enabled again. The checked bit survives.
            if (!wparam)
                m_nState &= ~(ST_PUSHED | ST_HOVER);
            m_bPressing = false;
            Invalidate(FALSE);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_BUTTON;
        case BM_SETCHECK:
            // Any non-zero value checks the button, and the parent gets no WM_COMMAND for it.
            SetChecked(wparam != 0);
            return 0;
        case BM_GETCHECK:
            return IsChecked() ? 1 : 0;
        case WM_SETFONT:
            // Only the handle is kept, so whoever sends the font must keep it alive while the
            // button uses it.
            m_hFont = reinterpret_cast<HFONT>(wparam);
            if (LOWORD(lparam))
                Invalidate(FALSE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(m_hFont);
        case WM_ERASEBKGND:
            return CWnd::WindowProc(message, wparam, lparam);
        default:
            return CWnd::WindowProc(message, wparam, lparam);
    }
}

void CSLiteToolButton::OnPaint() {
    CPaintDC dc(this);
    OnDraw(&dc);
}

void CSLiteToolButton::OnDraw(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    const bool disabled = (m_nState & ST_DISABLED) != 0;
    const bool down = (m_nState & (ST_CHECKED | ST_PUSHED)) != 0;
    const bool hover = (m_nState & ST_HOVER) != 0;
    if (m_images.GetSafeHandle()) {
        // Disabled wins over down, and down over hover: a checked button under the mouse shows
        // cell 1, and a checked but disabled one shows cell 3.
        const int cell = disabled ? 3 : down ? 1 : hover ? 2 : 0;
        m_images.Draw(dc, cell, CPoint(client.left, client.top), ILD_TRANSPARENT);
        return;
    }
    // Colours are written blue, green, red, so 0x0000C0 is a red.
    COLORREF pen_colour = 0x484848, text_colour = 0x601010;
    if (disabled)
        pen_colour = 0x808080, text_colour = 0x808080;
    else if (down)
        pen_colour = 0x4040C0, text_colour = 0x0000C0;
    else if (hover)
        pen_colour = 0x404080, text_colour = 0x000080;
    CPen pen(PS_SOLID, 1, pen_colour);
    CPen* old_pen = dc->SelectObject(&pen);
    // The hollow brush keeps the rounded frame from filling the inside of the button.
    CGdiObject* old_brush = dc->SelectStockObject(HOLLOW_BRUSH);
    dc->RoundRect(client.left, client.top, client.right, client.bottom, 5, 5);
    // The local pen has to leave the device context before it is destroyed at the end of the
    // method.
    dc->SelectObject(old_pen);
    if (old_brush)
        dc->SelectObject(old_brush->m_hObject);
    CRect text = client;
    // Moving the caption one pixel right and down gives the pressed look; a disabled button stays
    // flat even when checked.
    if (down && !disabled)
        text.OffsetRect(1, 1);
    HGDIOBJ old_font = m_hFont ? ::SelectObject(dc->m_hDC, m_hFont) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(text_colour);
    dc->DrawText(GetWindowText(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old_font)
        ::SelectObject(dc->m_hDC, old_font);
}

// ---------------------------------------------------------------------------------------------
// CSMainToolBar
// ---------------------------------------------------------------------------------------------

CSMainToolBar::CSMainToolBar() = default;

CSMainToolBar::~CSMainToolBar() {
    // The extra buttons are children of the bar, so they go first, while their windows and the
    // bar's still exist.
    DeleteAllExtraButtons();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSMainToolBar::Create(CWnd* parent, UINT id) {
    return CreateEx(parent, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT, 0x50002010, CRect(0, 0, 0, 0), id);
}

BOOL CSMainToolBar::InitToolButtons(const UINT* ids, int count) {
    if (!SetButtons(ids, count))
        return FALSE;
    for (int i = 0; i < count; ++i)
        if (!(GetButtonStyle(i) & TBBS_SEPARATOR))
            SetButtonStyle(i, TBBS_CHECKBOX | TBBS_GROUP);
    return TRUE;
}

BOOL CSMainToolBar::SetButtonImages(CBitmap* normal, CBitmap* hot, int count) {
    int w = 0, h = 0;
    if (!normal || !normal->m_hObject || !ToolCutStrip(m_imgNormal, *normal, count, &w, &h))
        return FALSE;
    // The control gets only the handle and does not own the list, so m_imgNormal has to live as
    // long as the control uses it.
    SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_imgNormal.GetSafeHandle()));
    // The button must be larger than its image to leave room for the border: a 16 by 16 image
    // gives a 23 by 22 button.
    SetSizes(CSize(w + 7, h + 6), CSize(w, h));
    int hw = 0, hh = 0;
    if (hot && hot->m_hObject && ToolCutStrip(m_imgHot, *hot, count, &hw, &hh)) {
        SendMessage(TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(m_imgHot.GetSafeHandle()));
    } else {
        m_imgHot.DeleteImageList();
        // Without a usable hot strip the control is told to use no hot list, so one set by an
        // earlier call does not stay in force.
        SendMessage(TB_SETHOTIMAGELIST, 0, 0);
    }
    return TRUE;
}

BOOL CSMainToolBar::SetBkBitmap(CBitmap* bitmap, int mode) {
    BITMAP info{};
    if (!bitmap || !bitmap->m_hObject || !bitmap->GetBitmap(&info))
        return FALSE;
    // Only the pointer is kept. The caller's bitmap must outlive its use here, because each paint
    // selects it again.
    m_pBkBitmap = bitmap;
    m_nBkMode = mode;
    m_nBkWidth = info.bmWidth;
    m_nBkHeight = info.bmHeight;
    const int button_h = HIWORD(static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE)));
    // The bar grows only for a bitmap taller than its buttons: with buttons 22 high and a bitmap
    // 40 high it becomes 40. A lower bitmap leaves the height alone and is stretched when painted.
    if (button_h < m_nBkHeight) {
        m_nBarHeight = m_nBkHeight;
        CRect r;
        GetWindowRect(&r);
        SetWindowPos(nullptr, 0, 0, r.Width(), m_nBarHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

CSize CSMainToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    CSize s = CToolBar::CalcFixedLayout(stretch, horz);
    // Without this minimum the next layout pass would bring the bar back to the height of its
    // buttons and undo the resize made in SetBkBitmap.
    s.cy = std::max(s.cy, static_cast<LONG>(m_nBarHeight));
    return s;
}

CSize CSMainToolBar::CalcDynamicLayout(int length, DWORD mode) {
    CSize s = CToolBar::CalcDynamicLayout(length, mode);
    // The same minimum applies when the layout is worked out dynamically.
    s.cy = std::max(s.cy, static_cast<LONG>(m_nBarHeight));
    return s;
}

CSLiteToolButton* CSMainToolBar::FindExtra(UINT id) const {
    for (CSLiteToolButton* b : m_extras)
        if (b->m_hWnd && static_cast<UINT>(b->GetDlgCtrlID()) == id)
            return b;
    return nullptr;
}

BOOL CSMainToolBar::IsButtonChecked(UINT id) const {
    // Extras are asked first, so an extra hides a tool bar button that has the same id.
    if (CSLiteToolButton* b = FindExtra(id))
        return b->IsChecked();
    return static_cast<BOOL>(SendMessage(TB_ISBUTTONCHECKED, id));
}

BOOL CSMainToolBar::SetButtonChecked(UINT id, BOOL check) {
    if (CSLiteToolButton* b = FindExtra(id)) {
        b->SetChecked(check != 0);
        return TRUE;
    }
    const LRESULT state = SendMessage(TB_GETSTATE, id);
    // The control answers -1 for a command it does not have.
    if (state == -1)
        return FALSE;
    const bool checked = (state & TBSTATE_CHECKED) != 0;
    if (checked != (check != 0))
        SendMessage(TB_SETSTATE, id,
                    MAKELPARAM(check ? (state | TBSTATE_CHECKED) : (state & ~TBSTATE_CHECKED), 0));
    return TRUE;
}

BOOL CSMainToolBar::SetButtonCheckGroup(UINT id, BOOL group) {
    if (CSLiteToolButton* b = FindExtra(id)) {
        b->SetCheckMode(group ? 3 : 0);
        // Without check mode a click can no longer clear the check, so a check left from before is
        // removed here.
        if (!group && b->IsChecked())
            b->SetChecked(false);
        return TRUE;
    }
    const int index = CommandToIndex(id);
    if (index < 0)
        return FALSE;
    const UINT style = GetButtonStyle(index);
    // The group style is two bits, check box and group, and both are set or cleared together while
    // the other style bits stay.
    SetButtonStyle(index, group ? style | TBBS_CHECKGROUP : style & ~TBBS_CHECKGROUP);
    return TRUE;
}

BOOL CSMainToolBar::SetButtonImageIndex(UINT id, int image) {
    const int index = CommandToIndex(id);
    if (index < 0)
        return FALSE;
    UINT got_id = 0, style = 0;
    int old_image = 0;
    // SetButtonInfo writes id, style and image together, so the first two are read and handed back
    // unchanged.
    GetButtonInfo(index, got_id, style, old_image);
    SetButtonInfo(index, got_id, style, image);
    return TRUE;
}

// With a null out it only counts, so a caller can size the buffer first; nothing here checks its
// length. Tool bar buttons come first and extras follow in the order they were added: 101, a
// separator, 102 and an extra 900 give 3 ids.
int CSMainToolBar::GetAllCommandID(UINT* out) const {
    int n = 0;
    const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
    for (int i = 0; i < count; ++i) {
        const UINT id = GetItemID(i);
        if ((GetButtonStyle(i) & TBBS_SEPARATOR) || id == 0)
            continue;
        if (out)
            out[n] = id;
        ++n;
    }
    for (CSLiteToolButton* b : m_extras) {
        if (out)
            out[n] = static_cast<UINT>(b->GetDlgCtrlID());
        ++n;
    }
    return n;
}

void CSMainToolBar::SetExtraBarParam(int alignment, int margin, int spacing) {
    m_nExtraAlign = alignment;
    m_nExtraMargin = margin;
    m_nExtraSpacing = spacing;
    // Takes effect at once when the window exists; before that the values wait for the first
    // arrangement.
    ArrangeExtraButtons();
}

BOOL CSMainToolBar::AddExtraButton(UINT id, const std::string& caption, const std::string& bitmap_file) {
    // Ids must be unique among the extras, since FindExtra returns the first match.
    if (FindExtra(id))
        return FALSE;
    HBITMAP bitmap = nullptr;
    // A file that cannot be loaded leaves the handle null, and the button then shows its caption
    // instead of images.
    if (!bitmap_file.empty())
        bitmap = static_cast<HBITMAP>(::LoadImage(nullptr, QvControlsResolveFile(bitmap_file.c_str()).c_str(),
                                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
    auto* button = new CSLiteToolButton;
    if (!button->Create(caption.c_str(), 0x50000003, CRect(0, 0, 0, 0), this, id)) {
        // The button is not in m_extras yet, so it and the bitmap are released here.
        delete button;
        if (bitmap)
            ::DeleteObject(bitmap);
        return FALSE;
    }
    button->SetCheckMode(3);
    if (bitmap) {
        button->SetImageStrip(bitmap);
        ::DeleteObject(bitmap);  // the image list keeps its own copy
    }
    CFont* font = QV_GetSysFont("TATRADEDRAW");
    button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), FALSE);
    // Comes after the images and the font because the size is taken from one or the other.
    button->SizeToContent();
    // From here the bar owns the button. Its position is not set here; ArrangeExtraButtons does
    // that, on the next WM_SIZE or SetExtraBarParam.
    m_extras.push_back(button);
    return TRUE;
}

void CSMainToolBar::DeleteAllExtraButtons() {
    for (CSLiteToolButton* b : m_extras) {
        // The window is destroyed while its object is still whole; one already destroyed is
        // skipped.
        if (b->m_hWnd)
            b->DestroyWindow();
        delete b;
    }
    m_extras.clear();
}

void CSMainToolBar::ArrangeExtraButtons() {
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    auto place = [&](CSLiteToolButton* b, int left) {
        CRect r;
        b->GetWindowRect(&r);
        // Centres the button vertically: in a client area 40 high, a button 20 high gets y = 10.
        const int y = client.top + (client.Height() - r.Height()) / 2;
        b->SetWindowPos(nullptr, left, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return r.Width();
    };
    if (m_nExtraAlign == 0) {
        // With margin 4, spacing 2 and buttons 30 wide, the left edges fall at 4, 36 and 68.
        int x = client.left + m_nExtraMargin;
        for (CSLiteToolButton* b : m_extras)
            x += place(b, x) + m_nExtraSpacing;
        return;
    }
    int r = client.right - m_nExtraMargin;
    // Stands for the room the bar's own buttons need: one image width per image plus one spare, so
    // 10 images 32 wide give 352. Without an image list the large start value stays and hides
    // right-aligned extras at any ordinary width.
    int estimate = 65536;
    if (m_imgNormal.GetSafeHandle()) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_imgNormal, &cx, &cy);
        estimate = cx * (m_imgNormal.GetImageCount() + 1);
    }
    // Goes backwards so that the button added last ends up rightmost and the row still reads in
    // the order of adding. With the right edge at 800, margin 10, spacing 5 and buttons 30 wide,
    // the last one starts at 760 and the one before at 725.
    for (auto it = m_extras.rbegin(); it != m_extras.rend(); ++it) {
        CSLiteToolButton* b = *it;
        // The test uses the button's right edge. A hidden button is still placed and takes up its
        // width, so the others do not shift when it is hidden.
        b->ShowWindow(estimate < r ? SW_SHOW : SW_HIDE);
        CRect br;
        b->GetWindowRect(&br);
        place(b, r - br.Width());
        r = r - br.Width() - m_nExtraSpacing;
    }
}

void CSMainToolBar::PaintWithBackground() {
    // Created before the size check because it also validates the window; without it an empty bar
    // would go on receiving WM_PAINT.
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    if (W <= 0 || H <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap canvas;
    // Everything is composed on this canvas and copied to the screen in one step, which avoids
    // flicker.
    canvas.CreateCompatibleBitmap(&paint, W, H);
    CBitmap* old_canvas = mem.SelectObject(&canvas);
    CDC src;
    src.CreateCompatibleDC(&paint);
    CBitmap* old_src = src.SelectObject(m_pBkBitmap);
    // The bitmap's width is never squeezed: a bar narrower than the bitmap shows only part of it.
    // The height is always stretched to the bar.
    const int bw = m_nBkWidth, bh = m_nBkHeight, part = std::min(bw, W);
    switch (m_nBkMode) {
        case 0:
            // Mode 0 keeps the bitmap at the right edge and repeats its first column to the left
            // of it. For a bar 500 wide and a bitmap 200 wide, the picture covers 300 to 499 and
            // the repeated column 0 to 299.
            mem.StretchBlt(W - part, 0, part, H, &src, bw - part, 0, part, bh, SRCCOPY);
            for (int x = 0; x < W - part; ++x)
                mem.StretchBlt(x, 0, 1, H, &src, 0, 0, 1, bh, SRCCOPY);
            break;
        case 1:
            // Mode 1 keeps the bitmap at the left edge and repeats the last column drawn up to the
            // right end.
            mem.StretchBlt(0, 0, part, H, &src, 0, 0, part, bh, SRCCOPY);
            for (int x = part; x < W; ++x)
                mem.StretchBlt(x, 0, 1, H, &src, part - 1, 0, 1, bh, SRCCOPY);
            break;
        default: {
            // Other modes put one half at each end and repeat the bitmap's middle column between
            // them. With an odd width the right half takes the extra pixel: 201 splits into 100
            // and 101.
            const int half = part / 2;
            mem.StretchBlt(0, 0, half, H, &src, 0, 0, half, bh, SRCCOPY);
            mem.StretchBlt(W - (part - half), 0, part - half, H, &src, bw - (part - half), 0, part - half, bh, SRCCOPY);
            for (int x = half; x < W - (part - half); ++x)
                mem.StretchBlt(x, 0, 1, H, &src, bw / 2, 0, 1, bh, SRCCOPY);
        }
    }
    // A bitmap can be selected into only one device context at a time, so the caller's bitmap is
    // released as soon as the copying is done.
    src.SelectObject(old_src);
    // The control draws its buttons over the prepared background. PRF_ERASEBKGND is left out, as
    // it would ask the control to paint its own background over the bitmap.
    CWnd::DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem.m_hDC), PRF_CLIENT);
    paint.BitBlt(0, 0, W, H, &mem, 0, 0, SRCCOPY);
    // The canvas is destroyed before its device context, so it must be deselected first.
    mem.SelectObject(old_canvas);
}

// The control groups only an unbroken run of check-group buttons; the bar's group is every one of
// them, across separators and push buttons, so one command shows active at a time.
void CSMainToolBar::UncheckGroupBesides(UINT command) {
    const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b;
        if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b)))
            continue;
        // The style must contain both group bits; comparing with the full mask keeps out a button
        // that has only one of them.
        if (static_cast<UINT>(b.idCommand) == command || (b.fsStyle & TBBS_CHECKGROUP) != TBBS_CHECKGROUP)
            continue;
        if (b.fsState & TBSTATE_CHECKED)
            SendMessage(TB_SETSTATE, static_cast<WPARAM>(b.idCommand), MAKELPARAM(b.fsState & ~TBSTATE_CHECKED, 0));
    }
}

LRESULT CSMainToolBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Reports the background as erased without drawing; the WM_PAINT branch covers it
            // instead, so the bar does not flash between the two.
            return TRUE;
        case WM_PAINT:
            if (m_pBkBitmap && m_pBkBitmap->m_hObject) {
                PaintWithBackground();
            } else {
                CPaintDC paint(this);
                // Since WM_ERASEBKGND draws nothing, the control is asked here to paint its
                // background along with the buttons.
                CWnd::DefWindowProc(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(paint.m_hDC), PRF_CLIENT | PRF_ERASEBKGND);
            }
            return 0;
        case WM_LBUTTONDOWN:
            if (!m_bPressed) {
                m_bPressed = true;
                // The co-ordinates are signed: during capture the pointer can be left of or above
                // the bar, and 0xFFFF has to be read as -1.
                POINT p{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
                m_nPressedIndex = static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
            }
            return CToolBar::WindowProc(message, wparam, lparam);
        case WM_LBUTTONUP: {
            if (!m_bPressed)
                return CToolBar::WindowProc(message, wparam, lparam);
            m_bPressed = false;
            POINT p{static_cast<int16_t>(LOWORD(lparam)), static_cast<int16_t>(HIWORD(lparam))};
            const int index = static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
            bool group = false, again = false;
            int command = 0;
            // Only a release on the button that was pressed counts as a click. The hit test gives
            // a negative index on separators and empty space, which rules those out.
            if (index >= 0 && index == m_nPressedIndex) {
                TBBUTTON b;
                if (SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b))) {
                    group = (b.fsStyle & TBBS_CHECKGROUP) == TBBS_CHECKGROUP;
                    // The check state is read before the control handles the release, because that
                    // handling may change it.
                    again = group && (b.fsState & TBSTATE_CHECKED);
                    command = b.idCommand;
                }
            }
            m_nPressedIndex = -1;
            // This may run the parent's command handler, which could destroy the bar; that is why
            // m_hWnd is tested again afterwards.
            const LRESULT r = CToolBar::WindowProc(message, wparam, lparam);
            // An unchecked group button the release just checked.
            if (group && !again && m_hWnd)
                UncheckGroupBesides(static_cast<UINT>(command));
            // A click on a group button that was already checked turns it off, which the control's
            // own grouping does not do, and the parent is sent the command so that it can react.
            if (again && m_hWnd) {
                const LRESULT state = SendMessage(TB_GETSTATE, static_cast<WPARAM>(command));
                // The button may have been removed in the meantime, in which case there is no
                // state to write back.
                if (state != -1)
                    SendMessage(TB_SETSTATE, static_cast<WPARAM>(command), MAKELPARAM(state & ~TBSTATE_CHECKED, 0));
                if (HWND parent = ::GetParent(m_hWnd))
                    ::SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(m_hWnd));
            }
            return r;
        }
        case WM_SIZE: {
            const LRESULT r = CToolBar::WindowProc(message, wparam, lparam);
            // Runs after the base class has handled the new size, so the extras are placed in the
            // final client area.
            ArrangeExtraButtons();
            return r;
        }
        default:
            return CToolBar::WindowProc(message, wparam, lparam);
    }
}

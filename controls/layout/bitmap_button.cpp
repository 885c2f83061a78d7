// The bitmap button: state, colour fall-back, the image beside the caption, and hover tracking.
#include "controls/layout/bitmap_button.h"

#include "controls/layout/library_module_internal.h"
#include "platform/controls/resources.h"
#include "platform/controls/tooltip.h"

// Paints a push button from per-state bitmaps and colours. The colour setters store into slot
// arrays that DrawItem reads when WM_DRAWITEM reaches OnChildNotify, so a change shows at the next
// repaint. OnMouseMove and OnMouseLeave keep the hover flag that helps pick the slot, and both
// request a repaint. The tool tip window is made in OnCreate, so SetTip does nothing before that.
IMPLEMENT_DYNAMIC(CSBitmapButton, CWnd)

namespace {

// Unset states take the normal colour at once, so a call replaces all four slots: after (red,
// kUnset, blue, kUnset) pressed and disabled hold red, and a later call loses the blue unless it
// is passed again.
void BitmapButtonStoreColours(COLORREF (&slots)[CSBitmapButton::kStates], COLORREF normal, COLORREF pressed,
                              COLORREF hover, COLORREF disabled) {
    slots[CSBitmapButton::kNormal] = normal;
    slots[CSBitmapButton::kPressed] = pressed == CSBitmapButton::kUnset ? normal : pressed;
    slots[CSBitmapButton::kHover] = hover == CSBitmapButton::kUnset ? normal : hover;
    slots[CSBitmapButton::kDisabled] = disabled == CSBitmapButton::kUnset ? normal : disabled;
}

// The slot's colour, else the normal slot's, else the system's.
COLORREF BitmapButtonColour(const COLORREF (&slots)[CSBitmapButton::kStates], int slot, int system_colour) {
    if (slots[slot] != CSBitmapButton::kUnset)
        return slots[slot];
    // Normal can itself be kUnset, before a setter ran or because one was given that value, which
    // is why a system colour is still needed below.
    if (slots[CSBitmapButton::kNormal] != CSBitmapButton::kUnset)
        return slots[CSBitmapButton::kNormal];
    return GetSysColor(system_colour);
}

BOOL BitmapButtonLoad(CBitmap& bitmap, const char* name) {
    HINSTANCE library = AfxFindResourceHandle(name, "BITMAP");
    if (!library)
        return FALSE;
    return bitmap.Attach(::LoadBitmap(library, name));
}

}  // namespace

CSBitmapButton::CSBitmapButton() {
    // The colour arrays have no initialisers of their own; without this loop DrawItem would take
    // leftover memory for set colours.
    for (int i = 0; i < kStates; ++i)
        m_crBack[i] = m_crBorder[i] = m_crText[i] = kUnset;
}

CSBitmapButton::~CSBitmapButton() {
    ClearBitmapResource();
    // The tip is owned by the button's window and may have gone with it, hence the IsWindow test.
    // Clearing the handle stops PreTranslateMessage from relaying to a dead window.
    if (m_hTip && ::IsWindow(m_hTip))
        ::DestroyWindow(m_hTip);
    m_hTip = nullptr;
    // While the whole object lives, so that its handlers see the window's end.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CSBitmapButton::Create(UINT id, const RECT& rect, CWnd* parent) {
    return CButton::Create("", WS_CHILD | WS_VISIBLE, rect, parent, id);
}

BOOL CSBitmapButton::PreCreateWindow(CREATESTRUCT& cs) {
    // Set here rather than in Create, so that the inherited CButton::Create gives an owner-drawn
    // button too.
    cs.style |= BS_OWNERDRAW;
    return CButton::PreCreateWindow(cs);
}

void CSBitmapButton::ClearBitmapResource() {
    for (CBitmap& b : m_bitmaps)
        b.DeleteObject();
}

BOOL CSBitmapButton::LoadBitmaps(UINT normal, UINT pressed, UINT hover, UINT disabled) {
    // MAKEINTRESOURCE(0) is a null pointer, so a normal id of 0 fails in the other overload just
    // as a null name does.
    return LoadBitmaps(MAKEINTRESOURCE(normal), pressed ? MAKEINTRESOURCE(pressed) : nullptr,
                       hover ? MAKEINTRESOURCE(hover) : nullptr, disabled ? MAKEINTRESOURCE(disabled) : nullptr);
}

BOOL CSBitmapButton::LoadBitmaps(const char* normal, const char* pressed, const char* hover, const char* disabled) {
    ClearBitmapResource();
    if (!normal || !BitmapButtonLoad(m_bitmaps[kNormal], normal))
        return FALSE;
    const char* others[] = {pressed, hover, disabled};
    // The array follows the slot order: i = 1 is hover and lands in kPressed + 1 = kHover.
    // Reordering one without the other would swap the pictures.
    for (int i = 0; i < 3; ++i)
        if (others[i] && !BitmapButtonLoad(m_bitmaps[kPressed + i], others[i]))
            return FALSE;
    return TRUE;
}

void CSBitmapButton::SetBkColor(COLORREF normal, COLORREF pressed, COLORREF hover, COLORREF disabled) {
    BitmapButtonStoreColours(m_crBack, normal, pressed, hover, disabled);
}

void CSBitmapButton::SetBorderColor(COLORREF normal, COLORREF pressed, COLORREF hover, COLORREF disabled) {
    BitmapButtonStoreColours(m_crBorder, normal, pressed, hover, disabled);
}

void CSBitmapButton::SetTextColor(COLORREF normal, COLORREF pressed, COLORREF hover, COLORREF disabled) {
    BitmapButtonStoreColours(m_crText, normal, pressed, hover, disabled);
}

void CSBitmapButton::SetTip(const std::string& text) {
    if (!m_hTip)
        return;
    TOOLINFO ti;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = m_hWnd;
    ti.uId = reinterpret_cast<UINT_PTR>(m_hWnd);
    ti.lpszText = const_cast<char*>(text.c_str());
    ::SendMessage(m_hTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

int CSBitmapButton::OnCreate(CREATESTRUCT* cs) {
    if (CButton::OnCreate(cs) == -1)
        return -1;
    m_hTip = ::CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
    return 0;
}

BOOL CSBitmapButton::PreTranslateMessage(MSG* msg) {
    if (m_hTip && msg)
        ::SendMessage(m_hTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
    return CButton::PreTranslateMessage(msg);
}

void CSBitmapButton::OnMouseMove(UINT flags, CPoint pt) {
    // The flag limits the tracking request and the repaint to the first move after entry;
    // OnMouseLeave clears it for the next one.
    if (!m_bHover) {
        m_bHover = TRUE;
        QvControlsTrackMouseLeave(m_hWnd);
        Invalidate(FALSE);
    }
    CButton::OnMouseMove(flags, pt);
}

void CSBitmapButton::OnMouseLeave() {
    m_bHover = FALSE;
    Invalidate(FALSE);
    CButton::OnMouseLeave();
}

BOOL CSBitmapButton::OnEraseBkgnd(CDC*) {
    // Nothing is erased here: DrawItem fills the background itself, which avoids flicker. With
    // m_bTransparent set it does not, and what is already on the surface stays.
    return FALSE;
}

BOOL CSBitmapButton::OnChildNotify(UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
    *result = TRUE;
    return TRUE;
}

void CSBitmapButton::DrawItem(DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->hDC)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    int slot = kNormal;
    // Pressed wins over disabled, and both win over hover, so a disabled button under the mouse
    // keeps its disabled look.
    if (dis->itemState & ODS_SELECTED)
        slot = kPressed;
    else if (dis->itemState & ODS_DISABLED)
        slot = kDisabled;
    else if (m_bHover)
        slot = kHover;
    CBitmap* bitmap = m_bitmaps[slot].m_hObject ? &m_bitmaps[slot] : &m_bitmaps[kNormal];

    // The system colour depends on the hover flag, not on the slot: a pressed button without
    // colours still gets the highlight while hovered.
    const COLORREF back = BitmapButtonColour(m_crBack, slot, m_bHover ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE);
    const COLORREF border =
        BitmapButtonColour(m_crBorder, slot, m_bHover ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
    const COLORREF text_colour = BitmapButtonColour(m_crText, slot, COLOR_BTNTEXT);

    CRect client;
    GetClientRect(&client);
    if (!m_bTransparent)
        dc->FillSolidRect(&client, back);

    CRect text_rect = client;
    UINT align = m_nTextPos == IMAGE_LEFT ? DT_LEFT : DT_RIGHT;
    if (bitmap->m_hObject) {
        BITMAP info{};
        int width = client.Width(), height = client.Height();
        if (bitmap->GetBitmap(&info) && info.bmWidth > 0 && info.bmHeight > 0)
            width = info.bmWidth, height = info.bmHeight;
        // With a client 100 wide and a bitmap 16 wide, an image on the right starts at 84 and the
        // caption ends at 82; on the left the caption starts at 18.
        const int x = m_nTextPos == IMAGE_LEFT ? 0 : client.Width() - width;
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(bitmap);
        // The top-left pixel is the see-through colour.
        const COLORREF see_through = mem.GetPixel(0, 0);
        ::TransparentBlt(dc->m_hDC, client.left + x, client.top, width, height, mem.m_hDC, 0, 0, width, height,
                         see_through);
        // The bitmap must leave the memory DC before that goes, or it stays tied to it and cannot
        // be selected or deleted properly later.
        mem.SelectObject(old);
        if (m_nTextPos == IMAGE_LEFT)
            text_rect.left = client.left + x + width + 2;
        else
            text_rect.right = client.left + x - 2;
    }

    const std::string caption = GetWindowText();
    if (!caption.empty()) {
        dc->SetTextColor(text_colour);
        const int old_mode = dc->SetBkMode(TRANSPARENT);
        CFont* old_font = m_pFont ? dc->SelectObject(m_pFont) : nullptr;
        dc->DrawText(caption, &text_rect, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | align);
        if (old_font)
            dc->SelectObject(old_font);
        dc->SetBkMode(old_mode);
    }

    if (GetStyle() & WS_BORDER) {
        CBrush frame;
        frame.CreateSolidBrush(border);
        dc->FrameRect(&client, &frame);
    }
}

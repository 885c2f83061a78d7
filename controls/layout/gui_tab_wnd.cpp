// The tab strip: layout of the band and the tabs, bevelled tabs with solid or gradient fills,
// whole-character title fitting, vertical GBK text, clicks with the callback, and tab tips.
#include "controls/layout/gui_tab_wnd.h"

#include <algorithm>

#include "controls/layout/library_module.h"
#include "controls/layout/library_module_internal.h"
#include "platform/afx/resource_scope.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/tab_control.h"
#include "util/auto_dll_resource.h"

namespace {

// COLORREF keeps red in the low byte, so this is red 0x4C, green 0x55, blue 0x76: a slate blue.
constexpr COLORREF kTabOutlineColour = 0x76554C;
constexpr const char* kTabWideCharacter = "攀";  // the width of one double-byte character

// TRIVERTEX channels are 16 bits wide, so each 8-bit channel moves to the high byte: 0x55 becomes
// 0x5500. Without the shift a gradient would come out almost black.
void TabVertex(TRIVERTEX& v, LONG x, LONG y, COLORREF c) {
    v.x = x;
    v.y = y;
    v.Red = static_cast<COLOR16>(GetRValue(c) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(c) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(c) << 8);
    v.Alpha = 0;
}

}  // namespace

// False means the click was not handled, so the strip goes on to select the tab itself. An
// override that returns true suppresses both the selection and the notification.
bool CGuiTabWndCB::OnTabClick(int, int, int) {
    return false;
}

// As with OnTabClick, false lets the strip process the press and select the tab under it.
bool CGuiTabWndCB::OnTabRButtonDown(int) {
    return false;
}

GuiDrawLayer::GuiDrawLayer() {
    CQVAutoDllResource scope(AfxGetResourceHandle(), QVControlsGetModuleHandle());
    CBitmap bm;
    // Only the bitmap's size is kept, and the bitmap is released as soon as it is measured. If the
    // load fails, m_nWidth and m_nHeight keep their initial values.
    if (bm.LoadBitmap(IDB_QVC_DRAW_LAYER)) {
        BITMAP info{};
        bm.GetBitmap(&info);
        m_nWidth = info.bmWidth;
        m_nHeight = info.bmHeight;
        bm.DeleteObject();
    }
    m_nThumb = GetSystemMetrics(SM_CXHTHUMB);
}

GuiDrawLayer::~GuiDrawLayer() = default;

// ---------------------------------------------------------------------------------------------
// Creation and tabs
// ---------------------------------------------------------------------------------------------

CGuiTabWnd::CGuiTabWnd() {
    // A negative height asks GDI for the character height, here 13 units, rather than the height
    // of the whole cell.
    m_font.CreateFont(-13, 0, 0, 0, 400, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS,
                      DRAFT_QUALITY, FF_SWISS | VARIABLE_PITCH, "MS Sans Serif");
    m_fontBold.CreateFont(-13, 2, 0, 0, 700, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_STRING_PRECIS, CLIP_STROKE_PRECIS,
                          DRAFT_QUALITY, FF_SWISS | VARIABLE_PITCH, "MS Sans Serif");
}

// The window has to go here, while this class's part of the object still exists: OnDestroy is
// virtual and uses m_tip, and once this destructor has finished, the call would reach only the
// base version. The strip owns its Tab objects, so they are deleted last.
CGuiTabWnd::~CGuiTabWnd() {
    if (m_hWnd)
        DestroyWindow();
    for (Tab* t : m_tabs)
        delete t;
    m_tabs.clear();
}

BOOL CGuiTabWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Stored before the window is created, because NotifySelChange sends its message to m_pOwner
    // and not to the window's current parent.
    m_pOwner = parent;
    return CWnd::Create(AfxRegisterWndClass(0), "", style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, parent, id);
}

int CGuiTabWnd::OnCreate(CREATESTRUCT* cs) {
    // -1 makes window creation fail. The tip is created only after the base class has succeeded,
    // since it needs this window as its parent.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_tip.Create(this);
    return 0;
}

void CGuiTabWnd::OnDestroy() {
    if (m_tip.m_hWnd)
        m_tip.DestroyWindow();
    CWnd::OnDestroy();
}

// Cuts to at most max_bytes without splitting a double-byte character. With a limit of 4, one
// single-byte character followed by two double-byte ones gives 3 bytes, because the next character
// would end at byte 5.
std::string CGuiTabWnd::LeadingCharacters(const std::string& text, size_t max_bytes) {
    return text.substr(0, QvControlsWholeCharPrefix(text, max_bytes));
}

void CGuiTabWnd::Addtab(const std::string& title, const std::string& short_title, const std::string& tip) {
    auto* t = new Tab;
    t->title = title;
    t->short_title = short_title;
    t->tip = tip;
    m_tabs.push_back(t);
    // Adding a tab also moves the selection: to the new tab on a bottom strip, to the first tab on
    // the others. No notification is sent, so an owner that tracks the selection must allow for
    // this.
    m_nCurrent = m_alnTab == ALN_BOTTOM ? GetCount() - 1 : 0;
    RecalLayout();
}

void CGuiTabWnd::DeleteTab(int index) {
    if (index < 0 || index >= GetCount())
        return;
    delete m_tabs[static_cast<size_t>(index)];
    m_tabs.erase(m_tabs.begin() + index);
    if (m_tabs.empty())
        return;
    // Keeps the selection on the same tab where it can. With tab 3 current, deleting tab 1 makes
    // the index 2, still the same tab. Deleting the current tab selects the one before it, or the
    // new first tab if it was tab 0. The owner is not notified.
    if (index == m_nCurrent)
        m_nCurrent = std::max(0, m_nCurrent - 1);
    else if (index < m_nCurrent)
        --m_nCurrent;
    RecalLayout();
}

void CGuiTabWnd::DeleteAll() {
    for (Tab* t : m_tabs)
        delete t;
    m_tabs.clear();
    RecalLayout();
}

// Replaces all three texts of the tab: the tip becomes the new title, and the short title, which
// vertical tabs fall back on, is cut from it.
void CGuiTabWnd::SetTabsTitle(int index, const std::string& text) {
    if (index < 0 || index >= GetCount())
        return;
    Tab* t = m_tabs[static_cast<size_t>(index)];
    t->title = text;
    t->tip = text;
    // Whole characters only: a cut through a double-byte character would draw half of it.
    t->short_title = LeadingCharacters(text, 4);
    RecalLayout();
}

std::string CGuiTabWnd::GetTabsTitle(int index) const {
    const Tab* t = GetTab(index);
    return t ? t->title : std::string();
}

// Gives null for an index out of range, including the -1 that HitTab returns for a miss, so
// callers can pass a hit straight in. The pointer is valid only until that tab is deleted.
const CGuiTabWnd::Tab* CGuiTabWnd::GetTab(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_tabs[static_cast<size_t>(index)];
}

void CGuiTabWnd::SetTabIcon(int index, UINT image) {
    // The unsigned image is stored as an int, and DrawTab treats a negative number or one past the
    // end of the image list as no icon.
    if (index >= 0 && index < GetCount())
        m_tabs[static_cast<size_t>(index)]->image = static_cast<int>(image);
}

void CGuiTabWnd::SetTabMenu(int index, UINT id) {
    if (index >= 0 && index < GetCount())
        m_tabs[static_cast<size_t>(index)]->menu_id = id;
}

void CGuiTabWnd::SetCurtab(int index, bool quiet) {
    // Selecting the tab that is already current does nothing, so no repaint and no notification
    // follow.
    if (index < 0 || index >= GetCount() || index == m_nCurrent)
        return;
    m_nCurrent = index;
    RecalLayout();
    if (!quiet)
        NotifySelChange();
}

bool CGuiTabWnd::GetTabRect(CRect& out, int index) const {
    const Tab* t = GetTab(index);
    if (!t)
        return false;
    out = t->rect;
    return true;
}

// Splits the client width evenly instead of reading the tab rectangles: with 300 pixels and 4
// tabs, index 1 starts at 75. An index equal to the count is accepted and gives the right edge.
// The empty check also prevents a division by zero. The result is in screen coordinates.
CPoint CGuiTabWnd::GetLeftTopPoint(int index) const {
    if (m_tabs.empty() || index < 0 || index > GetCount())
        return CPoint(-1, -1);
    CRect client;
    GetClientRect(&client);
    CPoint p(client.left + (client.Width() * index) / GetCount(), client.top);
    ClientToScreen(&p);
    return p;
}

// Sends the same code as a standard tab control. The message carries only the header, so the
// receiver has to ask the strip for its selection; callers therefore set m_nCurrent first.
// SendMessage returns after the owner has handled it, which is why the structure can live on the
// stack.
void CGuiTabWnd::NotifySelChange() {
    NMHDR nm;
    nm.hwndFrom = m_hWnd;
    nm.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.code = TCN_SELCHANGE;
    ::SendMessage(m_pOwner ? m_pOwner->m_hWnd : nullptr, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Passes notifications from the strip's own children up to its parent, with the original wparam
// and lparam. The answer is TRUE whatever the parent returned.
BOOL CGuiTabWnd::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    CWnd::OnNotify(wparam, lparam, result);
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessage(parent, WM_NOTIFY, wparam, lparam);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Appearance
// ---------------------------------------------------------------------------------------------

void CGuiTabWnd::SetALingTabs(AlingTab align) {
    m_alnTab = align;
    RecalLayout();
}

void CGuiTabWnd::StyleDispl(DWORD style) {
    m_dwStyleDispl = style;
    if (!m_hWnd)
        return;
    // The style may affect the frame as well as the contents, so the non-client area is painted
    // first and then the client area, at once. Before the window exists, the style is only stored.
    SendMessage(WM_NCPAINT);
    Invalidate(TRUE);
    UpdateWindow();
}

void CGuiTabWnd::SetBkGround(bool bitmap, COLORREF colour, UINT id1, UINT id2) {
    // Only the values of the chosen mode are stored; those of the other mode stay as they were.
    // Nothing is repainted here.
    m_bBitmapBack = bitmap;
    if (!bitmap) {
        m_crBack = colour;
    } else {
        m_nBackIds[0] = id1;
        m_nBackIds[1] = id2;
    }
}

void CGuiTabWnd::SetTabBkColor(COLORREF inactive, COLORREF active) {
    // kDefaultColour selects the built-in colour: dark grey for inactive tabs and, as COLORREF
    // puts blue in the high byte, a dark blue for the active one.
    m_crTabBack = inactive == kDefaultColour ? 0x303030 : inactive;
    m_crTabActiveBack = active == kDefaultColour ? 0x400000 : active;
}

void CGuiTabWnd::SetTabTextColor(COLORREF inactive, COLORREF active) {
    m_crText = inactive == kDefaultColour ? 0xBCBCBC : inactive;
    m_crActiveText = active == kDefaultColour ? 0xE0E000 : active;
}

void CGuiTabWnd::GetTabBkColor(COLORREF& inactive, COLORREF& active) const {
    inactive = m_crTabBack;
    active = m_crTabActiveBack;
}

void CGuiTabWnd::GetTabTextColor(COLORREF& inactive, COLORREF& active) const {
    inactive = m_crText;
    active = m_crActiveText;
}

BOOL CGuiTabWnd::SetImageList(UINT bitmap_id, int cx, int grow, COLORREF mask) {
    // The old list goes first, so after a failed Create there are no icons and DrawTab draws
    // titles alone. The icon height comes from the bitmap, the width from cx, and RecalLayout uses
    // both for the band's thickness.
    m_images.DeleteImageList();
    if (!m_images.Create(bitmap_id, cx, grow, mask))
        return FALSE;
    CBitmap bm;
    if (bm.LoadBitmap(bitmap_id)) {
        m_images.Add(&bm, mask);
        BITMAP info{};
        bm.GetBitmap(&info);
        m_nImageHeight = info.bmHeight;
    }
    m_nImageWidth = cx;
    return TRUE;
}

// The space is added to the band's thickness, not put between tabs, and takes effect at the next
// RecalLayout. The previous value is returned so that a caller can restore it.
int CGuiTabWnd::SetTabSpace(int space) {
    const int previous = m_nTabSpace;
    m_nTabSpace = space;
    return previous;
}

// Each font is created in a local object and swapped in only on success, so a failure leaves the
// old font in use. Detach hands the handle over; otherwise the local's destructor would delete the
// font just installed. The two are independent: false can mean that only one of them was replaced.
bool CGuiTabWnd::SetFontByLF(const LOGFONTA& lf) {
    bool both = true;
    CFont font;
    if (font.CreateFontIndirect(&lf)) {
        m_font.DeleteObject();
        m_font.Attach(font.Detach());
    } else {
        both = false;
    }
    LOGFONTA bold = lf;
    bold.lfWeight = FW_BOLD;
    CFont bold_font;
    if (bold_font.CreateFontIndirect(&bold)) {
        m_fontBold.DeleteObject();
        m_fontBold.Attach(bold_font.Detach());
    } else {
        both = false;
    }
    return both;
}

bool CGuiTabWnd::SetFontHeight(int height) {
    // Zero would let GDI pick a default height, so it is refused. Other attributes are carried
    // over from the current normal font.
    if (height == 0)
        return false;
    LOGFONTA lf{};
    m_font.GetLogFont(&lf);
    lf.lfHeight = height;
    return SetFontByLF(lf);
}

bool CGuiTabWnd::SetFontByName(const std::string& face, BYTE charset) {
    LOGFONTA lf{};
    m_font.GetLogFont(&lf);
    std::string cut = LeadingCharacters(face, LF_FACESIZE - 1);
    // Clearing the array first removes the rest of a longer old name and guarantees the
    // terminator, as the cut name is at most LF_FACESIZE - 1 bytes.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), '\0');
    std::copy(cut.begin(), cut.end(), lf.lfFaceName);
    lf.lfCharSet = charset;
    return SetFontByLF(lf);
}

void CGuiTabWnd::FillWithBitmap(CDC* dc, UINT bitmap_id, const CRect& rect) {
    CBitmap bm;
    if (!dc || !bm.LoadBitmap(bitmap_id))
        return;
    BITMAP info{};
    bm.GetBitmap(&info);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&bm);
    dc->StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), &mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // The bitmap must be deselected before its destructor runs, because GDI does not delete a
    // bitmap that is selected into a DC.
    mem.SelectObject(old);
}

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

int CGuiTabWnd::AscentOf(CDC* dc) const {
    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    return static_cast<int>(tm.tmAscent);
}

// Counts characters, not bytes, and allows one pixel between neighbours. Three characters with an
// ascent of 11 need 3 * 11 + 2 = 35 pixels. The font to be measured must already be selected into
// the DC.
int CGuiTabWnd::VerticalTextHeight(CDC* dc, const std::string& text) const {
    int n = 0;
    for (size_t i = 0; i < text.size(); i += QvControlsCharLength(text, i))
        ++n;
    return n == 0 ? 0 : n * AscentOf(dc) + (n - 1);
}

// The size across the strip: the present band or the font's need, whichever is larger. It
// therefore depends on the last RecalLayout and does not fall below the band set there.
int CGuiTabWnd::GetFitHorW() {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    int fit = 0;
    if (IsVertical()) {
        fit = std::max(static_cast<int>(m_rectTab.Width()), static_cast<int>(dc.GetTextExtent(kTabWideCharacter).cx));
    } else {
        TEXTMETRIC tm{};
        dc.GetTextMetrics(&tm);
        fit = std::max(static_cast<int>(m_rectTab.Height()), static_cast<int>(tm.tmHeight));
    }
    dc.SelectObject(old);
    return fit;
}

CSize CGuiTabWnd::WishSizeOf(int index) {
    const Tab* t = GetTab(index);
    if (!t)
        return CSize(0, 0);
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    int along = IsVertical() ? VerticalTextHeight(&dc, t->title) : static_cast<int>(dc.GetTextExtent(t->title).cx);
    dc.SelectObject(old);
    // 16 pixels of padding and a floor of 45: a 40-pixel title asks for 56, a 20-pixel title for
    // 45.
    along = std::max(along + 16, 45);
    const int across = GetFitHorW();
    return IsVertical() ? CSize(across, along) : CSize(along, across);
}

// Tabs share the strip equally, so the longest one sets the length for all. Wishes of 56, 45 and
// 45 give 3 * 56 = 168, not their sum.
CSize CGuiTabWnd::GetWindowWishSize() {
    int longest = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CSize s = WishSizeOf(i);
        longest = std::max(longest, static_cast<int>(IsVertical() ? s.cy : s.cx));
    }
    const int along = GetCount() * longest;
    const int across = GetFitHorW();
    return IsVertical() ? CSize(across, along) : CSize(along, across);
}

// Every change to tabs, selection or alignment comes through here: it measures the band, hides the
// tip, places the tabs and repaints at once. Without a window it does nothing, and the tab
// rectangles keep their old values.
void CGuiTabWnd::RecalLayout() {
    if (!m_hWnd)
        return;
    GetClientRect(&m_rectClient);
    CRect band = m_rectClient;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_font);
        if (IsVertical()) {
            // The column of text sits inside the tab's outline, one pixel on either side.
            const int thickness =
                std::max(m_nImageWidth, static_cast<int>(dc.GetTextExtent(kTabWideCharacter).cx) + 2) + m_nTabSpace;
            if (m_alnTab == ALN_RIGHT)
                band.left = band.right - thickness;
            else
                band.right = band.left + thickness;
        } else {
            TEXTMETRIC tm{};
            dc.GetTextMetrics(&tm);
            // An icon height of 16, a text height of 13 and a space of 4 give max(16, 13) + 4 =
            // 20. In a client area 100 high, a bottom band then runs from 80 to 100.
            const int thickness = std::max(m_nImageHeight, static_cast<int>(tm.tmHeight)) + m_nTabSpace;
            if (m_alnTab == ALN_BOTTOM)
                band.top = band.bottom - thickness;
            else
                band.bottom = band.top + thickness;
        }
        dc.SelectObject(old);
    }
    m_rectTab = band;
    HideTip();
    AjustTabs(band);
    Invalidate(TRUE);
    UpdateWindow();
}

// Gives each tab an equal share of the band. If that share is below the text height plus 2, the
// current tab gets this minimum and the others divide the rest, so the selected tab stays readable
// in a crowded strip.
void CGuiTabWnd::AjustTabs(CRect& band) {
    const int n = GetCount();
    if (n == 0)
        return;
    const bool vertical = IsVertical();
    const int length = vertical ? band.Height() : band.Width();
    int minimum = 0;
    {
        CClientDC dc(this);
        CFont* old = dc.SelectObject(&m_font);
        TEXTMETRIC tm{};
        dc.GetTextMetrics(&tm);
        minimum = static_cast<int>(tm.tmHeight) + 2;
        dc.SelectObject(old);
    }
    const float share = static_cast<float>(length) / static_cast<float>(n);
    std::vector<float> lengths(static_cast<size_t>(n), share);
    if (share < static_cast<float>(minimum)) {
        // With 40 pixels, 4 tabs and a minimum of 15, the share of 10 is too small: the current
        // tab gets 15 and each other tab 25 / 3 = 8.33. If the band is no longer than the minimum,
        // the current tab takes all of it and the others get zero.
        const int current = length <= minimum ? length : minimum;
        const float others = n > 1 ? static_cast<float>(length - current) / static_cast<float>(n - 1) : 0.0f;
        for (int i = 0; i < n; ++i)
            lengths[static_cast<size_t>(i)] = i == m_nCurrent ? static_cast<float>(current) : others;
    }
    const int band_start = vertical ? band.top : band.left;
    const int band_end = vertical ? band.bottom : band.right;
    int p = 0;
    for (int i = 0; i < n; ++i) {
        // Each end is cut to a whole pixel and the next tab starts exactly there, so no gaps or
        // overlaps arise. The last tab ends at the band's edge and absorbs the remainder: 100
        // pixels for 3 tabs gives 33, 33 and 34.
        const int end = static_cast<int>(static_cast<float>(p) + lengths[static_cast<size_t>(i)]);
        const int start = std::max(p, band_start);
        const int stop = i == n - 1 ? band_end : std::min(band_end, end);
        CRect& r = m_tabs[static_cast<size_t>(i)]->rect;
        r = vertical ? CRect(band.left, start, band.right, stop) : CRect(start, band.top, stop, band.bottom);
        p = stop;
    }
}

// PtInRect leaves out the right and bottom edges, so a point on a shared border belongs to the
// following tab. The result is -1 outside all tabs.
int CGuiTabWnd::HitTab(CPoint point) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_tabs[static_cast<size_t>(i)]->rect.PtInRect(point))
            return i;
    return -1;
}

void CGuiTabWnd::HideTip() {
    if (!m_tip.m_hWnd)
        return;
    // Capture is given back before the tip is hidden, or mouse input would go on being directed to
    // a hidden window.
    if (::GetCapture() == m_tip.m_hWnd)
        ::ReleaseCapture();
    m_tip.Hide();
}

// Stops a pending tip as well as a visible one. HideTip alone would let a running timer bring the
// tip up afterwards.
void CGuiTabWnd::CancelTip() {
    if (m_hWnd)
        KillTimer(kTipTimer);
    HideTip();
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

BOOL CGuiTabWnd::OnEraseBkgnd(CDC*) {
    // Claims the erase as done, so that the background is not wiped on screen before OnPaint draws
    // through its memory DC, which would flicker.
    return TRUE;
}

void CGuiTabWnd::OnSysColorChange() {
    CWnd::OnSysColorChange();
}

void CGuiTabWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (!m_tabs.empty())
        RecalLayout();
}

void CGuiTabWnd::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC dc(&paint, &client);
    if (!m_tabs.empty()) {
        if (!m_bBitmapBack)
            dc.FillSolidRect(&client, m_crBack);
        Drawtabs(&dc);
    } else {
        dc.FillSolidRect(&client, m_crBack);
    }
}

void CGuiTabWnd::Drawtabs(CDC* dc) {
    const int saved = dc->SaveDC();
    dc->SelectObject(&m_font);
    for (int i = 0; i < GetCount(); ++i)
        if (i != m_nCurrent)
            DrawTab(dc, i);
    // The current tab comes last, so its outline lies over the borders it shares with its
    // neighbours.
    DrawTab(dc, m_nCurrent);
    dc->RestoreDC(saved);
}

void CGuiTabWnd::DrawVerticalText(CDC* dc, const std::string& text, const CRect& r, bool centre_x, bool centre_y) {
    if (text.empty() || r.IsRectEmpty())
        return;
    const int ascent = AscentOf(dc);
    int x = r.left;
    int y = r.top;
    if (centre_x)
        x = r.left + (r.Width() - static_cast<int>(dc->GetTextExtent(kTabWideCharacter).cx)) / 2;
    if (centre_y)
        y = r.top + (r.Height() - VerticalTextHeight(dc, text)) / 2;
    // Steps by whole characters, since drawing single bytes would break a double-byte character in
    // two. Lines are one ascent apart, which leaves out the descent and keeps the column tight.
    for (size_t i = 0; i < text.size();) {
        const size_t n = QvControlsCharLength(text, i);
        dc->TextOut(x, y, text.data() + i, static_cast<int>(n));
        y += ascent;
        i += n;
    }
}

void CGuiTabWnd::DrawTab(CDC* dc, int index) {
    const Tab* tab = GetTab(index);
    if (!tab || !dc)
        return;
    const CRect r = tab->rect;
    const bool current = index == m_nCurrent;
    // The bevel is a quarter of the tab's smaller side: a quarter of a vertical tab's height is
    // wider than the tab, and its outline would cross itself outside the band.
    const int q = std::min(r.Height(), r.Width()) / 4;
    // A vertical tab's right edge is the band's edge, so every one keeps its outline inside.
    const bool vertical = IsVertical();
    // A right edge at r.right falls on the first column of the next tab. The last tab has no
    // neighbour, and its line would land outside the band, so it is pulled in by one pixel.
    const int right = vertical || index == GetCount() - 1 ? r.right - 1 : r.right;
    CPen pen(PS_SOLID, 1, kTabOutlineColour);
    CBrush brush(current ? m_crTabActiveBack : m_crTabBack);
    CPen* old_pen = dc->SelectObject(&pen);
    CBrush* old_brush = dc->SelectObject(&brush);

    // The full-width edge lies at the top and the bevelled corners at the bottom; a bottom strip
    // is the mirror image. A tab of 80 by 20 at the origin with a neighbour on its right has a
    // bevel of 5 and the points (0,0), (80,0), (80,15), (75,20), (5,20), (0,15).
    POINT pts[6];
    if (m_alnTab != ALN_BOTTOM) {
        pts[0] = {r.left, r.top}, pts[1] = {right, r.top}, pts[2] = {right, r.bottom - q};
        pts[3] = {right - q, r.bottom}, pts[4] = {r.left + q, r.bottom}, pts[5] = {r.left, r.bottom - q};
    } else {
        pts[0] = {right, r.bottom}, pts[1] = {right, r.top + q}, pts[2] = {right - q, r.top};
        pts[3] = {r.left + q, r.top}, pts[4] = {r.left, r.top + q}, pts[5] = {r.left, r.bottom};
    }
    auto trace = [&] {
        dc->MoveTo(pts[0]);
        for (int i = 1; i < 6; ++i)
            dc->LineTo(pts[i]);
        dc->LineTo(pts[0]);
    };
    const bool gradient = m_nStyle == S_GRADIENT;
    // Between BeginPath and EndPath the lines are recorded, not drawn. FillPath or SelectClipPath
    // then uses the path up, so the outline has to be traced again below.
    dc->BeginPath();
    trace();
    dc->EndPath();
    if (!gradient) {
        dc->FillPath();
    } else {
        // The saved state removes the clip afterwards. If it stayed, the outline, the text and the
        // tabs drawn later would be cut to this tab's shape.
        const int saved = dc->SaveDC();
        dc->SelectClipPath(RGN_COPY);
        // The current tab fades from the strip's background at its full-width edge to its active
        // colour; the others fade from their own colour into the background at the bevelled edge.
        // Swapping for a bottom strip keeps this relation when the shape is flipped.
        COLORREF top = current ? m_crBack : m_crTabBack;
        COLORREF bottom = current ? m_crTabActiveBack : m_crBack;
        if (m_alnTab == ALN_BOTTOM)
            std::swap(top, bottom);
        TRIVERTEX v[2];
        TabVertex(v[0], r.left, r.top, top);
        TabVertex(v[1], r.right, r.bottom, bottom);
        GRADIENT_RECT g{0, 1};
        dc->GradientFill(v, 2, &g, 1, GRADIENT_FILL_RECT_V);
        dc->RestoreDC(saved);
    }
    // The outline; a current gradient tab stays open towards the client area.
    if (current && gradient) {
        if (m_alnTab != ALN_BOTTOM) {
            dc->MoveTo(pts[1]);
            for (int i = 2; i < 6; ++i)
                dc->LineTo(pts[i]);
            dc->LineTo(pts[0]);
        } else {
            dc->MoveTo(pts[0]);
            for (int i = 1; i < 6; ++i)
                dc->LineTo(pts[i]);
        }
    } else if (m_alnTab != ALN_BOTTOM) {
        trace();
    } else {
        dc->MoveTo(pts[0]);
        for (int i = 1; i < 6; ++i)
            dc->LineTo(pts[i]);
        // The closing edge is drawn one row up: r.bottom is the bottom of the client area here,
        // and a line on it would not be visible.
        dc->MoveTo(r.left, r.bottom - 1);
        dc->LineTo(right, r.bottom - 1);
    }
    // Both must be deselected before the pen and brush are destroyed at the end of the method,
    // which has several returns below.
    dc->SelectObject(old_pen);
    dc->SelectObject(old_brush);

    // Text and icon, clear of the outline and of the bevelled corners.
    CRect t = r;
    // A horizontal tab of 80 by 20 with a bevel of 5 loses 1 + 5 pixels on either side, leaving 68
    // by 18 for its contents. A vertical tab gives up the bevel only at the bottom.
    t.DeflateRect(1, 1);
    if (vertical)
        t.bottom -= q;
    else
        t.DeflateRect(q, 0);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(current ? (m_bBitmapBack ? 0x780000 : m_crActiveText) : (m_bBitmapBack ? 0 : m_crText));
    const bool has_icon =
        m_images.GetSafeHandle() && tab->image >= 0 && tab->image < m_images.GetImageCount();
    if (has_icon) {
        if (!vertical) {
            const int cell = m_nImageWidth + 2;
            const int text_w = static_cast<int>(dc->GetTextExtent(tab->title).cx);
            // The icon is drawn only if it fits together with the full title. Otherwise control
            // falls through to the code below, which draws text alone and may shorten it.
            if (r.Width() >= cell + text_w) {
                m_images.Draw(dc, tab->image,
                              CPoint(t.left + (cell - m_nImageWidth) / 2, t.top + (t.Height() - m_nImageHeight) / 2),
                              ILD_TRANSPARENT);
                CRect text = t;
                text.left += cell;
                dc->DrawText(tab->title, &text, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
                return;
            }
        } else {
            const int cell = m_nImageHeight + 2;
            if (r.Height() >= cell + VerticalTextHeight(dc, tab->title)) {
                m_images.Draw(dc, tab->image,
                              CPoint(t.left + (t.Width() - m_nImageWidth) / 2, t.top + (cell - m_nImageHeight) / 2),
                              ILD_TRANSPARENT);
                CRect text = t;
                text.top += cell;
                DrawVerticalText(dc, tab->title, text, true, false);
                return;
            }
        }
    }
    if (vertical) {
        const std::string& text = VerticalTextHeight(dc, tab->title) > t.Height() ? tab->short_title : tab->title;
        DrawVerticalText(dc, text, t, true, true);
        return;
    }
    std::string text = tab->title;
    if (dc->GetTextExtent(text).cx > t.Width()) {
        // The longest run of whole characters that fits; at least the first character.
        std::string fit = text.substr(0, text.empty() ? 0 : QvControlsCharLength(text, 0));
        // With 7-pixel letters and 30 pixels of room, "ABCDEF" grows to "ABCD" (28 pixels) and
        // stops, as a fifth letter would need 35.
        for (size_t end = fit.size(); end < text.size();) {
            const size_t next = end + QvControlsCharLength(text, end);
            if (dc->GetTextExtent(text.substr(0, next)).cx > t.Width())
                break;
            fit = text.substr(0, next);
            end = next;
        }
        text = fit;
    }
    if (!text.empty() && !t.IsRectEmpty())
        dc->DrawText(text, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

// ---------------------------------------------------------------------------------------------
// Mouse and tips
// ---------------------------------------------------------------------------------------------

void CGuiTabWnd::OnLButtonDown(UINT flags, CPoint point) {
    CWnd::OnLButtonDown(flags, point);
    CancelTip();
    const int hit = HitTab(point);
    bool handled = false;
    // The callback is asked first and also hears of clicks outside the tabs, with a hit of -1.
    if (m_pCB)
        handled = m_pCB->OnTabClick(point.x, point.y, hit);
    if (handled)
        return;
    if (hit >= 0 && hit != m_nCurrent) {
        // The selection and layout are complete before the owner is told, so its handler already
        // reads the new state.
        m_nCurrent = hit;
        RecalLayout();
        NotifySelChange();
    }
}

void CGuiTabWnd::OnRButtonDown(UINT flags, CPoint point) {
    const int hit = HitTab(point);
    CancelTip();
    if (!m_pCB || !m_pCB->OnTabRButtonDown(hit)) {
        CWnd::OnRButtonDown(flags, point);
        if (hit >= 0 && hit != m_nCurrent) {
            m_nCurrent = hit;
            RecalLayout();
            NotifySelChange();
        }
    }
    // OnTabRClick is called even when OnTabRButtonDown handled the press, and after any change of
    // selection, so it sees the clicked tab as current unless the press was handled.
    if (m_pCB)
        m_pCB->OnTabRClick(point.x, point.y, hit);
}

void CGuiTabWnd::OnMouseMove(UINT flags, CPoint point) {
    // Leave tracking is one-shot in Windows, so it is requested again on the first move after each
    // leave. A failed request is retried on the next move.
    if (!m_bTracking)
        m_bTracking = QvControlsTrackMouseLeave(m_hWnd);
    // Windows also sends move messages when the pointer has not moved, for example when windows
    // appear under it. Without this check, showing the tip could hide it again. A real move
    // restarts the 400 ms wait, so the tip needs a resting pointer.
    if (point.x != m_nLastX || point.y != m_nLastY) {
        m_nLastX = point.x;
        m_nLastY = point.y;
        HideTip();
        SetTimer(kTipTimer, 400);
    }
    CWnd::OnMouseMove(flags, point);
}

void CGuiTabWnd::OnMouseLeave() {
    m_bTracking = false;
    // -1 makes the next move count as new even if the pointer comes back at the very same spot.
    m_nLastX = m_nLastY = -1;
    CancelTip();
    CWnd::OnMouseLeave();
}

void CGuiTabWnd::OnTimer(UINT_PTR id) {
    if (id != kTipTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // Window timers repeat until they are killed; this one should fire once for each rest of the
    // pointer.
    KillTimer(kTipTimer);
    CPoint p;
    ::GetCursorPos(&p);
    // Only over the strip itself: not through a menu or a window over it.
    const HWND under = ::WindowFromPoint(p);
    // The conversion comes after WindowFromPoint, which takes screen coordinates, while the hit
    // test and the tip use client ones.
    ScreenToClient(&p);
    CRect client;
    GetClientRect(&client);
    // The tip's own window counts as the strip, since it may lie under the pointer while it is
    // showing.
    if (!client.PtInRect(p) || (under != m_hWnd && under != m_tip.m_hWnd))
        return;
    const int hit = HitTab(p);
    const Tab* tab = GetTab(hit);
    if (tab && !tab->tip.empty()) {
        const std::string text = tab->tip + "\n";
        m_tip.Show(p, text.c_str(), m_strTipTitle.c_str(), CXTipWnd::E_TITLE_AUTO);
    } else {
        HideTip();
    }
}

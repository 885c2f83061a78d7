// The framework's tool bar, status bar and dialog bar over the control bar base.
#include <algorithm>

#include "platform/afx/wnd_dc.h"
#include "platform/controls/control_base.h"
#include "platform/controls/control_bar.h"
#include "platform/controls/dialog.h"

// Implements three control bars that size themselves for docking and refresh their items through
// CCmdUI adapters. The tool bar keeps its buttons inside the native control and talks to it by
// messages, while the status bar holds its panes in panes_ and derives their rectangles whenever
// it needs them. The dialog bar builds child windows from a template and keeps only its default
// size. In each update pass, OnUpdateCmdUI points an adapter at an item and calls DoUpdate, and
// the adapter's overrides write the handler's answer back to the bar. Windows have to be created
// first, then filled with buttons or panes, then laid out.
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace qvp::bars {

namespace {

constexpr int kToolGripIndent = 8;
constexpr int kStatusPaneGap = 2;
constexpr int kStatusGripWidth = 14;

// Update-UI of one tool bar button.
class ToolButtonCmdUI : public CCmdUI {
public:
    explicit ToolButtonCmdUI(CToolBar* bar) : bar_(bar) {}
    void Enable(BOOL on) override {
        // Set before the comparison, so it records that a state was chosen even when the button
        // already has it and no message is sent.
        m_bEnableChanged = TRUE;
        if (static_cast<BOOL>(bar_->SendMessage(TB_ISBUTTONENABLED, m_nID)) != (on ? TRUE : FALSE))
            bar_->SendMessage(TB_ENABLEBUTTON, m_nID, on);
    }
    void SetCheck(int check) override {
        auto state = static_cast<BYTE>(bar_->SendMessage(TB_GETSTATE, m_nID));
        // Clears both check bits and keeps the rest, so enabled and wrap states survive. Check 1
        // then adds checked, 2 adds indeterminate, and other values leave the button unchecked.
        BYTE next = static_cast<BYTE>(state & ~(TBSTATE_CHECKED | TBSTATE_INDETERMINATE));
        if (check == 1)
            next |= TBSTATE_CHECKED;
        else if (check == 2)
            next |= TBSTATE_INDETERMINATE;
        if (next != state)
            bar_->SendMessage(TB_SETSTATE, m_nID, next);
    }
    // Left empty on purpose: a command handler shared with a menu item may set menu text, which
    // must not end up on the bar.
    void SetText(const char*) override {}

private:
    CToolBar* bar_;
};

// Addresses panes by m_nIndex, not by id, so two panes with the same id are still updated
// separately. SetPaneStyle repaints the entire bar, hence the checks that skip an unchanged style.
class StatusPaneCmdUI : public CCmdUI {
public:
    explicit StatusPaneCmdUI(CStatusBar* bar) : bar_(bar) {}
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        UINT style = bar_->GetPaneStyle(static_cast<int>(m_nIndex));
        // A disabled pane keeps its text in panes_, but DoPaint skips drawing it. Disabling
        // therefore blanks an indicator, and enabling brings the same text back.
        UINT next = on ? style & ~SBPS_DISABLED : style | SBPS_DISABLED;
        if (next != style)
            bar_->SetPaneStyle(static_cast<int>(m_nIndex), next);
    }
    void SetCheck(int check) override {
        UINT style = bar_->GetPaneStyle(static_cast<int>(m_nIndex));
        // Any nonzero check, including the indeterminate 2, gives the raised border.
        UINT next = check ? style | SBPS_POPOUT : style & ~SBPS_POPOUT;
        if (next != style)
            bar_->SetPaneStyle(static_cast<int>(m_nIndex), next);
    }
    void SetText(const char* text) override { bar_->SetPaneText(static_cast<int>(m_nIndex), text ? text : ""); }

private:
    CStatusBar* bar_;
};

// Wraps one child window directly by handle, so OnUpdateCmdUI makes a new object for each control.
class DialogControlCmdUI : public CCmdUI {
public:
    explicit DialogControlCmdUI(HWND control) : control_(control) {}
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        // IsWindowEnabled is compared with a normalised TRUE or FALSE, because a BOOL may hold
        // other nonzero values. Skipping equal states avoids needless enable messages and redraws.
        if (::IsWindowEnabled(control_) != (on ? TRUE : FALSE))
            ::EnableWindow(control_, on);
    }
    void SetCheck(int check) override { ::SendMessage(control_, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
    void SetText(const char* text) override { ::SetWindowText(control_, text ? text : ""); }

private:
    HWND control_;
};

bool IsButtonWindow(HWND hwnd) {
    // Zero-filled so that a failed GetClassName leaves an empty name, which does not match the
    // button class.
    char name[32] = {};
    ::GetClassName(hwnd, name, sizeof name);
    // Wrapping the buffer in std::string compares the characters; comparing two char pointers
    // would compare addresses.
    return std::string(name) == WC_BUTTON;
}

}  // namespace

}  // namespace qvp::bars

// ---- CToolBar ----

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateEx(parent, TBSTYLE_FLAT, style, CRect(0, 0, 0, 0), id);
}

// The borders argument carries four separate margins, not a rectangle with a position. CalcLayout
// adds them to the size of the buttons: left 2 and right 3 make the bar 5 pixels wider.
BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrl_style, DWORD style, CRect borders, UINT id) {
    // The class has to be registered before CreateBarWindow can create a window of it.
    qvp::RegisterToolBarClass();
    m_cxLeftBorder = borders.left, m_cyTopBorder = borders.top;
    m_cxRightBorder = borders.right, m_cyBottomBorder = borders.bottom;
    // Only the low word of ctrl_style is taken. The CCS flags stop the control from resizing or
    // aligning itself, which would work against the size the bar computes in CalcLayout.
    DWORD control = (ctrl_style & 0xFFFF) | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER;
    if (style & CBRS_TOOLTIPS)
        control |= TBSTYLE_TOOLTIPS;
    if (!CreateBarWindow(TOOLBARCLASSNAME, style, CRect(0, 0, 0, 0), parent, id, control))
        return FALSE;
    // The control must know the TBBUTTON size before any button is added, so this comes right
    // after creation.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    SetWindowText("");
    return TRUE;
}

// Replaces all buttons. A null ids array gives count separators, and a count of zero just empties
// the bar and succeeds.
BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    while (SendMessage(TB_BUTTONCOUNT) > 0)
        SendMessage(TB_DELETEBUTTON, 0);
    int image = 0;
    std::vector<TBBUTTON> buttons;
    for (int i = 0; i < count; ++i) {
        TBBUTTON b;
        b.fsState = TBSTATE_ENABLED;
        if (!ids || ids[i] == ID_SEPARATOR) {
            b.fsStyle = BTNS_SEP;
            // For a separator, iBitmap is its width in pixels and not an image index.
            b.iBitmap = 8;
        } else {
            b.idCommand = static_cast<int>(ids[i]);
            // Separators use up no image. The ids {A, ID_SEPARATOR, B} give A image 0 and B image
            // 1, so the bitmap must hold its images in button order without gaps.
            b.iBitmap = image++;
        }
        buttons.push_back(b);
    }
    return buttons.empty() ||
           SendMessage(TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())) != 0;
}

BOOL CToolBar::SetBitmap(HBITMAP bitmap) {
    TBADDBITMAP add;
    add.nID = reinterpret_cast<UINT_PTR>(bitmap);
    // The control answers with the index of the first new image, or -1 on failure, so 0 is a
    // success.
    return SendMessage(TB_ADDBITMAP, 0, reinterpret_cast<LPARAM>(&add)) >= 0;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(image.cx, image.cy));
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(button.cx, button.cy));
}

int CToolBar::CommandToIndex(UINT id) const {
    return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, id));
}

// A failed lookup and a real separator both give ID_SEPARATOR, so the result can't be used to tell
// whether the index exists.
UINT CToolBar::GetItemID(int index) const {
    TBBUTTON b;
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b)))
        return ID_SEPARATOR;
    return (b.fsStyle & BTNS_SEP) ? ID_SEPARATOR : static_cast<UINT>(b.idCommand);
}

void CToolBar::GetItemRect(int index, RECT* rect) const {
    if (!SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)))
        *rect = RECT{0, 0, 0, 0};
}

UINT CToolBar::GetButtonStyle(int index) const {
    TBBUTTON b;
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b)))
        return 0;
    // Packs the style in the low word and the state in the high word, then flips the enabled bit
    // so that a set bit means disabled. An enabled plain button has state 0x04, giving 0x00040000,
    // and the flip turns that into 0.
    return static_cast<UINT>(MAKELONG(b.fsStyle, b.fsState)) ^ TBBS_DISABLED;
}

// Reverses the packing of GetButtonStyle. Both style and state are replaced outright, so to change
// one flag, read the current value, alter it and pass it back. Passing 0 means a plain enabled
// button and also drops its checked and wrap bits.
void CToolBar::SetButtonStyle(int index, UINT style) {
    TBBUTTONINFO info;
    info.dwMask = TBIF_STYLE | TBIF_STATE | TBIF_BYINDEX;
    info.fsStyle = static_cast<BYTE>(style & 0xFF);
    info.fsState = static_cast<BYTE>(((style ^ TBBS_DISABLED) >> 16) & 0xFF);
    SendMessage(TB_SETBUTTONINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    TBBUTTON b;
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b))) {
        id = 0, style = 0, image = 0;
        return;
    }
    id = (b.fsStyle & BTNS_SEP) ? ID_SEPARATOR : static_cast<UINT>(b.idCommand);
    style = static_cast<UINT>(MAKELONG(b.fsStyle, b.fsState)) ^ TBBS_DISABLED;
    image = b.iBitmap;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    TBBUTTONINFO info;
    // TBIF_BYINDEX makes the control read wParam as a position; without it the index would be
    // taken for a command id.
    info.dwMask = TBIF_COMMAND | TBIF_IMAGE | TBIF_STYLE | TBIF_STATE | TBIF_BYINDEX;
    info.idCommand = static_cast<int>(id);
    info.iImage = image;
    info.fsStyle = static_cast<BYTE>(style & 0xFF);
    info.fsState = static_cast<BYTE>(((style ^ TBBS_DISABLED) >> 16) & 0xFF);
    SendMessage(TB_SETBUTTONINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

BOOL CToolBar::SetButtonText(int index, const char* text) {
    TBBUTTONINFO info;
    info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    info.pszText = const_cast<char*>(text ? text : "");
    return static_cast<BOOL>(SendMessage(TB_SETBUTTONINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info)));
}

std::string CToolBar::GetButtonText(int index) const {
    // Zero-filled so that a failed query returns an empty string. The size passed in cchText keeps
    // the control within this buffer.
    char text[256] = {};
    TBBUTTONINFO info;
    info.dwMask = TBIF_TEXT | TBIF_BYINDEX;
    info.pszText = text;
    info.cchText = sizeof text;
    SendMessage(TB_GETBUTTONINFO, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
    return text;
}

// Not a pure calculation: it changes the wrap bits and the indent in the control before asking for
// its size, since the answer depends on both. LM_VERTDOCK wins if it is combined with a horizontal
// flag.
CSize CToolBar::CalcLayout(DWORD mode, int) {
    bool horz = (mode & (LM_HORZ | LM_HORZDOCK)) != 0 && !(mode & LM_VERTDOCK);
    bool floating = (m_dwStyle & CBRS_FLOATING) != 0;
    // A column when vertical: every button ends its row.
    int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b;
        SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
        BYTE state = horz ? static_cast<BYTE>(b.fsState & ~TBSTATE_WRAP) : static_cast<BYTE>(b.fsState | TBSTATE_WRAP);
        // Writes back only states that differ, so repeated layouts in the same direction send no
        // changes.
        if (state != b.fsState) {
            TBBUTTONINFO info;
            info.dwMask = TBIF_STATE | TBIF_BYINDEX;
            info.fsState = state;
            SendMessage(TB_SETBUTTONINFO, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&info));
        }
    }
    // Only a docked horizontal bar gets room for the gripper by indenting its buttons. Every other
    // case sends 0, which also removes an indent left from an earlier layout.
    int indent = (m_dwStyle & CBRS_GRIPPER) && !floating && horz ? qvp::bars::kToolGripIndent : 0;
    SendMessage(TB_SETINDENT, static_cast<WPARAM>(indent));
    SIZE extent{0, 0};
    SendMessage(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&extent));
    CSize size(extent.cx + m_cxLeftBorder + m_cxRightBorder, extent.cy + m_cyTopBorder + m_cyBottomBorder);
    // The indent works sideways, so a vertical docked bar gets its gripper room as extra height.
    // Buttons 110 high with no borders give 118.
    if (!horz && (m_dwStyle & CBRS_GRIPPER) && !floating)
        size.cy += qvp::bars::kToolGripIndent;
    if (mode & LM_STRETCH) {
        if (horz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    return CalcLayout((stretch ? LM_STRETCH : 0) | (horz ? LM_HORZ | LM_HORZDOCK : LM_VERTDOCK));
}

// Docked modes go through CalcFixedLayout. Otherwise only LM_HORZ is passed on, so an undocked bar
// is laid out horizontally and is not stretched.
CSize CToolBar::CalcDynamicLayout(int length, DWORD mode) {
    if (mode & (LM_HORZDOCK | LM_VERTDOCK))
        return CalcFixedLayout((mode & LM_STRETCH) != 0, (mode & LM_HORZDOCK) != 0);
    return CalcLayout(LM_HORZ, length);
}

// Goes through the buttons by index but identifies each by its command id. Separators and failed
// lookups are skipped, as there is no command to ask about.
void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
    qvp::bars::ToolButtonCmdUI state(this);
    int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
    for (int i = 0; i < count; ++i) {
        TBBUTTON b;
        if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b)) || (b.fsStyle & BTNS_SEP))
            continue;
        state.m_nID = static_cast<UINT>(b.idCommand);
        state.m_nIndex = static_cast<UINT>(i);
        state.DoUpdate(target, disable_if_no_handler);
    }
}

// TB_HITTEST gives a negative result on a separator or outside the buttons, so those places can
// start a drag while a press on a button remains a click.
BOOL CToolBar::HitTestDragArea(CPoint pt) {
    // A copy is needed because the message takes a pointer to a modifiable POINT.
    POINT p = pt;
    return SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)) < 0;
}

LRESULT CToolBar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            // The control paints its buttons; the bar adds the gripper in the indent.
            LRESULT r = CWnd::DefWindowProc(message, wparam, lparam);
            // Must follow the default painting, which would otherwise draw over the gripper. The
            // paint cycle has ended by now, hence a client DC.
            if ((m_dwStyle & CBRS_GRIPPER) && !(m_dwStyle & CBRS_FLOATING)) {
                CClientDC dc(this);
                CRect client;
                GetClientRect(&client);
                DrawGripper(&dc, client);
            }
            return r;
        }
        case WM_ERASEBKGND:
            // Goes straight to the window's default handling and bypasses the CControlBar handler.
            return CWnd::DefWindowProc(message, wparam, lparam);
        default:
            return CControlBar::WindowProc(message, wparam, lparam);
    }
}

// ---- CStatusBar ----

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    const char* cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    m_cxLeftBorder = m_cxRightBorder = 0;
    m_cyTopBorder = 2, m_cyBottomBorder = 0;
    return CreateBarWindow(cls, style, CRect(0, 0, 0, 0), parent, id);
}

// Rebuilds panes_ from scratch, dropping texts and styles set earlier. Each pane is measured once
// from its string resource, and later SetPaneText calls don't widen it. With ids {0, 0, CAPS},
// where 0 is ID_SEPARATOR, only the first pane stretches, because the second finds a stretching
// pane already stored.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    panes_.clear();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    for (int i = 0; i < count; ++i) {
        Pane p;
        p.id = ids ? ids[i] : ID_SEPARATOR;
        if (p.id != ID_SEPARATOR)
            p.text = AfxLoadString(p.id);
        SIZE s{0, 0};
        if (!p.text.empty())
            GetTextExtentPoint32(dc, p.text.c_str(), static_cast<int>(p.text.size()), &s);
        p.width = s.cx;
        // The first separator pane takes the room the others leave.
        if (p.id == ID_SEPARATOR && std::none_of(panes_.begin(), panes_.end(), [](const Pane& q) { return (q.style & SBPS_STRETCH) != 0; }))
            p.style = SBPS_STRETCH | SBPS_NOBORDERS;
        panes_.push_back(std::move(p));
    }
    // The original font goes back in before the DC is deleted, so the shared dialog font isn't
    // still selected in it.
    SelectObject(dc, old);
    DeleteDC(dc);
    Invalidate();
    return TRUE;
}

// Returns exactly one rectangle per pane in the same order, which lets SetPaneText and DoPaint
// index the result with a pane index.
std::vector<CRect> CStatusBar::PaneRects() const {
    CRect client;
    GetClientRect(&client);
    CRect inside = client;
    inside.DeflateRect(2, m_cyTopBorder + 1, 2, 1);
    CWnd* frame = GetParentFrame();
    // Keeps the panes clear of the size grip. DoPaint draws the grip under the same condition, so
    // the two tests have to change together.
    if (frame && (frame->GetStyle() & WS_THICKFRAME) && !frame->IsZoomed())
        inside.right -= qvp::bars::kStatusGripWidth;
    int fixed = 0, stretchers = 0;
    for (const Pane& p : panes_) {
        if (p.style & SBPS_STRETCH)
            ++stretchers;
        else
            fixed += p.width + 8 + qvp::bars::kStatusPaneGap;
    }
    // Example: a 300 pixel client with a grip leaves 282 inside. A fixed pane of width 40 takes 40
    // + 8 + 2 = 50, so 232 are spare, and a single stretching pane gets 230 after its gap.
    int spare = std::max(0, inside.Width() - fixed);
    std::vector<CRect> rects;
    int x = inside.left;
    for (const Pane& p : panes_) {
        // Several stretching panes share the spare room equally, and the max guards the division
        // when there are none. In a narrow bar the result could be -2, which the next line raises
        // to 0.
        int w = (p.style & SBPS_STRETCH) ? spare / std::max(stretchers, 1) - qvp::bars::kStatusPaneGap : p.width + 8;
        w = std::max(0, w);
        rects.emplace_back(x, inside.top, x + w, inside.bottom);
        x += w + qvp::bars::kStatusPaneGap;
    }
    return rects;
}

// Unchanged text returns TRUE without repainting, which avoids flicker during update passes. With
// update false the text is stored and the caller has to see to the redraw.
BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL update) {
    if (index < 0 || static_cast<size_t>(index) >= panes_.size())
        return FALSE;
    std::string t = text ? text : "";
    if (panes_[static_cast<size_t>(index)].text == t)
        return TRUE;
    panes_[static_cast<size_t>(index)].text = std::move(t);
    if (update && m_hWnd) {
        std::vector<CRect> rects = PaneRects();
        // One pane is enough, since widths don't depend on the current text and no neighbour
        // moves.
        InvalidateRect(&rects[static_cast<size_t>(index)]);
    }
    return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= panes_.size())
        return {};
    return panes_[static_cast<size_t>(index)].text;
}

// Replaces id, style and width together, so a caller who wants to change one reads the others with
// GetPaneInfo first. A negative width becomes 0, and a bad index is ignored.
void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || static_cast<size_t>(index) >= panes_.size())
        return;
    Pane& p = panes_[static_cast<size_t>(index)];
    p.id = id, p.style = style, p.width = std::max(0, width);
    Invalidate();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    if (index < 0 || static_cast<size_t>(index) >= panes_.size()) {
        id = 0, style = 0, width = 0;
        return;
    }
    const Pane& p = panes_[static_cast<size_t>(index)];
    id = p.id, style = p.style, width = p.width;
}

UINT CStatusBar::GetPaneStyle(int index) const {
    return index >= 0 && static_cast<size_t>(index) < panes_.size() ? panes_[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style) {
    if (index < 0 || static_cast<size_t>(index) >= panes_.size())
        return;
    panes_[static_cast<size_t>(index)].style = style;
    Invalidate();
}

// Gives the first match when ids repeat, so ID_SEPARATOR finds only the first separator.
int CStatusBar::CommandToIndex(UINT id) const {
    for (size_t i = 0; i < panes_.size(); ++i)
        if (panes_[i].id == id)
            return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && static_cast<size_t>(index) < panes_.size() ? panes_[static_cast<size_t>(index)].id : 0;
}

void CStatusBar::GetItemRect(int index, RECT* rect) const {
    std::vector<CRect> rects = PaneRects();
    *rect = index >= 0 && static_cast<size_t>(index) < rects.size() ? rects[static_cast<size_t>(index)] : CRect();
}

CSize CStatusBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The additions match the insets in PaneRects: a 13 pixel font with a top border of 2 gives
    // height 21, and the panes run from 3 to 20, which leaves 17 for the text and its border.
    int height = tm.tmHeight + 6 + m_cyTopBorder;
    int width = 0;
    for (const Pane& p : panes_)
        width += p.width + 8 + qvp::bars::kStatusPaneGap;
    // The 4 covers the two pixels PaneRects takes off at each side.
    return CSize(stretch && horz ? 32767 : width + 4, height);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
    qvp::bars::StatusPaneCmdUI state(this);
    for (size_t i = 0; i < panes_.size(); ++i) {
        if (panes_[i].id == ID_SEPARATOR)
            continue;
        state.m_nID = panes_[i].id;
        state.m_nIndex = static_cast<UINT>(i);
        // Passes FALSE whatever the caller asked for: a disabled pane shows no text, so panes
        // without a handler would go blank.
        state.DoUpdate(target, FALSE);
    }
}

void CStatusBar::DoPaint(CDC* dc) {
    HDC hdc = dc->GetSafeHdc();
    std::vector<CRect> rects = PaneRects();
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(hdc, GetDialogFont());
    for (size_t i = 0; i < panes_.size(); ++i) {
        const Pane& p = panes_[i];
        CRect r = rects[i];
        if (!(p.style & SBPS_NOBORDERS)) {
            CRect edge = r;
            ::DrawEdge(hdc, &edge, (p.style & SBPS_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        }
        // The border is already drawn at this point, so a disabled pane appears as an empty box.
        if (p.style & SBPS_DISABLED)
            continue;
        CRect text = r;
        // Four pixels on each side use up the 8 that PaneRects adds to the pane width, so the text
        // measured in SetIndicators just fits. Longer text ends in an ellipsis.
        text.DeflateRect(4, 0);
        ::DrawText(hdc, p.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(hdc, old);
    CWnd* frame = GetParentFrame();
    if (frame && (frame->GetStyle() & WS_THICKFRAME) && !frame->IsZoomed()) {
        CRect client;
        GetClientRect(&client);
        CRect grip(client.right - qvp::bars::kStatusGripWidth, client.bottom - qvp::bars::kStatusGripWidth, client.right,
                   client.bottom);
        ::DrawFrameControl(hdc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
}

void CStatusBar::OnSize(UINT type, int cx, int cy) {
    CControlBar::OnSize(type, cx, cy);
    // A new width moves the stretching pane's edge, the panes after it and the grip, so repainting
    // just the newly exposed strip would leave old drawing behind.
    Invalidate();
}

// ---- CDialogBar ----

BOOL CDialogBar::Create(CWnd* parent, UINT template_id, UINT style, UINT id) {
    HINSTANCE library = AfxFindResourceHandle(MAKEINTRESOURCE(template_id), RT_DIALOG);
    const qvp::DialogTemplate* dialog = library ? qvp::FindDialogTemplate(library, template_id) : nullptr;
    return dialog ? Create(parent, dialog, style, id) : FALSE;
}

BOOL CDialogBar::Create(CWnd* parent, const qvp::DialogTemplate* dialog, UINT style, UINT id) {
    if (!dialog)
        return FALSE;
    // Registers the control classes the template items may name; CreateWindowEx fails for an
    // unregistered class.
    InitCommonControls();
    LONG units = GetDialogBaseUnits();
    int bx = LOWORD(units), by = HIWORD(units);
    // Converts dialog units, which are quarters of the base width and eighths of the base height.
    // With base units of 8 by 16, a template of 50 by 14 becomes 100 by 28 pixels.
    auto px = [&](int v) { return v * bx / 4; };
    auto py = [&](int v) { return v * by / 8; };
    // Set before the window is created, because it supplies the initial rectangle. CalcFixedLayout
    // keeps returning it afterwards.
    m_sizeDefault = CSize(px(dialog->cx), py(dialog->cy));
    m_cxLeftBorder = m_cxRightBorder = m_cyTopBorder = m_cyBottomBorder = 0;
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_BTNFACE));
    if (!CreateBarWindow(cls, style | WS_CLIPCHILDREN, CRect(CPoint(0, 0), m_sizeDefault), parent, id))
        return FALSE;
    SetWindowText(dialog->caption.c_str());
    for (const qvp::DialogItem& item : dialog->items) {
        // For a child window the menu parameter carries the control id, which OnUpdateCmdUI later
        // reads back. An item that can't be created is skipped and the bar still succeeds.
        HWND control = ::CreateWindowEx(item.ex_style, item.class_name.c_str(), item.text.c_str(),
                                        WS_CHILD | WS_VISIBLE | item.style, px(item.x), py(item.y), px(item.cx),
                                        py(item.cy), m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)),
                                        nullptr, nullptr);
        if (control)
            ::SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetDialogFont()), FALSE);
    }
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
    if (stretch)
        return horz ? CSize(32767, m_sizeDefault.cy) : CSize(m_sizeDefault.cx, 32767);
    return m_sizeDefault;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        int id = ::GetDlgCtrlID(child);
        // Static labels often have the id -1, which can also show up as 0xFFFF. They stand for no
        // command and are left alone.
        if (id <= 0 || id == 0xFFFF)
            continue;
        qvp::bars::DialogControlCmdUI state(child);
        state.m_nID = static_cast<UINT>(id);
        // Only buttons go grey for want of a handler; edits and lists stay usable.
        state.DoUpdate(target, disable_if_no_handler && qvp::bars::IsButtonWindow(child));
    }
}

BOOL CDialogBar::HitTestDragArea(CPoint pt) {
    HWND hit = ::ChildWindowFromPoint(m_hWnd, pt);
    // ChildWindowFromPoint returns the bar itself for a point on its bare background and null for
    // one outside it. A hit on a child, even a disabled one, belongs to that control and starts no
    // drag.
    return !hit || hit == m_hWnd;
}

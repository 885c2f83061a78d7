// The in-place editor: opening by the first character, the keys that end an edit, growing with
// the text, and the one end-of-edit notification to the grid.
#include "controls/grid/in_place_edit.h"

#include <algorithm>
#include <set>
#include <utility>

#include "controls/grid/grid_ctrl.h"
#include "platform/afx/wnd_dc.h"
#include "platform/controls/controls.h"

namespace {

// Process-wide, like the editor's other guards: the notification's handler may move the focus
// again, and the focus loss must not send a second notice.
bool g_inPlaceEditEnding = false;

// The editors whose windows exist (UI thread).
std::set<const CWnd*>& InPlaceEditsOpen() {
    // Built on first use. The pointers serve only as keys to compare, so looking up an editor that
    // is already deleted does not touch its memory.
    static std::set<const CWnd*> open;
    return open;
}

bool InPlaceEditIsNavigationKey(UINT key) {
    return key == VK_PRIOR || key == VK_NEXT || key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
}

}  // namespace

CInPlaceEdit::CInPlaceEdit(CWnd* parent, const CRect& rect, DWORD style, UINT control_id, int row, int col,
                           std::string initial_text, UINT first_char)
    : m_sInitText(std::move(initial_text)),
      m_nRow(row),
      m_nColumn(col),
      m_bExitOnArrows(first_char != VK_LBUTTON),
      m_Rect(rect) {
    const DWORD edit_style = style | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
    // On failure the object is left out of the open set and nothing below touches a window; Open
    // detects this by the null handle.
    if (!parent || !parent->m_hWnd || !Create(edit_style, rect, parent, control_id))
        return;
    // Entered before the focus moves, so IsOpen already answers true for any code that the focus
    // change runs.
    InPlaceEditsOpen().insert(this);
    SetFont(reinterpret_cast<HFONT>(parent->SendMessage(WM_GETFONT)), TRUE);
    SetWindowText(m_sInitText.c_str());
    SetFocus();

    // The first character decides the selection and whether it is typed in. A click or Return puts
    // the caret after the text and types nothing. Backspace does the same but is posted on, so
    // "abc" becomes "ab". Tab, Space and the navigation keys select everything and stop there. Any
    // other character is posted over the full selection and replaces it: "x" over "12" leaves "x".
    // Posting delays the character until messages are next dispatched, after construction.
    switch (first_char) {
        case VK_LBUTTON:
        case VK_RETURN:
            SetSel(static_cast<int>(m_sInitText.size()), -1);
            SendMessage(EM_SCROLLCARET);
            return;
        case VK_BACK:
            SetSel(static_cast<int>(m_sInitText.size()), -1);
            SendMessage(EM_SCROLLCARET);
            break;
        case VK_TAB:
        case VK_SPACE:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            SetSel(0, -1);
            SendMessage(EM_SCROLLCARET);
            return;
        default:
            SetSel(0, -1);
            SendMessage(EM_SCROLLCARET);
            break;
    }
    // A byte above 127 leads a double-byte character, which the edit takes as one input.
    PostMessage(first_char > 127 ? WM_IME_CHAR : WM_CHAR, first_char);
}

CInPlaceEdit* CInPlaceEdit::Open(CWnd* parent, const CRect& rect, DWORD style, UINT control_id, int row, int col,
                                 std::string initial_text, UINT first_char) {
    auto* edit = new CInPlaceEdit(parent, rect, style, control_id, row, col, std::move(initial_text), first_char);
    if (edit->m_hWnd)
        return edit;
    delete edit;
    return nullptr;
}

CInPlaceEdit* CInPlaceEdit::OpenOrForward(CWnd* grid, CWnd* open, DWORD format, const CRect& rect, UINT control_id,
                                          int row, int col, const char* text, UINT first_char) {
    if (IsOpen(open)) {
        open->SendMessage(WM_CHAR, first_char, 0);
        return static_cast<CInPlaceEdit*>(open);
    }
    // Right alignment is tested first, so it wins when both format bits are set.
    const DWORD style = (format & DT_RIGHT) ? ES_RIGHT : (format & DT_CENTER) ? ES_CENTER : ES_LEFT;
    return Open(grid, rect, style, control_id, row, col, text ? text : "", first_char);
}

bool CInPlaceEdit::IsOpen(const CWnd* wnd) {
    return wnd && InPlaceEditsOpen().count(wnd) != 0;
}

// The address leaves the open set before the memory is freed; otherwise a later object at the same
// address could pass for an open editor. The object must therefore come from new.
void CInPlaceEdit::PostNcDestroy() {
    InPlaceEditsOpen().erase(this);
    delete this;
}

LRESULT CInPlaceEdit::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Without this answer a dialog's keyboard handling would take Tab, Return, Escape and the
    // arrows before the key handlers here see them.
    if (message == WM_GETDLGCODE)
        return DLGC_WANTALLKEYS;
    return CEdit::WindowProc(message, wparam, lparam);
}

BOOL CInPlaceEdit::PreTranslateMessage(MSG* msg) {
    // Alt combinations would beep or open a menu from inside the cell.
    if (msg && msg->message == WM_SYSCHAR)
        return TRUE;
    return CEdit::PreTranslateMessage(msg);
}

// The key is stored first because moving the focus runs OnKillFocus and EndEdit before SetFocus
// returns, and the notification reads it. The object may be deleted by then, so callers must
// return at once without touching a member.
void CInPlaceEdit::LeaveWith(UINT key) {
    m_nLastChar = key;
    if (CWnd* grid = GetParent())
        grid->SetFocus();
}

void CInPlaceEdit::OnKeyDown(UINT ch, UINT repeat, UINT flags) {
    // After a click the arrows and page keys move the caret, and leave the cell only with Ctrl
    // held; after typing they leave at once. Home and End are not in the set and stay with the
    // editor.
    if (InPlaceEditIsNavigationKey(ch) && (m_bExitOnArrows || GetKeyState(VK_CONTROL) < 0)) {
        LeaveWith(ch);
        return;
    }
    CEdit::OnKeyDown(ch, repeat, flags);
}

void CInPlaceEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == VK_TAB || ch == VK_RETURN) {
        LeaveWith(ch);
        return;
    }
    if (ch == VK_ESCAPE) {
        // The opening text goes back before leaving, because EndEdit reads the window's text: the
        // grid is then told the original text together with the Escape key.
        SetWindowText(m_sInitText.c_str());
        LeaveWith(VK_ESCAPE);
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
    // Measured after the base class has handled the character, so the new text is what counts.
    GrowToText();
}

void CInPlaceEdit::GrowToText() {
    // The two spaces add some slack beyond the last character. Text that still fits returns below,
    // so deleting characters does not narrow the editor.
    const std::string text = GetWindowText() + "  ";
    CClientDC dc(this);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // A fresh DC carries the system font, which would give the wrong width. Declared after the DC,
    // this object is destroyed before it.
    ScopedSelectObject select(dc.GetSafeHdc(), font);
    const CSize size = dc.GetTextExtent(text);
    if (size.cx <= m_Rect.Width())
        return;
    CRect parent_client(0, 0, 0, 0);
    if (CWnd* grid = GetParent())
        grid->GetClientRect(&parent_client);
    // The left edge stays and the right edge stops at the grid's client area. With left 100, a
    // text 75 wide and a client right of 170, the right edge becomes 170 rather than 175.
    m_Rect.right = std::min(m_Rect.left + static_cast<int>(size.cx), static_cast<int>(parent_client.right));
    MoveWindow(m_Rect, TRUE);
}

void CInPlaceEdit::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    // Must stay last: ending the edit can delete this object.
    EndEdit();
}

void CInPlaceEdit::SendEndNotification(const std::string& text) {
    GV_DISPINFO info;
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    info.hdr.code = static_cast<UINT>(GVN_ENDLABELEDIT);
    info.item.row = m_nRow;
    info.item.col = m_nColumn;
    info.item.mask = GVIF_TEXT | GVIF_PARAM;
    info.item.strText = text;
    info.item.lParam = static_cast<LPARAM>(m_nLastChar);
    // Sent, not posted: the structure lives on this stack frame and must be read before the
    // function returns.
    if (CWnd* target = GetOwner())
        target->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
}

void CInPlaceEdit::EndEdit() {
    if (g_inPlaceEditEnding)
        return;
    // Stays set until the window has been closed, since destroying a window that holds the focus
    // raises another focus loss.
    g_inPlaceEditEnding = true;
    // Copied to a local because the member cannot be read once the handler has deleted the object.
    const HWND self = m_hWnd;
    SendEndNotification(GetWindowText());
    // The handler may have destroyed the editor (and so deleted this object) already.
    if (::IsWindow(self))
        ::SendMessage(self, WM_CLOSE, 0, 0);
    g_inPlaceEditEnding = false;
}

// Control class registration and the helpers every control procedure shares.
#include "platform/controls/control_base.h"

#include <mutex>

#include "platform/controls/common_controls_internal.h"
#include "platform/controls/date_time_picker.h"
#include "platform/controls/dialog_internal.h"
#include "platform/controls/list_box_internal.h"
#include "platform/controls/list_view.h"
#include "platform/controls/tab_control.h"
#include "platform/controls/tree_view.h"
#include "platform/controls/scroll_bar.h"
#include "platform/controls/slider.h"
#include "platform/controls/spin.h"
#include "platform/controls/tooltip.h"

namespace qvp {

// Registers the window classes of the controls and supplies the helpers their procedures share for
// notification, colours, fonts and common messages. InitCommonControls has to run before a window
// of these classes is created, and it fixes how many extra bytes each window has. FontAt and
// HandleTextControlMessage share a font slot in those bytes, with GetDialogFont as the fallback
// while it is empty. Messages to a parent are sent, not posted, so its handler has finished before
// the helper returns.
void NotifyParent(HWND control, UINT code) {
    HWND parent = GetParent(control);
    if (parent)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

// Sets default colours first, so the parent's handler can override them on the same DC. The brush
// returned belongs to the parent or the system, and the caller must not delete it.
HBRUSH ControlColors(HWND control, HDC dc, UINT message, int default_back) {
    SetBkColor(dc, GetSysColor(default_back));
    SetTextColor(dc, GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    HWND parent = GetParent(control);
    HBRUSH brush = nullptr;
    if (parent)
        brush = reinterpret_cast<HBRUSH>(
            SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    // Applied again after the parent has answered, since its handler may have set a text colour
    // and a disabled control has to stay grey.
    if (!IsWindowEnabled(control))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    return brush ? brush : GetSysColorBrush(default_back);
}

std::string WindowTextOf(HWND hwnd) {
    int n = GetWindowTextLength(hwnd);
    // One more than the length, for the terminator GetWindowText writes. For "Open" the buffer has
    // 5 characters, 4 are copied, and the resize cuts the string back to 4.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = GetWindowText(hwnd, s.data(), n + 1);
    s.resize(static_cast<size_t>(got > 0 ? got : 0));
    return s;
}

int FontHeightIn(HWND hwnd, HFONT font) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return static_cast<int>(tm.tmHeight);
}

// The structure lives on this stack frame, which works only because SendMessage returns after the
// target has drawn; posting it would leave a dangling pointer.
void SendDrawItem(HWND control, HWND target, UINT type, UINT item, UINT state, HDC dc, const RECT& r,
                  uintptr_t data) {
    DRAWITEMSTRUCT di;
    di.CtlType = type;
    di.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
    di.itemID = item;
    // Always asks for the whole item, so the target must draw selection and focus from itemState
    // and not expect separate calls for them.
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = state;
    di.hwndItem = control;
    di.hDC = dc;
    di.rcItem = r;
    di.itemData = data;
    SendMessage(target, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

// The index is a byte offset into the window's extra bytes. These start at zero, so a control that
// never received WM_SETFONT uses the dialog font.
HFONT FontAt(HWND hwnd, int index) {
    auto font = reinterpret_cast<HFONT>(GetWindowLongPtr(hwnd, index));
    return font ? font : GetDialogFont();
}

// Returning true means result holds the answer; on false result is untouched and the caller
// handles the message. The font_index must be the offset the control also gives to FontAt.
bool HandleTextControlMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, int font_index,
                              void (*paint)(HWND, HDC), LRESULT& result) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            paint(hwnd, dc);
            EndPaint(hwnd, &ps);
            result = 0;
            return true;
        }
        case WM_ERASEBKGND:
            // Reports the background as erased without drawing it, so the paint callback must fill
            // the entire area itself.
            result = 1;
            return true;
        case WM_SETFONT:
            SetWindowLongPtr(hwnd, font_index, static_cast<LONG_PTR>(wparam));
            if (lparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            result = 0;
            return true;
        case WM_GETFONT:
            // Gives the raw slot, so the answer is 0 while the control draws with the fallback
            // font.
            result = GetWindowLongPtr(hwnd, font_index);
            return true;
        case WM_SETTEXT:
            // The default procedure stores the new text first, so the repaint that follows shows
            // it.
            result = DefWindowProc(hwnd, message, wparam, lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return true;
        default:
            return false;
    }
}

}  // namespace qvp

void InitCommonControls() {
    static std::once_flag once;
    // Callers may repeat this freely: later calls do nothing, and concurrent ones wait until
    // registration is complete.
    std::call_once(once, [] {
        struct Entry {
            const char* name;
            WNDPROC proc;
            // Counted in bytes, not slots. With an 8 byte LONG_PTR, static and button windows get
            // 16 bytes, that is two slots at offsets 0 and 8, and the rest get one.
            int extra;
            UINT style;
        };
        const Entry entries[] = {
            {WC_STATIC, qvp::StaticProc, 2 * static_cast<int>(sizeof(LONG_PTR)), 0},
            {WC_BUTTON, qvp::ButtonProc, 2 * static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {WC_EDIT, qvp::EditProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {WC_LISTBOX, qvp::ListBoxProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {WC_COMBOBOX, qvp::ComboBoxProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {WC_SCROLLBAR, qvp::ScrollBarProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {PROGRESS_CLASS, qvp::ProgressProc, static_cast<int>(sizeof(LONG_PTR)), 0},
            {WC_DIALOG, qvp::DialogWndProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {WC_HEADER, qvp::HeaderProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {WC_LISTVIEW, qvp::ListViewProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {WC_TREEVIEW, qvp::TreeViewProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {WC_TABCONTROL, qvp::TabControlProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
            {UPDOWN_CLASS, qvp::SpinProc, static_cast<int>(sizeof(LONG_PTR)), 0},
            {TRACKBAR_CLASS, qvp::SliderProc, static_cast<int>(sizeof(LONG_PTR)), 0},
            {TOOLTIPS_CLASS, qvp::TooltipProc, static_cast<int>(sizeof(LONG_PTR)), CS_SAVEBITS},
            {WC_DATETIMEPICK, qvp::DateTimeProc, static_cast<int>(sizeof(LONG_PTR)), CS_DBLCLKS},
        };
        for (const Entry& e : entries) {
            WNDCLASS wc;
            wc.style = e.style;
            wc.lpfnWndProc = e.proc;
            wc.cbWndExtra = e.extra;
            wc.hCursor = LoadCursor(nullptr, e.proc == qvp::EditProc ? IDC_IBEAM : IDC_ARROW);
            wc.lpszClassName = e.name;
            RegisterClass(&wc);
        }
    });
}

HFONT GetDialogFont() {
    // A stock object is shared and owned by the system, so callers select it and put the old font
    // back but never delete it.
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The button control: push (default), check, three-state, radio with groups, group box and
// owner-drawn buttons. A click is a press and a release inside the button, or the space key.
#include <vector>

#include "platform/controls/control_base.h"

namespace qvp {

namespace {

// Runs the button window: it keeps the state, paints each kind and turns input into clicks. A
// button's font and state sit in two slots of the window's extra memory, and state changes go
// through SetState, which also asks for the repaint. ButtonProc offers each message to
// HandleTextControlMessage first, passing PaintButton for the drawing, and then handles what is
// left. Mouse, space key and BM_CLICK all end in Click, which updates the auto types before it
// tells the parent.
constexpr int kFont = 0;
// The state follows the pointer-sized font slot, so the window class must reserve room for both.
// The low two bits hold the check (0 to 2), and BST_PUSHED sits above them.
constexpr int kState = static_cast<int>(sizeof(LONG_PTR));

DWORD TypeOf(HWND hwnd) {
    // The kind is a number within the mask, not a set of flags, so compare it with == and do not
    // test single bits.
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

LONG_PTR ButtonStateOf(HWND hwnd) {
    return GetWindowLongPtr(hwnd, kState);
}

void SetState(HWND hwnd, LONG_PTR state) {
    // Skipping equal states keeps mouse moves during a press, and a repeating space key, from
    // repainting the button each time.
    if (ButtonStateOf(hwnd) != state) {
        SetWindowLongPtr(hwnd, kState, state);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

bool Inside(const RECT& r, POINT p) {
    // Right and bottom are outside: in a client area 80 wide, x = 79 is inside and x = 80 is not.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void Shrink(RECT* r, int d) {
    r->left += d, r->top += d, r->right -= d, r->bottom -= d;
}

bool IsRadio(DWORD type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}

void SetCheck(HWND hwnd, WPARAM check) {
    // Replaces the check and keeps the pushed bit; the mask stops a large value from spilling into
    // it. A pushed button, 4, given check 1 becomes 5.
    SetState(hwnd, (ButtonStateOf(hwnd) & ~3) | static_cast<LONG_PTR>(check & 3));
}

// Unchecks the other auto radio buttons of the group (WS_GROUP to WS_GROUP).
void CheckInGroup(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    // The list follows the z-order, which is the order the dialog's groups are counted in.
    std::vector<HWND> siblings;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        siblings.push_back(c);
    size_t at = 0;
    while (at < siblings.size() && siblings[at] != hwnd)
        ++at;
    size_t start = at;
    // Goes back to the nearest WS_GROUP window, the button itself included, or to the first child
    // if there is none.
    while (start > 0 && !(GetWindowLongPtr(siblings[start], GWL_STYLE) & WS_GROUP))
        --start;
    for (size_t i = start; i < siblings.size(); ++i) {
        // The starter's own WS_GROUP must not end the loop. With A (group), B, C, D (group) and a
        // click on C, the walk starts at A, clears A and B, and stops at D.
        if (i > start && (GetWindowLongPtr(siblings[i], GWL_STYLE) & WS_GROUP))
            break;
        // Asking for the dialog code passes over labels and check boxes, and takes in
        // BS_RADIOBUTTON as well as the auto kind.
        if (siblings[i] != hwnd && (SendMessage(siblings[i], WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            SendMessage(siblings[i], BM_SETCHECK, BST_UNCHECKED, 0);
    }
    SetCheck(hwnd, BST_CHECKED);
}

void Click(HWND hwnd) {
    // The plain kinds keep their check and leave the change to the parent. BS_AUTO3STATE cycles 0,
    // 1, 2, 0, as (2 + 1) % 3 is 0.
    DWORD type = TypeOf(hwnd);
    LONG_PTR check = ButtonStateOf(hwnd) & 3;
    if (type == BS_AUTOCHECKBOX)
        SetCheck(hwnd, check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    else if (type == BS_AUTO3STATE)
        SetCheck(hwnd, static_cast<WPARAM>((check + 1) % 3));
    else if (type == BS_AUTORADIOBUTTON)
        CheckInGroup(hwnd);
    // Sent after the check has changed, so a handler that reads it sees the new value. Nothing
    // touches the window afterwards, as the handler may destroy it.
    NotifyParent(hwnd, BN_CLICKED);
}

void DrawMark(HDC dc, const RECT& box, DWORD type, LONG_PTR state, bool enabled) {
    RECT r = box;
    if (IsRadio(type)) {
        // The system owns the brushes from GetSysColorBrush, so they are not deleted; the pen is
        // made here and must be selected out before it is deleted.
        HGDIOBJ old_brush = SelectObject(dc, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
        HPEN pen = CreatePen(0, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ old_pen = SelectObject(dc, pen);
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
        if ((state & 3) == BST_CHECKED) {
            SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
            Ellipse(dc, r.left + 4, r.top + 4, r.right - 4, r.bottom - 4);
        }
        SelectObject(dc, old_pen);
        SelectObject(dc, old_brush);
        DeleteObject(pen);
        return;
    }
    FillRect(dc, &r, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    if ((state & 3) == BST_INDETERMINATE) {
        RECT in{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        FillRect(dc, &in, GetSysColorBrush(COLOR_BTNSHADOW));
    } else if ((state & 3) == BST_CHECKED) {
        HPEN pen = CreatePen(0, 2, GetSysColor(COLOR_WINDOWTEXT));
        HGDIOBJ old = SelectObject(dc, pen);
        // In the 13-pixel box the tick runs (3,6), (5,9), (10,3) from its corner.
        POINT tick[3] = {{r.left + 3, r.top + 6}, {r.left + 5, r.bottom - 4}, {r.right - 3, r.top + 3}};
        Polyline(dc, tick, 3);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

void PaintButton(HWND hwnd, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    DWORD type = TypeOf(hwnd);
    LONG_PTR state = ButtonStateOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != 0;
    bool focused = GetFocus() == hwnd;
    // The parent draws the whole button, reading the structure during the send; it lives on this
    // stack and is gone afterwards.
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT di;
        di.CtlType = ODT_BUTTON;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = ((state & BST_PUSHED) ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) |
                       (enabled ? 0 : ODS_DISABLED);
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = r;
        SendMessage(GetParent(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        return;
    }
    // Boxes, radios and group frames are labels to their dialog: they ask as statics do and
    // their titles keep the colour the answer set (grey when disabled); push buttons keep the
    // system's colours.
    const bool label = type == BS_GROUPBOX || IsCheck(type) || IsRadio(type);
    HBRUSH back = ControlColors(hwnd, dc, label ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN, COLOR_BTNFACE);
    // A group box lies over its buttons: it paints only its frame and label.
    if (type != BS_GROUPBOX)
        FillRect(dc, &r, back);
    SetBkMode(dc, 1);
    if (!label)
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    HGDIOBJ old_font = SelectObject(dc, FontAt(hwnd, kFont));
    std::string text = WindowTextOf(hwnd);
    if (type == BS_GROUPBOX) {
        SIZE size{};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // The frame starts half a text height down, so its top line meets the middle of the title:
        // 8 pixels for text 16 high.
        RECT frame{r.left, r.top + size.cy / 2, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            RECT label{r.left + 8, r.top, r.left + 12 + size.cx, r.top + size.cy};
            // Wipes the frame line behind the title, so it has to come after DrawEdge and before
            // DrawText. The patch leaves 2 pixels on either side of the text.
            FillRect(dc, &label, back);
            label.left += 2;
            DrawText(dc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE);
        }
    } else if (IsCheck(type) || IsRadio(type)) {
        int box = 13;
        int top = (r.bottom - box) / 2;
        RECT mark{r.left, top, r.left + box, top + box};
        DrawMark(dc, mark, type, state, enabled);
        RECT label{r.left + box + 4, r.top, r.right, r.bottom};
        DrawText(dc, text.c_str(), -1, &label, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        if (focused) {
            RECT calc = label;
            // DT_CALCRECT measures without drawing. The focus frame is then centred by hand: text
            // 16 high in a 20-pixel button gives 1 to 19.
            DrawText(dc, text.c_str(), -1, &calc, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
            int h = calc.bottom - calc.top;
            RECT focus{label.left - 1, (r.bottom - h) / 2 - 1, calc.right + 1, (r.bottom + h) / 2 + 1};
            DrawFocusRect(dc, &focus);
        }
    } else {
        RECT edge = r;
        bool pushed = (state & BST_PUSHED) != 0;
        // The dark outline takes the outer pixel, so the raised edge moves in by one.
        if (type == BS_DEFPUSHBUTTON || focused) {
            FrameRect(dc, &edge, GetSysColorBrush(COLOR_3DDKSHADOW));
            Shrink(&edge, 1);
        }
        DrawEdge(dc, &edge, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        RECT label = r;
        if (pushed)
            label = RECT{label.left + 1, label.top + 1, label.right + 1, label.bottom + 1};
        DrawText(dc, text.c_str(), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (focused) {
            RECT focus = r;
            Shrink(&focus, 4);
            DrawFocusRect(dc, &focus);
        }
    }
    // Puts back the caller's font, so the one used here is not left selected in the DC.
    SelectObject(dc, old_font);
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD type = TypeOf(hwnd);
    LRESULT result = 0;
    // When this returns true the message is finished and result is its answer.
    if (HandleTextControlMessage(hwnd, message, wparam, lparam, kFont, PaintButton, result))
        return result;
    switch (message) {
        case WM_GETDLGCODE:
            if (type == BS_DEFPUSHBUTTON)
                return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
                return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            // CheckInGroup and DDX_Radio recognise radio buttons by this flag, so both depend on
            // this answer.
            if (IsRadio(type))
                return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (type == BS_GROUPBOX)
                return DLGC_STATIC;
            return DLGC_BUTTON;
        case WM_NCHITTEST:
            // Lets the mouse through to the buttons that the group box surrounds.
            return type == BS_GROUPBOX ? HTTRANSPARENT : DefWindowProc(hwnd, message, wparam, lparam);
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click; treating it as a press keeps
        // both clicks.
        case WM_LBUTTONDBLCLK:
            if (type == BS_GROUPBOX)
                return 0;
            SetFocus(hwnd);
            // Capture brings the moves and the release here even when the pointer leaves the
            // button.
            SetCapture(hwnd);
            SetState(hwnd, ButtonStateOf(hwnd) | BST_PUSHED);
            return 0;
        case WM_MOUSEMOVE:
            if (GetCapture() == hwnd) {
                RECT r;
                GetClientRect(hwnd, &r);
                POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
                LONG_PTR s = ButtonStateOf(hwnd);
                // Dragging out lifts the button and dragging back presses it again.
                SetState(hwnd, Inside(r, p) ? (s | BST_PUSHED) : (s & ~static_cast<LONG_PTR>(BST_PUSHED)));
            }
            return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd) {
                // Read before the bit is cleared. Capture is also released before Click, so a
                // handler that opens a dialog does not find the mouse still held.
                bool inside = (ButtonStateOf(hwnd) & BST_PUSHED) != 0;
                SetState(hwnd, ButtonStateOf(hwnd) & ~static_cast<LONG_PTR>(BST_PUSHED));
                ReleaseCapture();
                if (inside)
                    Click(hwnd);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture to another window drops the press without a click.
            SetState(hwnd, ButtonStateOf(hwnd) & ~static_cast<LONG_PTR>(BST_PUSHED));
            return 0;
        case WM_KEYDOWN:
            if (wparam == VK_SPACE && type != BS_GROUPBOX)
                SetState(hwnd, ButtonStateOf(hwnd) | BST_PUSHED);
            return 0;
        case WM_KEYUP:
            // Needs the pushed bit, so a space key pressed while another window had the focus does
            // not click here.
            if (wparam == VK_SPACE && (ButtonStateOf(hwnd) & BST_PUSHED)) {
                SetState(hwnd, ButtonStateOf(hwnd) & ~static_cast<LONG_PTR>(BST_PUSHED));
                Click(hwnd);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (message == WM_KILLFOCUS)
                SetState(hwnd, ButtonStateOf(hwnd) & ~static_cast<LONG_PTR>(BST_PUSHED));
            InvalidateRect(hwnd, nullptr, TRUE);
            if (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY)
                NotifyParent(hwnd, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case BM_GETCHECK:
            return (IsCheck(type) || IsRadio(type)) ? (ButtonStateOf(hwnd) & 3) : 0;
        case BM_SETCHECK:
            // Two-state kinds keep just the lowest bit, so BST_INDETERMINATE (2) becomes unchecked
            // there.
            if (IsCheck(type) || IsRadio(type))
                SetCheck(hwnd, (type == BS_3STATE || type == BS_AUTO3STATE) ? wparam : (wparam & 1));
            return 0;
        case BM_GETSTATE:
            // Focus is worked out on request and is not kept in the state slot.
            return ButtonStateOf(hwnd) | (GetFocus() == hwnd ? BST_FOCUS : 0);
        case BM_SETSTATE: {
            LONG_PTR s = ButtonStateOf(hwnd);
            SetState(hwnd, wparam ? (s | BST_PUSHED) : (s & ~static_cast<LONG_PTR>(BST_PUSHED)));
            return 0;
        }
        case BM_SETSTYLE: {
            LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
            // The WS_ bits above the low word survive: 0x50010000 with style 1 becomes 0x50010001.
            SetWindowLongPtr(hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(0xFFFF)) | static_cast<LONG_PTR>(wparam & 0xFFFF));
            if (lparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case BM_CLICK:
            // Clicks at once, without taking the focus or showing the button pressed.
            if (IsWindowEnabled(hwnd) && type != BS_GROUPBOX)
                Click(hwnd);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace qvp

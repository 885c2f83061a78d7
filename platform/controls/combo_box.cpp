// The combo box: a selection field (an edit for the simple and drop-down kinds, drawn text for
// the drop list) over a list box, which for the drop-down kinds is a pop-up shown on demand.
// The list's notifications and owner-draw requests come to the combo, which passes them on to
// its parent in the combo's own name.
#include <algorithm>
#include <cstring>

#include "platform/controls/control_base.h"
#include "platform/controls/list_box_internal.h"

namespace qvp {

namespace {

// Runs a combo box by keeping a list box and, for the kinds with an editable field, an edit as
// helper windows, and translating between their messages and its own. HandleComboBoxMessage is the
// hub: Create builds the helpers, CB_ messages become LB_ or EM_ messages, and WM_COMMAND brings
// back what the user did in them. The list holds the items and the selection, so ComboState caches
// neither, and ShowSelection has to copy the text to the field after a change. DropDown and
// CloseUp switch the dropped flag together with the list's visibility and the mouse capture.
constexpr int kEditId = 1001, kListId = 1000, kArrowWidth = 17;
constexpr LPARAM kAltDownBit = LPARAM{1} << 29;  // a key message's context code: Alt is held

struct ComboState {
    HWND edit = nullptr;
    HWND list = nullptr;
    bool dropped = false;
    int field_height = 0;
    // Upper limit for the height of the dropped list; DropDown makes the list shorter when the
    // items need less.
    int drop_height = 0;
    HFONT font = nullptr;
};

DWORD Kind(HWND hwnd) {
    // The low two bits of the style hold the kind as a number, so it has to be compared as a
    // whole: CBS_DROPDOWNLIST (3) has the bits of both CBS_SIMPLE (1) and CBS_DROPDOWN (2).
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & 3;
}


std::string ItemText(HWND list, int i) {
    LRESULT n = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0)
        return {};
    // LB_GETTEXT also writes a terminating NUL, which the length doesn't count; the extra byte
    // makes room for it and is trimmed off again below.
    std::string t(static_cast<size_t>(n) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<size_t>(n));
    return t;
}

// The field shows the selected item: the edit's text, or the window text of a drop list.
void ShowSelection(HWND hwnd, ComboState& s) {
    int i = static_cast<int>(SendMessage(s.list, LB_GETCURSEL, 0, 0));
    // With nothing selected the index is negative and the text empty, so the field is cleared.
    std::string text = i >= 0 ? ItemText(s.list, i) : std::string();
    if (s.edit) {
        SetWindowText(s.edit, text.c_str());
        SendMessage(s.edit, EM_SETSEL, 0, -1);
    }
    // Goes straight to DefWindowProc because SetWindowText on the combo would arrive at its own
    // WM_SETTEXT case and write the edit a second time.
    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Layout(HWND hwnd, ComboState& s) {
    RECT r;
    GetClientRect(hwnd, &r);
    int arrow = Kind(hwnd) == CBS_SIMPLE ? 0 : kArrowWidth;
    if (s.edit)
        MoveWindow(s.edit, 0, 0, r.right - arrow, s.field_height, FALSE);
    // The simple kind shows its list in the rest of the client area. Where the window is lower
    // than the field, say 20 against 24, the height becomes 0 instead of -4.
    if (Kind(hwnd) == CBS_SIMPLE)
        MoveWindow(s.list, 0, s.field_height, r.right, std::max(0, static_cast<int>(r.bottom) - s.field_height), FALSE);
}

void CloseUp(HWND hwnd, ComboState& s, bool accept) {
    if (!s.dropped)
        return;
    // Cleared before anything else is called. Releasing the capture and notifying the parent can
    // lead back here, and the test above then stops a second round of notifications.
    s.dropped = false;
    if (GetCapture() == s.list)
        ReleaseCapture();
    ShowWindow(s.list, SW_HIDE);
    // The accept flag picks just the notification. The selection stays where it is in both cases,
    // since the dropped list's highlight is the selection.
    NotifyParent(hwnd, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    NotifyParent(hwnd, CBN_CLOSEUP);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// The width of the widest item's text in the list's font; 0 where the owner draws the items
// and the list holds no texts.
int WidestItem(HWND hwnd, ComboState& s, int count) {
    const DWORD style = StyleOf(hwnd);
    // Without CBS_HASSTRINGS an owner-drawn list keeps item data instead of texts, so there is
    // nothing to measure.
    if ((style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !(style & CBS_HASSTRINGS))
        return 0;
    HDC dc = GetDC(s.list);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        const std::string t = ItemText(s.list, i);
        SIZE size{};
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(s.list, dc);
    return widest;
}

void DropDown(HWND hwnd, ComboState& s) {
    if (s.dropped || Kind(hwnd) == CBS_SIMPLE)
        return;
    // Sent before the count is read, so that a parent which fills the list on this notification
    // gets a list sized for the new items.
    NotifyParent(hwnd, CBN_DROPDOWN);
    RECT r;
    GetWindowRect(hwnd, &r);
    int count = static_cast<int>(SendMessage(s.list, LB_GETCOUNT, 0, 0));
    int item = static_cast<int>(SendMessage(s.list, LB_GETITEMHEIGHT, 0, 0));
    // With items 16 high and drop_height 100, 3 items give 3 * 16 + 2 = 50, 10 items give 162 cut
    // to 100, and an empty list gives one row, 18. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp requires.
    int height = std::clamp(count * item + 2, item + 2, std::max(item + 2, s.drop_height));
    // As wide as the longest item, so that no text is cut (the item's margins, the border and,
    // when not every item fits, the list's bar), never narrower than the box nor wider than the
    // screen, and moved left where it would pass the screen's edge.
    const int bar = count * item + 2 > height ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // For a box 120 wide whose widest text is 180, without a bar, the width is 180 + 6 = 186. On a
    // screen 1920 wide with the box at 1800, the right edge would be 1986, so the list moves left
    // to 1920 - 186 = 1734.
    int width = std::max(static_cast<int>(r.right - r.left), WidestItem(hwnd, s, count) + 6 + bar);
    // The larger of screen and box is the limit, so a box wider than the screen still gets a list
    // of its own width.
    width = std::min(width, std::max(screen, static_cast<int>(r.right - r.left)));
    int left = r.left;
    if (left + width > screen)
        left = std::max(0, screen - width);
    SetWindowPos(s.list, HWND_TOP, left, r.bottom, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s.dropped = true;
    // The list takes every press while it is down, so that one outside it closes it.
    SetCapture(s.list);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Select(HWND hwnd, ComboState& s, int i) {
    // Choosing the current item again changes nothing and sends no CBN_SELCHANGE, for example on
    // Down at the last item.
    if (i == SendMessage(s.list, LB_GETCURSEL, 0, 0))
        return;
    SendMessage(s.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    ShowSelection(hwnd, s);
    NotifyParent(hwnd, CBN_SELCHANGE);
}

// The keys of the combo and those its field hands on. F4, Alt+Down and Alt+Up drop the list or
// close it taking its highlight; Return and Escape close a dropped list; Down, Up, Home and End
// select another item, also in a dropped list, whose highlight is the selection (an editable
// combo's field keeps Home and End for itself).
void ComboKeyDown(HWND hwnd, ComboState& s, int vk, bool alt) {
    const int count = static_cast<int>(SendMessage(s.list, LB_GETCOUNT, 0, 0));
    const int cur = static_cast<int>(SendMessage(s.list, LB_GETCURSEL, 0, 0));
    if (vk == kKeyF4 || ((vk == VK_DOWN || vk == VK_UP) && alt)) {
        if (s.dropped)
            CloseUp(hwnd, s, true);
        else
            DropDown(hwnd, s);
    } else if (vk == VK_RETURN && s.dropped) {
        CloseUp(hwnd, s, true);
    } else if (vk == VK_ESCAPE && s.dropped) {
        CloseUp(hwnd, s, false);
    } else if (count > 0 && (vk == VK_DOWN || vk == VK_UP || vk == VK_HOME || vk == VK_END)) {
        // Without a selection cur is -1: Down leads to 0, and Up gives -2, which the clamp below
        // turns into 0 as well. The test for count > 0 matters, because an empty list would give
        // the clamp an upper bound of -1.
        const int to = vk == VK_DOWN ? cur + 1 : vk == VK_UP ? cur - 1 : vk == VK_HOME ? 0 : count - 1;
        Select(hwnd, s, std::clamp(to, 0, count - 1));
    }
}

void PaintField(HWND hwnd, ComboState& s, HDC dc) {
    RECT r;
    GetClientRect(hwnd, &r);
    RECT field{0, 0, r.right, s.field_height};
    bool droplist = Kind(hwnd) == CBS_DROPDOWNLIST;
    HBRUSH back = ControlColors(hwnd, dc, WM_CTLCOLOREDIT, COLOR_WINDOW);
    // In the simple kind the edit and the list cover the window, so the face colour behind them is
    // all there is to paint.
    if (Kind(hwnd) == CBS_SIMPLE) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    FillRect(dc, &field, back);
    FrameRect(dc, &field, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT arrow{field.right - kArrowWidth, 1, field.right - 1, field.bottom - 1};
    DrawFrameControl(dc, &arrow, DFC_SCROLL, DFCS_SCROLLDOWN | (s.dropped ? DFCS_PUSHED : 0));
    // In an editable combo the edit child draws its own text; from here on the code serves the
    // drop list.
    if (!droplist)
        return;
    RECT text{2, 2, arrow.left - 1, field.bottom - 2};
    int i = static_cast<int>(SendMessage(s.list, LB_GETCURSEL, 0, 0));
    // The combo itself has the focus just in the drop list kind, as WM_SETFOCUS passes it on to
    // the edit where there is one.
    bool focused = GetFocus() == hwnd;
    if (StyleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT di;
        di.CtlType = ODT_COMBOBOX;
        di.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        // Without a selection this is -1 as an unsigned number, the usual sign for an empty item,
        // and itemData below is 0.
        di.itemID = static_cast<UINT>(i);
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0);
        di.hwndItem = hwnd;
        di.hDC = dc;
        di.rcItem = text;
        di.itemData = i >= 0 ? static_cast<uintptr_t>(SendMessage(s.list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0)) : 0;
        SendMessage(GetParent(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
        return;
    }
    if (focused) {
        FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    SetBkMode(dc, 1);
    HGDIOBJ old = SelectObject(dc, s.font ? s.font : GetDialogFont());
    std::string t = i >= 0 ? ItemText(s.list, i) : std::string();
    RECT inner{text.left + 2, text.top, text.right, text.bottom};
    // DT_NOPREFIX draws an ampersand in an item as it is instead of underlining the letter after
    // it.
    DrawText(dc, t.c_str(), static_cast<int>(t.size()), &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

void Create(HWND hwnd, ComboState& s, const CREATESTRUCT* cs) {
    DWORD style = StyleOf(hwnd);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    s.field_height = static_cast<int>(tm.tmHeight) + 8;
    // The height asked for at creation includes the dropped list. With cy 120 and text 16 high,
    // the field takes 16 + 8 = 24 and the list may take up to 96.
    s.drop_height = cs ? cs->cy - s.field_height : 100;
    // The list's own bar shows only while it holds more items than fit.
    DWORD list_style = LBS_NOTIFY | WS_BORDER | WS_VSCROLL;
    if (style & CBS_OWNERDRAWFIXED)
        list_style |= LBS_OWNERDRAWFIXED;
    if (style & CBS_OWNERDRAWVARIABLE)
        list_style |= LBS_OWNERDRAWVARIABLE;
    if (style & CBS_HASSTRINGS)
        list_style |= LBS_HASSTRINGS;
    if (style & CBS_SORT)
        list_style |= LBS_SORT;
    if (Kind(hwnd) == CBS_SIMPLE) {
        s.list = CreateWindowEx(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | list_style, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), nullptr, nullptr);
    } else {
        // A pop-up isn't clipped to the combo or its parent, so the list can reach beyond the
        // dialog. It is created without WS_VISIBLE and stays hidden until DropDown shows it.
        s.list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_LISTBOX, "", WS_POPUP | list_style, 0, 0, 0, 0,
                                hwnd, nullptr, nullptr, nullptr);
        // Without a fixed size the combo's own window is only the field.
        SetWindowPos(hwnd, nullptr, 0, 0, cs ? cs->cx : 100, s.field_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Names the combo as the window the list reports to; the WM_COMMAND, click and cancel cases
    // depend on those reports.
    SendMessage(s.list, kListSetNotifyMessage, reinterpret_cast<WPARAM>(hwnd), 0);
    if (style & CBS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT mi;
        mi.CtlType = ODT_COMBOBOX;
        mi.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        // A default the parent may overwrite in the structure. If it leaves the message
        // unanswered, rows are the text height plus 2.
        mi.itemHeight = static_cast<UINT>(tm.tmHeight + 2);
        SendMessage(GetParent(hwnd), WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
        SendMessage(s.list, LB_SETITEMHEIGHT, 0, MAKELPARAM(static_cast<int>(mi.itemHeight), 0));
    }
    if (Kind(hwnd) != CBS_DROPDOWNLIST) {
        DWORD edit_style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER;
        if (style & CBS_UPPERCASE)
            edit_style |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE)
            edit_style |= ES_LOWERCASE;
        // The edit starts with the text the combo was created with. Its handle is also what marks
        // a combo as editable in the rest of the code.
        s.edit = CreateWindowEx(0, WC_EDIT, cs && cs->lpszName ? cs->lpszName : "", edit_style, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), nullptr, nullptr);
        SendMessage(s.edit, kEditSetComboMessage, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    Layout(hwnd, s);
}

// Owner-draw requests of the list, passed to the parent in the combo's name.
LRESULT ForwardOwnerDraw(HWND hwnd, UINT message, LPARAM lparam) {
    UINT id = static_cast<UINT>(GetDlgCtrlID(hwnd));
    if (message == WM_DRAWITEM) {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
        // The structure is changed in place and the same pointer is sent on, so a height the
        // parent fills in for WM_MEASUREITEM reaches the list without being copied back.
        di->CtlType = ODT_COMBOBOX;
        di->CtlID = id;
    } else {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        mi->CtlType = ODT_COMBOBOX;
        mi->CtlID = id;
    }
    return SendMessage(GetParent(hwnd), message, id, lparam);
}

LRESULT HandleComboBoxMessage(HWND hwnd, ComboState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    ComboState* s = &state;
    switch (message) {
        case WM_CREATE:
            Create(hwnd, *s, reinterpret_cast<const CREATESTRUCT*>(lparam));
            return 0;
        case WM_DESTROY:
            // The pop-up list is a top-level window of its own: it goes with the combo.
            if (s->list && Kind(hwnd) != CBS_SIMPLE)
                DestroyWindow(s->list);
            // A simple combo's list is a child and is destroyed with its parent. Clearing the
            // handle keeps a late WM_SETFONT from using it.
            s->list = nullptr;
            return 0;
        case WM_SIZE:
            Layout(hwnd, *s);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            PaintField(hwnd, *s, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as erased, because PaintField fills the field itself; erasing
            // first would make it flicker.
            return 1;
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wparam);
            if (s->edit)
                SendMessage(s->edit, WM_SETFONT, wparam, lparam);
            if (s->list)
                SendMessage(s->list, WM_SETFONT, wparam, lparam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_SETTEXT:
            if (s->edit)
                SetWindowText(s->edit, reinterpret_cast<const char*>(lparam));
            return DefWindowProc(hwnd, message, wparam, lparam);
        case WM_GETDLGCODE: {
            // Escape and Return close a dropped list and go no further: not to the dialog's
            // cancel or default button.
            auto* msg = reinterpret_cast<const MSG*>(lparam);
            const bool closing_key = msg && msg->message == WM_KEYDOWN &&
                                     (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN);
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->dropped && closing_key ? DLGC_WANTALLKEYS : 0);
        }
        case WM_SETFOCUS:
            // For an editable combo the parent's CBN_SETFOCUS comes from the edit's EN_SETFOCUS,
            // so it isn't sent here, which would report it twice.
            if (s->edit) {
                SetFocus(s->edit);
                SendMessage(s->edit, EM_SETSEL, 0, -1);
            } else {
                InvalidateRect(hwnd, nullptr, TRUE);
                NotifyParent(hwnd, CBN_SETFOCUS);
            }
            return 0;
        case WM_KILLFOCUS:
            // An editable combo loses the focus to its own edit as a matter of course. Closing the
            // list or telling the parent here would be wrong then; EN_KILLFOCUS does both when the
            // edit loses it.
            if (!s->edit) {
                CloseUp(hwnd, *s, false);
                InvalidateRect(hwnd, nullptr, TRUE);
                NotifyParent(hwnd, CBN_KILLFOCUS);
            }
            return 0;
        // A quick second click (the class takes double clicks) toggles the list as the first did.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // A click takes the focus, for an editable combo into its field, where the keys that
            // close the list then arrive.
            const HWND focus = GetFocus();
            if (focus != hwnd && (!s->edit || focus != s->edit))
                SetFocus(hwnd);
            RECT r;
            GetClientRect(hwnd, &r);
            bool on_arrow = GET_X_LPARAM(lparam) >= r.right - kArrowWidth;
            // A drop list reacts to a click anywhere in the field, an editable combo to one on the
            // arrow. In a simple combo DropDown returns without doing anything.
            if (Kind(hwnd) == CBS_DROPDOWNLIST || on_arrow) {
                if (s->dropped)
                    CloseUp(hwnd, *s, true);
                else
                    DropDown(hwnd, *s);
            }
            return 0;
        }
        case WM_KEYDOWN:
            ComboKeyDown(hwnd, *s, static_cast<int>(wparam), GetKeyState(VK_MENU) < 0);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+Down and Alt+Up arrive as system keys; the rest (Alt+F4) is the window's.
            if ((wparam == VK_DOWN || wparam == VK_UP) && (lparam & kAltDownBit)) {
                ComboKeyDown(hwnd, *s, static_cast<int>(wparam), true);
                return 0;
            }
            return DefWindowProc(hwnd, message, wparam, lparam);
        case WM_COMMAND: {
            auto from = reinterpret_cast<HWND>(lparam);
            UINT code = HIWORD(wparam);
            if (from == s->list) {
                // The list has already moved its selection, so Select would see no change and stay
                // silent; the field and the parent are brought up to date directly.
                if (code == LBN_SELCHANGE) {
                    ShowSelection(hwnd, *s);
                    NotifyParent(hwnd, CBN_SELCHANGE);
                } else if (code == LBN_DBLCLK) {
                    NotifyParent(hwnd, CBN_DBLCLK);
                }
            } else if (from == s->edit && s->edit) {
                // The check for an existing edit keeps a command without a sender window from
                // matching the null handle of a drop list.
                if (code == EN_UPDATE) {
                    NotifyParent(hwnd, CBN_EDITUPDATE);
                } else if (code == EN_CHANGE) {
                    char text[512];
                    GetWindowText(s->edit, text, sizeof text);
                    // Keeps the combo's own window text equal to the field. DefWindowProc is
                    // called directly because the WM_SETTEXT case would write the text back into
                    // the edit that just reported it.
                    DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
                    NotifyParent(hwnd, CBN_EDITCHANGE);
                } else if (code == EN_SETFOCUS) {
                    NotifyParent(hwnd, CBN_SETFOCUS);
                } else if (code == EN_KILLFOCUS) {
                    CloseUp(hwnd, *s, false);
                    NotifyParent(hwnd, CBN_KILLFOCUS);
                }
            }
            return 0;
        }
        // The list reports that an item was clicked, or in the next case that it should close
        // without a choice; the two differ in the notification CloseUp sends.
        case kListClickedMessage:
            CloseUp(hwnd, *s, true);
            return 0;
        case kListCancelMessage:
            CloseUp(hwnd, *s, false);
            return 0;
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
            return ForwardOwnerDraw(hwnd, message, lparam);
        // The list's answers can be returned as they are, because LB_ERR and CB_ERR are both -1
        // and the index and text arguments have the same meaning.
        case CB_ADDSTRING:
            return SendMessage(s->list, LB_ADDSTRING, wparam, lparam);
        case CB_INSERTSTRING:
            return SendMessage(s->list, LB_INSERTSTRING, wparam, lparam);
        case CB_DELETESTRING:
            return SendMessage(s->list, LB_DELETESTRING, wparam, lparam);
        case CB_RESETCONTENT:
            SendMessage(s->list, LB_RESETCONTENT, 0, 0);
            // The emptied list has no selection, so this clears the field, including text typed
            // into the edit.
            ShowSelection(hwnd, *s);
            return CB_OKAY;
        case CB_GETCOUNT:
            return SendMessage(s->list, LB_GETCOUNT, 0, 0);
        case CB_GETLBTEXT:
            return SendMessage(s->list, LB_GETTEXT, wparam, lparam);
        case CB_GETLBTEXTLEN:
            return SendMessage(s->list, LB_GETTEXTLEN, wparam, lparam);
        case CB_GETITEMDATA:
            return SendMessage(s->list, LB_GETITEMDATA, wparam, lparam);
        case CB_SETITEMDATA:
            return SendMessage(s->list, LB_SETITEMDATA, wparam, lparam);
        case CB_FINDSTRING:
            return SendMessage(s->list, LB_FINDSTRING, wparam, lparam);
        case CB_FINDSTRINGEXACT:
            return SendMessage(s->list, LB_FINDSTRINGEXACT, wparam, lparam);
        case CB_GETCURSEL:
            return SendMessage(s->list, LB_GETCURSEL, 0, 0);
        case CB_SETCURSEL: {
            LRESULT r = SendMessage(s->list, LB_SETCURSEL, wparam, 0);
            // Runs for a failed or cleared selection too: an index of -1 deselects, and the field
            // then becomes empty. The parent gets no CBN_SELCHANGE for a change made by message.
            ShowSelection(hwnd, *s);
            return r;
        }
        case CB_SELECTSTRING: {
            LRESULT i = SendMessage(s->list, LB_FINDSTRING, wparam, lparam);
            // Without a match the selection and the field stay untouched, and the negative result
            // goes back to the caller.
            if (i >= 0) {
                SendMessage(s->list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                ShowSelection(hwnd, *s);
            }
            return i;
        }
        case CB_SHOWDROPDOWN:
            if (wparam)
                DropDown(hwnd, *s);
            else
                CloseUp(hwnd, *s, false);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return s->dropped;
        case CB_GETDROPPEDCONTROLRECT: {
            if (!lparam)
                return CB_ERR;
            RECT r;
            GetWindowRect(hwnd, &r);
            *reinterpret_cast<RECT*>(lparam) = RECT{r.left, r.top, r.right, r.bottom + s->drop_height};
            return CB_OKAY;
        }
        case CB_LIMITTEXT:
            if (s->edit)
                SendMessage(s->edit, EM_LIMITTEXT, wparam, 0);
            return TRUE;
        case CB_GETEDITSEL:
            return s->edit ? SendMessage(s->edit, EM_GETSEL, wparam, lparam) : CB_ERR;
        case CB_SETEDITSEL:
            if (!s->edit)
                return CB_ERR;
            // Start and end come packed as 16-bit words and are widened with their sign. A high
            // word of 0xFFFF thus becomes -1, which EM_SETSEL takes as the end of the text; start
            // 0 and end -1 select everything.
            SendMessage(s->edit, EM_SETSEL, static_cast<WPARAM>(static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam)))),
                        static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam))));
            return TRUE;
        case CB_SETITEMHEIGHT:
            // Index -1 means the field and other indexes mean the list's rows. The cast to int
            // makes the test work for a 64-bit -1 as well as for 0xFFFFFFFF.
            if (static_cast<int>(wparam) == -1) {
                s->field_height = LOWORD(static_cast<uintptr_t>(lparam));
                Layout(hwnd, *s);
                return 0;
            }
            return SendMessage(s->list, LB_SETITEMHEIGHT, wparam, lparam);
        case CB_GETITEMHEIGHT:
            if (static_cast<int>(wparam) == -1)
                return s->field_height;
            return SendMessage(s->list, LB_GETITEMHEIGHT, wparam, 0);
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return ControlProcWithState<ComboState, HandleComboBoxMessage>(hwnd, message, wparam, lparam);
}

}  // namespace qvp

// Dialog windows from templates: creation, the default dialog procedure, keyboard navigation
// and the modal loop. A dialog's state lives in its window's extra bytes and dies with it; a
// modal run keeps its result on the runner's stack, so a dialog destroyed under its loop (its
// owner went away) leaves nothing dangling.
#include "platform/controls/dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/control_base.h"
#include "platform/controls/dialog_internal.h"
#include "platform/ui/internal/modal_order.h"

namespace qvp {

namespace {

// CreateDialogFrame allocates one per dialog and hands it to the window; DefDlgProc deletes it on
// WM_NCDESTROY. After any call that may destroy the dialog, check IsWindow or fetch the state
// again before using a saved pointer.
struct DialogState {
    DLGPROC proc = nullptr;
    // Either the shared dialog font or one made for this dialog; own_font tells which, and only an
    // own font is deleted with the state.
    HFONT font = nullptr;
    bool own_font = false;
    // Pixel size of the font's average character: four horizontal dialog units span base_x, eight
    // vertical ones span base_y.
    int base_x = 6, base_y = 13;
    UINT def_id = IDOK;
    // Points at the ModalRun on RunModalDialog's stack, so it must be cleared before that function
    // returns. Null for a modeless dialog and while WM_INITDIALOG runs.
    ModalRun* run = nullptr;
    // The child that had the focus when the dialog was last deactivated. It may have been
    // destroyed since, so WM_SETFOCUS checks it before use.
    HWND last_focus = nullptr;
    // Set by the first EndDialog, also one called before the modal loop starts (from
    // WM_INITDIALOG); later calls keep the first result.
    bool ended = false;
    INT_PTR result = 0;
};

// The class is compared before the extra bytes are read, because in a window of another class
// those bytes would not hold a DialogState. A null result also covers a dialog whose state is not
// attached yet or is already freed.
DialogState* DialogOf(HWND dialog) {
    if (!IsWindow(dialog))
        return nullptr;
    char cls[16];
    if (GetClassName(dialog, cls, sizeof cls) <= 0 || std::strcmp(cls, WC_DIALOG) != 0)
        return nullptr;
    return reinterpret_cast<DialogState*>(GetWindowLongPtr(dialog, 0));
}

bool ClassIs(HWND hwnd, const char* name) {
    char cls[32];
    return GetClassName(hwnd, cls, sizeof cls) > 0 && strcasecmp(cls, name) == 0;
}

}  // namespace

// Gives the dialog's own procedure the first look and falls back to DefDlgProc when it returns 0.
// WM_NCDESTROY skips the procedure and goes straight to the code that frees the state.
LRESULT DialogWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    DialogState* s = reinterpret_cast<DialogState*>(GetWindowLongPtr(hwnd, 0));
    if (s && s->proc && message != WM_NCDESTROY) {
        INT_PTR r = s->proc(hwnd, message, wparam, lparam);
        // Returned as it is, even when 0: CreateDialogFrame reads it to decide whether to set the
        // first focus.
        if (message == WM_INITDIALOG)
            return r;
        // Nonzero means handled, but the value itself reaches the sender only for the colour
        // messages, where it is a brush, and for WM_GETDLGCODE. A procedure that returns 5 for
        // WM_COMMAND gives its sender 0.
        if (r) {
            bool answers = (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
                           message == WM_GETDLGCODE;
            return answers ? r : 0;
        }
    }
    return DefDlgProc(hwnd, message, wparam, lparam);
}

namespace {

void MeasureFont(HFONT font, int* base_x, int* base_y) {
    // Every dialog measures its font; the answer depends only on the font's description, so each
    // thread measures each description once.
    LOGFONTA lf{};
    // When the font cannot be described, lf stays zeroed and would give unrelated fonts the same
    // key, so the cache is then neither read nor filled.
    const bool described = GetObject(font, sizeof lf, &lf) > 0;
    // The face name may fill its array without a terminator, hence the bounded length.
    std::string key(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
    // The slash keeps neighbouring numbers apart: without it 1 and 12 would give the same key as
    // 11 and 2.
    for (const long v : {long{lf.lfHeight}, long{lf.lfWidth}, long{lf.lfWeight}, long{lf.lfItalic}, long{lf.lfCharSet}})
        key += "/" + std::to_string(v);
    thread_local std::map<std::string, std::pair<int, int>> measured;
    if (auto it = measured.find(key); described && it != measured.end()) {
        *base_x = it->second.first;
        *base_y = it->second.second;
        return;
    }
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    // The average width over the alphabet, as the dialog units are defined.
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The 52 letters are averaged with rounding: a width of 365 gives 365 / 26 = 14, then (14 + 1)
    // / 2 = 7 pixels.
    GetTextExtentPoint32(dc, alphabet, 52, &size);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    *base_x = size.cx > 0 ? static_cast<int>((size.cx / 26 + 1) / 2) : 6;
    *base_y = tm.tmHeight > 0 ? static_cast<int>(tm.tmHeight) : 13;
    if (described)
        measured.emplace(std::move(key), std::make_pair(*base_x, *base_y));
}

// Copies the direct children in z-order, which serves as the tab order and the order in which
// mnemonics are matched. It is a snapshot: handles in it can go stale if a handler destroys
// controls.
std::vector<HWND> Children(HWND dialog) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

// The control's own flags: a dialog not shown yet still has a tab order.
bool Usable(HWND c) {
    auto style = GetWindowLongPtr(c, GWL_STYLE);
    return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}


// Null also when the id belongs to a control of another class, so callers can send button messages
// to the result.
HWND ButtonOf(HWND dialog, int id) {
    HWND b = GetDlgItem(dialog, id);
    return b && ClassIs(b, WC_BUTTON) ? b : nullptr;
}

// A disabled button blocks its command, so Enter and Escape cannot get past it. With no such
// control the command is still sent, with a null handle, which lets Escape cancel a dialog that
// has no Cancel button.
void SendCommand(HWND dialog, int id) {
    HWND b = GetDlgItem(dialog, id);
    if (b && !IsWindowEnabled(b))
        return;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
}

// Moves the focus as the keyboard does: a control that reports DLGC_HASSETSEL, such as an edit,
// also gets its whole text selected. Use plain SetFocus where the user's selection must survive.
void FocusControl(HWND control) {
    if (!control)
        return;
    SetFocus(control);
    if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, -1);
}

// The character after '&' in a control's text, upper-cased; 0 when none.
int Mnemonic(HWND c) {
    char text[256];
    GetWindowText(c, text, sizeof text);
    for (char* p = text; *p; ++p) {
        // A byte from 0x81 up is taken as the first half of a two-byte character and skipped with
        // its partner, so the second half is not tested as '&'. The p[1] test keeps the loop from
        // stepping over the terminator.
        if (static_cast<unsigned char>(*p) >= 0x81 && p[1]) {
            ++p;
            continue;
        }
        // A doubled "&&" is a literal ampersand and is skipped as a pair: "Save && E&xit" yields
        // 'X'. A single '&' at the very end yields nothing.
        if (*p == '&' && p[1] && p[1] != '&')
            return toupper(static_cast<unsigned char>(p[1]));
        if (*p == '&' && p[1] == '&')
            ++p;
    }
    return 0;
}

// Acts on the first visible child whose mnemonic matches and returns true when the key is used up,
// even if nothing happened. Later controls with the same letter are not tried.
bool HandleMnemonic(HWND dialog, int ch) {
    ch = toupper(ch);
    for (HWND c : Children(dialog)) {
        if (!IsWindowVisible(c) || Mnemonic(c) != ch)
            continue;
        if (ClassIs(c, WC_STATIC)) {
            // A label gives its mnemonic to the control after it.
            HWND next = GetWindow(c, GW_HWNDNEXT);
            while (next && !Usable(next))
                next = GetWindow(next, GW_HWNDNEXT);
            FocusControl(next);
            return true;
        }
        // A disabled control still swallows its key, so the letter does not fall through to
        // another control.
        if (!IsWindowEnabled(c))
            return true;
        if (ClassIs(c, WC_BUTTON)) {
            auto type = StyleOf(c) & BS_TYPEMASK;
            if (type != BS_GROUPBOX)
                SetFocus(c);
            // The click comes last because its handler may end or destroy the dialog; nothing uses
            // the control afterwards. A group box takes neither focus nor click.
            if (type != BS_GROUPBOX)
                SendMessage(c, BM_CLICK, 0, 0);
        } else {
            FocusControl(c);
        }
        return true;
    }
    return false;
}

}  // namespace

// Builds the window hidden, sizes it, attaches the state, creates the controls, sends
// WM_INITDIALOG and only then shows it. Returns null when the template is missing, the window
// cannot be created, or the dialog was destroyed during its own setup.
HWND CreateDialogFrame(const DialogTemplate* dialog, HWND parent, DLGPROC proc, LPARAM param,
                       const std::function<void(HWND)>& on_frame) {
    if (!dialog)
        return nullptr;
    InitCommonControls();
    auto state = std::make_unique<DialogState>();
    state->proc = proc;
    if (dialog->font_face.empty()) {
        state->font = GetDialogFont();
    } else {
        HDC dc = GetDC(nullptr);
        // Points to pixels, with 36 added to round to the nearest: 11 points at 96 dpi give -(1056
        // + 36) / 72 = -15. The negative sign asks for a character height rather than a cell
        // height.
        int height = -(dialog->font_points * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72;
        ReleaseDC(nullptr, dc);
        state->font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                                 dialog->font_face.c_str());
        state->own_font = true;
    }
    MeasureFont(state->font, &state->base_x, &state->base_y);
    const int bx = state->base_x, by = state->base_y;
    // Dialog units to pixels, rounded to the nearest. With a base of 6 by 13, 50 units across give
    // (300 + 2) / 4 = 75 and 14 units down give (182 + 4) / 8 = 23. MapDialogRect must use the
    // same formulas, or its rectangles would not line up with the controls.
    auto px = [bx](int u) { return (u * bx + 2) / 4; };
    auto py = [by](int u) { return (u * by + 4) / 8; };

    const bool child = (dialog->style & WS_CHILD) != 0;
    // A top-level dialog is owned by the root window even when the caller passes a control inside
    // it; a child dialog keeps the exact parent.
    HWND owner = parent;
    if (!child && owner)
        owner = GetAncestor(owner, GA_ROOT);
    // Kept hidden until the controls exist and WM_INITDIALOG has run, so the user does not see it
    // being built.
    DWORD style = dialog->style & ~WS_VISIBLE;
    // A modal frame is the window's own, not its caption's: it stays when a theme takes the caption.
    const DWORD ex_style = dialog->ex_style | ((dialog->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    HWND hwnd = CreateWindowEx(ex_style, WC_DIALOG, dialog->caption.c_str(), style, 0, 0,
                               px(dialog->cx), py(dialog->cy), owner, nullptr, nullptr, nullptr);
    if (!hwnd)
        return nullptr;
    // Size the frame so the client area has the template's size.
    RECT wr, cr;
    GetWindowRect(hwnd, &wr);
    GetClientRect(hwnd, &cr);
    // The window was created with the client size as its outer size, so the outer width minus the
    // client width is the frame. An outer width of 300 with a client width of 294 adds 6. The
    // client rectangle starts at 0, so cr.right is its width.
    int width = px(dialog->cx) + (wr.right - wr.left) - cr.right;
    int height = py(dialog->cy) + (wr.bottom - wr.top) - cr.bottom;
    int x = px(dialog->x), y = py(dialog->y);
    if (!child) {
        RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        // A hidden owner (the frame before it is shown) has no place on the screen to centre on.
        const bool over_owner = owner && IsWindowVisible(owner);
        if (over_owner)
            GetWindowRect(owner, &around);
        // Centres on the visible owner, or on the screen if there is none: an owner from 100 to
        // 900 and a width of 300 give x = 100 + (800 - 300) / 2 = 350. With neither an owner nor
        // DS_CENTER the template's position stands.
        if ((dialog->style & DS_CENTER) || owner) {
            x = around.left + ((around.right - around.left) - width) / 2;
            y = around.top + ((around.bottom - around.top) - height) / 2;
        }
    }
    SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // From here the window owns the state. Messages sent during creation and sizing found no state
    // and went to DefDlgProc; from now on the dialog procedure gets them, so it can see
    // notifications from new controls before WM_INITDIALOG.
    DialogState* s = state.release();
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(s));
    // At this point the frame has its state and its size but no controls, so the callback can
    // prepare for the handle before the first control or WM_INITDIALOG.
    if (on_frame)
        on_frame(hwnd);

    bool found_default = false;
    for (const DialogItem& item : dialog->items) {
        // Both styles are forced, so the template cannot make a control start out hidden.
        DWORD item_style = item.style | WS_CHILD | WS_VISIBLE;
        HWND c = CreateWindowEx(item.ex_style, item.class_name.c_str(), item.text.c_str(), item_style, px(item.x),
                                py(item.y), px(item.cx), py(item.cy), hwnd,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), nullptr, nullptr);
        // A control that cannot be created is left out and the rest of the dialog is still built.
        if (!c)
            continue;
        SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(s->font), FALSE);
        // Only the first default push button in template order sets the default id; without one it
        // stays IDOK.
        if (!found_default && ClassIs(c, WC_BUTTON) && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            s->def_id = static_cast<UINT>(item.id);
            found_default = true;
        }
    }
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    // A zero answer means the procedure placed the focus itself. The first tab stop is looked up
    // again because the procedure may have hidden or disabled controls. It may also have destroyed
    // the dialog and with it s, hence the IsWindow tests before s is read.
    if (SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(hwnd))
        FocusControl(GetNextDlgTabItem(hwnd, nullptr, FALSE));
    // A dialog ended while it was being made stays hidden.
    if (IsWindow(hwnd) && (dialog->style & WS_VISIBLE) && !s->ended)
        ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Runs a dialog made by CreateDialogFrame until EndDialog is called or the window is gone. It
// hides the dialog but leaves destroying it to the caller. Returns -1 when the window carries no
// dialog state.
INT_PTR RunModalDialog(HWND hwnd, HWND owner) {
    DialogState* s = DialogOf(hwnd);
    if (!s)
        return -1;
    // Ended during WM_INITDIALOG: the loop never starts and the dialog is never shown.
    if (s->ended)
        return s->result;
    ModalRun run;
    s->run = &run;
    // Only an owner disabled here is enabled again. One that an outer modal dialog had already
    // disabled must stay so when this one closes.
    const bool disable_owner = owner && IsWindowEnabled(owner);
    if (disable_owner)
        EnableWindow(owner, FALSE);
    ui::EnterModal(hwnd);
    ShowWindow(hwnd, SW_SHOW);
    SetActiveWindow(hwnd);
    // Leaves the focus alone if WM_INITDIALOG already put it on one of the dialog's controls.
    if (!GetFocus() || !IsChild(hwnd, GetFocus()))
        FocusControl(GetNextDlgTabItem(hwnd, nullptr, FALSE));
    RunModalLoop([&] { return !run.ended && IsWindow(hwnd); },
                 [&](MSG& m) {
                     // Objects attached to the windows see the message first, from its target up
                     // to the dialog's child, then the dialog's own object, and the keyboard
                     // navigation last. The first to return true consumes it, so an override can
                     // take Enter or Escape before IsDialogMessage acts.
                     for (HWND w = m.hwnd; w && w != hwnd; w = GetParent(w)) {
                         CWnd* obj = CWnd::FromHandlePermanent(w);
                         if (obj && obj->PreTranslateMessage(&m))
                             return true;
                     }
                     CWnd* self = CWnd::FromHandlePermanent(hwnd);
                     if (self && self->PreTranslateMessage(&m))
                         return true;
                     return IsDialogMessage(hwnd, &m) != 0;
                 });
    ui::LeaveModal(hwnd);
    // The owner is enabled before the dialog is hidden; otherwise the system would find it
    // disabled and could activate some other window.
    if (disable_owner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    // Fetched again because the loop may have ended through the window's destruction, which freed
    // the old state. A surviving state must drop its pointer to run before this stack frame goes.
    if ((s = DialogOf(hwnd)))
        s->run = nullptr;
    if (IsWindow(hwnd)) {
        ShowWindow(hwnd, SW_HIDE);
        // Hidden, the dialog passed the activation on, to its owner when that shows. An owner
        // that does not show (a window kept hidden until it has news) would hold the keys unseen.
        if (owner && IsWindow(owner) && IsWindowVisible(owner))
            SetActiveWindow(owner);
    }
    // A dialog destroyed without EndDialog counts as cancelled.
    return run.ended ? run.result : IDCANCEL;
}

HWND ActiveModalDialog() {
    return ui::InnermostModal();
}

// Clicks the button when it can be clicked, so the dialog's normal handler runs and may refuse to
// close. Without an enabled button of that id the dialog is ended directly with the id as its
// result. True means only that the window existed.
bool AnswerDialog(HWND dialog, int id) {
    if (!IsWindow(dialog))
        return false;
    HWND b = ButtonOf(dialog, id);
    if (b && IsWindowEnabled(b))
        SendMessage(b, BM_CLICK, 0, 0);
    else
        EndDialog(dialog, id);
    return true;
}

}  // namespace qvp

using qvp::DialogState;

HWND CreateDialogIndirectParam(HINSTANCE, const qvp::DialogTemplate* dialog, HWND parent, DLGPROC proc,
                               LPARAM param) {
    return qvp::CreateDialogFrame(dialog, parent, proc, param, {});
}

// Templates are found by number only; a text name is refused. An unknown number gives a null
// template, which CreateDialogFrame turns into a null window.
HWND CreateDialogParam(HINSTANCE library, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    if (!IS_INTRESOURCE(name))
        return nullptr;
    auto id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    return CreateDialogIndirectParam(library, qvp::FindDialogTemplate(library, id), parent, proc, param);
}

// Returns -1 when the dialog could not be made, including when it was destroyed during
// WM_INITDIALOG; otherwise the result given to EndDialog, or IDCANCEL. The root of the parent is
// used, so the whole top-level window is disabled, not just a control in it.
INT_PTR DialogBoxIndirectParam(HINSTANCE library, const qvp::DialogTemplate* dialog, HWND parent, DLGPROC proc,
                               LPARAM param) {
    if (!dialog)
        return -1;
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    HWND hwnd = CreateDialogIndirectParam(library, dialog, owner, proc, param);
    if (!hwnd)
        return -1;
    INT_PTR result = qvp::RunModalDialog(hwnd, owner);
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    return result;
}

INT_PTR DialogBoxParam(HINSTANCE library, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    if (!IS_INTRESOURCE(name))
        return -1;
    auto id = static_cast<UINT>(reinterpret_cast<uintptr_t>(name));
    return DialogBoxIndirectParam(library, qvp::FindDialogTemplate(library, id), parent, proc, param);
}

// Records the result and lets the modal loop finish; it does not destroy the window. Without a
// running loop it only hides the dialog, so the code that created a modeless dialog still has to
// destroy it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* s = qvp::DialogOf(dialog);
    if (!s)
        return FALSE;
    if (!s->ended) {
        s->ended = true;
        s->result = result;
    }
    if (s->run) {
        s->run->ended = true;
        // Copies the stored result, not the argument, so a second call cannot replace the first
        // answer.
        s->run->result = s->result;
        // Wakes the loop so it sees the end at once.
        PostMessage(dialog, WM_NULL, 0, 0);
    } else {
        ShowWindow(dialog, SW_HIDE);
    }
    return TRUE;
}

// Handles what the dialog procedure left alone. The state can be null, before it is attached and
// once it is freed, so each case that uses it tests it first.
LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    DialogState* s = reinterpret_cast<DialogState*>(GetWindowLongPtr(hwnd, 0));
    switch (message) {
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wparam), &r, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        // Closing is turned into a posted IDCANCEL command and destroys nothing here, so the
        // dialog procedure decides. A disabled Cancel button blocks closing; a missing one does
        // not.
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            if (!cancel || IsWindowEnabled(cancel))
                PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_GETFONT:
            return s ? reinterpret_cast<LRESULT>(s->font) : 0;
        case DM_GETDEFID:
            return s ? MAKELONG(s->def_id, DC_HASDEFID) : 0;
        // The old button is demoted before the new one is promoted, so two are not drawn as
        // default. Only plain and default push buttons are restyled, since changing the type of a
        // check box would turn it into another control. The id is stored even if no button has it.
        case DM_SETDEFID: {
            if (!s)
                return 0;
            HWND old_button = qvp::ButtonOf(hwnd, static_cast<int>(s->def_id));
            if (old_button && (qvp::StyleOf(old_button) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                SendMessage(old_button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
            s->def_id = static_cast<UINT>(wparam);
            HWND new_button = qvp::ButtonOf(hwnd, static_cast<int>(s->def_id));
            if (new_button && (qvp::StyleOf(new_button) & BS_TYPEMASK) == BS_PUSHBUTTON)
                SendMessage(new_button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
            return TRUE;
        }
        case WM_NEXTDLGCTL: {
            // With a nonzero lparam, wparam is the control's handle; with zero, wparam only gives
            // the direction, nonzero meaning backwards.
            HWND target = lparam ? reinterpret_cast<HWND>(wparam)
                                 : GetNextDlgTabItem(hwnd, GetFocus(), wparam != 0);
            qvp::FocusControl(target);
            return 0;
        }
        case WM_SETFOCUS: {
            HWND target = s && s->last_focus && IsWindow(s->last_focus) && IsChild(hwnd, s->last_focus)
                              ? s->last_focus
                              : GetNextDlgTabItem(hwnd, nullptr, FALSE);
            // Coming back to the remembered control uses plain SetFocus to keep the user's
            // selection; a control entered afresh gets its text selected.
            if (target == (s ? s->last_focus : nullptr))
                SetFocus(target);
            else
                qvp::FocusControl(target);
            return 0;
        }
        case WM_ACTIVATE:
            if (s && LOWORD(wparam) == WA_INACTIVE && GetFocus() && IsChild(hwnd, GetFocus()))
                s->last_focus = GetFocus();
            return DefWindowProc(hwnd, message, wparam, lparam);
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORMSGBOX:
            SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNFACE));
            SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_BTNTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_NCDESTROY:
            if (s) {
                // Cleared before the delete, so a later message finds null instead of freed
                // memory. The child controls are already gone by WM_NCDESTROY, so none of them
                // still uses the font deleted below.
                SetWindowLongPtr(hwnd, 0, 0);
                if (s->run)
                    s->run->destroyed = true;
                if (s->own_font)
                    DeleteObject(s->font);
                delete s;
            }
            return DefWindowProc(hwnd, message, wparam, lparam);
        default:
            return DefWindowProc(hwnd, message, wparam, lparam);
    }
}

// TRUE means the message was used up and must not be dispatched as well; FALSE leaves it to normal
// handling. Only messages for the dialog or its descendants are considered.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !msg->hwnd || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    HWND focus = GetFocus();
    // Asks the focused control which keys it wants for itself. The answer decides below whether a
    // key navigates the dialog or goes to the control.
    LRESULT code = focus && IsChild(dialog, focus)
                       ? SendMessage(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg))
                       : 0;
    if (msg->message == WM_SYSCHAR)
        return qvp::HandleMnemonic(dialog, static_cast<int>(msg->wParam)) ? TRUE : FALSE;
    // A letter without Alt works as a mnemonic only when the focused control does not take text.
    // The space is left out so that it can still press a button, and bytes from 0x80 up because
    // they may be halves of a two-byte character.
    if (msg->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_HASSETSEL)) &&
        msg->wParam > ' ' && msg->wParam < 0x80)
        return qvp::HandleMnemonic(dialog, static_cast<int>(msg->wParam)) ? TRUE : FALSE;
    if (msg->message != WM_KEYDOWN)
        return FALSE;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (static_cast<int>(msg->wParam)) {
        case VK_TAB:
            if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))
                return FALSE;
            qvp::FocusControl(GetNextDlgTabItem(dialog, focus, shift));
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS))
                return FALSE;
            bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dialog, focus, back);
            if (next && next != focus) {
                SetFocus(next);
                auto type = qvp::StyleOf(next) & BS_TYPEMASK;
                // Arrowing onto an automatic radio button also selects it. The dialog code is
                // asked as well because the low style bits mean something else in other window
                // classes.
                if ((SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) && type == BS_AUTORADIOBUTTON)
                    SendMessage(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN: {
            if (code & DLGC_WANTALLKEYS)
                return FALSE;
            int id;
            // A focused push button wins over the default one. Otherwise LOWORD strips the
            // DC_HASDEFID flag from the answer and leaves the id.
            if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))
                id = GetDlgCtrlID(focus);
            else
                id = LOWORD(static_cast<uintptr_t>(SendMessage(dialog, DM_GETDEFID, 0, 0)));
            qvp::SendCommand(dialog, id);
            return TRUE;
        }
        case VK_ESCAPE:
            if (code & DLGC_WANTALLKEYS)
                return FALSE;
            qvp::SendCommand(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

// Steps through the visible, enabled children with WS_TABSTOP and wraps at both ends. Null, or a
// control that is not a stop, gives the first stop, or the last when going backwards; with no
// stops the result is null.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    for (HWND c : qvp::Children(dialog))
        if (qvp::Usable(c) && (qvp::StyleOf(c) & WS_TABSTOP))
            stops.push_back(c);
    if (stops.empty())
        return nullptr;
    auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end())
        return previous ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(it - stops.begin());
    size_t n = stops.size();
    // Adding n first keeps the unsigned index from going below zero: from 0 of 3 backwards, (0 + 3
    // - 1) % 3 = 2.
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> all = qvp::Children(dialog);
    auto it = std::find(all.begin(), all.end(), control);
    if (it == all.end())
        return nullptr;
    // The group runs from the nearest WS_GROUP at or before the control to the next WS_GROUP.
    size_t at = static_cast<size_t>(it - all.begin());
    size_t start = at;
    // With no WS_GROUP before the control the group starts at the first child. For A, B, C, D with
    // the style on A and D, starting from C gives start 0 and end 3, so the next control after C
    // is A.
    while (start > 0 && !(qvp::StyleOf(all[start]) & WS_GROUP))
        --start;
    size_t end = at + 1;
    while (end < all.size() && !(qvp::StyleOf(all[end]) & WS_GROUP))
        ++end;
    std::vector<HWND> group;
    // The control itself is kept even if hidden or disabled, so it has a position to step from and
    // the group is not empty.
    for (size_t i = start; i < end; ++i)
        if (all[i] == control || qvp::Usable(all[i]))
            group.push_back(all[i]);
    auto pos = static_cast<size_t>(std::find(group.begin(), group.end(), control) - group.begin());
    size_t n = group.size();
    return group[previous ? (pos + n - 1) % n : (pos + 1) % n];
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
    DialogState* s = qvp::DialogOf(dialog);
    if (!s || !rect)
        return FALSE;
    rect->left = (rect->left * s->base_x + 2) / 4;
    rect->right = (rect->right * s->base_x + 2) / 4;
    rect->top = (rect->top * s->base_y + 4) / 8;
    rect->bottom = (rect->bottom * s->base_y + 4) / 8;
    return TRUE;
}

// Measures the shared dialog font, width in the low word and height in the high word. A dialog
// with its own font has other units; use MapDialogRect there.
LONG GetDialogBaseUnits() {
    int bx, by;
    qvp::MeasureFont(GetDialogFont(), &bx, &by);
    return MAKELONG(bx, by);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wparam, lparam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int max_count) {
    HWND c = GetDlgItem(dialog, id);
    // A missing control leaves an empty string, so callers such as GetDlgItemInt can read the
    // buffer without checking first.
    if (!c) {
        if (buffer && max_count > 0)
            buffer[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowText(c, buffer, max_count));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    char text[24];
    // The same bits print differently: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // not.
    if (is_signed)
        snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        snprintf(text, sizeof text, "%u", value);
    return SetDlgItemText(dialog, id, text);
}

// Accepts a decimal number with spaces around it and nothing else: " 42 " gives 42, while "42px",
// an empty text or a value out of range fails. Failure returns 0, so only translated tells it from
// a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
    char text[64];
    GetDlgItemText(dialog, id, text, sizeof text);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    while (end && *end == ' ')
        ++end;
    bool ok = end != text && end && *end == 0 && errno == 0 &&
              (is_signed ? (v >= INT32_MIN && v <= INT32_MAX) : (v >= 0 && v <= UINT32_MAX));
    if (translated)
        *translated = ok;
    return ok ? static_cast<UINT>(v) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (!c)
        return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

// A missing control reads as 0, the same as unchecked.
UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Sets every id in the inclusive range, so the ids of one radio group should be consecutive. Gaps
// are passed over, and a check_id outside the range clears them all.
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
    for (int id = first_id; id <= last_id; ++id)
        CheckDlgButton(dialog, id, id == check_id ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

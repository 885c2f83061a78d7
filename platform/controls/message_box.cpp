// Message boxes: a dialog laid out from the text's measured size, with the buttons of its type;
// and the wait cursor's depth.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/afx/win_app.h"
#include "platform/controls/dialog.h"
#include "platform/controls/dialog_internal.h"

namespace {

// The icon's template item carries this id, and the WM_DRAWITEM handler paints only the control
// that matches it.
constexpr int kIconId = 0x14;
// Each thread counts its own live wait cursors, so one thread's depth does not show in another's.
thread_local int t_wait_depth = 0;

struct BoxLayout {
    std::vector<int> buttons;
    int default_index = 0;
    bool has_cancel = false;
};

// Any type value without a case falls to a lone OK, so the button list is never empty and both
// buttons.size() - 1 and back() are valid for callers.
BoxLayout ButtonsOf(UINT type) {
    BoxLayout b;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: b.buttons = {IDOK, IDCANCEL}; break;
        case MB_ABORTRETRYIGNORE: b.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
        case MB_YESNOCANCEL: b.buttons = {IDYES, IDNO, IDCANCEL}; break;
        case MB_YESNO: b.buttons = {IDYES, IDNO}; break;
        case MB_RETRYCANCEL: b.buttons = {IDRETRY, IDCANCEL}; break;
        default: b.buttons = {IDOK}; break;
    }
    // The default-button bits shift down to a zero-based index, clamped to the last button.
    // MB_YESNO with MB_DEFBUTTON3 gives 2, which becomes 1, so No is the default.
    b.default_index = std::min<int>(static_cast<int>((type & MB_DEFMASK) >> 8), static_cast<int>(b.buttons.size()) - 1);
    b.has_cancel = std::find(b.buttons.begin(), b.buttons.end(), IDCANCEL) != b.buttons.end();
    return b;
}

const char* ButtonText(int id) {
    switch (id) {
        case IDOK: return "确定";
        case IDCANCEL: return "取消";
        case IDABORT: return "中止(&A)";
        case IDRETRY: return "重试(&R)";
        case IDIGNORE: return "忽略(&I)";
        case IDYES: return "是(&Y)";
        case IDNO: return "否(&N)";
        default: return "";
    }
}

// Error is red, exclamation amber, and question and information share the blue disc and differ
// only in their glyph.
void DrawBoxIcon(const DRAWITEMSTRUCT* di, UINT icon) {
    COLORREF color = icon == MB_ICONERROR ? RGB(200, 40, 40) : icon == MB_ICONEXCLAMATION ? RGB(230, 170, 0)
                                                                                           : RGB(30, 100, 200);
    const char* glyph = icon == MB_ICONERROR ? "×" : icon == MB_ICONQUESTION ? "?" : icon == MB_ICONEXCLAMATION ? "!" : "i";
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ old_brush = SelectObject(di->hDC, brush);
    HGDIOBJ old_pen = SelectObject(di->hDC, GetStockObject(NULL_PEN));
    RECT r = di->rcItem;
    Ellipse(di->hDC, r.left, r.top, r.right, r.bottom);
    // The DC must let go of the brush before DeleteObject, since a GDI object should not be
    // deleted while selected. The font below follows the same order.
    SelectObject(di->hDC, old_pen);
    SelectObject(di->hDC, old_brush);
    DeleteObject(brush);
    HFONT font = CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, nullptr);
    HGDIOBJ old_font = SelectObject(di->hDC, font);
    SetBkMode(di->hDC, 1);
    SetTextColor(di->hDC, RGB(255, 255, 255));
    DrawText(di->hDC, glyph, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(di->hDC, old_font);
    DeleteObject(font);
}

// Lives on MessageBox's stack and reaches BoxProc by pointer. This holds because the dialog is
// modal and ends before MessageBox returns.
struct BoxContext {
    UINT type;
    BoxLayout layout;
};

INT_PTR BoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null until WM_INITDIALOG has stored the property, which is why the later cases test box
    // before using it.
    auto* box = reinterpret_cast<BoxContext*>(GetProp(hwnd, "QvMessageBox"));
    switch (message) {
        case WM_INITDIALOG: {
            SetProp(hwnd, "QvMessageBox", reinterpret_cast<HANDLE>(lparam));
            box = reinterpret_cast<BoxContext*>(lparam);
            int def = box->layout.buttons[static_cast<size_t>(box->layout.default_index)];
            SendMessage(hwnd, DM_SETDEFID, static_cast<WPARAM>(def), 0);
            SetFocus(GetDlgItem(hwnd, def));
            // FALSE tells the dialog manager that focus was already set by hand; TRUE would let it
            // move focus to its own choice of control.
            return FALSE;
        }
        case WM_DRAWITEM: {
            auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            if (box && di->CtlID == kIconId)
                DrawBoxIcon(di, box->type & MB_ICONMASK);
            return TRUE;
        }
        case WM_COMMAND: {
            if (!box || HIWORD(wparam) != BN_CLICKED)
                return FALSE;
            int id = LOWORD(wparam);
            // Escape and the close box answer "cancel" only where there is one, or the lone OK.
            if (id == IDCANCEL && !box->layout.has_cancel) {
                // With several buttons and no Cancel, as in Yes/No, the command is swallowed and
                // the box stays open until a real button is pressed.
                if (box->layout.buttons.size() != 1)
                    return TRUE;
                id = IDOK;
            }
            EndDialog(hwnd, id);
            return TRUE;
        }
        case WM_DESTROY:
            RemoveProp(hwnd, "QvMessageBox");
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    InitCommonControls();
    BoxContext box{type, ButtonsOf(type)};
    // With no owner given, the calling thread's active window takes the role, so the box is modal
    // to it.
    if (!owner)
        owner = GetActiveWindow();
    if (!caption) {
        CWinApp* app = AfxGetApp();
        caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    }
    // Measure in pixels, then express the layout in dialog units of the dialog font.
    int bx = LOWORD(static_cast<uintptr_t>(GetDialogBaseUnits()));
    int by = HIWORD(static_cast<uintptr_t>(GetDialogBaseUnits()));
    // No dialog window exists yet, so the screen's DC serves for measuring.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetDialogFont());
    // 360 pixels is the wrapping width. DT_CALCRECT then sets right to the width really used and
    // bottom to the wrapped height, and both feed the layout below.
    RECT tr{0, 0, 360, 0};
    DrawText(dc, text ? text : "", -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // The caption strip's face, so that a short text does not cut a longer caption.
    LOGFONTA caption_face{};
    caption_face.lfHeight = -12;
    caption_face.lfWeight = FW_BOLD;
    caption_face.lfCharSet = GB2312_CHARSET;
    std::strcpy(caption_face.lfFaceName, "\xcb\xce\xcc\xe5");  // 宋体
    HFONT caption_font = CreateFontIndirect(&caption_face);
    SelectObject(dc, caption_font);
    RECT cr{0, 0, 0, 0};
    DrawText(dc, caption, -1, &cr, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // old is the object the DC held before the dialog font, so this one call undoes both
    // selections and frees caption_font for deletion.
    SelectObject(dc, old);
    DeleteObject(caption_font);
    ReleaseDC(nullptr, dc);
    // Both conversions round up, so a control is never smaller than its pixel size asks. With bx =
    // 8, 75 px gives 307 / 8 = 38 units; with by = 16, 23 px gives 199 / 16 = 12.
    auto ux = [bx](int p) { return (p * 4 + bx - 1) / bx; };
    auto uy = [by](int p) { return (p * 8 + by - 1) / by; };
    const bool icon = (type & MB_ICONMASK) != 0;
    const int margin = 12, icon_size = 32, button_w = 75, button_h = 23, gap = 8;
    // With an icon the text starts at 12 + 32 + 12 = 56 px, without one at 12.
    int text_x = margin + (icon ? icon_size + margin : 0);
    int text_h = std::max<int>(tr.bottom, icon ? icon_size : 0);
    // Every button brings a gap and the last one's is taken off: three buttons make 3 * 83 - 8 =
    // 241 px.
    int buttons_w = static_cast<int>(box.layout.buttons.size()) * (button_w + gap) - gap;
    // The caption's text starts 4 px in and the close box takes a square of the strip's height.
    const int caption_w = 4 + static_cast<int>(cr.right) + margin + GetSystemMetrics(SM_CYCAPTION);
    // The widest of the text row, the button row and the caption decides. Three buttons need at
    // least 241 + 24 = 265 px, however short the text.
    int width = std::max({text_x + static_cast<int>(tr.right) + margin, buttons_w + 2 * margin, caption_w});
    int height = margin + text_h + margin + button_h + margin;

    qvp::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.caption = caption;
    t.cx = ux(width);
    t.cy = uy(height);
    if (icon)
        t.items.push_back({WC_STATIC, "", kIconId, SS_OWNERDRAW, 0, ux(margin), uy(margin), ux(icon_size), uy(icon_size)});
    // SS_NOPREFIX matches the DT_NOPREFIX used in measuring, so an ampersand is shown as typed and
    // takes the width counted for it. The 2 extra pixels are slack against the control wrapping
    // earlier than the measurement did.
    t.items.push_back({WC_STATIC, text ? text : "", 0xFFFF, SS_LEFT | SS_NOPREFIX, 0, ux(text_x), uy(margin),
                       ux(static_cast<int>(tr.right) + 2), uy(text_h)});
    // Centres the row: a lone 75 px button in a 300 px box starts at 112.
    int x = (width - buttons_w) / 2;
    for (size_t i = 0; i < box.layout.buttons.size(); ++i) {
        int id = box.layout.buttons[i];
        // The default style goes to the same index that BoxProc passes to DM_SETDEFID, so the
        // drawn default and the Enter key agree. WS_GROUP on the first button alone keeps the row
        // one group for the arrow keys.
        DWORD style = WS_TABSTOP | (static_cast<int>(i) == box.layout.default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                      (i == 0 ? WS_GROUP : 0);
        t.items.push_back({WC_BUTTON, ButtonText(id), id, style, 0, ux(x), uy(height - margin - button_h),
                           ux(button_w), uy(button_h)});
        x += button_w + gap;
    }
    INT_PTR r = DialogBoxIndirectParam(nullptr, &t, owner, BoxProc, reinterpret_cast<LPARAM>(&box));
    // A box that went away unanswered counts as its cancel (or its only) answer.
    if (r < 0)
        return 0;
    // BoxProc never ends with IDCANCEL when the type has no Cancel, so this covers a box closed
    // some other way. A lone OK gives IDOK; otherwise the last button answers, such as IDNO for
    // Yes/No.
    if (r == IDCANCEL && !box.layout.has_cancel)
        return box.layout.buttons.size() == 1 ? IDOK : box.layout.buttons.back();
    return static_cast<int>(r);
}

int AfxMessageBox(const char* text, UINT type, UINT) {
    CWnd* main = AfxGetMainWnd();
    // The null caption makes MessageBox use the application's name, and a null owner makes it fall
    // back to the active window.
    return MessageBox(main ? main->GetSafeHwnd() : nullptr, text, nullptr, type);
}

int AfxMessageBox(UINT string_id, UINT type, UINT help_id) {
    // The loaded string is a temporary that lives until the full expression ends, so its pointer
    // stays valid for the whole modal call.
    return AfxMessageBox(AfxLoadString(string_id).c_str(), type, help_id);
}

// Construction and destruction pair up, so nested scopes add: two live objects on a thread give a
// depth of 2, and leaving the inner scope gives 1.
CWaitCursor::CWaitCursor() {
    ++t_wait_depth;
}

CWaitCursor::~CWaitCursor() {
    --t_wait_depth;
}

void CWaitCursor::Restore() {}

int AfxGetWaitCursorDepth() {
    return t_wait_depth;
}

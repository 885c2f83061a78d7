// What the common controls share inside the platform: their window procedures (registered by
// InitCommonControls) and the WM_NOTIFY helper.
#pragma once

#include "platform/controls/controls.h"
#include "platform/ui/window.h"

namespace qvp {

LRESULT HeaderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TreeViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TabControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT DateTimeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SpinProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SliderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT TooltipProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Fills the header of `nm` for `control` and `code` and sends it to the control's parent; the
// parent's answer, 0 without a parent.
inline LRESULT SendNotify(HWND control, UINT code, NMHDR* nm) {
    nm->hwndFrom = control;
    nm->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    nm->code = code;
    HWND parent = GetParent(control);
    return parent ? SendMessage(parent, WM_NOTIFY, nm->idFrom, reinterpret_cast<LPARAM>(nm)) : 0;
}

// WM_SETFONT and WM_GETFONT on the state's `font`, WM_PAINT through `paint`, and WM_ERASEBKGND
// answered 1 since the paint covers the whole client area: what the header, tab control and date
// picker answer alike. True when `message` was one of them, with its answer in `result`.
inline bool HandleFontAndPaint(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, HFONT& font,
                               void (*paint)(HWND, HDC), LRESULT& result) {
    switch (message) {
        case WM_SETFONT:
            font = reinterpret_cast<HFONT>(wparam);
            if (lparam)
                InvalidateRect(hwnd, nullptr, TRUE);
            result = 0;
            return true;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(font);
            return true;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            paint(hwnd, dc);
            EndPaint(hwnd, &ps);
            result = 0;
            return true;
        }
        case WM_ERASEBKGND:
            result = 1;
            return true;
        default:
            return false;
    }
}

// Focus gained or lost (`message` WM_SETFOCUS or WM_KILLFOCUS): repaint and tell the parent.
inline void NotifyFocusChange(HWND control, UINT message) {
    InvalidateRect(control, nullptr, TRUE);
    NMHDR nm;
    SendNotify(control, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
}

// What the list and tree views answer alike: WM_PAINT through `paint` over the update rectangle,
// WM_ERASEBKGND 1 (the paint covers the client area), WM_GETFONT from `font`, a focus change told
// to the parent, and arrows and characters wanted. True when `message` was one of them, with its
// answer in `result`.
inline bool HandleItemViewMessage(HWND hwnd, UINT message, HFONT font, void (*paint)(HWND, HDC, const RECT&),
                                  LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            paint(hwnd, dc, ps.rcPaint);
            EndPaint(hwnd, &ps);
            return true;
        }
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_GETFONT:
            result = reinterpret_cast<LRESULT>(font);
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            NotifyFocusChange(hwnd, message);
            return true;
        case WM_GETDLGCODE:
            result = DLGC_WANTARROWS | DLGC_WANTCHARS;
            return true;
        default:
            return false;
    }
}

}  // namespace qvp

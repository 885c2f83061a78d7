// What the control procedures share: their font, the parent's notifications and colours.
#pragma once

#include <string>

#include "platform/controls/controls.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"

namespace qvp {

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// WM_COMMAND with the control's id and `code` to its parent.
void NotifyParent(HWND control, UINT code);
// Asks the parent for the colours and background brush (`message` is a WM_CTLCOLOR...); the
// brush to fill with, never null.
HBRUSH ControlColors(HWND control, HDC dc, UINT message, int default_back);
std::string WindowTextOf(HWND hwnd);
inline DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}
// The font in the extra bytes at `index` (WM_SETFONT), or the dialog font.
HFONT FontAt(HWND hwnd, int index);
// The line height of `font` as drawn in `hwnd`.
int FontHeightIn(HWND hwnd, HFONT font);
// Asks `target` to draw item `item` of owner-drawn `control` whole (WM_DRAWITEM).
void SendDrawItem(HWND control, HWND target, UINT type, UINT item, UINT state, HDC dc, const RECT& r,
                  uintptr_t data);

// The messages a text control answers alike: WM_PAINT through `paint`, WM_ERASEBKGND, WM_SETFONT and
// WM_GETFONT on the extra bytes at `font_index`, WM_SETTEXT with a repaint. True when `message` was one
// of them, with its answer in `result`.
bool HandleTextControlMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, int font_index,
                              void (*paint)(HWND, HDC), LRESULT& result);

}  // namespace qvp

namespace qvp {

// The extra-bytes slot where a control kind keeps its per-window state.
constexpr int kControlStateSlot = 0;

template <class State>
State* ControlStateOf(HWND hwnd) {
    return reinterpret_cast<State*>(GetWindowLongPtr(hwnd, kControlStateSlot));
}

// The procedure of a control kind with per-window state: the state is made on WM_NCCREATE
// before `Handle` sees it and freed after `Handle` has seen WM_NCDESTROY, so a handler never
// finds it missing. Messages before WM_NCCREATE or after WM_NCDESTROY get the default answer.
template <class State, LRESULT (*Handle)(HWND, State&, UINT, WPARAM, LPARAM)>
LRESULT ControlProcWithState(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    State* s = ControlStateOf<State>(hwnd);
    if (!s && message == WM_NCCREATE) {
        s = new State();
        SetWindowLongPtr(hwnd, kControlStateSlot, reinterpret_cast<LONG_PTR>(s));
    }
    if (!s)
        return DefWindowProc(hwnd, message, wparam, lparam);
    if (message != WM_NCDESTROY)
        return Handle(hwnd, *s, message, wparam, lparam);
    SetWindowLongPtr(hwnd, kControlStateSlot, 0);
    Handle(hwnd, *s, message, wparam, lparam);
    delete s;
    return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace qvp

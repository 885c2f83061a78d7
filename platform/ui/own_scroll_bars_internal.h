// The window layer's seam for a window's own scroll bars (WS_HSCROLL/WS_VSCROLL): the frame
// makes room for them and routes their drawing and presses to the controls layer, which keeps
// their state and registers these hooks when it loads.
#pragma once

#include "platform/gfx/types.h"
#include "platform/ui/messages.h"

namespace qvp::ui {

// The bars' numbers, as SB_HORZ and SB_VERT of the scroll-bar calls.
constexpr int kOwnBarHorz = 0, kOwnBarVert = 1;

struct OwnScrollBarHooks {
    // Draws bar `bar` (kOwnBarHorz or kOwnBarVert) into `window_dc` at `rect` (window coordinates).
    void (*paint)(HWND hwnd, HDC window_dc, const RECT& rect, int bar);
    // A left press on the bar at `screen`: runs its tracking until the button is released.
    void (*press)(HWND hwnd, int bar, POINT screen);
    // The window is gone (after WM_NCDESTROY): its bar state may be freed.
    void (*forget)(HWND hwnd);
};

// `hooks` must outlive the process' windows (a static).
void SetOwnScrollBarHooks(const OwnScrollBarHooks* hooks);
const OwnScrollBarHooks* GetOwnScrollBarHooks();

// The rectangle of the window's bar (kOwnBarHorz or kOwnBarVert) in window coordinates; empty
// when the window shows no such bar (no style, or no room for it).
CRect OwnScrollBarRect(HWND hwnd, int bar);

}  // namespace qvp::ui

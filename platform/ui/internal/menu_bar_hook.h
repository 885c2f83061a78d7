// The window menu bar lives in the non-client area, which the window layer lays out and paints,
// while menus belong to the controls layer above it: the controls layer lends these functions.
#pragma once

#include "platform/gfx/types.h"

namespace qvp::ui {

struct MenuBarHooks {
    // The bar's height for a frame `width` pixels wide.
    int (*height)(HWND hwnd, HMENU menu, int width);
    // Paints the bar into `bar` (window coordinates) of the window DC.
    void (*paint)(HWND hwnd, HMENU menu, HDC window_dc, const RECT& bar);
    // Runs the bar from a click at `screen`, or from the keyboard: `key` the mnemonic's
    // character, or -1 for the bar's first item.
    void (*track)(HWND hwnd, HMENU menu, POINT screen, int key);
};

// Set once by the controls layer; nullptr until then (windows then show no bar).
void SetMenuBarHooks(const MenuBarHooks* hooks);
const MenuBarHooks* GetMenuBarHooks();
// The bar's rectangle in window coordinates (empty without a bar).
RECT MenuBarRect(HWND hwnd);

}  // namespace qvp::ui

// Scrolling a window's client area: the pixels move within the backing store, and the part
// they leave is reported (and with SW_INVALIDATE invalidated) for the window to paint.
#pragma once

#include "platform/ui/messages.h"
#include "platform/sys/platform_export.h"

constexpr UINT SW_SCROLLCHILDREN = 0x0001, SW_INVALIDATE = 0x0002, SW_ERASE = 0x0004;

// Moves the content of `scroll` (client coordinates, null for the whole client area) by (dx,
// dy); only pixels inside `clip` (null: the client area) change. Invalid parts move with the
// content. `update_region` and `update_rect` (optional) receive what the move uncovered.
// SW_SCROLLCHILDREN moves the children over `scroll` (all of them without it) along.
// Answers the kind of the uncovered region (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR.
QV_PLATFORM_API int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
                                   HRGN update_region, RECT* update_rect, UINT flags);
// The same, invalidating and erasing what was uncovered; the children move along when the
// whole client area scrolls.
QV_PLATFORM_API BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

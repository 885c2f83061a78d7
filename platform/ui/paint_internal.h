// Painting internals shared by DefWindowProc: which window area a DC handed out by the window
// layer covers, so default erasing and frame drawing can fill it directly; and the backing stores.
#pragma once

#include <cairo.h>

#include "platform/gfx/types.h"

namespace qvp::ui {

struct DcArea {
    HWND hwnd = nullptr;
    HWND root = nullptr;
    CRect store_clip;  // in the root's backing store
    cairo_surface_t* store = nullptr;
};

const DcArea* FindDcArea(HDC dc);
// Fills a rectangle given in the client coordinates of a client or paint DC.
void FillDcArea(HDC dc, const RECT& rect_in_dc, COLORREF color);

}  // namespace qvp::ui

namespace qvp {

// The backing store of the window's top-level window (ARGB32).
cairo_surface_t* GetBackingStore(HWND hwnd);

}  // namespace qvp

namespace qvp::ui {

struct Window;

// Where the window may draw in its root's backing store (store coordinates), `area_in_window`
// cut by its ancestors, clipped siblings and (WS_CLIPCHILDREN) children. The caller owns it.
cairo_region_t* NewVisibleStoreRegion(Window& w, const CRect& area_in_window);

}  // namespace qvp::ui

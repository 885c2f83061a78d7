// ScrollWindow and ScrollWindowEx over the backing store of the window's top-level window. Runs
// on the thread that owns the window.
#include "platform/ui/scroll_window.h"

#include <cairo.h>

#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/gdi_internal.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/internal/window_impl.h"
#include "platform/ui/paint_internal.h"

namespace qvp::ui {

namespace {

// A negative width or height counts as 0, so an inverted rectangle gives an empty region.
OwnedRegion ScrollRectRegion(const CRect& r) {
    cairo_rectangle_int_t c{r.left, r.top, std::max<int>(r.Width(), 0), std::max<int>(r.Height(), 0)};
    return OwnedRegion(cairo_region_create_rectangle(&c));
}

void IntersectWithRect(cairo_region_t* r, const CRect& keep) {
    cairo_rectangle_int_t c{keep.left, keep.top, std::max<int>(keep.Width(), 0), std::max<int>(keep.Height(), 0)};
    cairo_region_intersect_rectangle(r, &c);
}

int ScrollRegionKind(const cairo_region_t* r) {
    if (cairo_region_is_empty(r))
        return NULLREGION;
    return cairo_region_num_rectangles(r) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Copies the pixels of `dest` (store coordinates) from `dest` less (dx, dy) through a snapshot,
// since source and destination overlap.
void MoveStorePixels(cairo_surface_t* store, const cairo_region_t* dest, int dx, int dy) {
    if (cairo_region_is_empty(dest))
        return;
    // The snapshot needs to hold only the bounding box of the destination, not the whole store.
    cairo_rectangle_int_t e;
    cairo_region_get_extents(dest, &e);
    cairo_surface_flush(store);
    cairo_surface_t* snap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, e.width, e.height);
    cairo_t* cs = cairo_create(snap);
    // The source operator replaces pixels, alpha included, instead of blending them over what is
    // there.
    cairo_set_operator(cs, CAIRO_OPERATOR_SOURCE);
    // Snapshot pixel (0, 0) comes from the store at (e.x - dx, e.y - dy). For a destination
    // starting at (10, 20) and dy -5 that is (10, 25), which is painted back at (10, 20).
    cairo_set_source_surface(cs, store, -(e.x - dx), -(e.y - dy));
    cairo_paint(cs);
    cairo_destroy(cs);
    cairo_t* cr = cairo_create(store);
    for (int i = 0, n = cairo_region_num_rectangles(dest); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(dest, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // The bounding box can contain pixels outside `dest`; clipping to its rectangles leaves those
    // as they are.
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, snap, e.x, e.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(snap);
    cairo_surface_mark_dirty(store);
}

// Moves the children over `scroll` (client coordinates) by (dx, dy); their own content is
// repainted, since with WS_CLIPCHILDREN it was never part of the parent's pixels.
void MoveChildren(Window& w, const CRect& scroll, bool all, int dx, int dy) {
    // Moving a child can run window procedures that change the list, so a copy is walked and each
    // handle is looked up again.
    std::vector<HWND> kids = w.children;
    for (HWND k : kids) {
        Window* kw = Own(k);
        // With `all` set, children outside the client area move too, so their positions stay in
        // step with the content.
        if (!kw || (!all && !CRect().IntersectRect(kw->rect, scroll)))
            continue;
        CRect r = kw->rect;
        // The two zeros for the size are ignored because of SWP_NOSIZE.
        SetWindowPos(k, nullptr, r.left + dx, r.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        RedrawWindow(k, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

}  // namespace

}  // namespace qvp::ui

using namespace qvp::ui;

// Moves the valid, visible pixels in the store, shifts the pending update area along with them and
// reports what was uncovered. Rectangles and regions passed in or out are in client coordinates.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update_region,
                   RECT* update_rect, UINT flags) {
    Window* w = Own(hwnd);
    if (!w)
        return ERROR;
    const CRect client(0, 0, w->client.Width(), w->client.Height());
    CRect src = client, clp = client;
    if (scroll)
        src.IntersectRect(CRect(*scroll), client);
    if (clip)
        clp.IntersectRect(CRect(*clip), client);
    CRect area;
    area.IntersectRect(src, clp);
    // Starts as the whole area that may change and loses whatever receives moved pixels. If
    // nothing can be moved, as in a hidden window, all of it stays exposed.
    OwnedRegion exposed = ScrollRectRegion(area);
    OwnedRegion moved = NewRegion();
    Window* root = RootOf(w);
    if ((dx || dy) && root && root->store && IsVisibleChain(*w)) {
        CPoint org = StoreOrigin(*w) + w->client.TopLeft();
        OwnedRegion vis(NewVisibleStoreRegion(*w, w->client));
        cairo_region_translate(vis.get(), -org.x, -org.y);
        // Only pixels that are on show and valid are worth moving.
        moved = ScrollRectRegion(src);
        // Scrolling a fully valid, visible client area of 100 rows by dy -10: rows 0 to 100 shift
        // to -10 to 90, the cut leaves 0 to 90, and rows 90 to 100 remain exposed.
        cairo_region_intersect(moved.get(), vis.get());
        // Pixels still waiting to be painted are stale, so they are not copied and their
        // destination stays exposed.
        cairo_region_subtract(moved.get(), w->update.get());
        cairo_region_translate(moved.get(), dx, dy);
        cairo_region_intersect(moved.get(), exposed.get());
        // Cut a second time because the destination must be visible as well, or the copy would
        // draw over a sibling or a clipped child.
        cairo_region_intersect(moved.get(), vis.get());
        OwnedRegion in_store(cairo_region_copy(moved.get()));
        cairo_region_translate(in_store.get(), org.x, org.y);
        MoveStorePixels(root->store, in_store.get(), dx, dy);
        cairo_region_subtract(exposed.get(), moved.get());
        if (!cairo_region_is_empty(in_store.get())) {
            cairo_rectangle_int_t e;
            cairo_region_get_extents(in_store.get(), &e);
            // The pixels were changed without a DC, so no release will present them; it has to be
            // done here.
            qvp::CurrentBackend().Present(root->handle, RECT{e.x, e.y, e.x + e.width, e.y + e.height});
        }
    } else if (!dx && !dy) {
        exposed = NewRegion();
    }
    // What was waiting to be painted moves with the content; the uncovered part is the
    // caller's to paint (or invalid with SW_INVALIDATE).
    OwnedRegion pending(cairo_region_copy(w->update.get()));
    // With dy -10, pending rows 50 to 60 become 40 to 50. The old marks inside `area` are removed
    // before the shifted ones are added; marks outside it stay.
    IntersectWithRect(pending.get(), src);
    cairo_region_translate(pending.get(), dx, dy);
    IntersectWithRect(pending.get(), area);
    OwnedRegion scrolled = ScrollRectRegion(area);
    cairo_region_subtract(w->update.get(), scrolled.get());
    cairo_region_union(w->update.get(), pending.get());
    // Comes after the update region is settled, since moving children can run window procedures
    // and even destroy this window.
    if (flags & SW_SCROLLCHILDREN)
        MoveChildren(*w, src, scroll == nullptr, dx, dy);
    if ((w = Own(hwnd)) && (flags & SW_INVALIDATE) && !cairo_region_is_empty(exposed.get()))
        InvalidateArea(*w, exposed.get(), (flags & SW_ERASE) != 0, false, ChildInvalidation::UnlessClipChildren);
    if (update_region) {
        // Filled in with or without SW_INVALIDATE, so a caller that paints the uncovered part
        // itself knows where it is.
        if (auto* r = qvp::gdi::LookupAs<qvp::gdi::Region>(update_region, OBJ_REGION)) {
            cairo_region_destroy(r->rgn);
            r->rgn = cairo_region_copy(exposed.get());
        }
    }
    if (update_rect) {
        cairo_rectangle_int_t e{0, 0, 0, 0};
        if (!cairo_region_is_empty(exposed.get()))
            cairo_region_get_extents(exposed.get(), &e);
        *update_rect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
    }
    return ScrollRegionKind(exposed.get());
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    // Children move along only when the whole client area scrolls; with a scroll rectangle they
    // stay where they are.
    UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}

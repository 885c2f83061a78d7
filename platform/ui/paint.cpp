// Painting bookkeeping: update areas, WM_NCPAINT/WM_PAINT/WM_ERASEBKGND, the backing store of
// each top-level window and the DCs over it. Runs on the thread that owns the window.
#include <cairo.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/ui/internal/backend.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/gdi_internal.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/internal/window_impl.h"

namespace qvp::ui {

namespace {

// DCs this thread handed out over backing stores, to present what they drew on release.
thread_local std::unordered_map<HDC, DcArea> t_dcs;

// `w.client` is kept in window coordinates; shifting it to start at (0, 0) gives the client
// coordinates in which `w.update` is kept.
CRect ClientBounds(const Window& w) {
    return CRect(0, 0, w.client.Width(), w.client.Height());
}

// `w.rect` is relative to the parent's client area, so only its size is used here.
CRect WindowBounds(const Window& w) {
    return CRect(0, 0, w.rect.Width(), w.rect.Height());
}

// cairo takes a position and a size, not two corners. An inverted rectangle becomes an empty one:
// left 10 and right 4 give width 0 instead of -6.
cairo_rectangle_int_t CairoRect(const CRect& r) {
    return {r.left, r.top, std::max<int>(r.Width(), 0), std::max<int>(r.Height(), 0)};
}

void Subtract(cairo_region_t* r, const CRect& cut) {
    cairo_rectangle_int_t c = CairoRect(cut);
    cairo_region_t* piece = cairo_region_create_rectangle(&c);
    cairo_region_subtract(r, piece);
    cairo_region_destroy(piece);
}

void Intersect(cairo_region_t* r, const CRect& keep) {
    cairo_rectangle_int_t c = CairoRect(keep);
    cairo_region_intersect_rectangle(r, &c);
}

OwnedRegion RectRegion(const CRect& r) {
    cairo_rectangle_int_t c = CairoRect(r);
    return OwnedRegion(cairo_region_create_rectangle(&c));
}

// The right and bottom edges are exclusive: x 3 with width 4 ends at 7. An empty region gives the
// zero rectangle, which callers test with IsRectEmpty.
CRect Extents(const cairo_region_t* r) {
    if (cairo_region_is_empty(r))
        return CRect();
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r, &e);
    return CRect(e.x, e.y, e.x + e.width, e.y + e.height);
}

// The region behind a drawing-layer handle, null for a bad handle.
cairo_region_t* RegionOfHandle(HRGN h) {
    // The handle keeps ownership of the region, so callers copy it before changing or storing it.
    auto* r = gdi::LookupAs<gdi::Region>(h, OBJ_REGION);
    return r ? r->rgn : nullptr;
}

// The handle gets its own copy and `from` stays with the caller. A bad handle is ignored.
void SetRegionOfHandle(HRGN h, const cairo_region_t* from) {
    if (auto* r = gdi::LookupAs<gdi::Region>(h, OBJ_REGION)) {
        cairo_region_destroy(r->rgn);
        r->rgn = cairo_region_copy(from);
    }
}

// Where the window may draw, in its root's backing store: `area_in_window` cut to every
// ancestor's client area, less the visible siblings above any WS_CLIPSIBLINGS window on the
// way up and, with WS_CLIPCHILDREN, the window's visible children. Nothing while the window or
// a parent below its root is hidden: a control kept in a hidden pane must not draw over what
// is shown in its place.
OwnedRegion VisibleRegion(Window& w, const CRect& area_in_window) {
    // The walk stops before the root, whose own WS_VISIBLE is not tested here; callers that care
    // about it use IsVisibleChain.
    for (Window* cur = &w; cur && cur->parent; cur = FindWindowRecord(cur->parent)) {
        if (!(cur->style & WS_VISIBLE))
            return NewRegion();
    }
    // From here on everything is in store coordinates, so rectangles taken from different
    // ancestors can be combined directly.
    CRect area = area_in_window;
    area.OffsetRect(StoreOrigin(w));
    OwnedRegion vis = RectRegion(area);
    if (w.style & WS_CLIPCHILDREN) {
        // Child rectangles are relative to this window's client area, hence the client origin and
        // not the window origin.
        CPoint client = StoreOrigin(w) + w.client.TopLeft();
        for (HWND k : w.children) {
            Window* kw = FindWindowRecord(k);
            if (!kw || !(kw->style & WS_VISIBLE))
                continue;
            CRect kr = kw->rect;
            kr.OffsetRect(client);
            Subtract(vis.get(), kr);
        }
    }
    // Each step cuts by the parent's client area and then by the siblings of `cur`, so a control
    // is also cut by windows that cover one of its ancestors. Children are listed topmost first,
    // so the siblings above `cur` are the ones met before it.
    for (Window* cur = &w; cur->parent;) {
        Window* p = FindWindowRecord(cur->parent);
        if (!p)
            break;
        CPoint pclient = StoreOrigin(*p) + p->client.TopLeft();
        Intersect(vis.get(), CRect(pclient, p->client.Size()));
        if (cur->style & WS_CLIPSIBLINGS) {
            for (HWND s : p->children) {
                if (s == cur->handle)
                    break;  // the rest are below
                Window* sw = FindWindowRecord(s);
                if (!sw || !(sw->style & WS_VISIBLE))
                    continue;
                CRect sr = sw->rect;
                sr.OffsetRect(pclient);
                Subtract(vis.get(), sr);
            }
        }
        cur = p;
    }
    return vis;
}

// A DC over the window's part of its root's backing store. `area_in_window` bounds it, `also`
// (store coordinates, optional) narrows it further.
HDC MakeDC(Window& w, const CRect& area_in_window, CPoint origin_in_window,
           const cairo_region_t* also = nullptr) {
    // There are pixels to draw on only once the root has a backing store; until then callers get a
    // null DC.
    Window* root = RootOf(&w);
    if (!root || !root->store)
        return nullptr;
    OwnedRegion vis = VisibleRegion(w, area_in_window);
    // A top-level window has no ancestors to cut it, so this is what keeps its area within the
    // store.
    Intersect(vis.get(), WindowBounds(*root));
    if (also)
        cairo_region_intersect(vis.get(), also);
    CRect bounds = Extents(vis.get());
    // The second argument is the place of the DC's (0, 0) in the store. With a window at (10, 20)
    // in the store and its client area starting at (2, 3), a client DC starts at (12, 23).
    HDC dc = CreateSurfaceDC(root->store, StoreOrigin(w) + origin_in_window, bounds);
    if (!dc)
        return nullptr;
    SetSurfaceDCArea(dc, vis.get());
    // ReleaseDCArea needs this entry to know what to present; a DC without one is not recognised
    // as a window DC by FindDcArea, FillDcArea or ReleaseDC.
    t_dcs[dc] = DcArea{w.handle, root->handle, bounds, root->store};
    return dc;
}

// A DC for erasing or painting the update region `client_area` (client coordinates).
HDC MakeUpdateDC(Window& w, const cairo_region_t* client_area) {
    // Translation works in place, and the caller may pass the window's own update region, so a
    // copy is shifted.
    OwnedRegion in_store(cairo_region_copy(client_area));
    CPoint client = StoreOrigin(w) + w.client.TopLeft();
    cairo_region_translate(in_store.get(), client.x, client.y);
    return MakeDC(w, w.client, w.client.TopLeft(), in_store.get());
}

// Ends a DC made by MakeDC and shows its drawing by presenting the whole bounds of its visible
// area, whatever part was really drawn. A DC that is not in the table is left alone.
void ReleaseDCArea(HDC dc) {
    auto it = t_dcs.find(dc);
    if (it == t_dcs.end())
        return;
    // Copied out, since erasing the entry would leave a reference to it dangling.
    DcArea area = it->second;
    t_dcs.erase(it);
    DeleteSurfaceDC(dc);
    // The window procedure may have destroyed the root while the DC was out; then there is nothing
    // left to present to.
    if (FindWindowRecord(area.root) && !area.store_clip.IsRectEmpty()) {
        CurrentBackend().Present(area.root, area.store_clip);
    }
}

// When the client area fills the window there is no frame to draw, and Invalidate records nothing
// for it.
bool HasFrame(const Window& w) {
    return !(w.client == WindowBounds(w));
}

// Adds `area` (window coordinates, consumed) to the window's pending areas and passes the part
// over its children on to them.
void Invalidate(Window& w, OwnedRegion area, bool erase, bool frame, ChildInvalidation children) {
    if (w.destroying)
        return;
    // The client part is copied out before the frame part is cut from the same region. The two are
    // stored differently: `update` in client coordinates, `nc_update` in window coordinates.
    Intersect(area.get(), WindowBounds(w));
    OwnedRegion client(cairo_region_copy(area.get()));
    Intersect(client.get(), w.client);
    cairo_region_translate(client.get(), -w.client.left, -w.client.top);
    if (!cairo_region_is_empty(client.get())) {
        cairo_region_union(w.update.get(), client.get());
        // An erase request sticks: a later call with `erase` false does not cancel an earlier one
        // that is still pending.
        w.erase = w.erase || erase;
    }
    if (frame && HasFrame(w)) {
        Subtract(area.get(), w.client);
        cairo_region_union(w.nc_update.get(), area.get());
    }
    // By default a window with WS_CLIPCHILDREN keeps the area to itself, because its painting does
    // not touch the children's pixels.
    bool reach = children == ChildInvalidation::All ||
                 (children == ChildInvalidation::UnlessClipChildren && !(w.style & WS_CLIPCHILDREN));
    if (!reach || cairo_region_is_empty(client.get()))
        return;
    std::vector<HWND> kids = w.children;
    for (HWND k : kids) {
        Window* kw = FindWindowRecord(k);
        if (!kw || !(kw->style & WS_VISIBLE))
            continue;
        OwnedRegion part(cairo_region_copy(client.get()));
        Intersect(part.get(), kw->rect);
        if (cairo_region_is_empty(part.get()))
            continue;
        // The recursion expects the child's window coordinates. For a child at (20, 10), an
        // invalid area reaching from (0, 0) to (50, 50) becomes (0, 0) to (30, 40). The frame is
        // included because the area may lie over the child's border.
        cairo_region_translate(part.get(), -kw->rect.left, -kw->rect.top);
        Invalidate(*kw, std::move(part), erase, true, children);
    }
}

// Runs a pending background erase over the update region, as BeginPaint would.
void EraseNow(HWND hwnd) {
    Window* w = Own(hwnd);
    if (!w || !w->erase || cairo_region_is_empty(w->update.get()))
        return;
    // Cleared before the call so that the following BeginPaint does not erase a second time. The
    // update region itself stays, as the content still has to be painted.
    w->erase = false;
    HDC dc = MakeUpdateDC(*w, w->update.get());
    if (!dc)
        return;
    CallProc(*w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDCArea(dc);
}

// Depth-first search for the next window that needs WM_PAINT, a parent before its children. Frames
// are painted during the search itself, so it can run window procedures. A hidden window ends the
// search of its whole subtree.
HWND FindPaintTarget(HWND hwnd, ThreadQueue& q) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !(w->style & WS_VISIBLE))
        return nullptr;
    if (NeedsNcPaint(*w)) {
        // The WM_NCPAINT handler may destroy the window, so the record is looked up again before
        // it is used.
        if (!SendNcPaint(hwnd) || !(w = FindWindowRecord(hwnd)))
            return nullptr;
    }
    // Nothing is cleared here: the same window is found again until BeginPaint or a validation
    // empties its update region.
    if (!cairo_region_is_empty(w->update.get()))
        return hwnd;
    // Bottom sibling first, so that the topmost child paints last.
    std::vector<HWND> kids = w->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (HWND h = FindPaintTarget(*it, q))
            return h;
    }
    return nullptr;
}

}  // namespace

// The pointer refers to the table entry and is good only until the DC is released.
const DcArea* FindDcArea(HDC dc) {
    auto it = t_dcs.find(dc);
    return it == t_dcs.end() ? nullptr : &it->second;
}

void FillDcArea(HDC dc, const RECT& rect_in_dc, COLORREF color) {
    if (!FindDcArea(dc))
        return;
    // Through the DC so that its visible region and any clip the painter selected hold.
    cairo_t* cr = gdi::Cairo(dc);
    if (!cr)
        return;
    // Adds the DC's offsets, because the cairo context draws in the backing store's coordinates
    // and not in the DC's.
    CRect r(rect_in_dc);
    r.OffsetRect(dc->OffX(), dc->OffY());
    // Save and restore keep the fill colour from replacing the source set on the DC's context.
    cairo_save(cr);
    gdi::SetCairoColor(cr, color);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

// Asks the window procedure for the client area after `w.rect` has been set. In `rgrc[0]` the
// window rectangle goes in and the client rectangle comes out, both in the coordinates of
// `w.rect`; the result is then made relative to the window's corner.
void RecalcFrame(Window& w) {
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = w.rect;
    p.rgrc[1] = w.rect;
    p.rgrc[2] = CRect(w.rect.TopLeft() + w.client.TopLeft(), w.client.Size());
    HWND hwnd = w.handle;
    CallProc(w, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&p));
    // The handler may have destroyed the window, so `w` must not be touched after the call.
    Window* again = FindWindowRecord(hwnd);
    if (!again)
        return;
    CRect c(p.rgrc[0]);
    c.OffsetRect(-again->rect.left, -again->rect.top);
    // Left and top are clamped first because they are the lower limits for right and bottom. In a
    // window 100 wide, a left of 110 and a right of 105 both become 100: an empty client area,
    // never an inverted one.
    c.left = std::clamp<LONG>(c.left, 0, again->rect.Width());
    c.top = std::clamp<LONG>(c.top, 0, again->rect.Height());
    c.right = std::clamp<LONG>(c.right, c.left, again->rect.Width());
    c.bottom = std::clamp<LONG>(c.bottom, c.top, again->rect.Height());
    again->client = c;
}

void EnsureStore(Window& w) {
    // At least 1 by 1, so that a window of zero size still has a store to draw on.
    int width = std::max<int>(w.rect.Width(), 1), height = std::max<int>(w.rect.Height(), 1);
    if (w.store && cairo_image_surface_get_width(w.store) == width &&
        cairo_image_surface_get_height(w.store) == height) {
        return;
    }
    // A new image surface starts fully transparent, so the part gained by growing stays
    // transparent until it is painted.
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (w.store) {
        // Keep what was drawn so a resize does not flash until the repaint lands.
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, w.store, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(w.store);
    }
    // The old surface has been given up by now; a store pointer fetched before this call must be
    // fetched again.
    w.store = fresh;
}

void FreeStore(Window& w) {
    if (w.store)
        cairo_surface_destroy(w.store);
    // Null makes MakeDC refuse further DCs and lets EnsureStore start afresh.
    w.store = nullptr;
}

// Turns a client area into window coordinates for Invalidate. A null area means everything: the
// client area, or with `frame` the whole window.
void InvalidateArea(Window& w, const cairo_region_t* client_area, bool erase, bool frame,
                    ChildInvalidation children) {
    OwnedRegion area;
    if (client_area) {
        area.reset(cairo_region_copy(client_area));
        Intersect(area.get(), ClientBounds(w));
        cairo_region_translate(area.get(), w.client.left, w.client.top);
        if (frame) {
            // Client coordinates reach into the frame only outside the client area.
            OwnedRegion outside(cairo_region_copy(client_area));
            cairo_region_translate(outside.get(), w.client.left, w.client.top);
            Subtract(outside.get(), w.client);
            cairo_region_union(area.get(), outside.get());
        }
    } else {
        area = RectRegion(frame ? WindowBounds(w) : w.client);
    }
    Invalidate(w, std::move(area), erase, frame, children);
}

// An empty rectangle invalidates nothing, unlike the null region of the other overload, which
// stands for everything.
void InvalidateArea(Window& w, const CRect& client_rect, bool erase, bool frame, ChildInvalidation children) {
    OwnedRegion r = RectRegion(client_rect);
    InvalidateArea(w, r.get(), erase, frame, children);
}

// `nc_dirty` asks for the whole frame, `nc_update` for just a part of it.
bool NeedsNcPaint(const Window& w) {
    return w.nc_dirty || !cairo_region_is_empty(w.nc_update.get());
}

// Returns whether the window outlived the message; on false the caller must drop its record.
bool SendNcPaint(HWND hwnd) {
    Window* w = FindWindowRecord(hwnd);
    if (!w)
        return false;
    OwnedRegion frame = RectRegion(WindowBounds(*w));
    Subtract(frame.get(), w->client);
    // Both pending marks are taken before the message goes out, so frame areas invalidated by the
    // handler are kept for the next round.
    OwnedRegion pending = std::exchange(w->nc_update, NewRegion());
    bool whole = std::exchange(w->nc_dirty, false);
    // What remains is the frame that is not pending. Nothing left means that all of it is to be
    // drawn, and the message then carries 1 in place of a region handle.
    cairo_region_subtract(frame.get(), pending.get());
    if (whole || cairo_region_is_empty(frame.get())) {
        CallProc(*w, WM_NCPAINT, 1, 0);
        return FindWindowRecord(hwnd) != nullptr;
    }
    // Screen coordinates, the frame part together with the client part still to be painted.
    OwnedRegion client(cairo_region_copy(w->update.get()));
    cairo_region_translate(client.get(), w->client.left, w->client.top);
    cairo_region_union(pending.get(), client.get());
    CPoint origin = WindowOrigin(*w);
    cairo_region_translate(pending.get(), origin.x, origin.y);
    // The region lives only for the duration of the message; the handler must not keep or delete
    // it.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    SetRegionOfHandle(rgn, pending.get());
    CallProc(*w, WM_NCPAINT, reinterpret_cast<WPARAM>(rgn), 0);
    DeleteObject(rgn);
    return FindWindowRecord(hwnd) != nullptr;
}

HWND NextPaintWindow(ThreadQueue& q) {
    // A copy, because frame painting during the search can run code that reorders, creates or
    // destroys windows. The list is topmost first, so walking it backwards paints the bottom
    // window first.
    std::vector<HWND> tops = q.top_levels;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        if (HWND h = FindPaintTarget(*it, q))
            return h;
    }
    return nullptr;
}

// Shows pixels already in the store; it neither paints nor invalidates anything.
void PresentWindow(Window& w, const CRect& window_rect) {
    Window* root = RootOf(&w);
    if (!root)
        return;
    CRect r = window_rect;
    r.OffsetRect(StoreOrigin(w));
    CurrentBackend().Present(root->handle, r);
}

}  // namespace qvp::ui

using namespace qvp::ui;

namespace {

// RedrawWindow's choice of children: explicit flags, else those of a window that does not clip
// them out of its own painting.
ChildInvalidation ChildrenOf(UINT flags) {
    // RDW_NOCHILDREN wins when both flags are given.
    if (flags & RDW_NOCHILDREN)
        return ChildInvalidation::None;
    if (flags & RDW_ALLCHILDREN)
        return ChildInvalidation::All;
    return ChildInvalidation::UnlessClipChildren;
}

// The area named by a region or rectangle (client coordinates), null for the whole client area.
OwnedRegion AreaOf(const RECT* rect, HRGN region, bool* bad) {
    *bad = false;
    // A region takes precedence over a rectangle. `bad` separates an unknown region handle, which
    // must fail the call, from the null result that means the whole client area.
    if (region) {
        cairo_region_t* r = RegionOfHandle(region);
        *bad = r == nullptr;
        return OwnedRegion(r ? cairo_region_copy(r) : nullptr);
    }
    return rect ? RectRegion(CRect(*rect)) : OwnedRegion();
}

BOOL InvalidateWindow(HWND hwnd, const RECT* rect, HRGN region, BOOL erase) {
    if (!hwnd) {
        // Without a window, each top-level window of the calling thread is invalidated whole;
        // `rect` and `region` are ignored.
        for (HWND t : CurrentQueue().top_levels)
            InvalidateWindow(t, nullptr, nullptr, erase);
        return 1;
    }
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    bool bad = false;
    OwnedRegion area = AreaOf(rect, region, &bad);
    if (bad)
        return 0;
    // A window that is not on show records nothing, yet the call succeeds.
    if (IsVisibleChain(*w))
        InvalidateArea(*w, area.get(), erase != 0, false, ChildInvalidation::UnlessClipChildren);
    return 1;
}

BOOL ValidateWindow(HWND hwnd, const RECT* rect, HRGN region) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    bool bad = false;
    OwnedRegion area = AreaOf(rect, region, &bad);
    if (bad)
        return 0;
    if (area) {
        cairo_region_subtract(w->update.get(), area.get());
    } else {
        w->update = NewRegion();
    }
    // The erase request lasts as long as some area is still invalid, so validating only a part
    // keeps it. Pending frame areas and the children are not touched.
    if (cairo_region_is_empty(w->update.get()))
        w->erase = false;
    return 1;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return InvalidateWindow(hwnd, rect, nullptr, erase);
}

// A null region stands for the whole client area, as a null rectangle does for InvalidateRect.
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    return InvalidateWindow(hwnd, nullptr, region, erase);
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return ValidateWindow(hwnd, rect, nullptr);
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    return ValidateWindow(hwnd, nullptr, region);
}

// The flags act in a fixed order: invalidate, validate, drop the erase, then paint at once. With
// both RDW_INVALIDATE and RDW_VALIDATE the window's own client area therefore ends up valid.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    bool bad = false;
    OwnedRegion area = AreaOf(rect, region, &bad);
    if (bad)
        return 0;
    if ((flags & RDW_INVALIDATE) && IsVisibleChain(*w)) {
        InvalidateArea(*w, area.get(), (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0, ChildrenOf(flags));
    }
    if (flags & RDW_VALIDATE) {
        ValidateWindow(hwnd, rect, region);
        if ((w = Own(hwnd)) && (flags & RDW_NOFRAME))
            w->nc_dirty = false, w->nc_update = NewRegion();
    }
    if ((w = Own(hwnd)) && (flags & RDW_NOERASE))
        w->erase = false;
    // Either flag paints through UpdateWindow before returning, so the window may be gone by the
    // time the caller gets its 1.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hwnd);
    return 1;
}

// Paints without waiting for the message loop: frame, client area, then the children from the
// bottom up. Each message can destroy the window, hence the fresh lookup after each one; that
// still counts as success.
BOOL UpdateWindow(HWND hwnd) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    if (!IsVisibleChain(*w))
        return 1;
    if (NeedsNcPaint(*w)) {
        if (!SendNcPaint(hwnd) || !(w = Own(hwnd)))
            return 1;
    }
    if (!cairo_region_is_empty(w->update.get())) {
        CallProc(*w, WM_PAINT, 0, 0);
        if (!(w = Own(hwnd)))
            return 1;
    }
    // Children are visited even when this window had nothing to paint. Working from a copy of the
    // list is fine if a child goes away meanwhile, since each call looks its handle up again.
    std::vector<HWND> kids = w->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        UpdateWindow(*it);
    return 1;
}

BOOL GetUpdateRect(HWND hwnd, RECT* out, BOOL erase) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    // Erasing runs the window procedure, so the window is looked up again afterwards. The update
    // region stays pending; only BeginPaint or a validation clears it.
    if (erase)
        EraseNow(hwnd);
    if (!(w = Own(hwnd)))
        return 0;
    CRect box = Extents(w->update.get());
    if (out)
        *out = box;
    return box.IsRectEmpty() ? 0 : 1;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
    Window* w = Own(hwnd);
    if (!w || !RegionOfHandle(region))
        return ERROR;
    if (erase)
        EraseNow(hwnd);
    // The erase handler may have deleted the region as well as the window, so both are checked
    // again.
    if (!(w = Own(hwnd)) || !RegionOfHandle(region))
        return ERROR;
    SetRegionOfHandle(region, w->update.get());
    const cairo_region_t* u = w->update.get();
    if (cairo_region_is_empty(u))
        return NULLREGION;
    return cairo_region_num_rectangles(u) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = Own(hwnd);
    if (!w || !ps)
        return nullptr;
    if (NeedsNcPaint(*w)) {
        if (!SendNcPaint(hwnd) || !(w = Own(hwnd)))
            return nullptr;
    }
    // Taking the region first means that whatever is invalidated during painting gathers in a new
    // one and leads to another WM_PAINT. The old area counts as valid from here on, even if no DC
    // can be made.
    OwnedRegion painting = std::exchange(w->update, NewRegion());
    bool erase = std::exchange(w->erase, false);
    ps->rcPaint = Extents(painting.get());
    ps->hdc = MakeUpdateDC(*w, painting.get());
    ps->fErase = 0;
    if (erase && ps->hdc) {
        // `fErase` is 1 when the handler returned 0, which tells the painter to fill the
        // background itself.
        ps->fErase = CallProc(*w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? 0 : 1;
    }
    return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc)
        return 0;
    // Releasing the DC is what brings the painted pixels to the screen.
    ReleaseDCArea(ps->hdc);
    return 1;
}

// DCs handed out for the screen (GetDC(nullptr)); they measure text and hold no pixels of
// their own, so they are memory DCs freed by ReleaseDC.
thread_local std::vector<HDC> t_screen_dcs;

HDC GetDC(HWND hwnd) {
    if (!hwnd) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (dc)
            t_screen_dcs.push_back(dc);
        return dc;
    }
    Window* w = Own(hwnd);
    if (!w)
        return nullptr;
    // Covers the visible client area, not just the part waiting to be painted. The drawing shows
    // only after ReleaseDC presents it.
    return MakeDC(*w, w->client, w->client.TopLeft());
}

HDC GetWindowDC(HWND hwnd) {
    if (!hwnd)
        return GetDC(nullptr);  // the desktop's DC is the screen's, as for GetDC
    Window* w = Own(hwnd);
    if (!w)
        return nullptr;
    // The origin is the window's corner, so frame and client area are both within reach.
    return MakeDC(*w, CRect(0, 0, w->rect.Width(), w->rect.Height()), CPoint(0, 0));
}

int ReleaseDC(HWND, HDC dc) {
    // Screen DCs have no entry in the window DC table and nothing to present, so they are looked
    // for first and simply deleted.
    if (auto it = std::find(t_screen_dcs.begin(), t_screen_dcs.end(), dc); it != t_screen_dcs.end()) {
        t_screen_dcs.erase(it);
        DeleteDC(dc);
        return 1;
    }
    if (!FindDcArea(dc))
        return 0;
    ReleaseDCArea(dc);
    return 1;
}

namespace qvp {

// The window keeps ownership of the surface. Don't hold on to the pointer: a resize through
// EnsureStore replaces the store.
cairo_surface_t* GetBackingStore(HWND hwnd) {
    Window* w = ui::FindWindowRecord(hwnd);
    w = ui::RootOf(w);
    return w ? w->store : nullptr;
}

// Saves the whole top-level window, even when `hwnd` is one of its children.
bool SaveWindowPng(HWND hwnd, const std::string& path) {
    cairo_surface_t* store = GetBackingStore(hwnd);
    if (!store)
        return false;
    cairo_surface_flush(store);
    return cairo_surface_write_to_png(store, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace qvp

namespace qvp::ui {

// The region is handed over with `release`, so the caller must destroy it or wrap it in an
// OwnedRegion.
cairo_region_t* NewVisibleStoreRegion(Window& w, const CRect& area_in_window) {
    return VisibleRegion(w, area_in_window).release();
}

}  // namespace qvp::ui

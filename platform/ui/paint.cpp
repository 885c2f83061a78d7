// Painting bookkeeping: update areas, WM_NCPAINT/WM_PAINT/WM_ERASEBKGND, the backing store of
// each top-level window and the DCs over it. Runs on the thread that owns the window.
#include <cairo.h>

#include <algorithm>
#include <unordered_map>

#include "platform/ui/backend.h"
#include "platform/ui/gdi.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/window_impl.h"

namespace qvp::ui {

namespace {

// DCs this thread handed out over backing stores, to present what they drew on release.
thread_local std::unordered_map<HDC, DcArea> t_dcs;

CRect ClientBounds(const Window& w) {
    return CRect(0, 0, w.client.Width(), w.client.Height());
}

HDC MakeDC(Window& w, const CRect& area_in_window, CPoint origin_in_window) {
    Window* root = RootOf(&w);
    if (!root || !root->store)
        return nullptr;
    CPoint base = StoreOrigin(w);
    CRect clip = area_in_window;
    clip.OffsetRect(base);
    CRect store_rect(0, 0, root->rect.Width(), root->rect.Height());
    CRect visible;
    visible.IntersectRect(clip, store_rect);
    HDC dc = CreateSurfaceDC(root->store, base + origin_in_window, visible);
    if (dc)
        t_dcs[dc] = DcArea{w.handle, root->handle, visible, root->store};
    return dc;
}

void ReleaseDCArea(HDC dc) {
    auto it = t_dcs.find(dc);
    if (it == t_dcs.end())
        return;
    DcArea area = it->second;
    t_dcs.erase(it);
    DeleteSurfaceDC(dc);
    if (FindWindowRecord(area.root) && !area.store_clip.IsRectEmpty()) {
        CurrentBackend().Present(area.root, area.store_clip);
    }
}

HWND FindPaintTarget(HWND hwnd, ThreadQueue& q) {
    Window* w = FindWindowRecord(hwnd);
    if (!w || !(w->style & WS_VISIBLE))
        return nullptr;
    if (w->nc_dirty) {
        w->nc_dirty = false;
        CallProc(*w, WM_NCPAINT, 1, 0);
        if (!(w = FindWindowRecord(hwnd)))
            return nullptr;
    }
    if (!w->update.IsRectEmpty())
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

const DcArea* FindDcArea(HDC dc) {
    auto it = t_dcs.find(dc);
    return it == t_dcs.end() ? nullptr : &it->second;
}

void FillDcArea(HDC dc, const RECT& rect_in_dc, COLORREF color) {
    const DcArea* area = FindDcArea(dc);
    Window* w = area ? FindWindowRecord(area->hwnd) : nullptr;
    if (!w)
        return;
    // The DC's origin is the client corner for client DCs; DefWindowProc only fills client areas.
    CRect r(rect_in_dc);
    r.OffsetRect(StoreOrigin(*w) + w->client.TopLeft());
    CRect clipped;
    if (!clipped.IntersectRect(r, area->store_clip))
        return;
    cairo_t* cr = cairo_create(area->store);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    cairo_rectangle(cr, clipped.left, clipped.top, clipped.Width(), clipped.Height());
    cairo_fill(cr);
    cairo_destroy(cr);
}

void RecalcFrame(Window& w) {
    NCCALCSIZE_PARAMS p;
    p.rgrc[0] = w.rect;
    p.rgrc[1] = w.rect;
    p.rgrc[2] = CRect(w.rect.TopLeft() + w.client.TopLeft(), w.client.Size());
    HWND hwnd = w.handle;
    CallProc(w, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&p));
    Window* again = FindWindowRecord(hwnd);
    if (!again)
        return;
    CRect c(p.rgrc[0]);
    c.OffsetRect(-again->rect.left, -again->rect.top);
    c.left = std::clamp<LONG>(c.left, 0, again->rect.Width());
    c.top = std::clamp<LONG>(c.top, 0, again->rect.Height());
    c.right = std::clamp<LONG>(c.right, c.left, again->rect.Width());
    c.bottom = std::clamp<LONG>(c.bottom, c.top, again->rect.Height());
    again->client = c;
}

void EnsureStore(Window& w) {
    int width = std::max<int>(w.rect.Width(), 1), height = std::max<int>(w.rect.Height(), 1);
    if (w.store && cairo_image_surface_get_width(w.store) == width &&
        cairo_image_surface_get_height(w.store) == height) {
        return;
    }
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (w.store) {
        // Keep what was drawn so a resize does not flash until the repaint lands.
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, w.store, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(w.store);
    }
    w.store = fresh;
}

void FreeStore(Window& w) {
    if (w.store)
        cairo_surface_destroy(w.store);
    w.store = nullptr;
}

void InvalidateArea(Window& w, const CRect& client_rect, bool erase, bool frame, bool children) {
    if (w.destroying)
        return;
    CRect r;
    if (r.IntersectRect(client_rect, ClientBounds(w))) {
        w.update.UnionRect(w.update, r);
        w.erase = w.erase || erase;
    }
    if (frame && !(w.client == CRect(0, 0, w.rect.Width(), w.rect.Height())))
        w.nc_dirty = true;
    if (!children || r.IsRectEmpty())
        return;
    for (HWND k : w.children) {
        Window* kw = FindWindowRecord(k);
        if (!kw || !(kw->style & WS_VISIBLE))
            continue;
        CRect hit;
        if (!hit.IntersectRect(r, kw->rect))
            continue;
        hit.OffsetRect(-kw->rect.left - kw->client.left, -kw->rect.top - kw->client.top);
        InvalidateArea(*kw, hit, erase, true, true);
    }
}

HWND NextPaintWindow(ThreadQueue& q) {
    std::vector<HWND> tops = q.top_levels;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        if (HWND h = FindPaintTarget(*it, q))
            return h;
    }
    return nullptr;
}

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

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        for (HWND t : CurrentQueue().top_levels)
            InvalidateRect(t, nullptr, erase);
        return 1;
    }
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    if (!IsVisibleChain(*w))
        return 1;
    CRect r = rect ? CRect(*rect) : CRect(0, 0, w->client.Width(), w->client.Height());
    InvalidateArea(*w, r, erase != 0, false, true);
    return 1;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    if (!rect) {
        w->update.SetRectEmpty();
        w->erase = false;
        return 1;
    }
    // The update area is a rectangle: validating a part only helps when it covers a whole side.
    CRect v(*rect);
    CRect u = w->update;
    if (v.left <= u.left && v.right >= u.right) {
        if (v.top <= u.top)
            u.top = std::max(u.top, v.bottom);
        if (v.bottom >= u.bottom)
            u.bottom = std::min(u.bottom, v.top);
    } else if (v.top <= u.top && v.bottom >= u.bottom) {
        if (v.left <= u.left)
            u.left = std::max(u.left, v.right);
        if (v.right >= u.right)
            u.right = std::min(u.right, v.left);
    }
    if (u.IsRectEmpty())
        u.SetRectEmpty(), w->erase = false;
    w->update = u;
    return 1;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    if (flags & RDW_INVALIDATE) {
        CRect r = rect ? CRect(*rect) : CRect(0, 0, w->client.Width(), w->client.Height());
        if (IsVisibleChain(*w)) {
            InvalidateArea(*w, r, (flags & RDW_ERASE) != 0, (flags & RDW_FRAME) != 0,
                           !(flags & RDW_NOCHILDREN));
        }
    }
    if (flags & RDW_VALIDATE)
        ValidateRect(hwnd, rect);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        UpdateWindow(hwnd);
    return 1;
}

BOOL UpdateWindow(HWND hwnd) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    if (!IsVisibleChain(*w))
        return 1;
    if (w->nc_dirty) {
        w->nc_dirty = false;
        CallProc(*w, WM_NCPAINT, 1, 0);
        if (!(w = Own(hwnd)))
            return 1;
    }
    if (!w->update.IsRectEmpty()) {
        CallProc(*w, WM_PAINT, 0, 0);
        if (!(w = Own(hwnd)))
            return 1;
    }
    std::vector<HWND> kids = w->children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        UpdateWindow(*it);
    return 1;
}

BOOL GetUpdateRect(HWND hwnd, RECT* out, BOOL) {
    Window* w = Own(hwnd);
    if (!w)
        return 0;
    if (out)
        *out = w->update;
    return w->update.IsRectEmpty() ? 0 : 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = Own(hwnd);
    if (!w || !ps)
        return nullptr;
    if (w->nc_dirty) {
        w->nc_dirty = false;
        CallProc(*w, WM_NCPAINT, 1, 0);
        if (!(w = Own(hwnd)))
            return nullptr;
    }
    ps->rcPaint = w->update;
    bool erase = w->erase;
    w->update.SetRectEmpty();
    w->erase = false;
    CRect area = CRect(ps->rcPaint);
    area.OffsetRect(w->client.TopLeft());
    ps->hdc = MakeDC(*w, area, w->client.TopLeft());
    ps->fErase = 0;
    if (erase && ps->hdc) {
        ps->fErase = CallProc(*w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? 0 : 1;
    }
    return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc)
        return 0;
    ReleaseDCArea(ps->hdc);
    return 1;
}

HDC GetDC(HWND hwnd) {
    Window* w = Own(hwnd);
    if (!w)
        return nullptr;
    CRect area(w->client);
    return MakeDC(*w, area, w->client.TopLeft());
}

HDC GetWindowDC(HWND hwnd) {
    Window* w = Own(hwnd);
    if (!w)
        return nullptr;
    return MakeDC(*w, CRect(0, 0, w->rect.Width(), w->rect.Height()), CPoint(0, 0));
}

int ReleaseDC(HWND, HDC dc) {
    if (!FindDcArea(dc))
        return 0;
    ReleaseDCArea(dc);
    return 1;
}

namespace qvp {

cairo_surface_t* GetBackingStore(HWND hwnd) {
    Window* w = ui::FindWindowRecord(hwnd);
    w = ui::RootOf(w);
    return w ? w->store : nullptr;
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
    cairo_surface_t* store = GetBackingStore(hwnd);
    if (!store)
        return false;
    cairo_surface_flush(store);
    return cairo_surface_write_to_png(store, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace qvp

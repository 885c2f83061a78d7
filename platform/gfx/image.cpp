// Pictures: bitmaps from files and library resources through gdk-pixbuf (BMP, PNG, JPEG, GIF
// frames, ICO), icons, cursors by id, and image lists with masks and blended drawing.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>

#include "platform/sys/path.h"
#include "platform/gfx/gdi_internal.h"

// Icons and cursors share this type, which is why DestroyCursor can hand its argument straight to
// DestroyIcon. The handle owns its surface, so copying the struct would leave two owners of one
// surface.
struct HICON__ {
    cairo_surface_t* surface = nullptr;  // ARGB32 with alpha
    int width = 0, height = 0;
    POINT hotspot;
    uintptr_t stock_id = 0;  // stock cursors and icons are never destroyed
    ~HICON__() {
        if (surface)
            cairo_surface_destroy(surface);
    }
};

// Cells of one size, each with its transparency in the alpha channel.
struct _IMAGELIST {
    // The cell size is fixed when the list is created; each surface in `images` is exactly cx by
    // cy pixels.
    int cx = 0, cy = 0;
    UINT flags = 0;
    // CLR_NONE means nothing is painted behind an image. ImageList_DrawEx falls back on this value
    // when its caller passes CLR_DEFAULT.
    COLORREF bk = CLR_NONE;
    // Owned by the list. An image's index is its position here, so erasing one renumbers those
    // after it.
    std::vector<cairo_surface_t*> images;
    ~_IMAGELIST() {
        for (auto* s : images)
            cairo_surface_destroy(s);
    }
};

namespace qvp::gdi {
namespace {

// Null until SetResourceReader is called; until then DecodeResource returns nullptr and the
// resource loaders fail quietly.
std::atomic<qvp::ResourceReader> g_reader{nullptr};

// Premultiplied ARGB32 copy of a pixbuf.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pb, bool* has_alpha) {
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    // The row stride is in bytes and can include padding, so rows are stepped by `rs` and not by w
    // * n.
    const int n = gdk_pixbuf_get_n_channels(pb), rs = gdk_pixbuf_get_rowstride(pb);
    const bool alpha = gdk_pixbuf_get_has_alpha(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    // Cairo gives its stride in bytes; dividing by 4 lets rows be indexed as 32-bit pixels.
    const int ds = cairo_image_surface_get_stride(s) / 4;
    bool any_transparent = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const guchar* p = src + y * rs + x * n;
            const uint32_t a = alpha ? p[3] : 255;
            if (a != 255)
                any_transparent = true;
            // Cairo expects colours already multiplied by alpha. Red 200 at alpha 128 becomes 200
            // * 128 / 255 = 100, so the pixel is stored as 0x80640000.
            dst[y * ds + x] =
                (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
        }
    // The pixels were written behind cairo's back, so it must be told before the surface is drawn
    // from.
    cairo_surface_mark_dirty(s);
    // Reports whether some pixel is less than opaque, not whether the format has an alpha channel.
    // A PNG with a fully opaque alpha channel gives false.
    if (has_alpha)
        *has_alpha = any_transparent;
    return s;
}

// Returns a reference the caller must release, or nullptr if the bytes don't decode.
GdkPixbuf* DecodeBytes(std::string_view bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pb = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pb = gdk_pixbuf_loader_get_pixbuf(loader);
        // The loader owns the pixbuf it returns; the extra reference keeps the picture alive after
        // the loader is released below.
        if (pb)
            g_object_ref(pb);
    } else {
        // A loader has to be closed before its last reference goes, even after a failed write.
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pb;
}

// A missing or empty path gives nullptr silently, while a file that can't be read or decoded is
// also reported on stderr. The caller owns the returned reference.
GdkPixbuf* DecodeFile(const char* path) {
    if (!path || !*path)
        return nullptr;
    const std::string resolved = qvp::OsPath(path);
    GError* err = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(resolved.c_str(), &err);
    if (err) {
        std::fprintf(stderr, "qvp: picture %s not loaded: %s\n", resolved.c_str(), err->message);
        g_error_free(err);
    }
    return pb;
}

// Takes over the caller's reference and returns either the same pixbuf or a scaled one in its
// place, so the argument must not be used afterwards. A size of zero or less keeps that dimension:
// a 32x32 picture with cx 16 and cy 0 becomes 16x32, with no attempt to keep the proportions.
GdkPixbuf* Scaled(GdkPixbuf* pb, int cx, int cy) {
    if ((cx <= 0 && cy <= 0) || !pb)
        return pb;
    const int w = cx > 0 ? cx : gdk_pixbuf_get_width(pb), h = cy > 0 ? cy : gdk_pixbuf_get_height(pb);
    if (w == gdk_pixbuf_get_width(pb) && h == gdk_pixbuf_get_height(pb))
        return pb;
    GdkPixbuf* s = gdk_pixbuf_scale_simple(pb, w, h, GDK_INTERP_BILINEAR);
    g_object_unref(pb);
    return s;
}

// Bitmaps have no transparency on the original: whatever was transparent shows black.
HBITMAP BitmapFromPixbuf(GdkPixbuf* pb, bool keep_alpha) {
    // This function releases `pb` in every case, so callers can pass a decoder's result straight
    // in, null included.
    if (!pb)
        return nullptr;
    bool alpha = false;
    cairo_surface_t* s = SurfaceFromPixbuf(pb, &alpha);
    g_object_unref(pb);
    auto* b = new Bitmap;
    b->width = cairo_image_surface_get_width(s);
    b->height = cairo_image_surface_get_height(s);
    b->surface = s;
    // Set only when the caller wants alpha and the picture really has a pixel that isn't opaque.
    b->has_alpha = keep_alpha && alpha;
    // The colours are already premultiplied, so forcing alpha to 255 is the same as blending over
    // black: 0x80640000 becomes 0xFF640000, and a fully transparent pixel becomes 0xFF000000.
    if (alpha && !keep_alpha) {
        auto* d = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
        const int ds = cairo_image_surface_get_stride(s) / 4;
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x)
                d[y * ds + x] |= 0xFF000000u;
        cairo_surface_mark_dirty(s);
    }
    return Register(b);
}

// The reader is loaded once into a local, so a concurrent SetResourceReader can't change it
// between the null test and the call. `bytes` only has to live until DecodeBytes has built the
// pixbuf.
GdkPixbuf* DecodeResource(HINSTANCE module, const char* type, LPCSTR name) {
    qvp::ResourceReader reader = g_reader.load();
    std::string bytes;
    if (!reader || !reader(module, type, name, &bytes))
        return nullptr;
    return DecodeBytes(bytes);
}

// Releases `pb`, like BitmapFromPixbuf, and returns nullptr for null input.
HICON IconFromPixbuf(GdkPixbuf* pb) {
    if (!pb)
        return nullptr;
    auto* icon = new HICON__;
    icon->surface = SurfaceFromPixbuf(pb, nullptr);
    icon->width = gdk_pixbuf_get_width(pb);
    icon->height = gdk_pixbuf_get_height(pb);
    // The hotspot travels as text options on the pixbuf. The strings belong to the pixbuf, so they
    // must be read before it is released; without them the hotspot keeps its default.
    if (const char* hx = gdk_pixbuf_get_option(pb, "x_hot"))
        icon->hotspot.x = std::atoi(hx);
    if (const char* hy = gdk_pixbuf_get_option(pb, "y_hot"))
        icon->hotspot.y = std::atoi(hy);
    g_object_unref(pb);
    return icon;
}

// Gives one shared handle per system id, created on first request. The picture is a blank, fully
// transparent 32x32 surface; what identifies the handle is `stock_id`, which GetCursorStockId
// exposes.
HICON StockIcon(uintptr_t id) {
    static std::mutex lock;                       // guards `stock`
    static auto* stock = new std::vector<HICON>;  // live for the whole process, as stock objects are
    // Held over both the search and the insertion, so two threads asking for a new id can't each
    // add an entry.
    std::lock_guard<std::mutex> guard(lock);
    for (HICON i : *stock)
        if (i->stock_id == id)
            return i;
    auto* icon = new HICON__;
    icon->stock_id = id;
    icon->width = icon->height = 32;
    icon->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    stock->push_back(icon);
    return icon;
}

}  // namespace
}  // namespace qvp::gdi

using namespace qvp::gdi;

namespace qvp {

// Replaces the previous reader. Passing nullptr makes later resource loads return nullptr.
void SetResourceReader(ResourceReader reader) {
    g_reader.store(reader);
}

// Transparent areas come out blended over black. Returns nullptr if the data can't be decoded.
HBITMAP CreateBitmapFromImageData(std::string_view bytes) {
    return BitmapFromPixbuf(DecodeBytes(bytes), false);
}

// Keeps the per-pixel alpha that CreateBitmapFromImageData flattens away.
HBITMAP CreateAlphaBitmapFromImageData(std::string_view bytes) {
    return BitmapFromPixbuf(DecodeBytes(bytes), true);
}

bool SaveSurfacePng(cairo_surface_t* surface, const std::string& path) {
    if (!surface)
        return false;
    // Finishes any drawing still pending on the surface before its pixels are written out.
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path) {
    return SaveSurfacePng(GetBitmapSurface(bitmap), path);
}

// Clears `frames` before trying the file, so after a failed load the vector is empty and holds
// nothing from an earlier call.
bool LoadAnimationFrames(const std::string& path, std::vector<AnimationFrame>* frames) {
    if (!frames)
        return false;
    frames->clear();
    const std::string resolved = qvp::OsPath(path);
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(resolved.c_str(), nullptr);
    if (!anim)
        return false;
    if (gdk_pixbuf_animation_is_static_image(anim)) {
        GdkPixbuf* pb = gdk_pixbuf_animation_get_static_image(anim);
        // The animation only lends this pixbuf, and BitmapFromPixbuf releases what it is given, so
        // it needs a reference of its own. A still picture is reported as one frame with delay 0.
        g_object_ref(pb);
        frames->push_back({BitmapFromPixbuf(pb, true), 0});
        g_object_unref(anim);
        return true;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal t = {0, 0};
    // The iterator runs on an invented clock starting at zero, so frames are collected without
    // waiting in real time.
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &t);
    // The iterator composes each frame (disposal included). One loop is collected: it ends when
    // the picture comes round to the first frame again, or at a frame shown for ever.
    long elapsed_ms = 0;
    GdkPixbuf* first = nullptr;
    // The limit stops an animation that never matches its first frame and never reaches an endless
    // one.
    for (int i = 0; i < 2000; ++i) {
        const int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
        // The copy gives this frame pixels that later advances can't alter, and a reference for
        // BitmapFromPixbuf to consume.
        GdkPixbuf* pb = gdk_pixbuf_copy(gdk_pixbuf_animation_iter_get_pixbuf(it));
        if (!pb)
            break;
        if (!first) {
            // Kept as a separate copy because `pb` is released when its bitmap is made, while the
            // comparison needs the first frame until the loop ends.
            first = gdk_pixbuf_copy(pb);
        } else if (gdk_pixbuf_get_byte_length(pb) == gdk_pixbuf_get_byte_length(first) &&
                   std::memcmp(gdk_pixbuf_read_pixels(pb), gdk_pixbuf_read_pixels(first),
                               gdk_pixbuf_get_byte_length(pb)) == 0) {
            g_object_unref(pb);
            break;
        }
        // The frame is stored before the delay is tested, so a last frame shown for ever (delay
        // -1) is still included, with its delay recorded as 0.
        frames->push_back({BitmapFromPixbuf(pb, true), std::max(delay, 0)});
        if (delay <= 0)
            break;
        elapsed_ms += delay;
        // Splits milliseconds into seconds and microseconds: 1250 ms becomes 1 s and 250000 us.
        t.tv_sec = elapsed_ms / 1000;
        t.tv_usec = (elapsed_ms % 1000) * 1000;
        gdk_pixbuf_animation_iter_advance(it, &t);
    }
    if (first)
        g_object_unref(first);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(it);
    g_object_unref(anim);
    return !frames->empty();
}

uintptr_t GetCursorStockId(HCURSOR cursor) {
    return cursor ? cursor->stock_id : 0;
}
// The surface still belongs to the icon; a caller that keeps it beyond the icon's life needs its
// own cairo reference.
cairo_surface_t* GetIconSurface(HICON icon) {
    return icon ? icon->surface : nullptr;
}
POINT GetCursorHotspot(HCURSOR cursor) {
    return cursor ? cursor->hotspot : POINT{};
}

}  // namespace qvp

HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) {
    return BitmapFromPixbuf(DecodeResource(module, "BITMAP", name), false);
}

// The result is an HBITMAP for IMAGE_BITMAP and an icon handle for IMAGE_ICON and IMAGE_CURSOR. A
// cx or cy of zero keeps the picture's own size in that direction, and LR_LOADFROMFILE is the only
// flag consulted.
void* LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    const bool from_file = flags & LR_LOADFROMFILE;
    // With LR_LOADFROMFILE the name is read as a path string, so an integer id packed into the
    // pointer must be refused before it is dereferenced.
    if (from_file && IS_INTRESOURCE(name))
        return nullptr;
    const char* kind = type == IMAGE_BITMAP ? "BITMAP" : type == IMAGE_ICON ? "ICON" : "CURSOR";
    GdkPixbuf* pb = from_file ? DecodeFile(name) : DecodeResource(module, kind, name);
    if (!pb)
        return nullptr;
    if (type == IMAGE_BITMAP)
        return BitmapFromPixbuf(Scaled(pb, cx, cy), false);
    if (type == IMAGE_ICON || type == IMAGE_CURSOR)
        return IconFromPixbuf(Scaled(pb, cx, cy));
    // An unsupported type is noticed only after decoding, so the pixbuf has to be released here.
    g_object_unref(pb);
    return nullptr;
}

HICON LoadIcon(HINSTANCE module, LPCSTR name) {
    // No module together with an integer id means a system icon, which is shared. Otherwise a new
    // icon is made from the module's resource, to be released with DestroyIcon.
    if (!module && IS_INTRESOURCE(name))
        return StockIcon(reinterpret_cast<uintptr_t>(name));
    return IconFromPixbuf(DecodeResource(module, "ICON", name));
}

// Follows the same rule as LoadIcon: shared handles for system ids, a new handle for each resource
// load.
HCURSOR LoadCursor(HINSTANCE module, LPCSTR name) {
    if (!module && IS_INTRESOURCE(name))
        return StockIcon(reinterpret_cast<uintptr_t>(name));
    return IconFromPixbuf(DecodeResource(module, "CURSOR", name));
}

// Copies the pixels, so the caller keeps ownership of both bitmaps. The colour bitmap is required;
// without a mask its pixels are taken unchanged.
HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info)
        return nullptr;
    auto* color = LookupAs<Bitmap>(info->hbmColor, OBJ_BITMAP);
    auto* mask = LookupAs<Bitmap>(info->hbmMask, OBJ_BITMAP);
    if (!color)
        return nullptr;
    auto* icon = new HICON__;
    icon->width = color->width;
    icon->height = color->height;
    icon->hotspot = {static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
    icon->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, color->width, color->height);
    cairo_surface_flush(color->surface);
    const auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(color->surface));
    const int ss = cairo_image_surface_get_stride(color->surface) / 4;
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(icon->surface));
    const int ds = cairo_image_surface_get_stride(icon->surface) / 4;
    const uint32_t* m =
        mask ? reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mask->surface)) : nullptr;
    const int ms = mask ? cairo_image_surface_get_stride(mask->surface) / 4 : 0;
    for (int y = 0; y < color->height; ++y)
        for (int x = 0; x < color->width; ++x) {
            // Any mask colour other than black removes the pixel; the mask's alpha byte is
            // ignored. Pixels beyond the edge of a smaller mask are kept. A removed pixel is set
            // wholly to 0 because a premultiplied colour can't exceed its alpha.
            const bool transparent = m && y < mask->height && x < mask->width && (m[y * ms + x] & 0xFFFFFF);
            dst[y * ds + x] = transparent ? 0 : src[y * ss + x];
        }
    cairo_surface_mark_dirty(icon->surface);
    return icon;
}

// Both bitmaps placed in `info` are newly made from the icon's surface and don't share its pixels,
// so they outlive the icon and are the caller's to delete.
BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    if (!icon || !info)
        return 0;
    *info = ICONINFO{};
    // The handle doesn't record whether it was loaded as an icon or a cursor, so the hotspot
    // decides: (0, 0) is reported as an icon.
    info->fIcon = icon->hotspot.x == 0 && icon->hotspot.y == 0;
    info->xHotspot = static_cast<DWORD>(icon->hotspot.x);
    info->yHotspot = static_cast<DWORD>(icon->hotspot.y);
    Bitmap* c = NewBitmap(icon->width, icon->height, false);
    cairo_t* cr = cairo_create(c->surface);
    cairo_set_source_surface(cr, icon->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    info->hbmColor = Register(c);
    Bitmap* m = NewBitmap(icon->width, icon->height, true);
    cairo_surface_flush(icon->surface);
    const auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(icon->surface));
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m->surface));
    const int ss = cairo_image_surface_get_stride(icon->surface) / 4,
              ds = cairo_image_surface_get_stride(m->surface) / 4;
    // The mask has no half tones, so alpha is cut at 128: 127 gives white (removed) and 128 gives
    // black (kept). This is the polarity CreateIconIndirect reads.
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x)
            dst[y * ds + x] = (src[y * ss + x] >> 24) < 128 ? 0xFFFFFFFFu : 0xFF000000u;
    cairo_surface_mark_dirty(m->surface);
    info->hbmMask = Register(m);
    return 1;
}

BOOL DestroyIcon(HICON icon) {
    if (!icon)
        return 0;
    // Reports success but keeps the icon, because StockIcon's list still holds the pointer and
    // will hand it out again.
    if (icon->stock_id)
        return 1;
    delete icon;
    return 1;
}

BOOL DestroyCursor(HCURSOR cursor) {
    return DestroyIcon(cursor);
}

// The two unnamed parameters, a number and a brush, have no effect. A cx or cy of zero or less
// means the icon's own size.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
    if (!ValidDC(hdc) || !icon || !icon->surface)
        return 0;
    // Position and size are mapped while the scaling is still in force, then the call repeats in
    // device units. The recursion ends only if Scaled() is false while `device` exists. Zero sizes
    // stay zero, so the icon's own pixel size is used unscaled.
    if (hdc->Scaled()) {
        const int dx = hdc->DevX(x), dy = hdc->DevY(y);
        const int dcx = cx > 0 ? hdc->DevW(cx) : 0, dcy = cy > 0 ? hdc->DevH(cy) : 0;
        DeviceSpace device(hdc);
        return DrawIconEx(hdc, dx, dy, icon, dcx, dcy, 0, nullptr, flags);
    }
    cairo_t* cr = Cairo(hdc);
    if (!cr)
        return 0;
    const int w = cx > 0 ? cx : icon->width, h = cy > 0 ? cy : icon->height;
    cairo_save(cr);
    cairo_translate(cr, x + hdc->OffX(), y + hdc->OffY());
    // The clip is set before the scale, so w and h count in target pixels and not in icon pixels.
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    // A 32-pixel icon drawn 16 wide gets a factor of 0.5. The max() avoids dividing by zero for an
    // empty icon.
    cairo_scale(cr, static_cast<double>(w) / std::max(1, icon->width),
                static_cast<double>(h) / std::max(1, icon->height));
    cairo_set_source_surface(cr, icon->surface, 0, 0);
    // With DI_MASK alone, black replaces the picture as the source, and the icon's alpha shapes it
    // into a silhouette.
    if ((flags & DI_NORMAL) == DI_MASK)
        cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask_surface(cr, icon->surface, 0, 0);
    cairo_restore(cr);
    return 1;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

// ---- Image lists -----------------------------------------------------------------------------

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    // Refuses empty cells and those above 4096 a side. The two unnamed counts are ignored, since
    // the vector grows as needed.
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096)
        return nullptr;
    auto* list = new _IMAGELIST;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    delete list;
    return list != nullptr;
}

namespace {

// Cuts a bitmap into cells; `transparent(x, y, pixel)` says which pixels the mask removes.
template <class Transparent>
int AddCells(HIMAGELIST list, Bitmap* b, Transparent&& transparent) {
    // Returns the index of the first cell added, or -1 if the bitmap is narrower than one cell.
    if (!list || !b || b->width < list->cx)
        return -1;
    const int first = static_cast<int>(list->images.size());
    cairo_surface_flush(b->surface);
    const auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b->surface));
    const int ss = cairo_image_surface_get_stride(b->surface) / 4;
    // Only whole cells are taken: a strip 50 wide with 16-pixel cells gives three, and the last 2
    // columns are dropped.
    for (int cell = 0; (cell + 1) * list->cx <= b->width; ++cell) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, list->cx, list->cy);
        cairo_surface_flush(s);
        auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
        const int ds = cairo_image_surface_get_stride(s) / 4;
        // Rows below the cell height are ignored. If the bitmap is shorter than a cell, the
        // remaining rows stay transparent, as cairo clears a new image surface.
        for (int y = 0; y < std::min(list->cy, b->height); ++y)
            for (int x = 0; x < list->cx; ++x) {
                // The predicate gets the column in the whole strip, not in the cell, so a mask
                // laid out like the strip lines up: column 3 of cell 2 in 16-pixel cells is 35.
                const int bx = cell * list->cx + x;
                const uint32_t v = src[y * ss + bx];
                dst[y * ds + x] = transparent(bx, y, v) ? 0 : v;
            }
        cairo_surface_mark_dirty(s);
        list->images.push_back(s);
    }
    return first;
}

}  // namespace

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    auto* b = LookupAs<Bitmap>(image, OBJ_BITMAP);
    auto* m = LookupAs<Bitmap>(mask, OBJ_BITMAP);
    // The mask counts only if the list was created with ILC_MASK; otherwise the pixels are copied
    // as they are.
    if (!m || !(list && (list->flags & ILC_MASK)))
        return AddCells(list, b, [](int, int, uint32_t) { return false; });
    const auto* md = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(m->surface));
    const int ms = cairo_image_surface_get_stride(m->surface) / 4;
    // Non-black mask pixels remove the image pixel, and parts the mask doesn't cover are kept.
    return AddCells(list, b, [&](int x, int y, uint32_t) {
        return x < m->width && y < m->height && (md[y * ms + x] & 0xFFFFFF) != 0;
    });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    auto* b = LookupAs<Bitmap>(image, OBJ_BITMAP);
    // Only the 24 colour bits are compared, so a pixel's alpha byte can't stop it matching the
    // key.
    const uint32_t key = Pixel(mask) & 0xFFFFFF;
    // CLR_NONE is a marker and not a colour, so it turns the keying off.
    const bool use = list && (list->flags & ILC_MASK) && mask != CLR_NONE;
    return AddCells(list, b, [&](int, int, uint32_t v) { return use && (v & 0xFFFFFF) == key; });
}

// Draws the icon stretched to the cell size into a new surface; the icon stays the caller's. An
// index outside the list, such as -1, appends instead of failing, so use the returned index.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
    if (!list || !icon)
        return -1;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, list->cx, list->cy);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, static_cast<double>(list->cx) / std::max(1, icon->width),
                static_cast<double>(list->cy) / std::max(1, icon->height));
    cairo_set_source_surface(cr, icon->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    if (index < 0 || index >= static_cast<int>(list->images.size())) {
        list->images.push_back(s);
        return static_cast<int>(list->images.size()) - 1;
    }
    // The vector holds bare pointers, so the old surface must be released before its slot is
    // overwritten.
    cairo_surface_destroy(list->images[index]);
    list->images[index] = s;
    return index;
}

int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    return ImageList_ReplaceIcon(list, -1, icon);
}

// Index -1 empties the list. Removing a single image shifts the later ones down: after removing 2,
// the old 3 is found at 2, so indices kept elsewhere need adjusting.
BOOL ImageList_Remove(HIMAGELIST list, int index) {
    if (!list)
        return 0;
    if (index == -1) {
        for (auto* s : list->images)
            cairo_surface_destroy(s);
        list->images.clear();
        return 1;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size()))
        return 0;
    cairo_surface_destroy(list->images[index]);
    list->images.erase(list->images.begin() + index);
    return 1;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return list ? static_cast<int>(list->images.size()) : 0;
}

// Both output pointers are required; on failure neither is written.
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (!list || !cx || !cy)
        return 0;
    *cx = list->cx;
    *cy = list->cy;
    return 1;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
    if (!list)
        return CLR_NONE;
    // After the swap `color` holds the previous background, which is what the caller gets back.
    std::swap(list->bk, color);
    return color;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC hdc, int x, int y, int dx, int dy, COLORREF bk,
                      COLORREF fg, UINT style) {
    if (!list || !ValidDC(hdc) || index < 0 || index >= static_cast<int>(list->images.size()))
        return 0;
    if (hdc->Scaled()) {
        // Images keep their pixel size; only their place maps.
        const int px = hdc->DevX(x), py = hdc->DevY(y);
        // The position must be mapped before this object switches the DC to device units. As in
        // DrawIconEx, the repeated call relies on Scaled() then being false.
        DeviceSpace device(hdc);
        return ImageList_DrawEx(list, index, hdc, px, py, dx, dy, bk, fg, style);
    }
    cairo_t* cr = Cairo(hdc);
    if (!cr)
        return 0;
    // dx and dy set the clipped area and don't stretch the image. A smaller area shows the image's
    // top left part; a larger one leaves room that only the background fills.
    const int w = dx > 0 ? dx : list->cx, h = dy > 0 ? dy : list->cy;
    cairo_surface_t* img = list->images[index];
    cairo_save(cr);
    cairo_translate(cr, x + hdc->OffX(), y + hdc->OffY());
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    // Has to come before the CLR_NONE test, since the list's own background may be CLR_NONE.
    if (bk == CLR_DEFAULT)
        bk = list->bk;
    if (!(style & (ILD_TRANSPARENT | ILD_MASK)) && bk != CLR_NONE) {
        SetCairoColor(cr, TargetColor(hdc, bk));
        cairo_paint(cr);
    }
    // Paints a black silhouette from the image's alpha, ignoring its colours and the blend styles.
    if (style & ILD_MASK) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_mask_surface(cr, img, 0, 0);
    } else {
        // Blended drawing tints the image's opaque pixels with the foreground colour (by default
        // the selection colour); without one the image lets the destination show through.
        const double tint = (style & ILD_BLEND50) ? 0.5 : (style & ILD_BLEND25) ? 0.25 : 0;
        cairo_set_source_surface(cr, img, 0, 0);
        // Without a foreground colour, ILD_BLEND25 paints at 0.75 strength and ILD_BLEND50 at 0.5.
        // If both styles are set, 50 wins.
        if (tint > 0 && fg == CLR_NONE)
            cairo_paint_with_alpha(cr, 1 - tint);
        else
            cairo_paint(cr);
        // The tint goes on top through the image's own alpha, so transparent pixels stay
        // untouched. With ILD_BLEND25, an opaque red of 200 under a foreground red of 0 becomes
        // 200 * 0.75 = 150.
        if (tint > 0 && fg != CLR_NONE) {
            const COLORREF hl = TargetColor(hdc, fg == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : fg);
            cairo_set_source_rgba(cr, GetRValue(hl) / 255.0, GetGValue(hl) / 255.0, GetBValue(hl) / 255.0,
                                  tint);
            cairo_mask_surface(cr, img, 0, 0);
        }
    }
    cairo_restore(cr);
    return 1;
}

// Zero sizes select the full cell, and CLR_DEFAULT selects the list's background and the system
// highlight colour.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
    return ImageList_DrawEx(list, index, hdc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

// Makes an independent copy, so the icon stays valid after the list changes or is destroyed. The
// caller releases it with DestroyIcon.
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
    if (!list || index < 0 || index >= static_cast<int>(list->images.size()))
        return nullptr;
    auto* icon = new HICON__;
    icon->width = list->cx;
    icon->height = list->cy;
    icon->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, list->cx, list->cy);
    cairo_t* cr = cairo_create(icon->surface);
    cairo_set_source_surface(cr, list->images[index], 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return icon;
}

// Drawing objects behind the handles: the registry that validates handles, pens, brushes,
// bitmaps, stock objects and the interface colours. Any thread may create and delete them.
#include <cstring>
#include <unordered_set>

#include "platform/gfx/gdi_internal.h"
#include "platform/sys/fault_log.h"

namespace qvp::gdi {
namespace {

// Guards `Live()`, every Bitmap::selected_in and Bitmap::delete_pending.
std::mutex g_registry_lock;

// The set is allocated once and never destroyed, so objects deleted during program exit still find
// it. Callers hold g_registry_lock while they use it.
std::unordered_set<const HGDIOBJ__*>& Live() {
    static auto* live = new std::unordered_set<const HGDIOBJ__*>;
    return *live;
}

// Objects alive by kind (OBJ_PEN .. OBJ_REGION), stock ones aside.
std::atomic<long> g_alive[OBJ_REGION + 1];

// One kind of fault of the callers: how many since the start, and whether the first was logged.
struct FaultKind {
    std::atomic<long> count{0};
    std::atomic<bool> logged{false};
    const char* what;  // "%p" takes the handle

    // Every fault is counted, but the exchange lets a single caller see `false`, so one line is
    // logged even when several threads get here together.
    void Note(HGDIOBJ obj) {
        count.fetch_add(1, std::memory_order_relaxed);
        if (!logged.exchange(true))
            qvp::LogFault(what, static_cast<const void*>(obj));
    }
};

FaultKind g_refused_deletes{.what = "drawing: bitmap %p deleted while selected into a memory DC: refused, the "
                                    "bitmap stays (first such delete; later ones are counted, not logged)"};
FaultKind g_dead_selects{.what = "drawing: handle %p selected after it was freed, or into a DC that is gone "
                                 "(first such select; later ones are counted, not logged)"};

}  // namespace

// The mutex is not recursive. Lookup, Register, FreeWhenUnselected and DeleteObject take it
// themselves, so whoever holds it must not call them; LetGoOfBitmap, in contrast, expects it held.
std::mutex& RegistryLock() {
    return g_registry_lock;
}

// Stock objects are not counted at all. Relaxed order is enough, because whoever adds a reference
// must already have an object that is kept alive.
void AddRef(HGDIOBJ__* obj) {
    if (!obj->stock)
        obj->refs.fetch_add(1, std::memory_order_relaxed);
}

void Release(HGDIOBJ__* obj) {
    if (obj->stock)
        return;
    // The last release deletes. Acquire-release order makes what other threads did before their
    // own release visible to the destructor. The registry is not touched here, so the handle must
    // be taken out of Live() before its reference is dropped.
    if (obj->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete obj;
}

// The reference an object is born with becomes the handle's. `stock` must be set before this call,
// since it decides whether the object is counted. The limit on `kind` keeps the index inside
// g_alive.
HGDIOBJ Register(HGDIOBJ__* obj) {
    if (!obj->stock && obj->kind <= OBJ_REGION) {
        obj->counted = true;
        g_alive[obj->kind].fetch_add(1, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> lock(g_registry_lock);
    Live().insert(obj);
    return obj;
}

void LetGoOfBitmap(Bitmap* bitmap) {
    // From here DeleteObject accepts the bitmap again. If no owner let go of it meanwhile, it
    // stays registered and its handle stays valid.
    bitmap->selected_in = nullptr;
    if (!bitmap->delete_pending)
        return;
    bitmap->delete_pending = false;
    // Completes the delete that was refused earlier: first the handle stops being valid, then its
    // reference goes. Releasing under the lock can't deadlock, as the bitmap's destructor does not
    // take it.
    Live().erase(bitmap);
    Release(bitmap);  // the handle's reference; the DC's own goes with the DC's record
}

void FreeWhenUnselected(HGDIOBJ obj) {
    std::lock_guard<std::mutex> lock(g_registry_lock);
    // The order of the tests matters: `obj` may be read only after Live() has shown that it still
    // exists. A bitmap that no DC holds is not marked.
    if (obj && Live().count(obj) && obj->kind == OBJ_BITMAP && static_cast<Bitmap*>(obj)->selected_in)
        static_cast<Bitmap*>(obj)->delete_pending = true;
}

void NoteDeadSelect(HGDIOBJ obj) {
    g_dead_selects.Note(obj);
}

// Re-arms the log lines but leaves the counts alone, so CountGdiFaults goes on from where it was.
void ResetFaultNoticesForTests() {
    g_refused_deletes.logged = false;
    g_dead_selects.logged = false;
}

// Checks the address against the registry before reading through it, so a freed handle answers
// null. No reference is taken and the lock ends with the call: the pointer is good as long as
// nobody deletes the object.
HGDIOBJ__* Lookup(HGDIOBJ handle, DWORD kind) {
    if (!handle)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_registry_lock);
    if (!Live().count(handle))
        return nullptr;
    return (kind == 0 || handle->kind == kind) ? handle : nullptr;
}

}  // namespace qvp::gdi

HGDIOBJ__::~HGDIOBJ__() {
    // Undoes the count made by Register. Objects that were never registered, and stock ones, have
    // `counted` false and leave the totals alone.
    if (counted)
        qvp::gdi::g_alive[kind].fetch_sub(1, std::memory_order_relaxed);
}

namespace qvp::gdi {

Brush::~Brush() {
    if (pattern)
        cairo_surface_destroy(pattern);
}
Bitmap::~Bitmap() {
    if (surface)
        cairo_surface_destroy(surface);
}
Region::~Region() {
    if (rgn)
        cairo_region_destroy(rgn);
}

// Answers an unregistered bitmap, opaque black throughout; the caller makes it a handle through
// Register or MakeStock. Negative sizes become 0.
Bitmap* NewBitmap(int width, int height, bool mono) {
    auto* b = new Bitmap;
    b->width = std::max(width, 0);
    b->height = std::max(height, 0);
    b->mono = mono;
    // cairo refuses zero-sized images; a 0x0 bitmap keeps a 1x1 store that nothing draws into.
    b->surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(b->width, 1), std::max(b->height, 1));
    // cairo needs a flush before its pixels are written directly and a mark-dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(b->surface);
    auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->surface));
    // cairo gives the stride in bytes; divided by 4 it counts 32-bit pixels, which suits the
    // arithmetic on `data`.
    const int stride = cairo_image_surface_get_stride(b->surface) / 4;
    for (int y = 0; y < std::max(b->height, 1); ++y)
        std::fill(data + y * stride, data + y * stride + std::max(b->width, 1), 0xFF000000u);
    cairo_surface_mark_dirty(b->surface);
    return b;
}

namespace {

template <class T>
T* MakeStock(T* obj) {
    // Must come before Register, which would otherwise count the object. The mark also turns
    // AddRef and Release into no-ops and makes DeleteObject report success without deleting.
    obj->stock = true;
    Register(obj);
    return obj;
}

}  // namespace

// The table holds white, black and null in that order; the middle pen relies on Pen's defaults,
// solid and colour 0. The static initialiser runs once even with several threads calling.
Pen* StockPen(int index) {
    static Pen* pens[3] = {[] {
                               auto* p = new Pen;
                               p->color = RGB(255, 255, 255);
                               return MakeStock(p);
                           }(),
                           MakeStock(new Pen),
                           [] {
                               auto* p = new Pen;
                               p->style = PS_NULL;
                               return MakeStock(p);
                           }()};
    // An index outside the three pens is moved to the nearest one, so the table is never overrun.
    return pens[std::clamp(index - WHITE_PEN, 0, 2)];
}

Brush* StockBrush(int index) {
    static Brush* brushes[6] = {};
    static std::once_flag once;
    // call_once fills the table before a caller can read it, whichever thread comes first. The
    // five solid brushes run from white to black and the null brush comes last.
    std::call_once(once, [] {
        const COLORREF colors[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                    RGB(64, 64, 64), RGB(0, 0, 0)};
        for (int i = 0; i < 5; ++i) {
            auto* b = new Brush;
            b->color = colors[i];
            brushes[i] = MakeStock(b);
        }
        auto* null_brush = new Brush;
        null_brush->style = BS_NULL;
        brushes[5] = MakeStock(null_brush);
    });
    return brushes[std::clamp(index, 0, 5)];
}

Bitmap* StockBitmap() {
    static Bitmap* b = MakeStock(NewBitmap(1, 1, true));
    return b;
}

}  // namespace qvp::gdi

using namespace qvp::gdi;

// Stock handles are shared by all callers and may be passed to DeleteObject without effect. Index
// 15 and values outside the three ranges answer null.
HGDIOBJ GetStockObject(int index) {
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return StockBrush(index);
    if (index >= WHITE_PEN && index <= NULL_PEN)
        return StockPen(index);
    if (index >= OEM_FIXED_FONT && index <= DEFAULT_GUI_FONT && index != 15)
        return StockFont(index);
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ obj) {
    if (!obj)
        return 0;
    {
        std::lock_guard<std::mutex> lock(RegistryLock());
        auto& live = Live();
        // Membership is tested before `obj` is read, so deleting a handle a second time answers 0
        // instead of touching freed memory.
        if (!live.count(obj))
            return 0;
        // Success is reported, but the object stays registered and usable.
        if (obj->stock)
            return 1;
        // A bitmap selected into a memory DC can't go, as on the original platform: it stays,
        // reachable through its handle, for a delete once the DC let it go.
        if (obj->kind == OBJ_BITMAP && static_cast<Bitmap*>(obj)->selected_in) {
            g_refused_deletes.Note(obj);
            return 0;
        }
        // The handle becomes invalid at once, even if DCs still hold references. A pen selected in
        // one DC has two: the release below leaves one, and the pen is freed when that DC lets it
        // go.
        live.erase(obj);
    }
    Release(obj);
    return 1;
}

// Answers 0 for a null or dead handle. CGdiObject::DeleteObject relies on this to tell a refused
// delete, whose handle it keeps, from a handle that no longer exists.
DWORD GetObjectType(HGDIOBJ obj) {
    HGDIOBJ__* o = Lookup(obj, 0);
    return o ? o->kind : 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    auto* p = new Pen;
    p->style = style;
    p->width = std::max(width, 0);
    // Keeps the three colour bytes and drops the top one. The other creation functions mask their
    // colours the same way.
    p->color = color & 0xFFFFFF;
    return Register(p);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count,
                  const DWORD* style_bits) {
    // A user style needs 1 to 16 lengths. It is checked before the pen is allocated, so refusing
    // leaves nothing to free.
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE && (style_count == 0 || style_count > 16 || !style_bits))
        return nullptr;
    auto* p = new Pen;
    p->style = static_cast<int>(style);
    // The limit of 1000 is applied while the value is still unsigned, so a huge width can't turn
    // negative in the conversion to int.
    p->width = static_cast<int>(std::min<DWORD>(width, 1000));
    p->color = brush ? (brush->lbColor & 0xFFFFFF) : 0;
    // A null brush makes the pen invisible: the style bits become PS_NULL while the type, cap and
    // join bits are kept. Without a brush the pen is black.
    if (brush && brush->lbStyle == BS_NULL)
        p->style = (p->style & ~PS_STYLE_MASK) | PS_NULL;
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE)
        for (DWORD i = 0; i < style_count; ++i)
            p->user_style.push_back(static_cast<int>(std::min<DWORD>(style_bits[i], 1000)));
    return Register(p);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new Brush;
    b->color = color & 0xFFFFFF;
    return Register(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    auto* b = new Brush;
    b->style = BS_HATCHED;
    b->hatch = std::clamp(hatch, 0, 5);
    b->color = color & 0xFFFFFF;
    return Register(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto* bm = LookupAs<Bitmap>(bitmap, OBJ_BITMAP);
    // An empty bitmap is refused because its surface is a 1x1 placeholder, not real pixels.
    if (!bm || bm->width <= 0 || bm->height <= 0)
        return nullptr;
    auto* b = new Brush;
    b->style = BS_PATTERN;
    b->pattern_mono = bm->mono;
    // The brush keeps its own copy: the bitmap may be deleted or drawn on afterwards.
    b->pattern = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bm->width, bm->height);
    cairo_t* cr = cairo_create(b->pattern);
    cairo_set_source_surface(cr, bm->surface, 0, 0);
    // The source operator replaces the target pixels, alpha included, where the default would
    // blend them over the empty image.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return Register(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb)
        return nullptr;
    switch (lb->lbStyle) {
        case BS_SOLID:
            return CreateSolidBrush(lb->lbColor);
        case BS_NULL:
            // Answers the shared stock brush instead of a new one; a caller may still delete it
            // like the others, as that has no effect.
            return GetStockObject(NULL_BRUSH);
        case BS_HATCHED:
            return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
        case BS_PATTERN:
            // For a pattern brush, lbHatch carries the bitmap's handle instead of a hatch number.
            return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
        default:
            return nullptr;
    }
}

// Zero sizes are allowed, negative ones and those above 32767 are not. Without `bits`, or with a
// depth other than 1 or 32, the bitmap stays black as NewBitmap made it.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
    if (width < 0 || height < 0 || width > 32767 || height > 32767)
        return nullptr;
    const bool mono = planes == 1 && bits_per_pixel == 1;
    Bitmap* b = NewBitmap(width, height, mono);
    if (bits && width > 0 && height > 0) {
        auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->surface));
        const int stride = cairo_image_surface_get_stride(b->surface) / 4;
        const auto* src = static_cast<const uint8_t*>(bits);
        if (mono) {
            // Rounds the row up to whole 16-bit words: 16 pixels take (31 / 16) * 2 = 2 bytes, and
            // 17 take (32 / 16) * 2 = 4.
            const int row_bytes = ((width + 15) / 16) * 2;  // rows are word-aligned
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The leftmost pixel is the highest bit of its byte, and a set bit is white.
                    // Pixel 10 is in byte 1, shifted down by 7 - 2 = 5.
                    const bool white = (src[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
                    data[y * stride + x] = white ? 0xFFFFFFFFu : 0xFF000000u;
                }
        } else if (bits_per_pixel == 32) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint32_t v;
                    // memcpy reads the pixel without requiring `bits` to be aligned. The index is
                    // computed as size_t, since the byte offset of a large bitmap does not fit in
                    // an int.
                    std::memcpy(&v, src + (static_cast<size_t>(y) * width + x) * 4, 4);
                    // The source's top byte is ignored and the pixel made opaque.
                    data[y * stride + x] = 0xFF000000u | (v & 0xFFFFFF);
                }
        }
        cairo_surface_mark_dirty(b->surface);
    }
    return Register(b);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (!ValidDC(hdc) || width < 0 || height < 0 || width > 32767 || height > 32767)
        return nullptr;
    // As on the original, a memory DC still holding its 1x1 default bitmap is monochrome.
    return Register(NewBitmap(width, height, hdc->Mono()));
}

// Answers the size in pixels the bitmap was created with; a handle of another kind answers 0 and
// leaves `size` untouched.
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
    auto* b = LookupAs<Bitmap>(bitmap, OBJ_BITMAP);
    if (!b || !size)
        return 0;
    size->cx = b->width;
    size->cy = b->height;
    return 1;
}

int GetObject(HGDIOBJ obj, int size, void* out) {
    HGDIOBJ__* o = Lookup(obj, 0);
    if (!o)
        return 0;
    // Common ending for each kind: with a null `out` it answers the size needed, with too small a
    // buffer it answers 0 and writes nothing, otherwise it copies the structure and answers its
    // size.
    auto put = [&](const auto& value) {
        const int n = static_cast<int>(sizeof(value));
        if (!out)
            return n;
        if (size < n)
            return 0;
        std::memcpy(out, &value, n);
        return n;
    };
    switch (o->kind) {
        case OBJ_PEN: {
            auto* p = static_cast<Pen*>(o);
            LOGPEN lp;
            // For a pen from ExtCreatePen the type, cap and join bits come along in the style; the
            // user dash lengths are not reported.
            lp.lopnStyle = static_cast<UINT>(p->style);
            lp.lopnWidth.x = p->width;
            lp.lopnColor = p->color;
            return put(lp);
        }
        case OBJ_BRUSH: {
            auto* b = static_cast<Brush*>(o);
            LOGBRUSH lb;
            lb.lbStyle = b->style;
            lb.lbColor = b->color;
            // This is the hatch number. For a pattern brush it stays 0, as the brush does not
            // remember the bitmap it was made from.
            lb.lbHatch = static_cast<uintptr_t>(b->hatch);
            return put(lb);
        }
        case OBJ_FONT:
            return put(static_cast<Font*>(o)->lf);
        case OBJ_BITMAP: {
            auto* b = static_cast<Bitmap*>(o);
            BITMAP bm;
            bm.bmWidth = b->width;
            bm.bmHeight = b->height;
            bm.bmPlanes = 1;
            bm.bmBitsPixel = b->mono ? 1 : 32;
            // Reports row sizes in the layout CreateBitmap reads, not that of the cairo surface:
            // 17 pixels give 4 bytes in monochrome and 68 in colour.
            bm.bmWidthBytes = b->mono ? ((b->width + 15) / 16) * 2 : b->width * 4;
            return put(bm);
        }
        // Regions end here: their handle is valid, but there is no structure to copy.
        default:
            return 0;
    }
}

namespace {

// The classic three-dimensional grey scheme the system's colours were chosen against.
constexpr COLORREF kSysColors[31] = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
    RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
    RGB(212, 208, 200)};

}  // namespace

// An unknown index answers 0, which is also black, so the result alone does not show a bad index.
COLORREF GetSysColor(int index) {
    return (index >= 0 && index < 31) ? kSysColors[index] : 0;
}

// The 31 brushes are made together on first use and shared from then on. Being stock, they survive
// DeleteObject and do not appear in the object counts. A bad index answers null here, whereas
// GetSysColor answers 0.
HBRUSH GetSysColorBrush(int index) {
    static Brush* brushes[31] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 31; ++i) {
            auto* b = new Brush;
            b->color = kSysColors[i];
            brushes[i] = MakeStock(b);
        }
    });
    return (index >= 0 && index < 31) ? brushes[index] : nullptr;
}

namespace qvp {

GdiObjectCounts CountGdiObjects() {
    using qvp::gdi::g_alive;
    // The counters are read one after another without a lock, so while other threads create and
    // delete objects the numbers may not belong to the same instant.
    GdiObjectCounts c;
    c.pens = g_alive[OBJ_PEN].load();
    c.brushes = g_alive[OBJ_BRUSH].load();
    c.fonts = g_alive[OBJ_FONT].load();
    c.bitmaps = g_alive[OBJ_BITMAP].load();
    c.regions = g_alive[OBJ_REGION].load();
    c.dcs = qvp::gdi::LiveDcCount();
    return c;
}

std::string DescribeGdiObjects(const GdiObjectCounts& c) {
    char text[160];
    std::snprintf(text, sizeof text, "%ld bitmaps, %ld DCs, %ld fonts, %ld brushes, %ld pens, %ld regions", c.bitmaps,
                  c.dcs, c.fonts, c.brushes, c.pens, c.regions);
    return text;
}

// Both counts run since the start of the program and include the faults that were not logged.
GdiFaultCounts CountGdiFaults() {
    return {qvp::gdi::g_refused_deletes.count.load(), qvp::gdi::g_dead_selects.count.load()};
}

}  // namespace qvp

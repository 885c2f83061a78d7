// Framework wrappers over the drawing handles (CDC, CPen, CBrush, CFont, CBitmap, CRgn,
// CImageList) and the double-buffering CMemDC. Temporary wrappers are per thread.
#include <cstring>
#include <unordered_map>

#include "platform/gfx/gdi_internal.h"

namespace {

// Wrappers handed out for handles that no C++ object owns (SelectObject's previous object,
// FromHandle). They never delete their handle; qvp::DeleteTempGdiWrappers frees them.
struct TempMaps {
    std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> objects;
    std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
    // Clearing the handles first makes each wrapper's destructor a no-op: LetGo sees a null
    // m_hObject and neither deletes the borrowed object nor looks into Temps() while these maps
    // are being torn down.
    ~TempMaps() {
        for (auto& [h, w] : objects)
            w->m_hObject = nullptr;
        for (auto& [h, w] : dcs)
            w->m_hDC = nullptr;
    }
};

// Each thread builds its maps on first use, so they need no lock. A pointer to a temporary wrapper
// belongs to the thread that asked for it.
TempMaps& Temps() {
    thread_local TempMaps maps;
    return maps;
}

// Finds or makes this thread's wrapper for `h`. Asking again for the same handle and kind answers
// the same pointer, which lasts until DeleteTempGdiWrappers, a delete of the handle through
// another wrapper, or a request for it as a different kind.
template <class T>
T* TempWrapper(HGDIOBJ h) {
    if (!h)
        return nullptr;
    auto& slot = Temps().objects[h];
    // A wrapper may exist under another C++ type, for instance a plain CGdiObject from
    // SelectStockObject when a CPen is now wanted. It is replaced, which ends pointers handed out
    // for it. With T = CGdiObject a wrapper of whatever kind passes the cast.
    if (!slot || !dynamic_cast<T*>(slot.get())) {
        // Without this, assigning the new wrapper would destroy the old one with its handle still
        // set, and its destructor would delete an object it does not own.
        if (slot)
            slot->m_hObject = nullptr;
        slot = std::make_unique<T>();
        slot->m_hObject = h;
    }
    return static_cast<T*>(slot.get());
}

}  // namespace

namespace qvp {
// Ends the temporary wrappers of the calling thread alone; pointers from FromHandle, SelectObject
// or GetCurrentPen must not be used afterwards. The handles are cleared before the maps so that no
// drawing object is deleted with its wrapper.
void DeleteTempGdiWrappers() {
    TempMaps& t = Temps();
    for (auto& [h, w] : t.objects)
        w->m_hObject = nullptr;
    for (auto& [h, w] : t.dcs)
        w->m_hDC = nullptr;
    t.objects.clear();
    t.dcs.clear();
}
}  // namespace qvp

// ---- CGdiObject and kinds -------------------------------------------------------------------

CGdiObject::~CGdiObject() {
    LetGo();
}

// Deletes the handle held; one whose delete is refused goes when its DC lets it go.
void CGdiObject::LetGo() {
    // DeleteObject drops a dead handle itself, in which case Detach yields null and
    // FreeWhenUnselected ignores it. For a bitmap still selected, Detach hands over the handle and
    // the wrapper can go while the object waits for its DC.
    if (m_hObject && !DeleteObject())
        qvp::gdi::FreeWhenUnselected(Detach());
    m_hObject = nullptr;
}

// Takes ownership of `obj`. A null handle is refused and the object held stays, so a failed Create
// call on a wrapper in use leaves its old pen, brush or font in place.
BOOL CGdiObject::Attach(HGDIOBJ obj) {
    if (!obj)
        return 0;
    // Attaching the handle already held must not delete it, or the wrapper would keep a dead
    // handle.
    if (obj != m_hObject)
        LetGo();
    m_hObject = obj;
    return 1;
}

// Gives ownership to the caller; the destructor then finds nothing to delete.
HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

// Answers 1 once the handle is gone and 0 when nothing was held or the delete was refused. Stock
// objects also report success, so the wrapper forgets them while they live on.
BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return 0;
    // The temporary wrapper of this handle, if any, must not outlive it.
    auto& objs = Temps().objects;
    auto it = objs.find(m_hObject);
    // When this is itself the temporary wrapper, its entry must stay: erasing it would destroy the
    // object whose method is running.
    if (it != objs.end() && it->second.get() != this) {
        // The handle is cleared before the erase, otherwise the temporary wrapper's destructor
        // would delete the object ahead of the call below.
        it->second->m_hObject = nullptr;
        objs.erase(it);
    }
    if (::DeleteObject(m_hObject)) {
        m_hObject = nullptr;
        return 1;
    }
    // Refused: a bitmap still selected stays held here; a handle of no live object is dropped.
    if (!::GetObjectType(m_hObject))
        m_hObject = nullptr;
    return 0;
}

// The wrapper may hold a stock handle like its own, since deleting a stock object leaves it alive.
BOOL CGdiObject::CreateStockObject(int index) {
    return Attach(GetStockObject(index));
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ obj) {
    return TempWrapper<CGdiObject>(obj);
}
CPen* CPen::FromHandle(HPEN pen) {
    return TempWrapper<CPen>(pen);
}
CBrush* CBrush::FromHandle(HBRUSH brush) {
    return TempWrapper<CBrush>(brush);
}
CFont* CFont::FromHandle(HFONT font) {
    return TempWrapper<CFont>(font);
}
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
    return TempWrapper<CBitmap>(bitmap);
}
CRgn* CRgn::FromHandle(HRGN rgn) {
    return TempWrapper<CRgn>(rgn);
}

// A constructor can't report failure; a pen that could not be made shows as a null m_hObject.
CPen::CPen(int style, int width, const LOGBRUSH* brush, int style_count, const DWORD* style_bits) {
    CreatePen(style, width, brush, style_count, style_bits);
}
BOOL CPen::CreatePen(int style, int width, COLORREF color) {
    return Attach(::CreatePen(style, width, color));
}
BOOL CPen::CreatePen(int style, int width, const LOGBRUSH* brush, int style_count, const DWORD* style_bits) {
    return Attach(::ExtCreatePen(static_cast<DWORD>(style), static_cast<DWORD>(width), brush,
                                 static_cast<DWORD>(style_count), style_bits));
}
// The pen's width is in lopnWidth.x; lopnWidth.y is not read.
BOOL CPen::CreatePenIndirect(const LOGPEN* pen) {
    return pen && CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

CBrush::CBrush(CBitmap* bitmap) {
    CreatePatternBrush(bitmap);
}
BOOL CBrush::CreateSolidBrush(COLORREF color) {
    return Attach(::CreateSolidBrush(color));
}
BOOL CBrush::CreateHatchBrush(int hatch, COLORREF color) {
    return Attach(::CreateHatchBrush(hatch, color));
}
// The new brush copies the pixels, so `bitmap` may be destroyed or redrawn once this returns.
BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
    return bitmap && Attach(::CreatePatternBrush(bitmap->m_hObject));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) {
    return Attach(::CreateBrushIndirect(brush));
}
// Makes a separate brush that this wrapper owns, not the shared one of GetSysColorBrush. An index
// outside the table gives black, because GetSysColor answers 0.
BOOL CBrush::CreateSysColorBrush(int index) {
    return Attach(::CreateSolidBrush(GetSysColor(index)));
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) {
    return Attach(::CreateFontIndirect(font));
}
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strike_out, BYTE char_set, BYTE out_precision,
                       BYTE clip_precision, BYTE quality, BYTE pitch_and_family, LPCSTR face) {
    return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strike_out,
                               char_set, out_precision, clip_precision, quality, pitch_and_family, face));
}
// `point_size` is in tenths of a point, so 90 asks for 9 points. It travels in lfHeight, which
// CreatePointFontIndirect converts to pixels. A face name too long for lfFaceName is cut short.
BOOL CFont::CreatePointFont(int point_size, LPCSTR face, CDC* dc) {
    LOGFONTA lf;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfHeight = point_size;
    if (face)
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return CreatePointFontIndirect(&lf, dc);
}
BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc) {
    if (!font)
        return 0;
    // Works on a copy, so the caller's structure keeps its height in tenths of a point.
    LOGFONTA lf = *font;
    // Tenths of a point to pixels of character height, rounded, negative for the em size.
    const int dpi = dc && dc->m_hDC ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    // 720 is 72 points per inch times ten, and adding 360 rounds to nearest. At 96 dpi a height of
    // 80 gives (7680 + 360) / 720 = 11, from 10.67, and 90 gives 12; they are stored as -11 and
    // -12. The sign of the given height is ignored, and the 64-bit product can't overflow.
    lf.lfHeight = -static_cast<LONG>((static_cast<int64_t>(std::abs(font->lfHeight)) * dpi + 360) / 720);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(LPCSTR name) {
    return Attach(::LoadBitmap(nullptr, name));
}
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    return dc && Attach(::CreateCompatibleBitmap(dc->m_hDC, width, height));
}
BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
    return Attach(::CreateBitmap(width, height, planes, bits_per_pixel, bits));
}
CSize CBitmap::GetBitmapDimension() const {
    SIZE s;
    GetBitmapDimensionEx(m_hObject, &s);
    return s;
}

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) {
    return Attach(::CreateRectRgn(l, t, r, b));
}
BOOL CRgn::CreateRectRgnIndirect(const RECT* r) {
    return Attach(::CreateRectRgnIndirect(r));
}
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
    return Attach(::CreateEllipticRgn(l, t, r, b));
}
BOOL CRgn::CreatePolygonRgn(const POINT* p, int n, int mode) {
    return Attach(::CreatePolygonRgn(p, n, mode));
}
// The result goes into the region this wrapper already holds; its handle does not change, so
// nothing is attached or let go.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(m_hObject, a ? a->m_hObject : nullptr, b ? b->m_hObject : nullptr, mode);
}
int CRgn::CopyRgn(const CRgn* src) {
    return ::CombineRgn(m_hObject, src ? src->m_hObject : nullptr, nullptr, RGN_COPY);
}

// ---- CImageList ------------------------------------------------------------------------------

CImageList::~CImageList() {
    DeleteImageList();
}

// Unlike the Create calls of the drawing objects, this destroys the old list first, so a failure
// leaves the wrapper empty.
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

// Builds a list from one bitmap strip: images are `cx` wide and as high as the bitmap. The loaded
// bitmap is temporary and is deleted on success and failure alike.
BOOL CImageList::Create(LPCSTR bitmap_name, int cx, int grow, COLORREF mask) {
    HBITMAP bm = ::LoadBitmap(nullptr, bitmap_name);
    if (!bm)
        return 0;
    BITMAP info;
    ::GetObject(bm, sizeof info, &info);
    // ImageList_AddMasked answers a negative index on failure, which counts as failure of the
    // whole call. CLR_NONE means no transparent colour, so no mask is asked for.
    const BOOL ok = Create(cx, info.bmHeight, ILC_COLOR | (mask != CLR_NONE ? ILC_MASK : 0), 1, grow) &&
                    ImageList_AddMasked(m_hImageList, bm, mask) >= 0;
    ::DeleteObject(bm);
    // The list may exist although adding the images failed; an empty list must not stay behind.
    if (!ok)
        DeleteImageList();
    return ok;
}

BOOL CImageList::Create(UINT bitmap_id, int cx, int grow, COLORREF mask) {
    return Create(MAKEINTRESOURCE(bitmap_id), cx, grow, mask);
}

BOOL CImageList::DeleteImageList() {
    if (!m_hImageList)
        return 0;
    // Detach clears the member before the list is destroyed, so a second call finds null and
    // answers 0.
    ImageList_Destroy(Detach());
    return 1;
}

// From here DeleteImageList or the destructor destroys `list`, unless Detach takes it back first.
BOOL CImageList::Attach(HIMAGELIST list) {
    m_hImageList = list;
    return list != nullptr;
}

HIMAGELIST CImageList::Detach() {
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
    return ImageList_Add(m_hImageList, image ? image->m_hObject : nullptr, mask ? mask->m_hObject : nullptr);
}
int CImageList::Add(CBitmap* image, COLORREF mask) {
    return ImageList_AddMasked(m_hImageList, image ? image->m_hObject : nullptr, mask);
}
int CImageList::Add(HICON icon) {
    return ImageList_AddIcon(m_hImageList, icon);
}
BOOL CImageList::Draw(CDC* dc, int image, POINT pt, UINT style) {
    return dc && ImageList_Draw(m_hImageList, image, dc->m_hDC, pt.x, pt.y, style);
}
BOOL CImageList::DrawEx(CDC* dc, int image, POINT pt, SIZE size, COLORREF bk, COLORREF fg, UINT style) {
    return dc &&
           ImageList_DrawEx(m_hImageList, image, dc->m_hDC, pt.x, pt.y, size.cx, size.cy, bk, fg, style);
}

// ---- CDC -------------------------------------------------------------------------------------

CDC::~CDC() {
    // Memory DCs made by CreateCompatibleDC are deleted here; a DC that was merely wrapped by
    // FromHandle stays alive.
    if (owns_memory_dc_)
        DeleteDC();
}

// Does not set owns_memory_dc_, unlike CreateCompatibleDC. A null handle is refused and the DC
// held stays.
BOOL CDC::Attach(HDC hdc) {
    if (!hdc)
        return 0;
    m_hDC = hdc;
    return 1;
}

// Clearing the ownership flag too keeps the destructor from deleting a DC that now belongs to the
// caller.
HDC CDC::Detach() {
    HDC h = m_hDC;
    m_hDC = nullptr;
    owns_memory_dc_ = false;
    return h;
}

CDC* CDC::FromHandle(HDC hdc) {
    if (!hdc)
        return nullptr;
    // Indexing creates an empty slot for a new handle, which is filled just below. Later calls on
    // this thread answer the same wrapper.
    auto& slot = Temps().dcs[hdc];
    if (!slot) {
        slot = std::make_unique<CDC>();
        slot->m_hDC = hdc;
    }
    return slot.get();
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    owns_memory_dc_ = m_hDC != nullptr;
    return m_hDC != nullptr;
}

// Deletes the DC held whether or not the wrapper owns it; the flag matters to the destructor
// alone.
BOOL CDC::DeleteDC() {
    if (!m_hDC)
        return 0;
    owns_memory_dc_ = false;
    return ::DeleteDC(Detach());
}

// Answers the previous pen as a temporary wrapper, meant for selecting it back. Keep it no longer
// than the next DeleteTempGdiWrappers. The brush, font and bitmap overloads work the same way, and
// a null argument changes nothing.
CPen* CDC::SelectObject(CPen* pen) {
    return pen ? CPen::FromHandle(::SelectObject(m_hDC, pen->m_hObject)) : nullptr;
}
CBrush* CDC::SelectObject(CBrush* brush) {
    return brush ? CBrush::FromHandle(::SelectObject(m_hDC, brush->m_hObject)) : nullptr;
}
CFont* CDC::SelectObject(CFont* font) {
    return font ? CFont::FromHandle(::SelectObject(m_hDC, font->m_hObject)) : nullptr;
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap ? CBitmap::FromHandle(::SelectObject(m_hDC, bitmap->m_hObject)) : nullptr;
}
// A region sets the clip and has no previous object to answer. Null is passed on instead of being
// refused, and SelectClipRgn takes it as removing the clip.
int CDC::SelectObject(CRgn* rgn) {
    return ::SelectClipRgn(m_hDC, rgn ? rgn->m_hObject : nullptr);
}
CGdiObject* CDC::SelectStockObject(int index) {
    return CGdiObject::FromHandle(::SelectObject(m_hDC, GetStockObject(index)));
}
CPen* CDC::GetCurrentPen() const {
    return CPen::FromHandle(GetCurrentObject(m_hDC, OBJ_PEN));
}
CBrush* CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(GetCurrentObject(m_hDC, OBJ_BRUSH));
}
CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(GetCurrentObject(m_hDC, OBJ_FONT));
}
CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(GetCurrentObject(m_hDC, OBJ_BITMAP));
}

// The old origin starts as (0,0), so that is the answer if the call below fails to fill it in. The
// other origin and position methods do the same.
CPoint CDC::SetBrushOrg(int x, int y) {
    POINT old{};
    SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::SetWindowOrg(int x, int y) {
    POINT old{};
    SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::GetWindowOrg() const {
    POINT p{};
    GetWindowOrgEx(m_hDC, &p);
    return p;
}
CPoint CDC::SetViewportOrg(int x, int y) {
    POINT old{};
    SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::GetViewportOrg() const {
    POINT p{};
    GetViewportOrgEx(m_hDC, &p);
    return p;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    POINT old{};
    OffsetViewportOrgEx(m_hDC, dx, dy, &old);
    return old;
}
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
    POINT old{};
    OffsetWindowOrgEx(m_hDC, dx, dy, &old);
    return old;
}

// A negative length means `text` ends with a nul and is measured whole; otherwise exactly `length`
// bytes are measured.
CSize CDC::GetTextExtent(const char* text, int length) const {
    SIZE s{};
    GetTextExtentPoint32(m_hDC, text, length < 0 ? static_cast<int>(std::strlen(text)) : length, &s);
    return s;
}

CPoint CDC::MoveTo(int x, int y) {
    POINT old{};
    MoveToEx(m_hDC, x, y, &old);
    return old;
}
CPoint CDC::GetCurrentPosition() const {
    POINT p{};
    GetCurrentPositionEx(m_hDC, &p);
    return p;
}

// Fills without a brush: an empty text output with ETO_OPAQUE paints the rectangle in the
// background colour. The DC keeps `color` as its background colour afterwards.
void CDC::FillSolidRect(const RECT* r, COLORREF color) {
    ::SetBkColor(m_hDC, color);
    ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
    RECT r = {x, y, x + cx, y + cy};
    FillSolidRect(&r, color);
}

void CDC::Draw3dRect(const RECT* r, COLORREF top_left, COLORREF bottom_right) {
    Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, top_left, bottom_right);
}

// The last two fills use a size of -1, giving swapped edges that name the last column and row
// inside the box. With x = 10 and cx = 5 the right edge runs from 15 back to 14, which is column
// 14. The top stops at column 13, so the top-right and bottom-left corners take `bottom_right`.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF top_left, COLORREF bottom_right) {
    FillSolidRect(x, y, cx - 1, 1, top_left);
    FillSolidRect(x, y, 1, cy - 1, top_left);
    FillSolidRect(x + cx, y, -1, cy, bottom_right);
    FillSolidRect(x, y + cy, cx, -1, bottom_right);
}

// ---- CMemDC ----------------------------------------------------------------------------------

CMemDC::CMemDC(CDC* dc, const CRect* rect) : target_(dc) {
    // Each early return in this constructor leaves valid_ unset, and the destructor then copies
    // nothing to the target.
    if (!dc || !dc->m_hDC)
        return;
    if (rect)
        rect_ = *rect;
    else
        dc->GetClipBox(&rect_);
    if (rect_.IsRectEmpty() || !CreateCompatibleDC(dc))
        return;
    // The bitmap is made to match the target, not this DC: a fresh memory DC holds a monochrome
    // 1x1 bitmap, and a bitmap compatible with that would be monochrome too.
    if (!bitmap_.CreateCompatibleBitmap(dc, rect_.Width(), rect_.Height())) {
        DeleteDC();
        return;
    }
    // Uses the raw handle, so the previous bitmap does not depend on a temporary wrapper that
    // DeleteTempGdiWrappers might free meanwhile.
    old_bitmap_ = ::SelectObject(m_hDC, bitmap_.m_hObject);
    // Same logical co-ordinates as the target: the bitmap's (0,0) is the rectangle's corner.
    SetWindowOrg(rect_.left, rect_.top);
    // A new bitmap starts black; this gives it the target's background and sets the same
    // background colour in this DC.
    FillSolidRect(&rect_, dc->GetBkColor());
    valid_ = true;
}

// Copies the finished picture to the target, which must still be alive. The old bitmap is selected
// back before bitmap_ is destroyed; otherwise that delete would be refused and the bitmap would
// wait for the base class to delete the DC.
CMemDC::~CMemDC() {
    if (valid_) {
        // Source and target use the same co-ordinates because of the window origin. For a
        // rectangle at (20,30), logical (20,30) in this DC is pixel (0,0) of the bitmap.
        target_->BitBlt(rect_.left, rect_.top, rect_.Width(), rect_.Height(), this, rect_.left, rect_.top,
                        SRCCOPY);
        ::SelectObject(m_hDC, old_bitmap_);
    }
}

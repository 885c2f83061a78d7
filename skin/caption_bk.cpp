// The caption backgrounds: the gradient painter caches its two columns per strip height; the
// tiled painters stretch their bitmap to the strip's height and repeat it to the right.
#include "skin/internal/caption_bk.h"

#include "platform/gfx/gdi.h"
#include "skin/internal/skin_module.h"

// Paints the strip behind a caption, either as a vertical gradient or from a bitmap resource. A
// gradient is computed once as a bitmap one pixel wide, which the caller owns, and DrawBkRect
// stretches it across the strip. Bitmap painters draw nothing while no bitmap is loaded, so LoadBk
// has to succeed before DrawBkRect. MakeCaptionBk picks the painter and the caption height for a
// theme but does not call LoadBk itself.
HBITMAP CaptionGradientColumn(HDC dc, int height, COLORREF base, double depth, double centre) {
    if (!(depth > 0 && depth < 1) || !(centre > -0.5 && centre < 0.5) || height <= 0)
        return nullptr;
    HBITMAP column = CreateCompatibleBitmap(dc, 1, height);
    if (!column)
        return nullptr;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, column);
    for (int i = 0; i < height; ++i) {
        // The colour is unchanged where t is 0 and darkens with the square of the distance. With
        // centre 0 and height 24, row 12 keeps the base colour, while row 0 has t = -0.5 and f =
        // 1, losing the full depth.
        const double t = static_cast<double>(i) / height - centre;
        const double f = (2 * t) * (2 * t);
        auto darken = [&](int v) { return v - static_cast<int>(depth * f * v); };
        SetPixel(mem, 0, i, RGB(darken(GetRValue(base)), darken(GetGValue(base)), darken(GetBValue(base))));
    }
    // The column must leave this DC before it can be selected into another one for drawing.
    SelectObject(mem, old);
    DeleteDC(mem);
    return column;
}

void CCaptionBk::DeleteGradients() {
    if (m_active)
        DeleteObject(m_active);
    if (m_inactive)
        DeleteObject(m_inactive);
    m_active = m_inactive = nullptr;
}

CCaptionBk::~CCaptionBk() {
    DeleteGradients();
}

// Both columns are built together, so the height of the active one stands for the pair. Returns 1
// when both are ready, 0 otherwise.
int CCaptionBk::PrepareGradient(CDC* dc, int height) {
    if (m_active) {
        BITMAP info{};
        GetObject(m_active, sizeof info, &info);
        if (info.bmHeight == height)
            return 1;
    }
    DeleteGradients();
    ++m_builds;
    m_active = CaptionGradientColumn(dc->m_hDC, height, 0xF8E0D8, 0.06, -0.1);
    m_inactive = CaptionGradientColumn(dc->m_hDC, height, 0xFFF0E8, 0.035, 0);
    // Dropping the active column too makes the next call rebuild; kept, it would pass the height
    // check with no inactive column beside it.
    if (!m_inactive) {
        DeleteGradients();
        return 0;
    }
    return m_active ? 1 : 0;
}

void CCaptionBk::DrawBkRect(CDC* dc, const RECT& rect, BOOL active) {
    const int height = rect.bottom - rect.top;
    if (!PrepareGradient(dc, height))
        return;
    HDC mem = CreateCompatibleDC(dc->m_hDC);
    HGDIOBJ old = SelectObject(mem, active ? m_active : m_inactive);
    // Slots of the column's width (one pixel) side by side are one stretch across the strip.
    const int mode = SetStretchBltMode(dc->m_hDC, COLORONCOLOR);
    if (rect.right > rect.left)
        StretchBlt(dc->m_hDC, rect.left, rect.top, rect.right - rect.left, height, mem, 0, 0, 1, height, SRCCOPY);
    SetStretchBltMode(dc->m_hDC, mode);
    SelectObject(mem, old);
    DeleteDC(mem);
}

CCaptionBk_Zorl::~CCaptionBk_Zorl() {
    if (m_bitmap)
        DeleteObject(m_bitmap);
}

int CCaptionBk_Zorl::LoadBkResource(UINT id) {
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = LoadBitmap(SkinInstance(), MAKEINTRESOURCE(id));
    return m_bitmap ? 1 : 0;
}

int CCaptionBk_Zorl::LoadBk() {
    return LoadBkResource(15001);
}

int CCaptionBk_Gold::LoadBk() {
    return LoadBkResource(15002);
}

void CCaptionBk_Zorl::DrawBkRect(CDC* dc, const RECT& rect, BOOL) {
    if (!m_bitmap)
        return;
    BITMAP info{};
    GetObject(m_bitmap, sizeof info, &info);
    // A width of 0 would keep the tiling loop below from advancing.
    if (info.bmWidth <= 0 || info.bmHeight <= 0)
        return;
    const int height = rect.bottom - rect.top;
    HDC mem = CreateCompatibleDC(dc->m_hDC);
    HGDIOBJ old = SelectObject(mem, m_bitmap);
    // Saves the clip region and the stretch mode together; RestoreDC brings both back.
    const int saved = SaveDC(dc->m_hDC);
    SetStretchBltMode(dc->m_hDC, COLORONCOLOR);
    IntersectClipRect(dc->m_hDC, rect.left, rect.top, rect.right, rect.bottom);
    // The last tile may run past the right edge, where the clip cuts it: a 100 pixel bitmap on a
    // strip from 0 to 250 is drawn at 0, 100 and 200.
    for (int x = rect.left; x < rect.right; x += info.bmWidth)
        StretchBlt(dc->m_hDC, x, rect.top, info.bmWidth, height, mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    RestoreDC(dc->m_hDC, saved);
    SelectObject(mem, old);
    DeleteDC(mem);
}

std::unique_ptr<CCaptionBkBase> MakeCaptionBk(int theme, int* caption_height) {
    switch (theme) {
        case 1:
            *caption_height = 22;
            return std::make_unique<CCaptionBk_Zorl>();
        case 2:
        case 3:
            *caption_height = 24;
            return std::make_unique<CCaptionBk_Gold>();
        default:
            *caption_height = 25;
            return std::make_unique<CCaptionBk>();
    }
}

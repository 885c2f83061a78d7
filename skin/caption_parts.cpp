// The caption's icon, buttons and title, and the transparent drawing of their bitmaps.
#include "skin/internal/caption_parts.h"

#include <algorithm>

#include "platform/controls/system_parameters.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"
#include "skin/internal/skin_module.h"

// Places and draws the parts of a themed caption: icon, control buttons and title. A part first
// takes its image or text, is then laid out or measured, and is drawn last, because Draw relies on
// the rectangles or widths stored by the step before. Bitmaps are drawn by DrawTransparent, which
// leaves out the colour of the bitmap's top-left pixel. HitTest yields a hit code, and ButtonOfHit
// turns such a code into the index that SetPressed and SetHot take. The last two functions cut a
// bitmap into state images and swap them in only once the new list is complete.
void DrawTransparent(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& src_in) {
    BITMAP info{};
    if (!bitmap || !GetObject(bitmap, sizeof info, &info))
        return;
    RECT src = src_in;
    // An all-zero source rectangle stands for the whole bitmap; CNIcon::Draw passes that, while
    // CNControlBtns::Draw passes a single cell.
    if (src.left == 0 && src.top == 0 && src.right == 0 && src.bottom == 0)
        src = {0, 0, info.bmWidth, info.bmHeight};
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    HDC image = CreateCompatibleDC(dc);
    HGDIOBJ old_image = SelectObject(image, bitmap);
    // The key is pixel (0,0) of the whole bitmap, not of src, so all cells of a button strip share
    // one key colour.
    const COLORREF key = GetPixel(image, 0, 0);
    // The mask: white where the source has the key colour, black elsewhere, at the destination size.
    HDC mask_dc = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(dw, dh, 1, 1, nullptr);
    HGDIOBJ old_mask = SelectObject(mask_dc, mask);
    // COLORONCOLOR drops surplus pixels instead of combining them. The mask and the image use the
    // same mode and sizes, so the mask's edges line up with the image.
    const int mode = SetStretchBltMode(mask_dc, COLORONCOLOR);
    // In a colour-to-monochrome copy GDI turns pixels equal to the source DC's background colour
    // white and the rest black, so the key has to be the background for this copy.
    const COLORREF old_image_bk = SetBkColor(image, key);
    StretchBlt(mask_dc, 0, 0, dw, dh, image, src.left, src.top, sw, sh, SRCCOPY);
    SetBkColor(image, old_image_bk);
    SetStretchBltMode(mask_dc, mode);
    const int dest_mode = SetStretchBltMode(dc, COLORONCOLOR);
    // The mask's white (key) bits must keep the destination through the AND: white background,
    // black text while the mask is copied onto colour.
    const COLORREF old_text = SetTextColor(dc, RGB(0, 0, 0));
    const COLORREF old_bk = SetBkColor(dc, RGB(255, 255, 255));
    // With D on the destination and S in the image, this leaves D^S. The AND keeps it under white
    // mask bits and gives 0 under black ones, and the last XOR yields D or S. For D = 0x0F and S =
    // 0x35: 0x3A, then 0x3A or 0, then 0x0F or 0x35.
    StretchBlt(dc, dest.left, dest.top, dw, dh, image, src.left, src.top, sw, sh, SRCINVERT);
    BitBlt(dc, dest.left, dest.top, dw, dh, mask_dc, 0, 0, SRCAND);
    StretchBlt(dc, dest.left, dest.top, dw, dh, image, src.left, src.top, sw, sh, SRCINVERT);
    SetTextColor(dc, old_text);
    SetBkColor(dc, old_bk);
    SetStretchBltMode(dc, dest_mode);
    // Bitmaps leave their DC before anything is deleted: DeleteObject fails on a bitmap that is
    // still selected.
    SelectObject(mask_dc, old_mask);
    DeleteObject(mask);
    DeleteDC(mask_dc);
    SelectObject(image, old_image);
    DeleteDC(image);
}

LOGFONTA CaptionMenuFont(bool enlarged) {
    NONCLIENTMETRICS metrics;
    metrics.cbSize = 340;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    LOGFONTA font = metrics.lfMenuFont;
    // A negative lfHeight gives the character height and a positive one the cell height, so
    // growing means moving away from zero: -12 becomes -15, and 16 becomes 18.
    if (enlarged)
        font.lfHeight = font.lfHeight < 0 ? font.lfHeight - 3 : font.lfHeight + 2;
    return font;
}

// ---- icon ----

CNIcon::~CNIcon() {
    Free();
}

void CNIcon::Free() {
    // Without m_bOwns the handles are only forgotten, and destroying them stays with their owner.
    if (m_bOwns) {
        if (m_hIcon)
            DestroyIcon(m_hIcon);
        if (m_hBitmap)
            DeleteObject(m_hBitmap);
    }
    m_hIcon = nullptr;
    m_hBitmap = nullptr;
    m_nWidth = m_nHeight = 0;
}

void CNIcon::SetIcon(HICON icon) {
    Free();
    m_hIcon = icon;
    // The size is fixed at 16 whatever the icon's own size; DrawIconEx scales the icon to the
    // rectangle Layout makes from it.
    if (icon)
        m_nWidth = m_nHeight = 16;
}

void CNIcon::SetBitmap(HBITMAP bitmap) {
    Free();
    m_hBitmap = bitmap;
    BITMAP info{};
    // If the bitmap can't be read, the size stays at the zero set by Free and Layout places
    // nothing.
    if (bitmap && GetObject(bitmap, sizeof info, &info)) {
        m_nWidth = info.bmWidth;
        m_nHeight = info.bmHeight;
    }
}

// Returns the x where the icon ends, or strip.left when there is no image or the window has no
// system menu. The rectangle is cleared first, so Draw then skips the icon.
int CNIcon::Layout(const RECT& strip, DWORD style) {
    m_rect = {0, 0, 0, 0};
    if (m_nWidth <= 0 || m_nHeight <= 0 || !(style & WS_SYSMENU))
        return strip.left;
    // The + 1 puts an odd spare pixel above the image: a strip 25 high with a 16 high image gives
    // (25 - 16 + 1) / 2 = 5 above and 4 below.
    const int top = strip.top + (strip.bottom - strip.top - m_nHeight + 1) / 2;
    m_rect = {strip.left + 2, top, strip.left + 2 + m_nWidth, top + m_nHeight};
    return m_rect.right;
}

void CNIcon::Draw(CDC* dc) {
    if (m_rect.right <= m_rect.left)
        return;
    if (m_hIcon)
        DrawIconEx(dc->m_hDC, m_rect.left, m_rect.top, m_hIcon, m_rect.right - m_rect.left,
                   m_rect.bottom - m_rect.top, 0, nullptr, DI_NORMAL);
    else if (m_hBitmap)
        DrawTransparent(dc->m_hDC, m_hBitmap, m_rect, RECT{0, 0, 0, 0});
}

// ---- caption buttons ----

CNControlBtns::~CNControlBtns() {
    Free();
}

void CNControlBtns::Free() {
    if (m_hStrip && m_bOwns)
        DeleteObject(m_hStrip);
    m_hStrip = nullptr;
    m_nCellWidth = m_nCellHeight = 0;
}

int CNControlBtns::TakeBitmap(HBITMAP bitmap) {
    BITMAP info{};
    // The checks come before Free, so a bitmap that can't be read leaves the current strip in
    // place.
    if (!bitmap || !GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return 0;
    Free();
    m_hStrip = bitmap;
    m_bOwns = 0;
    // The strip is a grid of four columns and four rows: 84 x 80 pixels give cells of 21 x 20. A
    // side under 4 pixels gives a cell size of 0, and Layout then places no button.
    m_nCellWidth = info.bmWidth / 4;
    m_nCellHeight = info.bmHeight / 4;
    return 1;
}

int CNControlBtns::LoadFromResource(UINT id) {
    HBITMAP bitmap = LoadBitmap(SkinInstance(), MAKEINTRESOURCE(id));
    if (!bitmap || !TakeBitmap(bitmap)) {
        if (bitmap)
            DeleteObject(bitmap);
        return 0;
    }
    // TakeBitmap has just cleared this flag; it is set again because the bitmap was loaded here
    // and Free must delete it.
    m_bOwns = 1;
    return 1;
}

RECT CNControlBtns::Layout(const RECT& strip, DWORD style) {
    // Each layout starts from fresh buttons, so a hot or pressed state does not survive it.
    for (Button& b : m_buttons)
        b = Button{};
    if (m_nCellWidth <= 0 || m_nCellHeight <= 0 || !(style & WS_SYSMENU))
        return RECT{0, 0, 0, 0};
    const int top = strip.top + (strip.bottom - strip.top - m_nCellHeight + 1) / 2;
    int edge = strip.right;
    // Buttons are placed from right to left with 2 pixels to the right of each. With strip.right
    // at 200 and cells 20 wide, close takes 178 to 198, maximize 156 to 176 and minimize 134 to
    // 154, and the returned rectangle starts at 134.
    auto place = [&](Button& b, int state) {
        b.rect = {edge - 2 - m_nCellWidth, top, edge - 2, top + m_nCellHeight};
        b.state = state;
        edge = b.rect.left;
    };
    place(m_buttons[kClose], kNormal);
    // One of the two styles is enough to show both buttons; the one whose style is missing is
    // placed as disabled.
    if (style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
        place(m_buttons[kMax], (style & WS_MAXIMIZEBOX) ? kNormal : kDisabled);
        place(m_buttons[kMin], (style & WS_MINIMIZEBOX) ? kNormal : kDisabled);
    }
    return RECT{edge, strip.top, strip.right, strip.bottom};
}

int CNControlBtns::HitTest(POINT p) const {
    // The order must match the button indexes, as ButtonOfHit maps the same codes back. Disabled
    // buttons also report their code, since state is not checked.
    static const int kHits[3] = {20, 9, 8};  // HTCLOSE, HTMAXBUTTON, HTMINBUTTON
    for (int i = 0; i < 3; ++i)
        if (CRect(m_buttons[i].rect).PtInRect(p))
            return kHits[i];
    return 0;
}

int CNControlBtns::ButtonOfHit(int hit) {
    return hit == 20 ? kClose : hit == 9 ? kMax : hit == 8 ? kMin : -1;
}

void CNControlBtns::Draw(DWORD style, CDC* dc, BOOL active) {
    if (!m_hStrip)
        return;
    for (int i = 0; i < 3; ++i) {
        const Button& b = m_buttons[i];
        if (b.rect.right <= b.rect.left)
            continue;
        // Columns are picked by button and window style: close uses 3, maximize 1, minimize 0, and
        // column 2 serves whichever of the last two matches the window's maximized or minimized
        // state.
        int column = 3;
        if (i == kMax)
            column = (style & WS_MAXIMIZE) ? 2 : 1;
        else if (i == kMin)
            column = (style & WS_MINIMIZE) ? 2 : 0;
        // An inactive window uses row 3 for each button, whatever its state.
        const int row = active ? b.state : 3;
        RECT src{column * m_nCellWidth, row * m_nCellHeight, (column + 1) * m_nCellWidth, (row + 1) * m_nCellHeight};
        DrawTransparent(dc->m_hDC, m_hStrip, b.rect, src);
    }
}

void CNControlBtns::SetState(BOOL flag, int button, int state, HWND window, BOOL active) {
    if (button < 0 || button > 2)
        return;
    for (int i = 0; i < 3; ++i) {
        Button& b = m_buttons[i];
        // Disabled buttons keep their state. The others fall back to normal unless chosen with
        // flag set, so at most one is hot or pressed.
        if (b.state == kDisabled)
            continue;
        if (i == button)
            b.state = flag ? state : kNormal;
        else
            b.state = kNormal;
    }
    if (!window)
        return;
    // A window DC has its origin at the window's top-left corner, so it reaches the caption, which
    // a client DC does not.
    HDC wdc = GetWindowDC(window);
    if (!wdc)
        return;
    CDC* dc = CDC::FromHandle(wdc);
    Draw(static_cast<DWORD>(GetWindowLongPtr(window, GWL_STYLE)), dc, active);
    ReleaseDC(window, wdc);
}

void CNControlBtns::SetPressed(BOOL flag, int button, HWND window, BOOL active) {
    SetState(flag, button, kPressed, window, active);
}

void CNControlBtns::SetHot(BOOL flag, int button, HWND window, BOOL active) {
    SetState(flag, button, kHot, window, active);
}

// ---- title ----

CNText::~CNText() {
    if (m_font)
        DeleteObject(m_font);
}

void CNText::Prepare(int theme) {
    if (theme == 1) {
        // COLORREF is laid out as 0x00BBGGRR, so 0x0000CC is a red and 0xC00000 a blue.
        m_colors[0] = m_colors[1] = m_colors[2] = 0x0000CC;
        m_inactive = 0x808080;
    } else if (theme == 2 || theme == 3) {
        m_colors[0] = m_colors[1] = m_colors[2] = 0xFFE8E8;
        m_inactive = 0xC0C0C0;
    } else {
        m_colors[0] = 0x0000A0;
        m_colors[1] = 0xC00000;
        m_colors[2] = 0x000000;
        m_inactive = 0x808080;
    }
    if (m_font)
        DeleteObject(m_font);
    LOGFONTA lf = CaptionMenuFont(theme != 1 && theme != 2 && theme != 3);
    m_font = CreateFontIndirect(&lf);
    // Segment widths depend on the font, so a new font means measuring again.
    Measure();
}

void CNText::SetText(const std::string& text) {
    m_text = text;
    m_segments.clear();
    std::string piece;
    auto flush = [&] {
        const size_t first = piece.find_first_not_of(" \t\r\n");
        // A piece with nothing but whitespace is dropped: " A -- B " gives the two segments "A"
        // and "B".
        if (first != std::string::npos) {
            const size_t last = piece.find_last_not_of(" \t\r\n");
            m_segments.push_back({piece.substr(first, last - first + 1), 0});
        }
        piece.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A GBK lead byte carries its trail byte along, which may look like "-".
        if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) {
            piece += text.substr(i, 2);
            ++i;
        } else if (c == '-') {
            flush();
        } else {
            piece += static_cast<char>(c);
        }
    }
    // The last piece has no "-" after it and would be lost without this call.
    flush();
    Measure();
}

void CNText::Measure() {
    // Text may be set before Prepare has made a font; the widths are then filled in when Prepare
    // calls Measure.
    if (!m_font)
        return;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, m_font);
    auto width_of = [&](const std::string& s) {
        RECT r{0, 0, 0, 0};
        DrawText(dc, s.c_str(), static_cast<int>(s.size()), &r, DT_CALCRECT | DT_SINGLELINE);
        return static_cast<int>(r.right - r.left);
    };
    m_nSeparatorWidth = width_of(" - ");
    for (Segment& s : m_segments)
        s.width = width_of(s.text);
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Counts whole segments from the left. Widths 60, 40 and 50 with a separator of 10 need 60, 110
// and 170, so a width of 115 fits two.
int CNText::SegmentsThatFit(int width) const {
    int used = 0, n = 0;
    for (const Segment& s : m_segments) {
        const int next = used + (n ? m_nSeparatorWidth : 0) + s.width;
        if (next > width)
            break;
        used = next;
        ++n;
    }
    return n;
}

void CNText::Draw(const RECT& rect, BOOL active, CDC* dc) {
    const int width = rect.right - rect.left;
    if (width < 1 || m_segments.empty())
        return;
    const int n = SegmentsThatFit(width);
    if (n == 0)
        return;
    int run = 0;
    for (int i = 0; i < n; ++i)
        run += m_segments[i].width + (i ? m_nSeparatorWidth : 0);
    HDC hdc = dc->m_hDC;
    HGDIOBJ old_font = SelectObject(hdc, m_font);
    const int old_mode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF old_color = SetTextColor(hdc, m_colors[0]);
    // The run is centred in the rectangle: 110 pixels of text in 115 start 2 pixels from the left.
    int x = rect.left + (width - run) / 2;
    auto slot = [&](const std::string& s, int w, COLORREF c) {
        RECT r{x, rect.top, x + w, rect.bottom};
        SetTextColor(hdc, c);
        DrawText(hdc, s.c_str(), static_cast<int>(s.size()), &r, DT_VCENTER | DT_SINGLELINE);
        x += w;
    };
    for (int i = 0; i < n; ++i) {
        if (i)
            slot(" - ", m_nSeparatorWidth, active ? m_colors[2] : m_inactive);
        // The third and later segments share the colour at index 2, which separators use too.
        slot(m_segments[i].text, m_segments[i].width, active ? m_colors[std::min(i, 2)] : m_inactive);
    }
    SetTextColor(hdc, old_color);
    SetBkMode(hdc, old_mode);
    SelectObject(hdc, old_font);
}

// Cuts a row of four equal cells into an image list that the caller must destroy. The output sizes
// are written only on success.
HIMAGELIST CutStateImages(HBITMAP bitmap, COLORREF mask, int* cell_width, int* cell_height) {
    BITMAP info{};
    if (!bitmap || !GetObject(bitmap, sizeof info, &info) || info.bmWidth < 4 || info.bmHeight <= 0)
        return nullptr;
    // CLR_DEFAULT takes the mask colour from the top-left pixel, while CLR_NONE builds a list
    // without a mask.
    if (mask == CLR_DEFAULT) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        mask = GetPixel(dc, 0, 0);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    const int cw = info.bmWidth / 4, ch = info.bmHeight;
    HIMAGELIST list = ImageList_Create(cw, ch, ILC_COLOR24 | (mask == CLR_NONE ? 0 : ILC_MASK), 4, 0);
    if (!list)
        return nullptr;
    const int added = mask == CLR_NONE ? ImageList_Add(list, bitmap, nullptr) : ImageList_AddMasked(list, bitmap, mask);
    if (added < 0 || ImageList_GetImageCount(list) < 4) {
        ImageList_Destroy(list);
        return nullptr;
    }
    *cell_width = cw;
    *cell_height = ch;
    return list;
}

int ReplaceStateImages(HIMAGELIST& images, int& cell_width, int& cell_height, HBITMAP bitmap, COLORREF mask) {
    int cw = 0, ch = 0;
    HIMAGELIST list = CutStateImages(bitmap, mask, &cw, &ch);
    // The new list is complete before the old one is destroyed, so on failure the images and both
    // sizes stay as they were.
    if (!list)
        return 0;
    if (images)
        ImageList_Destroy(images);
    images = list;
    cell_width = cw;
    cell_height = ch;
    return 1;
}

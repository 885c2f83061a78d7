// The caption's quick bar and tool row: making buttons, layout, drawing and the pointer rules.
#include "skin/internal/caption_button_rows.h"

#include <algorithm>

#include "platform/controls/menu.h"
#include "platform/gfx/gdi.h"
#include "skin/internal/caption_parts.h"

// Two rows of caption buttons that share construction, text drawing and bounds, but keep state
// differently. A quick bar button holds one state value, while a tool row button holds flag bits,
// so there checked, hot and pressed can coexist. Layout assigns the rectangles that HitTest and
// Draw read, and starts by calling Clear. A click runs through Press, Drag and Release, with
// m_pressed holding the button's index in between. The methods that change button looks from the
// pointer return whether something changed and do no painting themselves.
CaptionButtonColors CNQuickBar::s_colors[4] = {
    {0x484848, 0x601010}, {0x4040C0, 0x0000C0}, {0x404080, 0x000080}, {0x808080, 0x808080}};

namespace {

// Tool text buttons use these whatever the theme: normal, checked or pressed, hot, disabled.
const CaptionButtonColors kToolRowColors[4] = {
    {0x484848, 0x601010}, {0x4040C0, 0x0000C0}, {0x404080, 0x000080}, {0x808080, 0x808080}};

// Draws an outline with its text inside and puts back each object and mode it changes in the DC.
void ButtonRowDrawText(CDC* dc, const CaptionButton& b, HFONT font, const CaptionButtonColors& c, bool shifted) {
    HDC hdc = dc->m_hDC;
    HPEN pen = CreatePen(PS_SOLID, 1, c.pen);
    HGDIOBJ old_pen = SelectObject(hdc, pen);
    // The null brush leaves the inside of the rounded box unfilled, so whatever was painted behind
    // the button shows through.
    HGDIOBJ old_brush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    RoundRect(hdc, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom, 5, 5);
    SelectObject(hdc, old_brush);
    SelectObject(hdc, old_pen);
    // The pen may be deleted here because the old one was selected back first; GDI does not delete
    // a pen that is still in a DC.
    DeleteObject(pen);
    HGDIOBJ old_font = SelectObject(hdc, font);
    const int old_mode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF old_color = SetTextColor(hdc, c.text);
    // The text moves within a copy of the rectangle, so a pressed button keeps its outline in
    // place and shifts its text by one pixel.
    CRect r(b.rect);
    if (shifted)
        r.OffsetRect(1, 1);
    DrawText(hdc, b.text.c_str(), static_cast<int>(b.text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetTextColor(hdc, old_color);
    SetBkMode(hdc, old_mode);
    SelectObject(hdc, old_font);
}

HFONT ButtonRowFont() {
    LOGFONTA lf = CaptionMenuFont(false);
    return CreateFontIndirect(&lf);
}

// UnionRect ignores empty rectangles, so buttons without a place add nothing, and an empty extra
// leaves just the buttons.
RECT ButtonRowBounds(const std::vector<std::unique_ptr<CaptionButton>>& buttons, const RECT& extra) {
    CRect all(extra);
    for (const auto& b : buttons)
        all.UnionRect(all, b->rect);
    return all;
}

}  // namespace

CaptionButton::~CaptionButton() {
    if (images)
        ImageList_Destroy(images);
}

// Makes a button sized from its text when image_file is null, otherwise from the cell size
// CutStateImages reports. Returns null if measuring, loading or cutting fails, and both Add
// methods turn that into -1.
std::unique_ptr<CaptionButton> MakeCaptionButton(UINT id, const std::string& text, const std::string& tip,
                                                 const char* image_file, HFONT font, bool masked,
                                                 UINT load_flags) {
    auto button = std::make_unique<CaptionButton>();
    button->id = id;
    button->text = text;
    button->tip = tip;
    if (!image_file) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{0, 0};
        const BOOL measured = GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        if (!measured)
            return nullptr;
        // The padding is 8 pixels on either side and 4 above and below: text measuring 40 by 13
        // gives a button of 56 by 21.
        button->width = size.cx + 16;
        button->height = size.cy + 8;
        return button;
    }
    auto* bitmap = static_cast<HBITMAP>(
        LoadImage(nullptr, image_file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION | load_flags));
    if (!bitmap)
        return nullptr;
    int cw = 0, ch = 0;
    button->images = CutStateImages(bitmap, masked ? CLR_DEFAULT : CLR_NONE, &cw, &ch);
    // The loaded bitmap is needed only for cutting and is deleted before the result is checked, so
    // the failure path does not leak it.
    DeleteObject(bitmap);
    if (!button->images)
        return nullptr;
    button->width = cw;
    button->height = ch;
    return button;
}

// ---- quick bar ----

CNQuickBar::CNQuickBar() : m_font(ButtonRowFont()) {}

CNQuickBar::~CNQuickBar() {
    DestroyOverflowPopup();
    m_buttons.clear();
    if (m_overflowImages)
        ImageList_Destroy(m_overflowImages);
    if (m_font)
        DeleteObject(m_font);
}

// The colours are static, so one call changes every quick bar. Draw indexes the table with the
// button's state value, so the order of entries must follow the state numbers.
void CNQuickBar::SetThemeColors(int theme) {
    if (theme == 2 || theme == 3) {
        s_colors[0] = {0xD0D0D0, 0xFFE8E8};
        s_colors[1] = {0xE0E0E0, 0xE8FFFF};
        s_colors[2] = {0xE0E0E0, 0xE8FFFF};
        s_colors[3] = {0xC0C0C0, 0xC0C0C0};
    } else {
        s_colors[0] = {0x484848, 0x601010};
        s_colors[1] = {0x4040C0, 0x0000C0};
        s_colors[2] = {0x404080, 0x000080};
        s_colors[3] = {0x808080, 0x808080};
    }
}

// Returns the new button's index, or -1 with the row unchanged. Its place comes from the next
// Layout.
int CNQuickBar::Add(UINT id, const std::string& text, const std::string& tip, const char* image_file) {
    auto button = MakeCaptionButton(id, text, tip, image_file, m_font, false, LR_DEFAULTSIZE);
    if (!button)
        return -1;
    m_buttons.push_back(std::move(button));
    return Count() - 1;
}

int CNQuickBar::Delete(int index) {
    if (index < 0 || index >= Count())
        return 0;
    m_buttons.erase(m_buttons.begin() + index);
    // Erasing shifts the later indices down, so a remembered press could point at a neighbour; it
    // is dropped instead of adjusted.
    m_pressed = -1;
    return 1;
}

void CNQuickBar::RemoveAll() {
    m_buttons.clear();
    m_pressed = -1;
    // With the buttons gone, Clear has only the overflow data left to reset: index, rectangle,
    // state and popup.
    Clear();
}

int CNQuickBar::SetOverflowImages(HBITMAP bitmap, COLORREF mask) {
    return ReplaceStateImages(m_overflowImages, m_nCellWidth, m_nCellHeight, bitmap, mask);
}

void CNQuickBar::DestroyOverflowPopup() {
    if (m_overflowPopup)
        DestroyMenu(m_overflowPopup);
    m_overflowPopup = nullptr;
}

void CNQuickBar::Clear() {
    for (auto& b : m_buttons) {
        b->rect = {0, 0, 0, 0};
        // State is a single value, so resetting a disabled button would enable it. Disabled
        // buttons therefore keep their state through each Layout.
        if (b->state != kDisabled)
            b->state = kNormal;
    }
    m_overflowIndex = -1;
    m_overflowRect = {0, 0, 0, 0};
    m_overflowState = kNormal;
    DestroyOverflowPopup();
}

// Packs buttons from the left, replaces those that do not fit with an overflow cell, then moves
// the row against the right edge. With an area from 0 to 100 and three buttons 30 wide, packing
// ends at 93, the shift is 7 and the buttons start at 8, 39 and 70. Returns the part in use, here
// 8 to 100, so the caller can give the rest to something else.
RECT CNQuickBar::Layout(const RECT& area) {
    Clear();
    if (m_buttons.empty() || area.right <= area.left)
        return RECT{0, 0, 0, 0};
    const int height = area.bottom - area.top;
    int x = area.left;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        CaptionButton& b = *m_buttons[i];
        // The one-pixel gap is not counted here. A button 30 wide in an area of 30 is placed at 1
        // to 31, and the shift of -1 then brings it back to 0 to 30.
        if (x + b.width > area.right) {
            int index = i;
            // Placed buttons are given up from the right until the overflow cell fits. In an area
            // of 70 with a cell 12 wide, the third 30-pixel button fails at x 62; 62 + 12 is still
            // too far, so the second is dropped and the cell starts at 31. The loop stops at index
            // 0 even if the cell is wider than the area.
            while (index > 0 && x + m_nCellWidth > area.right) {
                --index;
                x = m_buttons[index]->rect.left - 1;
                m_buttons[index]->rect = {0, 0, 0, 0};
            }
            m_overflowIndex = index;
            const int top = area.top + (height - m_nCellHeight + 1) / 2;
            m_overflowRect = {x, top, x + m_nCellWidth, top + m_nCellHeight};
            x = m_overflowRect.right;
            break;
        }
        // Adding one before halving puts an odd spare pixel above the button: 5 spare pixels
        // become 3 above and 2 below.
        const int top = area.top + (height - b.height + 1) / 2;
        b.rect = {x + 1, top, x + 1 + b.width, top + b.height};
        x = b.rect.right;
    }
    // The row ends at the area's right edge.
    const int shift = area.right - x;
    int left = area.right;
    for (auto& b : m_buttons)
        if (b->rect.right > b->rect.left) {
            // Buttons hidden behind the overflow cell are skipped, since their empty rectangles
            // must stay zero.
            b->rect.left += shift, b->rect.right += shift;
            left = std::min<int>(left, b->rect.left);
        }
    if (m_overflowIndex >= 0) {
        m_overflowRect.left += shift, m_overflowRect.right += shift;
        left = std::min<int>(left, m_overflowRect.left);
        m_overflowPopup = CreatePopupMenu();
        // The popup carries the button ids, so TrackOverflow can return the chosen command without
        // a lookup.
        for (int i = m_overflowIndex; i < count; ++i)
            AppendMenu(m_overflowPopup, MF_STRING, m_buttons[i]->id, m_buttons[i]->text.c_str());
    }
    return RECT{left, area.top, area.right, area.bottom};
}

// Returns a button index, kOverflowHit for the overflow cell, or -1. Press indexes m_buttons with
// any hit that is not negative, so kOverflowHit has to stay below zero, and apart from -1.
int CNQuickBar::HitTest(POINT p) const {
    const int shown = m_overflowIndex >= 0 ? m_overflowIndex : Count();
    for (int i = 0; i < shown; ++i)
        if (CRect(m_buttons[i]->rect).PtInRect(p))
            return i;
    if (m_overflowIndex >= 0 && CRect(m_overflowRect).PtInRect(p))
        return kOverflowHit;
    return -1;
}

void CNQuickBar::Draw(CDC* dc, BOOL active) {
    const int shown = m_overflowIndex >= 0 ? m_overflowIndex : Count();
    for (int i = 0; i < shown; ++i) {
        const CaptionButton& b = *m_buttons[i];
        if (b.rect.right <= b.rect.left)
            continue;
        // The state doubles as image number and colour index. An inactive caption draws everything
        // as disabled without touching the stored states.
        const int state = active ? b.state : kDisabled;
        if (b.images)
            ImageList_Draw(b.images, state, dc->m_hDC, b.rect.left, b.rect.top, ILD_TRANSPARENT);
        else
            ButtonRowDrawText(dc, b, m_font, s_colors[state], state == kPressed);
    }
    if (m_overflowIndex >= 0 && m_overflowImages)
        ImageList_Draw(m_overflowImages, active ? m_overflowState : kDisabled, dc->m_hDC, m_overflowRect.left,
                       m_overflowRect.top, ILD_TRANSPARENT);
}

// While a button is held, no button state changes here and the overflow cell goes back to normal,
// so nothing else lights up during a drag.
bool CNQuickBar::Hover(POINT p) {
    const int hit = m_pressed >= 0 ? -1 : HitTest(p);
    bool changed = false;
    for (int i = 0; i < Count(); ++i) {
        CaptionButton& b = *m_buttons[i];
        if (b.state == kDisabled || m_pressed >= 0)
            continue;
        const int want = i == hit ? kHot : kNormal;
        changed |= b.state != want;
        b.state = want;
    }
    const int overflow = hit == kOverflowHit ? kHot : kNormal;
    changed |= m_overflowState != overflow;
    m_overflowState = overflow;
    return changed;
}

bool CNQuickBar::Press(POINT p) {
    const int hit = HitTest(p);
    if (hit < 0 || m_buttons[hit]->state == kDisabled)
        return false;
    m_pressed = hit;
    m_buttons[hit]->state = kPressed;
    return true;
}

// The held button looks pressed only while the pointer is over it. Release reads that same state,
// so dragging off and letting go cancels the click.
bool CNQuickBar::Drag(POINT p) {
    if (m_pressed < 0)
        return false;
    const int want = HitTest(p) == m_pressed ? kPressed : kNormal;
    CaptionButton& b = *m_buttons[m_pressed];
    const bool changed = b.state != want;
    b.state = want;
    return changed;
}

UINT CNQuickBar::Release() {
    if (m_pressed < 0)
        return 0;
    const CaptionButton& b = *m_buttons[m_pressed];
    // The id has to be read before the loop below resets the states. A result of 0 means no
    // command.
    const UINT id = b.state == kPressed ? b.id : 0;
    m_pressed = -1;
    for (auto& button : m_buttons)
        if (button->state != kDisabled)
            button->state = kNormal;
    return id;
}

UINT CNQuickBar::TrackOverflow(HWND owner, POINT screen) {
    if (!m_overflowPopup)
        return 0;
    // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed, and
    // TPM_NONOTIFY keeps menu notifications from the owner.
    return static_cast<UINT>(
        TrackPopupMenu(m_overflowPopup, TPM_RETURNCMD | TPM_NONOTIFY, screen.x, screen.y, 0, owner, nullptr));
}

RECT CNQuickBar::BoundingRect() const {
    return ButtonRowBounds(m_buttons, m_overflowRect);
}

// The buttons are held by unique_ptr, so the pointer stays good when others are added, but not
// after its own button is removed.
const CaptionButton* CNQuickBar::ButtonById(UINT id) const {
    for (const auto& b : m_buttons)
        if (b->id == id)
            return b.get();
    return nullptr;
}

// ---- tool row ----

CNToolBar::CNToolBar() : m_font(ButtonRowFont()) {}

CNToolBar::~CNToolBar() {
    m_buttons.clear();
    if (m_background)
        DeleteObject(m_background);
    if (m_font)
        DeleteObject(m_font);
}

int CNToolBar::Add(UINT id, const std::string& text, const std::string& tip, const char* image_file) {
    auto button = MakeCaptionButton(id, text, tip, image_file, m_font, true, 0);
    if (!button)
        return -1;
    // 7 sets all three bits that Release tests: 1 makes a click change the check, 2 makes the
    // check exclusive, 4 lets a second click clear it.
    button->style = 7;
    m_buttons.push_back(std::move(button));
    return Count() - 1;
}

void CNToolBar::RemoveAll() {
    m_buttons.clear();
    m_pressed = -1;
}

int CNToolBar::IsChecked(UINT id) const {
    const CaptionButton* b = ButtonById(id);
    return b && (b->flags & kChecked) ? 1 : 0;
}

// Checks one button and unchecks all the others, whatever their style. An id that is not in the
// row unchecks everything, while a disabled target changes nothing.
bool CNToolBar::Check(UINT id) {
    const CaptionButton* target = ButtonById(id);
    if (target && (target->flags & kDisabled))
        return false;
    bool changed = false;
    for (auto& b : m_buttons) {
        const int want = b->id == id ? (b->flags | kChecked) : (b->flags & ~kChecked);
        changed |= want != b->flags;
        b->flags = want;
    }
    return changed;
}

// On 1 the row owns the bitmap and deletes it later; on 0 it stays with the caller and the old
// background is kept.
int CNToolBar::SetBackground(HBITMAP bitmap, int mode) {
    BITMAP info{};
    if (!bitmap || !GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return 0;
    if (m_background)
        DeleteObject(m_background);
    m_background = bitmap;
    m_nBkWidth = info.bmWidth;
    m_nBkHeight = info.bmHeight;
    m_nBkMode = mode;
    return 1;
}

int CNToolBar::Height() const {
    if (m_background)
        return m_nBkHeight;
    return m_buttons.empty() ? 0 : 25;
}

void CNToolBar::Clear() {
    for (auto& b : m_buttons) {
        b->rect = {0, 0, 0, 0};
        // Only the pointer's marks go; the checked and disabled flags outlive a new layout.
        b->flags &= ~(kPressed | kHot);
    }
    m_band = {0, 0, 0, 0};
    m_pressed = -1;
}

// Starts 8 pixels in and leaves 3 between buttons: widths 40 and 50 in a band at 0 give 8 to 48
// and 51 to 101. There is no overflow, so the band's right edge is not consulted.
void CNToolBar::Layout(const RECT& band) {
    Clear();
    m_band = band;
    int x = band.left + 8;
    const int height = band.bottom - band.top;
    for (auto& b : m_buttons) {
        const int top = band.top + (height - b->height + 1) / 2;
        b->rect = {x, top, x + b->width, top + b->height};
        x = b->rect.right + 3;
    }
}

int CNToolBar::HitTest(POINT p) const {
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (CRect(m_buttons[i]->rect).PtInRect(p))
            return static_cast<int>(i);
    return -1;
}

void CNToolBar::DrawBackground(CDC* dc, const RECT& band) {
    const CRect b(band);
    if (b.IsRectEmpty())
        return;
    if (!m_background) {
        FillRect(dc->m_hDC, &b, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    HDC hdc = dc->m_hDC;
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, m_background);
    const int W = m_nBkWidth, H = m_nBkHeight, bw = b.Width(), bh = b.Height();
    // n is how much of the bitmap can be shown at its own width, so the modes below also work when
    // the band is narrower than the bitmap.
    const int n = std::min(W, bw);
    auto piece = [&](int dx, int dw, int sx, int sw) {
        if (dw > 0 && sw > 0)
            StretchBlt(hdc, dx, b.top, dw, bh, mem, sx, 0, sw, H, SRCCOPY);
    };
    switch (m_nBkMode) {
        case 1: {
            // The pattern is stretched to the band's height first, as every piece is.
            HBITMAP scaled = CreateCompatibleBitmap(hdc, W, bh);
            HDC sdc = CreateCompatibleDC(hdc);
            HGDIOBJ sold = SelectObject(sdc, scaled);
            StretchBlt(sdc, 0, 0, W, bh, mem, 0, 0, W, H, SRCCOPY);
            SelectObject(sdc, sold);
            DeleteDC(sdc);
            HBRUSH brush = CreatePatternBrush(scaled);
            POINT old_org;
            // Pattern brushes are aligned to the DC's brush origin, so it is moved to the band's
            // corner to start the first tile there, and restored after the fill.
            SetBrushOrgEx(hdc, b.left, b.top, &old_org);
            FillRect(hdc, &b, brush);
            SetBrushOrgEx(hdc, old_org.x, old_org.y, nullptr);
            DeleteObject(brush);
            DeleteObject(scaled);
            break;
        }
        case 2:
            piece(b.left, bw, 0, W);
            break;
        case 3:
            // The bitmap's right end keeps its width and its first column fills the rest. With a
            // bitmap of 100 and a band of 300, the end covers 200 to 300 and column 0 is repeated
            // from 0 to 199.
            piece(b.right - n, n, W - n, n);
            for (int x = b.left; x < b.right - n; ++x)
                piece(x, 1, 0, 1);
            break;
        case 4:
            // The mirror of mode 3: the left end keeps its width and the last column shown is
            // repeated up to the right edge.
            piece(b.left, n, 0, n);
            for (int x = b.left + n; x < b.right; ++x)
                piece(x, 1, n - 1, 1);
            break;
        case 5: {
            // Both ends are kept and the column at half fills the middle. An odd width gives its
            // extra pixel to the right: n of 101 splits into 50 and 51.
            const int half = n / 2;
            piece(b.left, half, 0, half);
            piece(b.right - (n - half), n - half, W - (n - half), n - half);
            for (int x = b.left + half; x < b.right - (n - half); ++x)
                piece(x, 1, half, 1);
            break;
        }
        default:
            BitBlt(hdc, b.left, b.top, bw, bh, mem, 0, 0, SRCCOPY);
            break;
    }
    SelectObject(mem, old);
    DeleteDC(mem);
}

void CNToolBar::Draw(CDC* dc, BOOL active) {
    for (const auto& bp : m_buttons) {
        const CaptionButton& b = *bp;
        if (b.rect.right <= b.rect.left)
            continue;
        const bool disabled = !active || (b.flags & kDisabled);
        const bool down = (b.flags & (kChecked | kPressed)) != 0;
        // Disabled wins over down, and down wins over hot, so a checked button under the pointer
        // still shows image 1.
        const int image = disabled ? 3 : down ? 1 : (b.flags & kHot) ? 2 : 0;
        if (b.images)
            ImageList_Draw(b.images, image, dc->m_hDC, b.rect.left, b.rect.top, ILD_TRANSPARENT);
        else
            ButtonRowDrawText(dc, b, m_font, kToolRowColors[disabled ? 3 : down ? 1 : (b.flags & kHot) ? 2 : 0],
                              down && !disabled);
    }
}

bool CNToolBar::Hover(POINT p) {
    const int hit = HitTest(p);
    bool changed = false;
    for (int i = 0; i < Count(); ++i) {
        CaptionButton& b = *m_buttons[i];
        const int want = (i == hit && !(b.flags & kDisabled)) ? (b.flags | kHot) : (b.flags & ~kHot);
        changed |= want != b.flags;
        b.flags = want;
    }
    return changed;
}

bool CNToolBar::Press(POINT p) {
    const int hit = HitTest(p);
    if (hit < 0 || (m_buttons[hit]->flags & kDisabled))
        return false;
    m_pressed = hit;
    // The hot mark is taken off on pressing; the other flags, such as checked, stay.
    m_buttons[hit]->flags = (m_buttons[hit]->flags | kPressed) & ~kHot;
    return true;
}

bool CNToolBar::Drag(POINT p) {
    if (m_pressed < 0)
        return false;
    CaptionButton& b = *m_buttons[m_pressed];
    const int want = HitTest(p) == m_pressed ? (b.flags | kPressed) : (b.flags & ~kPressed);
    const bool changed = want != b.flags;
    b.flags = want;
    return changed;
}

// Reports a click only if the button under the pointer still carries kPressed, which Drag removes
// when the pointer leaves. id and checked are written only when the result is true.
bool CNToolBar::Release(POINT p, UINT* id, int* checked) {
    const int pressed = m_pressed;
    m_pressed = -1;
    const int hit = HitTest(p);
    // If the pointer ended elsewhere, the button that was held must lose its mark here, since the
    // code below only clears the one that was hit.
    if (pressed >= 0 && hit != pressed)
        m_buttons[pressed]->flags &= ~kPressed;
    if (hit < 0 || !(m_buttons[hit]->flags & kPressed) || (m_buttons[hit]->flags & kDisabled))
        return false;
    CaptionButton& b = *m_buttons[hit];
    b.flags &= ~kPressed;
    // Style 7 checks on one click and unchecks on the next, style 3 stays checked when clicked
    // again, and both uncheck all others. Style 1 toggles by itself, and an even style leaves the
    // check alone.
    if (b.style & 1) {
        if (b.style & 2) {
            if (!(b.flags & kChecked))
                b.flags |= kChecked;
            else if (b.style & 4)
                b.flags &= ~kChecked;
            for (auto& other : m_buttons)
                if (other.get() != &b)
                    other->flags &= ~kChecked;
        } else {
            b.flags ^= kChecked;
        }
    }
    *id = b.id;
    *checked = (b.flags & kChecked) ? 1 : 0;
    return true;
}

RECT CNToolBar::BoundingRect() const {
    return ButtonRowBounds(m_buttons, RECT{0, 0, 0, 0});
}

const CaptionButton* CNToolBar::ButtonById(UINT id) const {
    for (const auto& b : m_buttons)
        if (b->id == id)
            return b.get();
    return nullptr;
}

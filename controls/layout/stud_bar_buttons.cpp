// The caption buttons of the docking bars and the caption painter they share.
#include <algorithm>

#include "controls/layout/stud_bar.h"
#include "controls/layout/stud_bar_internal.h"
#include "platform/controls/text_cut.h"
#include "platform/controls/tooltip.h"

namespace {

// Draws caption buttons inside the owner's non-client area and tracks hovering over them.
// DrawBarCaption paints the background and the shortened title, then places each button, sets its
// colours and draws it; until that has run, the rectangles used for hit tests are not set.
// UpdateHover changes a button's state, invalidates its part of the frame and switches the tip in
// the tooltip window both buttons use. The shade helper clamps each channel, so adding 40 to 230
// gives 255 instead of wrapping.
COLORREF StudButtonShade(COLORREF c, int by) {
    auto channel = [by](int v) { return static_cast<BYTE>(std::clamp(v + by, 0, 255)); };
    return RGB(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

// Draws the pin's strokes: each group starts with a move and goes on with lines.
void StudButtonStrokes(CDC* dc, const CRect& rect, COLORREF color, std::initializer_list<std::initializer_list<POINT>> groups) {
    CPen pen(PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    // Points are offsets from the button's top left. LineTo leaves out its end pixel, so the last
    // point of a group lies one past the last pixel drawn.
    for (const auto& group : groups) {
        bool first = true;
        for (POINT p : group) {
            if (first)
                dc->MoveTo(rect.left + p.x, rect.top + p.y);
            else
                dc->LineTo(rect.left + p.x, rect.top + p.y);
            first = false;
        }
    }
    dc->SelectObject(old);
}

}  // namespace

// Adds the offset between the window's corner and the client origin, both taken in screen
// co-ordinates. With the window at (100, 100) and the client origin at (104, 122), client point
// (10, -12) becomes window point (14, 10).
CPoint BarClientToWindow(CWnd* wnd, CPoint client) {
    CRect window;
    wnd->GetWindowRect(&window);
    CPoint origin(0, 0);
    wnd->ClientToScreen(&origin);
    return CPoint(client.x + origin.x - window.left, client.y + origin.y - window.top);
}

// ---- CSDrawButton ----

void CSDrawButton::Redraw(CDC* dc) {
    if (!dc) {
        if (!m_pOwner || !m_pOwner->m_hWnd)
            return;
        // RedrawWindow takes client co-ordinates, also for the frame.
        CPoint origin = BarClientToWindow(m_pOwner, CPoint(0, 0));
        CRect r = m_rect;
        r.OffsetRect(-origin.x, -origin.y);
        // Only invalidates, so painting happens later; UpdateHover relies on this, as it sets the
        // new state after calling Redraw.
        m_pOwner->RedrawWindow(&r, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_INVALIDATE);
        return;
    }
    DrawFrame(dc);
    DrawFace(dc);
}

void CSDrawButton::DrawFrame(CDC* dc) {
    const COLORREF light = 0xC8C8C8, dark = 0x646464;
    // Swapping the light and dark edges makes the button look sunken.
    if (m_nState == kPressed)
        dc->Draw3dRect(&m_rect, dark, light);
    else
        dc->Draw3dRect(&m_rect, light, dark);
}

void CSDrawButton::DrawFace(CDC* dc) {
    CRect face = m_rect;
    face.DeflateRect(1, 1);
    dc->FillSolidRect(&face, 0x969696);
}

// ---- Icon buttons ----

void CSIconDrawButton::DrawFrame(CDC* dc) {
    if (m_nState == kNormal)
        return;
    CBrush frame(StudButtonShade(m_crBack, -40));
    dc->FrameRect(&m_rect, &frame);
}

void CSIconDrawButton::DrawFace(CDC* dc) {
    if (m_nState == kNormal)
        return;
    CRect face = m_rect;
    face.DeflateRect(1, 1);
    dc->FillSolidRect(&face, StudButtonShade(m_crBack, 40));
}

bool CSIconDrawButton::UpdateHover(int x, int y) {
    const bool in = m_rect.PtInRect(CPoint(x, y)) != 0;
    // Nothing changes while the pointer stays on the same side. A pressed button counts as inside,
    // so it stays pressed until the pointer leaves.
    if (in == (m_nState != kNormal))
        return in;
    Redraw(nullptr);
    if (m_hToolTip && ::IsWindow(m_hToolTip) && m_pOwner && m_pOwner->m_hWnd) {
        if (in) {
            TOOLINFO ti;
            ti.hwnd = m_pOwner->m_hWnd;
            ti.uId = 0;
            ::SendMessage(m_hToolTip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
            ti.uFlags = TTF_IDISHWND;
            // The tool id is the owner window for both buttons, so the previous tool has to be
            // deleted before this button's text is added.
            ti.uId = reinterpret_cast<UINT_PTR>(m_pOwner->m_hWnd);
            ::SendMessage(m_hToolTip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
            ti.lpszText = m_strTip.data();
            ::SendMessage(m_hToolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
            ::SendMessage(m_hToolTip, TTM_ACTIVATE, TRUE, 0);
        } else {
            ::SendMessage(m_hToolTip, TTM_ACTIVATE, FALSE, 0);
        }
    }
    m_nState = in ? kHover : kNormal;
    return in;
}

void CSIconCloseDrawButton::DrawFace(CDC* dc) {
    CSIconDrawButton::DrawFace(dc);
    // 7.5 points at 96 DPI whatever the device's resolution: the glyph keeps its pixel size.
    const int dpi = std::max(1, dc->GetDeviceCaps(LOGPIXELSX));
    CFont marlett;
    // At 96 DPI the size is 75 tenths of a point, or 10 pixels; at 192 DPI it is 37, which is
    // again about 10 pixels.
    marlett.CreatePointFont(75 * 96 / dpi, "Marlett", dc);
    CFont* old = dc->SelectObject(&marlett);
    const int old_mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF old_color = dc->SetTextColor(m_crGlyph);
    dc->TextOut(m_rect.left + 2, m_rect.top + 2, "r", 1);
    dc->SetTextColor(old_color);
    dc->SetBkMode(old_mode);
    dc->SelectObject(old);
}

void CSIconVStudDrawButton::DrawFace(CDC* dc) {
    CSIconDrawButton::DrawFace(dc);
    StudButtonStrokes(dc, m_rect, m_crGlyph,
                      {{{4, 8}, {4, 2}, {8, 2}, {8, 8}}, {{7, 2}, {7, 8}}, {{2, 8}, {11, 8}}, {{6, 8}, {6, 12}}});
}

void CSIconHStudDrawButton::DrawFace(CDC* dc) {
    CSIconDrawButton::DrawFace(dc);
    StudButtonStrokes(dc, m_rect, m_crGlyph,
                      {{{5, 4}, {11, 4}, {11, 8}, {5, 8}}, {{5, 7}, {11, 7}}, {{5, 2}, {5, 11}}, {{1, 6}, {5, 6}}});
}

HWND MakeCaptionButtonTips(CWnd* owner, CSIconDrawButton& close, CSIconDrawButton& pin) {
    HWND tooltip = ::CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, "", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
                                    0, 0, owner->m_hWnd, nullptr, nullptr, nullptr);
    close.SetOwner(owner);
    close.SetToolTip(tooltip, "关闭");
    pin.SetOwner(owner);
    pin.SetToolTip(tooltip, "自动隐藏");
    return tooltip;
}

// ---- The caption ----

std::string CSStudBar::FitCaptionTitle(CDC* dc, const std::string& title, int width) {
    std::string text = title;
    bool cut = false;
    for (int step = 0; step < 10 && !text.empty() && dc->GetTextExtent(text).cx > width; ++step) {
        // GbkPrev gives the start of the last character, so a two-byte GBK character is removed
        // whole; an empty title ends the loop.
        text.resize(qvp::GbkPrev(text, text.size()));
        cut = true;
    }
    if (cut) {
        text.resize(qvp::GbkPrev(text, text.size()));
        text += "...";
    }
    return text;
}

void DrawBarCaption(CDC* dc, const std::string& text, CFont* font, CSIconDrawButton* pin, CSIconDrawButton* close,
                    BOOL active, BOOL framed, CRect rect) {
    const COLORREF back = active ? kBarCaptionActive : kBarCaptionInactive;
    const COLORREF fore = active ? RGB(255, 255, 255) : RGB(0, 0, 0);
    dc->FillSolidRect(&rect, back);
    if (framed)
        dc->FrameRect(&rect, CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))));

    // A font that was never created leaves the DC's own font in place.
    CFont* old_font = font && font->GetSafeHandle() ? dc->SelectObject(font) : nullptr;
    const int old_mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF old_color = dc->SetTextColor(fore);
    CRect text_rect = rect;
    text_rect.DeflateRect(2, 2);
    text_rect.left += 4;
    std::string title = CSStudBar::FitCaptionTitle(dc, text, text_rect.Width() - 30);
    dc->DrawText(title, &text_rect, DT_SINGLELINE | DT_VCENTER);
    dc->SetTextColor(old_color);
    dc->SetBkMode(old_mode);
    if (old_font)
        dc->SelectObject(old_font);

    CRect band = text_rect;
    band.DeflateRect(0, 2);
    // With a 22-pixel caption the text area is 18 high and the buttons are 14 by 14. The close
    // button takes the right end, and the pin follows 2 pixels to its left.
    const int side = band.Height();
    CSIconDrawButton* buttons[] = {close, pin};
    int right = band.right - 2;
    for (CSIconDrawButton* button : buttons) {
        if (button) {
            button->m_rect = CRect(right - side, band.top, right, band.top + side);
            button->m_crBack = back;
            button->m_crGlyph = fore;
            button->Redraw(dc);
        }
        // Runs for a null button too, so the pin keeps its place when there is no close button.
        right -= side + 2;
    }
}

// The pie chart: shares, legend and pie layout, slices run counter-clockwise from three o'clock.
#include "controls/layout/pie_wnd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/layout/library_module_internal.h"
#include "platform/afx/wnd_dc.h"

// Takes the item values through three steps: CalcPieItem turns them into shares of their sum,
// CalcClient splits the client area between legend and pie, and PieLayOut turns the shares into
// slices with angles and end points. DrawPie and HitTest both go through GetPieRect and PieLayOut,
// so a point is matched against the same slices that are painted. Items may be added before the
// window exists, as the layout is then worked out in OnCreate. The memory bitmap is made again at
// each resize, and OnPaint draws straight to the window when there is none.
IMPLEMENT_DYNAMIC(CSPieWnd, CWnd)

namespace {

constexpr double kPiePi = 3.14159265358979323846;

// The height of "A" in the font.
int PieLetterHeight(CDC& dc, CFont& font) {
    CFont* old = dc.SelectObject(&font);
    const int h = dc.GetTextExtent("A", 1).cy;
    // The font goes back out of the DC, since a font still selected into a DC must not be deleted
    // and SetLabelFont may replace it later.
    dc.SelectObject(old);
    return h;
}

// One slice as drawn: its index, its end point and the angles it runs between.
struct PieDrawnSlice {
    // Position in the item list, not among the drawn slices: the two differ once a thin slice is
    // left out.
    int index;
    POINT from, to;
    double a0, a1;
};

struct PieGeometry {
    CRect square;
    int cx = 0, cy = 0, r = 0;
    std::vector<PieDrawnSlice> slices;
};

POINT PiePointAt(int cx, int cy, int r, double a) {
    // The sine is subtracted because y grows downwards on the screen. With centre (100, 100),
    // radius 50 and a quarter turn the point is (100, 50), straight above the centre.
    return POINT{static_cast<int>(cx + r * std::cos(a)), static_cast<int>(cy - r * std::sin(a))};
}

// The slices that are drawn: one whose end lies within a pixel of the previous drawn end (for
// the first: of the centre) is left out and its angle goes to the next one drawn. The first
// starts at angle 0 on the circle, so that a slice ending there again is a full disc.
PieGeometry PieLayOut(const std::vector<CSPieWnd::PieItem>& items, CRect square) {
    PieGeometry g;
    g.square = square;
    g.cx = (square.left + square.right) / 2;
    g.cy = (square.top + square.bottom) / 2;
    g.r = std::min(square.Width(), square.Height()) / 2;
    POINT previous{g.cx, g.cy};
    // Shares of 0.25 and 0.75 give a first slice from three o'clock to twelve o'clock (angles 0 to
    // pi/2) and a second from there round to three o'clock again (pi/2 to 2 pi).
    POINT start = PiePointAt(g.cx, g.cy, g.r, 0.0);
    double start_angle = 0, sum = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        sum += items[i].share;
        const double a = 2 * kPiePi * sum;
        const POINT end = PiePointAt(g.cx, g.cy, g.r, a);
        // A skipped item leaves start, previous and start_angle alone, which is how the next drawn
        // slice takes over its angle. The share is already in the sum, so later ends stay where
        // they belong.
        if (std::abs(end.x - previous.x) <= 1 && std::abs(end.y - previous.y) <= 1)
            continue;
        g.slices.push_back({static_cast<int>(i), start, end, start_angle, a});
        previous = start = end;
        start_angle = a;
    }
    return g;
}

// Whether a box lies in a slice: each corner within the radius and between the slice's angles.
bool PieSliceHolds(const PieGeometry& g, const PieDrawnSlice& s, const CRect& box) {
    // The small tolerance takes up rounding in the summed shares. A full disc has no edges for a
    // text to cross, so the corners are not looked at.
    if (s.a1 - s.a0 >= 2 * kPiePi - 1e-9)
        return true;
    for (const CPoint& p : {box.TopLeft(), CPoint(box.right, box.top), box.BottomRight(), CPoint(box.left, box.bottom)}) {
        const double dx = p.x - g.cx, dy = g.cy - p.y;
        if (dx * dx + dy * dy > static_cast<double>(g.r) * g.r)
            return false;
        double a = std::atan2(dy, dx);
        // atan2 answers from -pi to pi, while slice angles run from 0 to 2 pi. A corner straight
        // below the centre comes as -pi/2 and becomes 3 pi/2, which a slice from pi to 2 pi then
        // holds.
        if (a < s.a0)
            a += 2 * kPiePi;
        if (a < s.a0 || a > s.a1)
            return false;
    }
    return true;
}

// The vertical shift dy applies to the box and to both end points, so the slice keeps its shape.
// Pie draws counter-clockwise from the first point to the second, and the whole ellipse when the
// two coincide.
void PieSlice(CDC* dc, const PieGeometry& g, const PieDrawnSlice& s, int dy) {
    dc->Pie(g.square.left, g.square.top + dy, g.square.right, g.square.bottom + dy, s.from.x, s.from.y + dy,
            s.to.x, s.to.y + dy);
}

}  // namespace

CSPieWnd::CSPieWnd()
    : m_crBack(GetSysColor(COLOR_BTNFACE)),
      m_crTitleText(GetSysColor(COLOR_WINDOWTEXT)),
      m_crLabelText(GetSysColor(COLOR_WINDOWTEXT)) {
    const LOGFONTA lf = QvControlsSmallSongFont();
    m_fontTitle.CreateFontIndirect(&lf);
    m_fontLabel.CreateFontIndirect(&lf);
}

// The window must go while this class's overrides still receive its messages, and the buffer after
// it, since a message handled during the destruction could still use it.
CSPieWnd::~CSPieWnd() {
    if (m_hWnd)
        DestroyWindow();
    ClearMemDC();
}

BOOL CSPieWnd::PreCreateWindow(CREATESTRUCT& cs) {
    // No background brush: the memory bitmap covers the whole client area.
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), nullptr);
    return CWnd::PreCreateWindow(cs);
}

BOOL CSPieWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(nullptr, "", style, rect, parent, id);
}

int CSPieWnd::AddPieItem(double value, const std::string& label, COLORREF fill, COLORREF side) {
    const int index = static_cast<int>(m_items.size());
    m_items.push_back(PieItem{value, 0.0, label, fill, side});
    // Every share is worked out again, since a new value changes the sum: a lone item of value 1
    // drops from 1.0 to 0.5 when a second 1 arrives.
    CalcPieItem();
    CalcClient();
    if (m_hWnd)
        InvalidateRect(nullptr, FALSE);
    return index;
}

void CSPieWnd::RemoveAllItems() {
    m_items.clear();
    CalcClient();
    if (m_hWnd)
        InvalidateRect(nullptr, FALSE);
}

void CSPieWnd::RemoveItem(int index) {
    // An index out of range removes nothing, but the layout and the repaint still follow.
    if (index >= 0 && index < static_cast<int>(m_items.size()))
        m_items.erase(m_items.begin() + index);
    CalcPieItem();
    CalcClient();
    if (m_hWnd)
        InvalidateRect(nullptr, FALSE);
}

void CSPieWnd::SetTitleFont(const LOGFONTA* font) {
    if (!font)
        return;
    // The old font handle is released before the same object takes a new one. A null font returns
    // earlier and keeps the current one.
    m_fontTitle.DeleteObject();
    m_fontTitle.CreateFontIndirect(font);
}

void CSPieWnd::SetLabelFont(const LOGFONTA* font) {
    if (!font)
        return;
    m_fontLabel.DeleteObject();
    m_fontLabel.CreateFontIndirect(font);
}

std::string CSPieWnd::LegendText(const std::string& label, double share) {
    char text[64];
    // The buffer holds just the number, so the label may have any length. The spacing is chosen by
    // the unrounded share: 0.0996 prints as ": 10.0%", still with the space.
    std::snprintf(text, sizeof text, share >= 0.1 ? ":%.1f%%" : ": %.1f%%", share * 100);
    return label + text;
}

bool CSPieWnd::PercentFits(int text_width, int pie_width, double share) {
    // The slice's arc, pi * width * share, must be at least 1.2 times the text width. A text 20
    // wide in a pie 100 wide needs 24 / 314.16, a share of about 0.076.
    return pie_width > 0 && text_width * 1.2 / kPiePi / pie_width <= share;
}

void CSPieWnd::CalcPieItem() {
    double sum = 0;
    for (PieItem& item : m_items) {
        // Shares are cleared first, so that a sum of zero or less leaves them all at 0 instead of
        // dividing by it. Values 1 and 3 give 0.25 and 0.75.
        item.share = 0;
        sum += item.value;
    }
    if (sum > 0)
        for (PieItem& item : m_items)
            item.share = item.value / sum;
}

void CSPieWnd::CalcClient() {
    if (!m_hWnd)
        return;
    GetClientRect(&m_rcClient);
    int h = 12;
    {
        CClientDC dc(this);
        const int letter = PieLetterHeight(dc, m_fontLabel);
        if (letter > 10)
            h = letter + 2;
    }
    m_rcLabel = m_rcClient;
    m_rcLabel.DeflateRect(2, 2);
    // One line per item. With a letter height of 13 a line takes 15, so three items end the legend
    // at 2 + 45 = 47 and the pie area starts at 49.
    m_rcLabel.bottom = m_rcLabel.top + h * static_cast<int>(m_items.size());
    m_rcTitle = m_rcLabel;
    m_rcPie = m_rcClient;
    m_rcPie.DeflateRect(2, 2);
    m_rcPie.top = m_rcLabel.bottom + 2;
}

CRect CSPieWnd::GetPieRect() const {
    CRect r = m_rcPie;
    // In 3D the whole area is kept, less a small margin, so the disc may become a flat ellipse.
    // Otherwise the largest centred square is taken: an area 200 by 100 from (0, 0) gives (50, 0)
    // to (150, 100).
    if (m_dwStyleEx & kStyle3D) {
        r.DeflateRect(4, 4);
        return r;
    }
    const int half = std::min(r.Width(), r.Height()) / 2;
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    return CRect(cx - half, cy - half, cx + half, cy + half);
}

int CSPieWnd::HitTest(CPoint point) const {
    CRect square = GetPieRect();
    // The same cut as in DrawPie, so that the test runs against the top face and not the sides
    // below it.
    if ((m_dwStyleEx & kStyle3D) && m_nSolidHeight > 0)
        square.bottom -= m_nSolidHeight;
    const PieGeometry g = PieLayOut(m_items, square);
    // The square is tested, not the circle: a point in a corner beside the disc still gives the
    // slice at its angle. The centre is left out because it has no angle.
    if (m_items.empty() || !square.PtInRect(point) || (point.x == g.cx && point.y == g.cy))
        return -1;
    double a = std::atan2(static_cast<double>(g.cy - point.y), static_cast<double>(point.x - g.cx));
    if (a < 0)
        a += 2 * kPiePi;
    for (const PieDrawnSlice& s : g.slices) {
        // A full disc holds every angle.
        if (s.a1 - s.a0 >= 2 * kPiePi - 1e-9 || (a >= s.a0 && a < s.a1))
            return s.index;
    }
    return -1;
}

void CSPieWnd::ClearMemDC() {
    delete m_pMemDC;
    m_pMemDC = nullptr;
    delete m_pMemBitmap;
    m_pMemBitmap = nullptr;
}

void CSPieWnd::InitMemDC(const CRect& rect) {
    ClearMemDC();
    if (!m_hWnd || rect.Width() <= 0 || rect.Height() <= 0)
        return;  // nothing to buffer: painting goes to the window directly
    CClientDC dc(this);
    m_pMemDC = new CDC;
    m_pMemBitmap = new CBitmap;
    // The bitmap is made compatible with the window's DC, because a new memory DC holds a
    // monochrome bitmap and would give another one. If either step fails both objects are dropped,
    // and OnPaint tests for that.
    if (!m_pMemDC->CreateCompatibleDC(&dc) || !m_pMemBitmap->CreateCompatibleBitmap(&dc, rect.Width(), rect.Height()))
        ClearMemDC();
}

int CSPieWnd::OnCreate(CREATESTRUCT* cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    CalcClient();
    InitMemDC(m_rcClient);
    return 0;
}

void CSPieWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    CalcClient();
    InitMemDC(m_rcClient);
}

void CSPieWnd::OnPaint() {
    CPaintDC dc(this);
    if (m_pMemDC && m_pMemBitmap) {
        CBitmap* old = m_pMemDC->SelectObject(m_pMemBitmap);
        Draw(m_pMemDC);
        dc.BitBlt(0, 0, m_rcClient.Width(), m_rcClient.Height(), m_pMemDC, 0, 0, SRCCOPY);
        // The bitmap must leave the DC after each paint, since ClearMemDC deletes it and a
        // selected bitmap cannot be deleted.
        m_pMemDC->SelectObject(old);
    } else {
        Draw(&dc);
    }
}

void CSPieWnd::Draw(CDC* dc) {
    // Without a DC this and the other drawing methods only invalidate their own area, and the
    // painting comes with the next WM_PAINT.
    if (!dc) {
        InvalidateRect(&m_rcClient, FALSE);
        return;
    }
    dc->FillSolidRect(&m_rcClient, m_crBack);
    DrawTitle(dc);
    DrawLabel(dc);
    DrawPie(dc);
}

void CSPieWnd::DrawTitle(CDC* dc) {
    if (!dc) {
        InvalidateRect(&m_rcTitle, FALSE);
        return;
    }
    CFont* old = dc->SelectObject(&m_fontTitle);
    dc->SetTextColor(m_crTitleText);
    const int mode = dc->SetBkMode(TRANSPARENT);
    CRect r = m_rcTitle;
    dc->DrawText(m_strTitle, &r, DT_SINGLELINE | DT_NOPREFIX);
    dc->SetBkMode(mode);
    dc->SelectObject(old);
}

void CSPieWnd::DrawLabel(CDC* dc) {
    if (!dc) {
        InvalidateRect(&m_rcLabel, FALSE);
        return;
    }
    CFont* old = dc->SelectObject(&m_fontTitle);
    dc->SetTextColor(m_crTitleText);
    const int mode = dc->SetBkMode(TRANSPARENT);
    int s = dc->GetTextExtent("A", 1).cy;
    // At least 10, which with the gap of 2 makes the 12 pixels that CalcClient reserves as its
    // smallest line.
    if (s <= 10)
        s = 10;
    int y = m_rcLabel.top;
    for (const PieItem& item : m_items) {
        CRect swatch(m_rcLabel.right - s, y, m_rcLabel.right, y + s);
        dc->FillSolidRect(&swatch, item.fill);
        dc->Draw3dRect(&swatch, RGB(0x64, 0x64, 0x64), RGB(0xE6, 0xE6, 0xE6));
        CRect inner = swatch;
        inner.DeflateRect(1, 1);
        dc->Draw3dRect(&inner, RGB(0x64, 0x64, 0x64), RGB(0xE6, 0xE6, 0xE6));
        CRect text(m_rcLabel.left, y, swatch.left, m_rcLabel.bottom);
        dc->DrawText(LegendText(item.label, item.share), &text, DT_SINGLELINE | DT_RIGHT | DT_NOPREFIX);
        y += s + 2;
    }
    dc->SetBkMode(mode);
    dc->SelectObject(old);
}

void CSPieWnd::DrawPie(CDC* dc) {
    CRect square = GetPieRect();
    if (!dc) {
        InvalidateRect(&square, FALSE);
        return;
    }
    if (m_items.empty() || square.Width() <= 0 || square.Height() <= 0)
        return;
    const int solid = (m_dwStyleEx & kStyle3D) ? m_nSolidHeight : 0;
    if (solid > 0)
        square.bottom -= solid;
    const PieGeometry g = PieLayOut(m_items, square);

    // The sides are built from whole discs one pixel apart, lowest first, so that each covers the
    // one below except for its lower rim. A height of 10 draws ten of them before the top face
    // goes on at offset 0.
    for (int offset = solid; offset >= 1; --offset)
        for (const PieDrawnSlice& s : g.slices) {
            const COLORREF side = m_items[static_cast<size_t>(s.index)].side;
            CPen pen(PS_SOLID, 0, side);
            CBrush brush(side);
            CPen* old_pen = dc->SelectObject(&pen);
            CBrush* old_brush = dc->SelectObject(&brush);
            PieSlice(dc, g, s, offset);
            dc->SelectObject(old_brush);
            dc->SelectObject(old_pen);
        }

    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* old_pen = dc->SelectObject(&white);
    for (const PieDrawnSlice& s : g.slices) {
        CBrush brush(m_items[static_cast<size_t>(s.index)].fill);
        CBrush* old_brush = dc->SelectObject(&brush);
        PieSlice(dc, g, s, 0);
        // The brush is taken out before it goes out of scope at the end of this pass, as it must
        // not be deleted while selected.
        dc->SelectObject(old_brush);
    }
    dc->SelectObject(old_pen);

    if (!(m_dwStyleEx & kStylePercent))
        return;
    CFont* old_font = dc->SelectObject(&m_fontTitle);
    dc->SetTextColor(m_crRatioText);
    const int mode = dc->SetBkMode(TRANSPARENT);
    // Texts are centred at three fifths of the radius, on the line halfway between the slice's
    // angles.
    const int reach = g.r * 3 / 5;
    for (const PieDrawnSlice& s : g.slices) {
        const double share = m_items[static_cast<size_t>(s.index)].share;
        char text[16];
        std::snprintf(text, sizeof text, "%.0f%%", share * 100);
        const CSize size = dc->GetTextExtent(text, static_cast<int>(std::strlen(text)));
        if (!PercentFits(size.cx, square.Width(), share))
            continue;
        const double middle = (s.a0 + s.a1) / 2;
        const POINT at = PiePointAt(g.cx, g.cy, reach, middle);
        // The width rule lets a text run over its slice's edges where the slice is thin across
        // the text: it is printed only where it lies within its slice.
        const CRect ink(at.x - size.cx / 2, at.y - size.cy / 2, at.x + (size.cx + 1) / 2, at.y + (size.cy + 1) / 2);
        if (!PieSliceHolds(g, s, ink))
            continue;
        // Twice the text's size each way around the point, so DrawText centres the text there
        // without clipping it.
        CRect box(at.x - size.cx, at.y - size.cy, at.x + size.cx, at.y + size.cy);
        dc->DrawText(text, static_cast<int>(std::strlen(text)), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    dc->SetBkMode(mode);
    dc->SelectObject(old_font);
}

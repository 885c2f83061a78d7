// The multi-symbol grid view's painting: the caption's labels and boxes, the study bar, the grid
// lines and the pictures of empty cells.
#include <algorithm>

#include "pane/internal/pane_images.h"
#include "pane/mul_base_view.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

// Paints the caption, the study bar and the grid. Draw with a dc runs DrawCaption, then DrawGrid;
// without one it hands over to InvalidateGrid. DrawCaption calls LayoutBoxes before it draws, so
// the box rectangles kept in the view are rebuilt with the caption and match the labels they are
// indexed with. The interior of an active cell belongs to its own view: DrawGrid and
// InvalidateGrid touch just its edges, while an empty cell is filled and given a picture.
constexpr const char* kSizeLabel = "同列数量  ";
constexpr const char* kPeriodLabel = "切换周期  ";
constexpr int kPeriodLabelOffset = 402;
constexpr int kSizeBoxWidth = 40;
constexpr COLORREF kStudyBarBack = RGB(28, 28, 28);
constexpr int kPictureWidth = 86;
constexpr int kPictureHeight = 81;

CRect CaptionTextRect(const CRect& caption) {
    CRect text = caption;
    text.DeflateRect(0, 2);
    return text;
}

// Measures in font, or in the dc's current font when it is null; the saved state puts the old font
// back.
int TextWidth(CDC& dc, CFont* font, const std::string& text) {
    ScopedSaveDC saved(dc);
    if (font)
        dc.SelectObject(font);
    return dc.GetTextExtent(text).cx;
}

// A box with a raised inner edge and its text centred, the text's top lowered by 2 pixels.
void DrawBox(CDC& dc, const CRect& box, const std::string& text) {
    CRect edge = box;
    dc.DrawEdge(&edge, BDR_RAISEDINNER, BF_RECT);
    CRect area = box;
    area.top += 2;
    dc.DrawText(text, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void DrawPicture(CDC& dc, UINT id, int left, int top) {
    HBITMAP bitmap = ::LoadBitmap(PaneModuleHandle(), MAKEINTRESOURCE(id));
    if (!bitmap)
        return;
    CDC source;
    source.CreateCompatibleDC(&dc);
    // The old bitmap goes back in before the delete, since GDI does not delete a bitmap that is
    // still selected into a dc.
    HGDIOBJ old = ::SelectObject(source.GetSafeHdc(), bitmap);
    dc.BitBlt(left, top, kPictureWidth, kPictureHeight, &source, 0, 0, SRCCOPY);
    ::SelectObject(source.GetSafeHdc(), old);
    ::DeleteObject(bitmap);
}

}  // namespace

void CQVMulBaseView::OnDraw(CDC* dc) {
    ScopedSaveDC saved(*dc);
    Draw(dc);
}

void CQVMulBaseView::LayoutBoxes(CDC* dc) {
    if (!dc)
        return;
    const CRect text = CaptionTextRect(m_rcCaption);
    const int labelWidth = TextWidth(*dc, QV_GetSysFont(""), kSizeLabel);
    m_sizeBoxes.clear();
    int x = labelWidth + 4;
    for (size_t i = 0; i < mulgrid::SizeBoxes().size(); ++i, x += kSizeBoxWidth)
        m_sizeBoxes.emplace_back(x, text.top, x + kSizeBoxWidth, text.bottom);
    m_periodBoxes.clear();
    // The period boxes reuse the width measured for the size label. With a caption ending at x =
    // 1000 and a label 80 wide, the size boxes start at 84 and the period boxes at 1000 - 402 + 80
    // = 678.
    x = m_rcCaption.right - kPeriodLabelOffset + labelWidth;
    for (const mulgrid::PeriodBox& box : mulgrid::PeriodBoxes()) {
        m_periodBoxes.emplace_back(x, text.top, x + box.width, text.bottom);
        x += box.width;
    }
    m_studyBoxes.clear();
    CFont* font = QV_GetSysFont("Song12_N");
    x = m_rcStudyBar.left + 2;
    // Names past the limit get no box. There are never more boxes than names, so DrawCaption can
    // index the names by box.
    const size_t n = std::min<size_t>(m_studyNames.size(), kMaxStudyBoxes);
    for (size_t i = 0; i < n; ++i) {
        const int w = TextWidth(*dc, font, m_studyNames[i]) + 4;
        m_studyBoxes.emplace_back(x, m_rcStudyBar.top + 2, x + w, m_rcStudyBar.bottom - 2);
        x += w;
    }
}

void CQVMulBaseView::DrawCaption(CDC* dc) {
    CQVBaseView::DrawCaption(dc);
    if (!dc)
        return;
    ScopedSaveDC saved(*dc);
    LayoutBoxes(dc);
    const COLORREF border = QV_GetSysColor("Border", RGB(150, 0, 0));
    dc->SetTextColor(QV_GetSysColor("ViewCptText", RGB(255, 255, 0)));
    dc->SetBkMode(TRANSPARENT);
    if (CFont* font = QV_GetSysFont(""))
        dc->SelectObject(font);
    CRect text = CaptionTextRect(m_rcCaption);
    CRect label(text.left + 4, text.top, text.right, text.bottom);
    dc->DrawText(std::string(kSizeLabel), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    label.left = m_rcCaption.right - kPeriodLabelOffset;
    dc->DrawText(std::string(kPeriodLabel), &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);

    dc->SetTextColor(QV_GetSysColor("Text", RGB(255, 255, 255)));
    if (CFont* font = QV_GetSysFont("Song12_N"))
        dc->SelectObject(font);
    for (size_t i = 0; i < m_sizeBoxes.size(); ++i)
        DrawBox(*dc, m_sizeBoxes[i], mulgrid::SizeBoxes()[i].label);
    for (size_t i = 0; i < m_periodBoxes.size(); ++i)
        DrawBox(*dc, m_periodBoxes[i], mulgrid::PeriodBoxes()[i].label);

    if (m_rcStudyBar.IsRectEmpty())
        return;
    dc->FillSolidRect(&m_rcStudyBar, kStudyBarBack);
    CPen pen(PS_SOLID, 1, border);
    // Declared after the pen, so it is destroyed first and the pen is deselected before it is
    // deleted.
    ScopedSelectObject selected(*dc, pen);
    for (size_t i = 0; i < m_studyBoxes.size(); ++i) {
        CRect area = m_studyBoxes[i];
        area.top += 2;
        dc->DrawText(m_studyNames[i], &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->MoveTo(m_studyBoxes[i].right, m_rcStudyBar.top);
        dc->LineTo(m_studyBoxes[i].right, m_rcStudyBar.bottom);
    }
}

void CQVMulBaseView::Draw(CDC* dc) {
    if (!dc) {
        InvalidateGrid();
        return;
    }
    DrawCaption(dc);
    DrawGrid(*dc);
}

void CQVMulBaseView::DrawGrid(CDC& dc) {
    ScopedSaveDC saved(dc);
    const COLORREF back = QV_GetSysColor("ViewBk", RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, QV_GetSysColor("Border", RGB(150, 0, 0)));
    ScopedSelectObject selected(dc, pen);
    CPoint mouse;
    // Without a window or a cursor position no cell counts as hovered, and the empty ones get the
    // plain picture.
    const bool hasMouse = GetSafeHwnd() && ::GetCursorPos(&mouse);
    if (hasMouse)
        ScreenToClient(&mouse);
    for (const _CViewGrid& cell : m_cells) {
        const CRect r = cell.GetRect();
        if (r.IsRectEmpty())
            continue;
        // The rim is cleared before the lines are drawn. For a cell from 0,0 to 100,80 the fills
        // cover columns 0 and 99 and rows 0 and 79, while the lines run along x = 0 and 100 and y
        // = 0 and 80: the right and bottom lines lie just past the cell, where a neighbour begins.
        dc.FillSolidRect(r.left, r.top, r.Width(), 1, back);
        dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, back);
        dc.FillSolidRect(r.left, r.top, 1, r.Height(), back);
        dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(), back);
        dc.MoveTo(r.left, r.top);
        dc.LineTo(r.right, r.top);
        dc.LineTo(r.right, r.bottom);
        dc.LineTo(r.left, r.bottom);
        dc.LineTo(r.left, r.top);
        if (cell.IsActive())
            continue;
        CRect inner = r;
        inner.DeflateRect(1, 1);
        dc.FillSolidRect(&inner, back);
        const UINT picture = hasMouse && inner.PtInRect(mouse) ? IDB_QVP_EMPTY_CELL_HOVER : IDB_QVP_EMPTY_CELL;
        // A cell from 0,0 to 200,160 has its centre at 100,80, which puts the picture at 100 - 43
        // = 57 and 80 - 40 = 40, half the odd height rounding down.
        const CPoint centre = r.CenterPoint();
        DrawPicture(dc, picture, centre.x - kPictureWidth / 2, centre.y - kPictureHeight / 2);
    }
}

void CQVMulBaseView::InvalidateGrid() {
    if (!GetSafeHwnd())
        return;
    for (const _CViewGrid& cell : m_cells) {
        const CRect r = cell.GetRect();
        // An empty cell is repainted whole, because its picture depends on where the mouse is.
        if (!cell.IsActive()) {
            InvalidateRect(&r, FALSE);
            continue;
        }
        // Just the edges, the part of an active cell that DrawGrid paints.
        const CRect strips[] = {CRect(r.left, r.top, r.right, r.top + 1), CRect(r.left, r.bottom - 1, r.right, r.bottom),
                                CRect(r.left, r.top, r.left + 1, r.bottom),
                                CRect(r.right - 1, r.top, r.right, r.bottom)};
        for (const CRect& strip : strips)
            InvalidateRect(&strip, FALSE);
    }
}

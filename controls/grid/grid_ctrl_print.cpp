// The grid's printing: the layout of rows (and, when printing as on screen, columns) over pages
// of the printer, the heading, footer, fixed cells and cells of each page, and the print loop.
// Every page holds at least one row; a page too small for the headings is reported, not printed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "controls/grid/grid_ctrl.h"
#include "platform/afx/win_app.h"
#include "platform/controls/dialog.h"
#include "platform/controls/print.h"
#include "platform/sys/wall_time.h"

namespace {

// The bold version of the printer font, for the header and footer bands.
void GridPrintBoldFont(CFont& printer_font, CFont& bold) {
    // Copying the LOGFONT and changing only the weight keeps face and height equal to the body
    // font; the caller owns the result in bold.
    LOGFONT lf;
    printer_font.GetLogFont(&lf);
    lf.lfWeight = FW_BOLD;
    bold.CreateFontIndirect(&lf);
}

// A thin black line across a band at y.
void GridPrintRule(CDC* dc, const CRect& band, int y) {
    // A pen of width 0 draws one device pixel whatever the page scaling. The old pen goes back
    // before this local one is destroyed.
    CPen pen(PS_SOLID, 0, RGB(0, 0, 0));
    CPen* old_pen = dc->SelectObject(&pen);
    dc->MoveTo(band.left, y);
    dc->LineTo(band.right, y);
    dc->SelectObject(old_pen);
}

// The printer font's character and clip precision (values of the font mapper's enumerations).
constexpr BYTE kGridPrintOutCharacterPrecis = 2, kGridPrintClipCharacterPrecis = 1;

constexpr const char* kGridPrintMeasure = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ";

// Splits sizes into pages: each entry the index of a page's first item; an item larger than a
// page gets a page of its own.
std::vector<int> GridPrintPages(const std::vector<int>& sizes, int first, int area) {
    // The list starts with first even when there are no items after it, so a grid without data
    // rows still gets one page.
    std::vector<int> starts{first};
    int used = 0;
    for (int i = first; i < static_cast<int>(sizes.size()); ++i) {
        const int size = sizes[static_cast<size_t>(i)];
        // Testing used > 0 stops an oversized item from leaving an empty page before it. With
        // sizes {20, 50, 40, 60, 200, 30}, first 1 and area 100, the starts are {1, 3, 4, 5}: 50 +
        // 40 fit, 60 would make 150, and 200 stands alone.
        if (used > 0 && used + size > area) {
            starts.push_back(i);
            used = 0;
        }
        used += size;
    }
    return starts;
}

}  // namespace

// Climbs from the grid's parent upwards and takes the first window text that isn't empty; the
// grid's own text is not considered.
std::string CGridCtrl::PrintTitle() const {
    for (CWnd* parent = GetParent(); parent; parent = parent->GetParent()) {
        std::string text = parent->GetWindowText();
        if (!text.empty())
            return text;
    }
    return {};
}

// Runs the whole job: OnBeginPrinting lays out the pages, OnPrint draws each one, OnEndPrinting
// frees the font. Returns FALSE on cancel, without a printer DC, on a page too small, or when
// starting the document or starting or ending a page fails.
BOOL CGridCtrl::Print(CPrintDialog* dlg) {
    std::unique_ptr<CPrintDialog> own;
    if (!dlg) {
        own = std::make_unique<CPrintDialog>(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                                        PD_HIDEPRINTTOFILE | PD_NOSELECTION, this);
        if (own->DoModal() != IDOK)
            return FALSE;
        dlg = own.get();
    }
    HDC hdc = dlg->GetPrinterDC() ? dlg->GetPrinterDC() : dlg->CreatePrinterDC();
    // Clearing the handle leaves a single owner, as the DC is deleted at the end of this method,
    // including for a dialog supplied by the caller.
    dlg->m_pd.hDC = nullptr;  // this print owns the DC now
    if (!hdc)
        return FALSE;
    CDC dc;
    dc.Attach(hdc);

    const CWinApp* app = AfxGetApp();
    std::string name = app && app->m_pszAppName ? app->m_pszAppName : "";
    // The document name falls back to the nearest titled parent window when the application has no
    // name.
    if (name.empty())
        name = PrintTitle();
    DOCINFO doc;
    doc.lpszDocName = name.c_str();
    BOOL ok = StartDoc(hdc, &doc) > 0;
    bool too_small = false;
    if (ok) {
        CPrintInfo info;
        info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        // Must run before the loop: it sets the last page number, the too-small flag and the
        // layout that OnPrint reads.
        OnBeginPrinting(&dc, &info);
        too_small = m_bPrintPageTooSmall;
        ok = !too_small;
        for (UINT page = info.GetMinPage(); ok && page <= info.GetMaxPage(); ++page) {
            ok = StartPage(hdc) > 0;
            if (!ok)
                break;
            info.m_nCurPage = page;
            OnPrint(&dc, &info);
            ok = EndPage(hdc) > 0;
        }
        // Runs on failure and on a too-small page as well, so the font made by OnBeginPrinting is
        // released on each of these paths.
        OnEndPrinting(&dc, &info);
        // Any failed page, or a too-small layout, discards the whole document instead of ending it
        // normally.
        if (ok)
            EndDoc(hdc);
        else
            AbortDoc(hdc);
    }
    // Detaching first keeps the CDC destructor from deleting the handle a second time.
    dc.Detach();
    DeleteDC(hdc);
    if (too_small)
        AfxMessageBox("The page is too small to print the grid's headings.", MB_OK);
    return ok;
}

// Works out the logical page size, then splits rows and columns over pages. The results stay in
// members that OnPrint reads for every page of the job.
void CGridCtrl::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
    if (!dc || !info)
        return;
    m_PrinterFont.DeleteObject();
    // A negative height asks for a character height of 10 logical units. OnPrint selects this font
    // under its scaled mapping, so the text grows with the page just as the cells do.
    m_PrinterFont.CreateFont(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, kGridPrintOutCharacterPrecis,
                             kGridPrintClipCharacterPrecis, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
    CFont* old = dc->SelectObject(&m_PrinterFont);
    const CSize measure = dc->GetTextExtent(kGridPrintMeasure, 52);
    dc->SelectObject(old);
    // The average character width and the line height become the units for margins, bands and
    // gaps; neither may fall below 1.
    m_PrintCharSize = CSize(std::max(1, static_cast<int>(measure.cx) / 52), std::max(1, static_cast<int>(measure.cy)));
    m_PrintPaperSize = CSize(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    const int margins = (m_nLeftMargin + m_nRightMargin) * m_PrintCharSize.cx;

    if (m_bWysiwygPrinting) {
        CClientDC screen(nullptr);
        const int screen_x = screen.GetDeviceCaps(LOGPIXELSX), screen_y = screen.GetDeviceCaps(LOGPIXELSY);
        const int printer_x = std::max(1, dc->GetDeviceCaps(LOGPIXELSX));
        const int printer_y = std::max(1, dc->GetDeviceCaps(LOGPIXELSY));
        // Converts paper pixels to screen pixels and takes three quarters, which enlarges the
        // output by a third. A width of 4800 at 600 dpi with a 96 dpi screen gives 768, then 576
        // logical units.
        m_PrintLogicalSize = CSize(m_PrintPaperSize.cx * screen_x / printer_x * 3 / 4,
                                   m_PrintPaperSize.cy * screen_y / printer_y * 3 / 4);
    } else {
        // The logical page is as wide as the whole grid plus margins, so all columns share one
        // page and are scaled to the paper.
        const int width = static_cast<int>(GetVirtualWidth()) + margins;
        const int64_t paper_x = std::max<int64_t>(1, m_PrintPaperSize.cx);
        // Keeps the paper's proportions, rounded to the nearest unit: a width of 900 on 4800 by
        // 6400 paper gives a height of 1200. The 64-bit product avoids overflow.
        const int64_t height = (static_cast<int64_t>(width) * m_PrintPaperSize.cy + paper_x / 2) / paper_x;
        m_PrintLogicalSize = CSize(width, static_cast<int>(height));
    }

    // Height left for data rows. With a header and footer of 2 lines each, a gap of 1, a character
    // height of 16 and fixed rows of 20, a page of 1200 leaves 1200 - 96 - 20 = 1084.
    const int row_area = m_PrintLogicalSize.cy - (m_nHeaderHeight + m_nFooterHeight + 2 * m_nGap) * m_PrintCharSize.cy -
                         GetFixedRowHeight();
    const int col_area = m_PrintLogicalSize.cx - GetFixedColumnWidth() - margins;
    // A page with no room for a row under the headings cannot show any data.
    m_bPrintPageTooSmall = row_area <= 0 || (m_bWysiwygPrinting && col_area <= 0);
    m_PrintRowArea = row_area;
    m_PrintPageRows = GridPrintPages(m_arRowHeights, m_nFixedRows, row_area);
    m_PrintPageCols = m_bWysiwygPrinting ? GridPrintPages(m_arColWidths, m_nFixedCols, col_area)
                                         : std::vector<int>{m_nFixedCols};
    // Every block of rows is printed once for each block of columns, so 3 row pages and 2 column
    // pages make 6 pages.
    info->SetMaxPage(static_cast<UINT>(m_PrintPageRows.size() * m_PrintPageCols.size()));
    info->m_nCurPage = 1;
}

// Draws one page, chosen by info->m_nCurPage, from the layout left by OnBeginPrinting. It also
// sets the row and column range and the top that the heading methods read, so those are called
// only after that.
void CGridCtrl::OnPrint(CDC* dc, CPrintInfo* info) {
    if (!dc || !info || m_PrintPageRows.empty())
        return;
    CFont* old_font = dc->SelectObject(&m_PrinterFont);
    // The mapping mode comes first because the extents are ignored in the fixed-scale modes.
    const int old_mode = dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(m_PrintLogicalSize.cx, m_PrintLogicalSize.cy);
    dc->SetViewportExt(m_PrintPaperSize.cx, m_PrintPaperSize.cy);
    // A negative window origin moves logical x = 0 in by the left margin, so all the drawing below
    // can count from 0.
    const CPoint old_origin = dc->SetWindowOrg(-m_nLeftMargin * m_PrintCharSize.cx, 0);

    const int band_width = m_PrintLogicalSize.cx - (m_nLeftMargin + m_nRightMargin) * m_PrintCharSize.cx;
    info->m_rectDraw.SetRect(0, 0, band_width, m_nHeaderHeight * m_PrintCharSize.cy);
    PrintHeader(dc, info);

    const size_t page = info->m_nCurPage - 1;
    const size_t row_pages = m_PrintPageRows.size();
    // Pages run down the rows first, then across the columns. With 3 row pages and 2 column pages,
    // page 5 has index 4: row page 4 % 3 = 1 and column page 4 / 3 = 1, the second of each.
    m_PrintFirstRow = m_PrintPageRows[page % row_pages];
    const size_t col_page = std::min(page / row_pages, m_PrintPageCols.size() - 1);
    m_PrintFirstCol = m_PrintPageCols[col_page];
    // A column page ends just before the next one starts; the last runs to the grid's last column.
    m_PrintLastCol = col_page + 1 < m_PrintPageCols.size() ? m_PrintPageCols[col_page + 1] - 1 : m_nCols - 1;
    m_PrintTop = (m_nHeaderHeight + m_nGap) * m_PrintCharSize.cy;

    // The page's rows: at least one, then as many as fit.
    m_PrintLastRow = m_PrintFirstRow;
    for (int row = m_PrintFirstRow, used = 0; row < m_nRows; ++row) {
        used += GetRowHeight(row);
        if (row > m_PrintFirstRow && used > m_PrintRowArea)
            break;
        m_PrintLastRow = row;
    }
    PrintColumnHeadings(dc, info);
    PrintRowButtons(dc, info);

    CPen pen(PS_SOLID, 0, m_crGridLineColour);
    CPen* old_pen = dc->SelectObject(&pen);
    // Data cells start right of the fixed columns on every page, since PrintRowButtons repeats
    // those columns each time.
    const int left = GetFixedColumnWidth();
    int y = m_PrintTop + GetFixedRowHeight();
    // Without data rows the first and last row both equal m_nFixedRows, a row that doesn't exist;
    // the second condition keeps the loop from touching it.
    for (int row = m_PrintFirstRow; row <= m_PrintLastRow && m_nRows > m_nFixedRows; ++row) {
        const int height = GetRowHeight(row);
        int x = left;
        for (int col = m_PrintFirstCol; col <= m_PrintLastCol; ++col) {
            const int width = GetColumnWidth(col);
            const CRect rect(x, y, x + width, y + height);
            if (CGridCellBase* cell = GetCell(row, col); cell && width > 0 && height > 0)
                cell->PrintCell(dc, row, col, rect);
            // Lines are drawn after the cell so its painting can't cover them. Each cell draws its
            // bottom and right edges inside its own rectangle, at y = 119 for a row of 20 starting
            // at 100; only the page's first row and column add top and left edges.
            if (m_nGridLines & GVL_HORZ) {
                dc->MoveTo(x, y + height - 1);
                dc->LineTo(x + width, y + height - 1);
                if (row == m_PrintFirstRow) {
                    dc->MoveTo(x, y);
                    dc->LineTo(x + width, y);
                }
            }
            if (m_nGridLines & GVL_VERT) {
                dc->MoveTo(x + width - 1, y);
                dc->LineTo(x + width - 1, y + height);
                if (col == m_PrintFirstCol) {
                    dc->MoveTo(x, y);
                    dc->LineTo(x, y + height);
                }
            }
            x += width;
        }
        y += height;
    }
    dc->SelectObject(old_pen);

    // PrintHeader and PrintFooter take their band from m_rectDraw, so it is set again here, to the
    // bottom of the logical page.
    info->m_rectDraw.SetRect(0, m_PrintLogicalSize.cy - m_nFooterHeight * m_PrintCharSize.cy, band_width,
                             m_PrintLogicalSize.cy);
    PrintFooter(dc, info);

    dc->SetWindowOrg(old_origin.x, old_origin.y);
    dc->SetMapMode(old_mode);
    dc->SelectObject(old_font);
}

void CGridCtrl::OnEndPrinting(CDC*, CPrintInfo*) {
    m_PrinterFont.DeleteObject();
}

// Uses rect as a moving cursor: its top and bottom fix the row, and its left edge advances by each
// column's width, even where no cell is drawn. When first is set, the fixed columns come before
// the requested range.
void CGridCtrl::PrintFixedRowCells(int start_col, int end_col, int& row, CRect& rect, CDC* dc, BOOL& first) {
    const int height = rect.Height();
    auto print = [&](int col) {
        const int width = GetColumnWidth(col);
        if (CGridCellBase* cell = GetCell(row, col); cell && width > 0 && height > 0)
            cell->PrintCell(dc, row, col, CRect(rect.left, rect.top, rect.left + width, rect.bottom));
        rect.left += width;
    };
    if (first)
        for (int col = 0; col < m_nFixedCols; ++col)
            print(col);
    for (int col = start_col; col <= end_col; ++col)
        print(col);
}

void CGridCtrl::PrintColumnHeadings(CDC* dc, CPrintInfo*) {
    // The corner above the row buttons belongs to the first column page only.
    BOOL first = m_PrintFirstCol == m_nFixedCols;
    int y = m_PrintTop;
    for (int row = 0; row < m_nFixedRows; ++row) {
        const int height = GetRowHeight(row);
        // Later column pages skip the corner's width, so the headings still line up with the data
        // cells below. With fixed columns 40 wide, headings start at 40 there, and at 0 on the
        // first column page.
        const int left = first ? 0 : GetFixedColumnWidth();
        CRect rect(left, y, left, y + height);
        PrintFixedRowCells(m_PrintFirstCol, m_PrintLastCol, row, rect, dc, first);
        y += height;
    }
}

void CGridCtrl::PrintRowButtons(CDC* dc, CPrintInfo*) {
    // Starts at the same y as the data cells in OnPrint and adds the same row heights, which keeps
    // both side by side.
    int y = m_PrintTop + GetFixedRowHeight();
    for (int row = m_PrintFirstRow; row <= m_PrintLastRow && m_nRows > m_nFixedRows; ++row) {
        const int height = GetRowHeight(row);
        int x = 0;
        for (int col = 0; col < m_nFixedCols; ++col) {
            const int width = GetColumnWidth(col);
            if (CGridCellBase* cell = GetCell(row, col); cell && width > 0 && height > 0)
                cell->PrintCell(dc, row, col, CRect(x, y, x + width, y + height));
            x += width;
        }
        y += height;
    }
}

// Draws the window title centred and the application name at the right of the same band, with a
// rule along its lower edge.
void CGridCtrl::PrintHeader(CDC* dc, CPrintInfo* info) {
    CFont bold;
    GridPrintBoldFont(m_PrinterFont, bold);
    CFont* old = dc->SelectObject(&bold);
    const int old_bk = dc->SetBkMode(TRANSPARENT);
    CRect band = info->m_rectDraw;
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
    dc->DrawText(PrintTitle(), &band, format | DT_CENTER);
    const CWinApp* app = AfxGetApp();
    dc->DrawText(std::string(app && app->m_pszAppName ? app->m_pszAppName : ""), &band, format | DT_RIGHT);
    GridPrintRule(dc, band, band.bottom);
    dc->SetBkMode(old_bk);
    // The old font is selected back before the local bold font is destroyed, as a GDI object must
    // not be deleted while selected.
    dc->SelectObject(old);
}

void CGridCtrl::PrintFooter(CDC* dc, CPrintInfo* info) {
    CRect band = info->m_rectDraw;
    GridPrintRule(dc, band, band.top);
    CFont bold;
    GridPrintBoldFont(m_PrinterFont, bold);
    CFont* old = dc->SelectObject(&bold);
    const int old_bk = dc->SetBkMode(TRANSPARENT);
    const COLORREF old_color = dc->SetTextColor(RGB(0, 0, 0));
    char page[64];
    // The total is the page count stored by OnBeginPrinting, so it covers row and column pages
    // together.
    std::snprintf(page, sizeof page, "Page %u of %u", info->m_nCurPage, info->GetMaxPage());
    const UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
    dc->DrawText(std::string(page), &band, format | DT_LEFT);
    // The clock is read for each page, so the time shown can differ between pages of a long job.
    dc->DrawText(qvp::FormatUserDateTime(qvp::LocalNow()), &band, format | DT_RIGHT);
    dc->SetTextColor(old_color);
    dc->SetBkMode(old_bk);
    dc->SelectObject(old);
}

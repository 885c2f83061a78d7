// The cycle grid: one symbol in consecutive cycles, paged with F8.
#include "chart/mul_cycle_ta_view.h"

#include "chart/mini_ta_view.h"
#include "chart/ta_settings.h"
#include "platform/afx/frame_wnd.h"

// Shows one symbol in consecutive cycles, one per cell, counted from the current page. ToPage
// gives each cell its cycle, and F8 moves the page by one, so neighbouring pages share all but one
// of their cycles. ChangeSymbol resets the cells and hands them the symbol, but leaves the page
// alone.
IMPLEMENT_DYNCREATE(CQVMulCycleTAView, CQVMulTAView)

CQVMulCycleTAView::CQVMulCycleTAView() {
    m_strClassName = "CQVMulCycleTAView";
}

void CQVMulCycleTAView::InitialViewInfo(const tagViewInfo& info) {
    CQVBaseView::InitialViewInfo(info);
    InitGrid(2, 2);
    // Needs the cells of InitGrid, as ToPage returns at once on an empty grid. With twelve cycles,
    // page 9 shows cycles 9, 10, 11 and 0.
    ToPage(kFirstPage);
}

CQVBaseView* CQVMulCycleTAView::InitView(int column, int row) {
    CQVBaseView* view = CQVMulTAView::InitView(column, row);
    if (CQVMiniTAView* chart = MiniChartOf(view))
        chart->HideMiniValues();
    return view;
}

void CQVMulCycleTAView::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    if (sender == this)
        return;
    for (_CViewGrid& cell : m_cells) {
        CQVBaseView* view = cell.GetView();
        if (!view)
            break;
        if (cell.GetSymbolInfo().service_id == symbol.service_id && cell.GetSymbolInfo().symbol_id == symbol.symbol_id)
            continue;
        // Puts a compact chart back to its first visible count and the studies of the settings
        // before the cell gets the new symbol.
        view->InitialViewInfo(tagViewInfo());
        cell.SetSymbolInfo(symbol);
    }
}

void CQVMulCycleTAView::ToPage(int page) {
    if (m_cells.empty())
        return;
    if (page < 0)
        page = 0;
    m_nPage = page;
    int paged = 0;
    for (_CViewGrid& cell : m_cells) {
        CQVBaseView* view = cell.GetView();
        if (!view)
            continue;
        // Counts only cells that have a view. The limit has no effect on a 2 x 2 grid; in a larger
        // one, cells beyond it are set inactive and keep their cycle.
        if (paged < kPagedCells) {
            if (CQVMiniTAView* chart = MiniChartOf(view))
                chart->MiniSetCycle((page + paged) % (kTAMaxCycle + 1));
            cell.SetActive(1);
            ++paged;
        } else {
            cell.SetActive(0);
        }
    }
    if (CFrameWnd* frame = ParentFrame())
        frame->SetActiveView(this, TRUE);
    Draw(nullptr);
}

BOOL CQVMulCycleTAView::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const UINT vk = static_cast<UINT>(msg->wParam);
        if (ZoomKey(vk))
            return TRUE;
        if (vk == CQVMiniTAView::kKeyF8) {
            const int pages = kTAMaxCycle + 1;
            // Shift steps back by adding pages - 1: page 0 goes to the last page, not to -1.
            ToPage(::GetKeyState(VK_SHIFT) < 0 ? (m_nPage + pages - 1) % pages : (m_nPage + 1) % pages);
            return TRUE;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

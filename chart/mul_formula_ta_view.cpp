// The formula grid: a grid of one symbol laid out by a "TAMulFormula:" parameter.
#include "chart/mul_formula_ta_view.h"

#include <cstdlib>

#include "chart/mini_ta_view.h"
#include "util/profile_helpers.h"

namespace {

// Lays out a grid from a text parameter: a size, then one entry per cell with its cycle and
// studies. ApplyFormula parses the text into m_entries, builds the grid and hands out the stored
// symbol. InitView and ToPage both apply the entries, so they must be filled before either runs.
// Cells without an entry keep the cycle that the paging gave them.
constexpr const char* kPrefix = "TAMulFormula:";

}  // namespace

IMPLEMENT_DYNCREATE(CQVMulFormulaTAView, CQVMulCycleTAView)

CQVMulFormulaTAView::CQVMulFormulaTAView() {
    m_strClassName = "CQVMulFormulaTAView";
}

void CQVMulFormulaTAView::GiveSymbolToCells() {
    for (_CViewGrid& cell : m_cells) {
        if (!cell.GetView())
            break;
        cell.SetSymbolInfo(m_symbol);
    }
}

void CQVMulFormulaTAView::ChangeSymbol(const CView* sender, const CSymbolInfo& symbol) {
    if (sender == this)
        return;
    // Kept because a later formula may build new cells, which ApplyFormula then gives this symbol.
    m_symbol = symbol;
    GiveSymbolToCells();
    ToPage(0);
}

void CQVMulFormulaTAView::ChangeParam(const CView*, const CQVParamSet& params) {
    for (int k = 0; k < params.GetCount(); ++k) {
        const CQVParam* p = params.GetParam(k);
        if (!p || p->GetType() != QVPT_TEXT)
            continue;
        const std::string& text = static_cast<const TQVParam<std::string, QVPT_TEXT>*>(p)->m_value;
        if (text.find(kPrefix) != std::string::npos)
            ApplyFormula(text);
    }
}

void CQVMulFormulaTAView::ApplyFormula(const std::string& text) {
    const size_t start = text.find_first_not_of(kPrefix);
    const std::vector<std::string> items =
        QV_StringSplitWith(start == std::string::npos ? std::string() : text.substr(start), ",");
    m_entries.clear();
    // Item 0 is the size; each later item is key:cycle:study:study. "12:5:MA:VOL" sets the cell in
    // column 1, row 0 (counted from 0) to cycle 5 with two studies. A repeated key replaces the
    // earlier entry.
    for (size_t i = 1; i < items.size(); ++i) {
        const std::vector<std::string> fields = QV_StringSplitWith(items[i], ":");
        if (fields.empty())
            continue;
        CellEntry entry;
        entry.cycle = fields.size() > 1 ? std::atoi(fields[1].c_str()) : 0;
        // The minimum keeps the start within the fields when an item has only a key; the study
        // list is then empty.
        entry.studies.assign(fields.begin() + std::min<size_t>(2, fields.size()), fields.end());
        m_entries[std::atoi(fields[0].c_str())] = entry;
    }
    if (items.empty())
        return;
    // The cell keys have one digit per axis: other sizes leave the grid as it is.
    const long g = std::strtol(items[0].c_str(), nullptr, 10);
    // The last digit is the columns, the rest the rows: 23 gives three columns and two rows, while
    // 30 (no columns) and 123 (twelve rows) are refused.
    const int columns = static_cast<int>(g % 10);
    const int rows = static_cast<int>(g / 10);
    if (columns >= 1 && rows >= 1 && rows <= 9)
        InitGrid(columns, rows);
    // Cycles and studies come before the symbol: a chart without a symbol only stores its cycle
    // and reads no series.
    ToPage(0);
    GiveSymbolToCells();
}

void CQVMulFormulaTAView::ApplyEntry(CView* view, int column, int row) {
    CQVMiniTAView* chart = MiniChartOf(view);
    const auto it = m_entries.find(CellKey(column, row));
    if (!chart || it == m_entries.end())
        return;
    chart->MiniSetCycle(it->second.cycle);
    chart->MiniSetStudies(it->second.studies);
    // MiniSetStudies calculates nothing, so the new studies get their outputs and scales here.
    chart->Refresh();
}

CQVBaseView* CQVMulFormulaTAView::InitView(int column, int row) {
    CQVBaseView* view = CQVMulCycleTAView::InitView(column, row);
    ApplyEntry(view, column, row);
    return view;
}

void CQVMulFormulaTAView::ToPage(int page) {
    CQVMulCycleTAView::ToPage(page);
    if (m_nColumns <= 0)
        return;
    // Cells are stored row by row: with three columns, cell 4 is column 1, row 1, whose key is 22.
    for (size_t k = 0; k < m_cells.size(); ++k)
        ApplyEntry(m_cells[k].GetView(), static_cast<int>(k) % m_nColumns, static_cast<int>(k) / m_nColumns);
}

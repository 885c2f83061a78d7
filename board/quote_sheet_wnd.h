// CQVQuoteSheetWnd: the list window of the quote board views. One row per symbol, one column per
// item number, cells written from the rows' display-format holders, rows filling the client area
// and paged rather than scrolled. Drawing, selection and notifications come from the sheet list;
// this class adds the item columns, the symbol map, the quote look and the paging keys. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/symbol_info.h"
#include "board/quote_sheet_item.h"
#include "controls/grid/sheet_wnd.h"

// What a quote column adds to the sheet's column record.
struct tagQuoteColumn {
    uint16_t item = 0;  // 0: the row-number column
    int sort_mark = 0;  // 0 none, 1 ascending, 2 descending
};

// The header of the quote sheet: the sheet's column list, with the item number and sort mark of
// each column kept beside the column record, so that moving and swapping columns carries them.
class CQVSQuoteHeader : public CSHeader {
public:
    tagQuoteColumn* Quote(int column);
    const tagQuoteColumn* Quote(int column) const;
    void SetQuote(int column, const tagQuoteColumn& quote);
    void Forget(int column);
    void ForgetAll() { m_quote.clear(); }

private:
    std::unordered_map<const tagSColumn*, tagQuoteColumn> m_quote;
};

class CQVQuoteSheetWnd : public CSSheetWnd {
public:
    static constexpr COLORREF kSeparator = RGB(128, 128, 128);
    static constexpr COLORREF kSelectionLine = RGB(128, 128, 0);
    static constexpr COLORREF kHighlight = RGB(32, 32, 164);

    CQVQuoteSheetWnd();
    ~CQVQuoteSheetWnd() override;

    // Before column `index` when it exists, else appended; the new column's index.
    int InsertColumn(int index, const std::string& text, unsigned short format, int width, uint16_t item);
    // Appends a row for the symbol (the sheet owns it) and enters it in the symbol map.
    int AppendRow(CQVSQuoteItem* row, const CSymbolInfo& symbol);

    CQVSQuoteItem* FindSymbolRow(const CSymbolInfo& symbol) const;
    int FindItemColumn(uint16_t item) const;
    CQVSQuoteItem* QuoteRow(int row) const { return static_cast<CQVSQuoteItem*>(FindItem(row)); }
    uint16_t GetColumnItem(int column) const;
    int GetColumnSortMark(int column) const;
    // The row's index while it is among the fully visible rows, else -1.
    int VisibleIndexOf(const CSItem* row) const;
    void RedrawRow(const CSItem* row);

    // Every row's symbol, in symbol order (service, then code).
    std::vector<CSymbolInfo> GetAllSymbols() const;
    // The item numbers of the visible columns, fixed ones first; the row-number column left out.
    std::vector<uint16_t> GetVisibleColumnItems() const;
    // The indices of the rows that fit entirely into the client area, from the top row on.
    std::vector<int> GetVisibleRows() const;
    // Sorts rows [first, last] (last < 0: to the end) by the item, rows without a value last and
    // equal rows in their order; true when a row moved.
    bool SortRows(uint16_t item, bool descending, int first = -1, int last = -1);

    int DeleteColumn(int column) override;
    int DeleteAllColumns(int with_items) override;
    std::string GetItemText(int row, int column) const override;
    int DeleteItem(int row) override;
    int DeleteAllItems() override;
    int MoveItem(int from, int to) override;
    void SelectItem(int row) override;

    // The parent's bar when it lends one; else a hidden bar of the sheet's own for the vertical
    // range, so that the list pages without showing a vertical bar.
    CScrollBar* GetScrollBarCtrl(int bar) const override;

    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

protected:
    void InitHeader() override;
    void DrawColumn(CDC* dc, int column, CRect cell) override;
    void DrawItem(tagSHEETITEMDRAWSTR* block) override;
    void DrawGrid(tagSHEETITEMDRAWSTR* block) override;
    int CalcItemsHeight(int first, int last) const override;
    void vColumnMoved(int from, int to) override;
    int GetItemVisibleRect(int row, CRect& out) const override;
    void ShowScrollBar(int bar, int show) override;
    void ProcessVScrollUp() override;
    void ProcessVScrollDown() override;

private:
    CQVSQuoteHeader* QuoteHeader() const { return static_cast<CQVSQuoteHeader*>(m_pHeader); }
    void RebuildColumnMap();
    int SelectedRow() const;
    bool FullyVisible(int row) const;
    void UpdateSortMarks(int released_column);

    CScrollBar m_hiddenVBar;
    CPen m_penSeparator;
    CPen m_penSelection;
    std::map<CSymbolInfo, CQVSQuoteItem*> m_symbols;  // rows borrowed from the sheet
    std::map<uint16_t, int> m_columns;               // item number -> column index
};

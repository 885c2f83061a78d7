// CQVSQuoteItem: one row of the quote sheet. It keeps the row's values as display-format holders
// instead of cell texts; the sheet writes its cells from them. Owned by the sheet; UI thread.
#pragma once

#include "board/quote_row_data.h"
#include "controls/grid/sheet_item.h"

#include <cstdint>
#include <string>

class CQVSQuoteItem : public CSItem {
public:
    CQVSQuoteItem();
    ~CQVSQuoteItem() override;

    // No cell texts: the setters change nothing and answer 0, the getter answers "-".
    int SetGridText(int column, const std::string& text) override;
    std::string GetGridText(int column) const override;
    int SetGrid(int column, const tagSSTextItemGrid& grid) override;
    int SetGrid(int column, const std::string& text, BYTE state, int image, COLORREF text_color,
                COLORREF back_color) override;

    tagQuoteRowData& Values() { return *static_cast<tagQuoteRowData*>(m_pData); }
    const tagQuoteRowData& Values() const { return *static_cast<const tagQuoteRowData*>(m_pData); }

    // Platform tick of the last highlight; 0 until the first.
    uint32_t m_dwStamp = 0;

protected:
    // A plain cell record, so that per-cell colours still work.
    tagSSBaseItemGrid* CreateGrid(int column) override;
};

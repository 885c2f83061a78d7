// CQVTableTdObj: a label/value table of the quote panel's table pane: labels from settings, value
// cells written from the pane's display-format set with per-item colouring and number scaling.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board/quote_colouring.h"
#include "views/tape/base_td_obj.h"
#include "views/tape/display_format_set.h"

class QV_TAPE_API CQVTableTdObj : public CQVBaseTdObj {
public:
    struct tagCell {
        std::string text;
        COLORREF colour = 0;
        RECT rect{0, 0, 0, 0};
    };

    CQVTableTdObj(CQVBaseView* owner, CQVAttrTreeNode* node);

    void Reset() override;
    void ReadSettings(CQVAttrTreeNode* node) override;
    void RecalcLayout() override;
    int GetHeight() override { return m_nHeight; }
    // Empties every value cell: values of the old symbol are never shown for the new one.
    void ChangeSymbol(const CSymbolInfo& symbol) override;
    // Writes the value cells of the items just applied to the set.
    void UpdateCells(const std::vector<uint16_t>& applied, const CQVDisplayFormatSet& values);

    // The items the table shows, ascending.
    std::vector<uint16_t> Items() const;
    // The row and column of the item's value cell; (-1, -1) when the table does not show it.
    std::pair<int, int> ItemCell(uint16_t item) const {
        const auto found = m_itemCells.find(item);
        return found != m_itemCells.end() ? found->second : std::pair<int, int>(-1, -1);
    }
    const tagCell& Cell(int row, int column) const { return m_cells[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
    int Rows() const { return m_nRows; }
    int Cols() const { return m_nCols; }

protected:
    void DrawContent(CDC* dc) override;

private:
    tagCell& CellAt(std::pair<int, int> at) { return m_cells[static_cast<size_t>(at.first)][static_cast<size_t>(at.second)]; }

    int m_nHeight = -1;
    int m_nCols = 0;
    int m_nRows = 0;
    std::vector<int> m_formats;  // per column: 1 centred, 2 right, else left
    std::vector<std::vector<tagCell>> m_cells;
    std::map<uint16_t, std::pair<int, int>> m_itemCells;  // row and column of each item's value
    std::pair<int, int> m_quarterTitle{-1, -1};
    tagQuoteTheme m_theme;
    CQVItemAttrCache m_attrs;
};

// The text of a value cell: "--" before any price (price and second reference not above
// 0.00001), the large amounts in 万 and 亿, the quarter rule of item 1480 (quarter becomes 1-4 when
// its value carries one, else 0). Items bound to integer or text fields show their holder's text.
std::string TableValueText(uint16_t item, const CQVBaseDisplayFormat& holder, double price, double second,
                           int& quarter);

// The quote panel's label/value table.
#include "views/tape/table_td_obj.h"
#include "views/tape/internal/tape_items.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "pane/base_view.h"
#include "platform/gfx/gdi.h"
#include "util/settings_functions.h"

namespace {

// Text beyond 127 bytes is cut off, so this suits short number formats only.
template <class... Args>
std::string Printf(const char* format, Args... args) {
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

bool IsOneOf(uint16_t item, std::initializer_list<uint16_t> items) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// A missing holder, or one that is neither double nor unsigned, counts as 0. UpdateCells relies on
// this: without a price the cells show "--", and without a reference the comparison is made with
// 0.
double DoubleOf(const CQVBaseDisplayFormat* holder) {
    if (!holder)
        return 0;
    if (holder->GetType() == CQVDoubleFormat().GetType())
        return static_cast<const CQVDoubleFormat*>(holder)->value;
    if (holder->GetType() == CQVUnsignedFormat().GetType())
        return static_cast<const CQVUnsignedFormat*>(holder)->value;
    return 0;
}

// The quarter carried in the thousands of v, saturating for values no quarter can have.
int64_t QuarterOf(double v) {
    const double whole = std::fabs(std::trunc(v));
    // Written as a negated comparison so that NaN is caught too. Casting a double outside the
    // range of int64_t is undefined, so such values must not reach the cast below.
    if (!(whole < 9.0e18))
        return std::numeric_limits<int64_t>::max() / 1000;
    return static_cast<int64_t>(whole) / 1000;
}

// Splits a value into its quarter and the amount left. 3000.452 gives quarter 3 and "0.452";
// -2000.15 gives quarter 2 and "-0.150", as the thousands are taken off towards zero. 0.35 carries
// no quarter and prints as "0.350" with quarter 0. 5000.1 also reports 0, though its thousands are
// still removed.
std::string QuarterText(double v, int& quarter) {
    const int64_t q = QuarterOf(v);
    quarter = q >= 1 && q <= 4 ? static_cast<int>(q) : 0;
    return Printf("%.3f", v > 0 ? v - 1000.0 * static_cast<double>(q) : v + 1000.0 * static_cast<double>(q));
}

COLORREF ByColorBits(int bits, const tagQuoteTheme& theme) {
    switch (bits) {
        case 1: return theme.text;
        case 2: return theme.white;
        case 3: return theme.red;
        case 4: return theme.green;
        default: return theme.value;
    }
}

}  // namespace

std::string TableValueText(uint16_t item, const CQVBaseDisplayFormat& holder, double price, double second,
                           int& quarter) {
    quarter = 0;
    // Either figure above the threshold is enough to show values. The negated tests make NaN count
    // as no price.
    if (!(price > 0.00001) && !(second > 0.00001))
        return "--";
    if (holder.GetType() != CQVDoubleFormat().GetType())
        return holder.GetText();
    const double v = static_cast<const CQVDoubleFormat&>(holder).value;
    // These amounts are shortened by size, with the sign kept: 123456 becomes "12.3万" and
    // 250000000 becomes "2.5亿". Item 1776 is shown without a decimal, so 123456 reads "12万". Below
    // 100000 the holder's own text stands.
    if (IsOneOf(item, {401, 420, 645, 646, 1507, 1776})) {
        const bool whole = item == 1776;
        if (v == 0)
            return "--";
        if (std::fabs(v) < 100000)
            return holder.GetText();
        if (std::fabs(v) < 100000000)
            return Printf(whole ? "%.0f万" : "%.1f万", v / 10000);
        return Printf(whole ? "%.0f亿" : "%.1f亿", v / 100000000);
    }
    // Zero, negative and NaN values end here. The four listed items may show them, and the quarter
    // item is still split because it can be negative; the others show "--".
    if (!(v > 0)) {
        if (IsOneOf(item, {184, 185, 1501, 1503}))
            return holder.GetText();
        return item == tape_items::kQuarterIncome ? QuarterText(v, quarter) : "--";
    }
    // Dividing by 10000 to reach 亿 means the value is already counted in 万: 25000 reads "2.5亿".
    if (item == 1468 || item == 1469)
        return Printf("%.1f亿", v / 10000);
    return item == tape_items::kQuarterIncome ? QuarterText(v, quarter) : holder.GetText();
}

// The theme is loaded in the initialiser list because ReadSettings takes the title colour from it.
CQVTableTdObj::CQVTableTdObj(CQVBaseView* owner, CQVAttrTreeNode* node)
    : CQVBaseTdObj(owner, node), m_theme(tagQuoteTheme::Load()) {
    ReadSettings(node);
}

void CQVTableTdObj::Reset() {
    m_itemCells.clear();
    m_formats.clear();
    m_cells.clear();
    // The position must go with the cells, or UpdateCells would write the quarter title into a
    // grid that no longer has it.
    m_quarterTitle = {-1, -1};
}

void CQVTableTdObj::ReadSettings(CQVAttrTreeNode* node) {
    m_pNode = node;
    Reset();
    m_nHeight = QVS_GetIntAttr(node, "Height", 0);
    m_nCols = QVS_GetIntAttr(node, "Cols", 0);
    m_nRows = QVS_GetIntAttr(node, "Rows", 0);
    // Without at least one row and one column the grid stays empty. RecalcLayout and DrawContent
    // test for that, and it keeps RecalcLayout from dividing by zero.
    if (m_nCols < 1 || m_nRows < 1)
        return;
    m_formats.assign(static_cast<size_t>(m_nCols), 0);
    int k = 0;
    for (CQVAttrTreeNode* col = QVS_GetKeyFirstChild(QVS_GetKey(node, "Cols")); col && k < m_nCols;
         col = QVS_GetKeySibling(col))
        m_formats[static_cast<size_t>(k++)] = QVS_GetIntAttr(col, "Format", 0);
    // The grid takes its size from the Rows and Cols attributes, not from the keys found. Row keys
    // beyond it are ignored, and rows without a key stay blank.
    m_cells.assign(static_cast<size_t>(m_nRows), std::vector<tagCell>(static_cast<size_t>(m_nCols)));
    int i = 0;
    for (CQVAttrTreeNode* row = QVS_GetKeyFirstChild(QVS_GetKey(node, "Rows")); row && i < m_nRows;
         row = QVS_GetKeySibling(row), ++i) {
        for (int j = 0; j < m_nCols; ++j) {
            tagCell& cell = m_cells[static_cast<size_t>(i)][static_cast<size_t>(j)];
            // Attribute names count columns from 1 and the grid from 0, so ItemNo3 fills column 2.
            // The first kind found wins, in the order TitleQ, Title, ItemNo.
            const std::string n = std::to_string(j + 1);
            if (QVS_HasAttr(row, "TitleQ" + n)) {
                cell = tagCell{QVS_GetStringAttr(row, "TitleQ" + n, ""), m_theme.text, {}};
                m_quarterTitle = {i, j};
            } else if (QVS_HasAttr(row, "Title" + n)) {
                cell = tagCell{QVS_GetStringAttr(row, "Title" + n, ""), m_theme.text, {}};
            } else if (QVS_HasAttr(row, "ItemNo" + n)) {
                // Only the position is kept; the text comes later from UpdateCells. An item named
                // in two cells is shown in the last one read.
                m_itemCells[static_cast<uint16_t>(QVS_GetIntAttr(row, "ItemNo" + n, 0))] = {i, j};
            }
        }
    }
}

std::vector<uint16_t> CQVTableTdObj::Items() const {
    std::vector<uint16_t> items;
    for (const auto& [item, at] : m_itemCells)
        items.push_back(item);
    return items;
}

void CQVTableTdObj::RecalcLayout() {
    if (m_cells.empty())
        return;
    const int rowHeight = m_nHeight / m_nRows;
    // The division drops the remainder, so the last column runs to the right edge: a width of 100
    // over three columns gives 33, 33 and 34.
    const int width = (m_rect.right - m_rect.left) / m_nCols;
    for (int i = 0; i < m_nRows; ++i)
        for (int j = 0; j < m_nCols; ++j)
            m_cells[static_cast<size_t>(i)][static_cast<size_t>(j)].rect =
                RECT{m_rect.left + j * width, m_rect.top + i * rowHeight,
                     j == m_nCols - 1 ? m_rect.right : m_rect.left + (j + 1) * width, m_rect.top + (i + 1) * rowHeight};
    Draw(nullptr);
}

// Only cells bound to an item are emptied, so the labels read from the settings survive.
void CQVTableTdObj::ChangeSymbol(const CSymbolInfo&) {
    for (const auto& [item, at] : m_itemCells)
        CellAt(at).text.clear();
    Draw(nullptr);
}

void CQVTableTdObj::UpdateCells(const std::vector<uint16_t>& applied, const CQVDisplayFormatSet& values) {
    const CQVBaseDisplayFormat* priceHolder = values.Find(tape_items::kPrice);
    // A symbol without the ordinary price falls back to the index price. The result and the second
    // reference are read once, as they decide for all cells below whether "--" is shown.
    if (!priceHolder)
        priceHolder = values.Find(tape_items::kIndexPrice);
    const double price = DoubleOf(priceHolder);
    const double second = DoubleOf(values.Find(tape_items::kSecondReference));
    for (uint16_t item : applied) {
        // The pane passes the same list to each of its tables, so items without a cell here are
        // normal. Items of a type the pane doesn't store may have no holder.
        const auto found = m_itemCells.find(item);
        CQVBaseDisplayFormat* holder = values.Find(item);
        if (found == m_itemCells.end() || !holder)
            continue;
        tagCell& cell = CellAt(found->second);
        const tagQuoteItemAttr attr = m_attrs.Get(values.symbol.service_id, item);
        cell.colour = ByColorBits(attr.Color(), m_theme);
        if (holder->GetType() == CQVDoubleFormat().GetType()) {
            auto& number = static_cast<CQVDoubleFormat&>(*holder);
            if (attr.ShowType() == 1)
                number.flags |= CQVDoubleFormat::kPercent;
            // Comparison 1 is made with the reference and 4 with zero: 10.50 against a reference
            // of 10.20 takes the up colour, and -0.3 under 4 the down colour. Other nonzero
            // settings give the equal colour. These replace the item's own colour, but only for
            // double values.
            if (attr.Comp() == 1 || attr.Comp() == 4) {
                const double against = attr.Comp() == 1 ? DoubleOf(values.Find(tape_items::kReference)) : 0;
                cell.colour = number.value > against   ? m_theme.up
                              : number.value < against ? m_theme.down
                                                       : m_theme.equal;
            } else if (attr.Comp() != 0) {
                cell.colour = m_theme.equal;
            }
        }
        int quarter = 0;
        cell.text = TableValueText(item, *holder, price, second, quarter);
        // A table may have no quarter title, and quarter is 0 unless the value carried one of 1 to
        // 4. Quarter 3 turns the title into "收益㈢".
        if (quarter && m_quarterTitle.first >= 0) {
            static const char* const kQuarters[] = {"㈠", "㈡", "㈢", "㈣"};
            CellAt(m_quarterTitle).text = std::string("收益") + kQuarters[quarter - 1];
        }
        // The text and colour are kept even without a window, so a later paint finds them.
        if (m_pOwner && m_pOwner->GetSafeHwnd())
            m_pOwner->InvalidateRect(&cell.rect, FALSE);
    }
}

void CQVTableTdObj::DrawContent(CDC* dc) {
    ScopedSaveDC saved(*dc);
    // The rectangle may reach below the rows (the last object of a panel takes the rest of it):
    // what the panel drew there before must not show through.
    FillBackground(*dc);
    if (m_cells.empty())
        return;
    if (m_pFont)
        dc->SelectObject(m_pFont);
    dc->SetBkMode(TRANSPARENT);
    for (const std::vector<tagCell>& row : m_cells) {
        for (size_t j = 0; j < row.size(); ++j) {
            const tagCell& cell = row[j];
            dc->FillSolidRect(&cell.rect, m_clrBk);
            RECT text{cell.rect.left + 2, cell.rect.top, cell.rect.right - 2, cell.rect.bottom};
            // m_formats and each row are both sized by m_nCols, so j is valid in both.
            const UINT align = m_formats[j] == 1 ? DT_CENTER : m_formats[j] == 2 ? DT_RIGHT : DT_LEFT;
            dc->SetTextColor(cell.colour);
            // DT_NOPREFIX keeps an ampersand in the text from being taken as an underline mark.
            dc->DrawText(cell.text, &text, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
}

// Rows, cells, columns and the header of the sheet list.
#include "controls/grid/sheet_item.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "util/settings_functions.h"

namespace {

// The cell as a text cell, or null. Nearly every cell is the base row's own text cell, told by
// its type alone without searching the type's bases: a sort reads the text of every row.
const tagSSTextItemGrid* SheetTextCell(const tagSSBaseItemGrid* grid) {
    if (grid && typeid(*grid) == typeid(tagSSTextItemGrid))
        return static_cast<const tagSSTextItemGrid*>(grid);
    // Reached by null, by classes derived from the text cell, which still count as text, and by
    // other cell kinds, which give null.
    return dynamic_cast<const tagSSTextItemGrid*>(grid);
}

}  // namespace

tagSSBaseItemGrid::~tagSSBaseItemGrid() = default;
tagSSTextItemGrid::~tagSSTextItemGrid() = default;

// The row owns its cells through raw pointers, so they are freed here.
CSItem::~CSItem() {
    RemoveAll();
}

// Only grows the vector, filling new slots with null: with 2 slots, column 4 gives 5 slots, of
// which 2 to 4 are null. A negative column changes nothing.
void CSItem::InitGridVec(int column) {
    if (column >= static_cast<int>(m_vecGrids.size()))
        m_vecGrids.resize(static_cast<size_t>(column) + 1, nullptr);
}

// Null covers both a column beyond the row's vector and a slot not yet filled; the getters answer
// both with the same default.
tagSSBaseItemGrid* CSItem::FindGrid(int column) const {
    return IsValidIndex(column) ? m_vecGrids[column] : nullptr;
}

// Supplies the cell when GridForWrite meets an empty slot. SetGridText and SetGrid do not come
// through here; they allocate a text cell themselves.
tagSSBaseItemGrid* CSItem::CreateGrid(int) {
    return new tagSSTextItemGrid;
}

// The column must not be negative, as it indexes the vector directly; the setters below check that
// before calling.
tagSSBaseItemGrid* CSItem::GridForWrite(int column) {
    if (tagSSBaseItemGrid* grid = FindGrid(column))
        return grid;
    InitGridVec(column);
    m_vecGrids[column] = CreateGrid(column);
    return m_vecGrids[column];
}

// Returns 1 only when the stored text changed. A cell that is not a text cell is left alone and
// gives 0.
int CSItem::SetGridText(int column, const std::string& text) {
    if (column < 0)
        return 0;
    if (tagSSBaseItemGrid* grid = FindGrid(column)) {
        auto* cell = dynamic_cast<tagSSTextItemGrid*>(grid);
        if (!cell || cell->strText == text)
            return 0;
        cell->strText = text;
        return 1;
    }
    // A missing cell already reads as empty text, so no cell is allocated for it.
    if (text.empty())
        return 0;
    InitGridVec(column);
    auto* cell = new tagSSTextItemGrid;
    cell->strText = text;
    m_vecGrids[column] = cell;
    return 1;
}

std::string CSItem::GetGridText(int column) const {
    const tagSSTextItemGrid* cell = SheetTextCell(FindGrid(column));
    return cell ? cell->strText : std::string();
}

int CSItem::SetGrid(int column, const tagSSTextItemGrid& grid) {
    return SetGrid(column, grid.strText, grid.nState, grid.nImage, grid.crText, grid.crBack);
}

int CSItem::SetGrid(int column, const std::string& text, BYTE state, int image, COLORREF text_color,
                    COLORREF back_color) {
    if (column < 0)
        return 0;
    tagSSTextItemGrid* cell = nullptr;
    if (tagSSBaseItemGrid* grid = FindGrid(column)) {
        cell = dynamic_cast<tagSSTextItemGrid*>(grid);
        if (!cell)
            return 0;
        if (cell->strText == text && cell->nState == state && cell->nImage == image &&
            cell->crText == text_color && cell->crBack == back_color)
            return 0;
    } else {
        // These are the values the getters report for a missing cell, so storing them would change
        // nothing visible and no cell is made.
        if (text.empty() && state == 0 && image == -1 && text_color == SHEET_NO_COLOR &&
            back_color == SHEET_NO_COLOR)
            return 0;
        InitGridVec(column);
        cell = new tagSSTextItemGrid;
        m_vecGrids[column] = cell;
    }
    cell->strText = text;
    cell->nState = state;
    cell->nImage = image;
    cell->crText = text_color;
    cell->crBack = back_color;
    return 1;
}

// An existing cell may be set back to SHEET_NO_COLOR, but that value does not create a cell. The
// background, image and state setters follow the same pattern, with SHEET_NO_COLOR, -1 and 0 as
// their defaults.
int CSItem::SetGridTextColor(int column, COLORREF color) {
    if (tagSSBaseItemGrid* grid = FindGrid(column))
        return Store(grid->crText, color);
    if (column < 0 || color == SHEET_NO_COLOR)
        return 0;
    GridForWrite(column)->crText = color;
    return 1;
}

int CSItem::SetGridBkColor(int column, COLORREF color) {
    if (tagSSBaseItemGrid* grid = FindGrid(column))
        return Store(grid->crBack, color);
    if (column < 0 || color == SHEET_NO_COLOR)
        return 0;
    GridForWrite(column)->crBack = color;
    return 1;
}

int CSItem::SetGridImage(int column, int image) {
    if (tagSSBaseItemGrid* grid = FindGrid(column))
        return Store(grid->nImage, image);
    if (column < 0 || image == -1)
        return 0;
    GridForWrite(column)->nImage = image;
    return 1;
}

int CSItem::SetGridState(int column, BYTE state) {
    if (tagSSBaseItemGrid* grid = FindGrid(column))
        return Store(grid->nState, state);
    if (column < 0 || state == 0)
        return 0;
    GridForWrite(column)->nState = state;
    return 1;
}

COLORREF CSItem::GetGridTextColor(int column) const {
    const tagSSBaseItemGrid* grid = FindGrid(column);
    return grid ? grid->crText : SHEET_NO_COLOR;
}

COLORREF CSItem::GetGridBkColor(int column) const {
    const tagSSBaseItemGrid* grid = FindGrid(column);
    return grid ? grid->crBack : SHEET_NO_COLOR;
}

int CSItem::GetGridImage(int column) const {
    const tagSSBaseItemGrid* grid = FindGrid(column);
    return grid ? grid->nImage : -1;
}

BYTE CSItem::GetGridState(int column) const {
    const tagSSBaseItemGrid* grid = FindGrid(column);
    return grid ? grid->nState : 0;
}

// Later cells move one column left: after removing column 1, the old column 2 is column 1. A row
// too short to reach the column returns 0 and has nothing to shift.
int CSItem::RemoveGrid(int column) {
    if (!IsValidIndex(column))
        return 0;
    delete m_vecGrids[column];
    m_vecGrids.erase(m_vecGrids.begin() + column);
    return 1;
}

// Empty slots are null, which delete accepts. Clearing the vector drops the freed pointers, so the
// destructor can run this again after an explicit call.
int CSItem::RemoveAll() {
    for (tagSSBaseItemGrid* grid : m_vecGrids)
        delete grid;
    m_vecGrids.clear();
    return 1;
}

int CSItem::SwapGrid(int a, int b) {
    if (a < 0 || b < 0)
        return 0;
    // Both slots must exist before the swap. Swapping with a missing cell moves the null across,
    // so the column that had the cell becomes empty.
    InitGridVec(std::max(a, b));
    std::swap(m_vecGrids[a], m_vecGrids[b]);
    return 1;
}

int CSItem::MoveGrid(int from, int to) {
    if (from == to || from < 0 || to < 0)
        return 0;
    InitGridVec(std::max(from, to));
    // Taken after the vector has grown, because a resize can invalidate iterators.
    auto first = m_vecGrids.begin();
    // The cell lands on index "to" and those between shift by one. From A B C D, moving 0 to 2
    // gives B C A D; moving 2 to 0 gives C A B D.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    return 1;
}

// The background setting is read once, at construction; a later change of it reaches this header
// only through SetBkColor.
CSHeader::CSHeader() : m_crBack(QV_GetSysColor("ViewBk", 0)) {}

CSHeader::~CSHeader() {
    DeleteAllColumns();
}

int CSHeader::SetHeight(int height) {
    if (m_nHeight == height)
        return 0;
    m_nHeight = height;
    return 1;
}

int CSHeader::SetTextColor(COLORREF color) {
    if (m_crText == color)
        return 0;
    m_crText = color;
    return 1;
}

int CSHeader::SetBkColor(COLORREF color) {
    if (m_crBack == color)
        return 0;
    m_crBack = color;
    return 1;
}

namespace {

// Shared by the column setters: returns 1 only when the field changed, and 0 for a missing column,
// which FindColumn reports as null. The field pointer and the value must have exactly the same
// type, or T cannot be deduced.
template <typename T>
int SheetHeaderStore(tagSColumn* column, T tagSColumn::*field, T value) {
    if (!column || column->*field == value)
        return 0;
    column->*field = value;
    return 1;
}

}  // namespace

int CSHeader::SetColumnText(int column, const std::string& text) {
    return SheetHeaderStore(FindColumn(column), &tagSColumn::strText, text);
}

int CSHeader::SetColumnTextColor(int column, COLORREF color) {
    return SheetHeaderStore(FindColumn(column), &tagSColumn::crText, color);
}

int CSHeader::SetColumnBkColor(int column, COLORREF color) {
    return SheetHeaderStore(FindColumn(column), &tagSColumn::crBack, color);
}

int CSHeader::SetColumnStyle(int column, WORD style) {
    return SheetHeaderStore(FindColumn(column), &tagSColumn::wStyle, style);
}

int CSHeader::SetColumnWidth(int column, int width) {
    return SheetHeaderStore(FindColumn(column), &tagSColumn::nWidth, width);
}

// Adds bits and cannot clear any. With state 1, passing 3 stores 3 and returns 1; passing 3 again
// returns 0.
int CSHeader::SetColumnState(int column, WORD bits) {
    tagSColumn* c = FindColumn(column);
    if (!c || (c->wState & bits) == bits)
        return 0;
    c->wState = static_cast<WORD>(c->wState | bits);
    return 1;
}

std::string CSHeader::GetColumnText(int column) const {
    const tagSColumn* c = FindColumn(column);
    return c ? c->strText : std::string();
}

COLORREF CSHeader::GetColumnTextColor(int column) const {
    const tagSColumn* c = FindColumn(column);
    return c ? c->crText : SHEET_NO_COLOR;
}

COLORREF CSHeader::GetColumnBkColor(int column) const {
    const tagSColumn* c = FindColumn(column);
    return c ? c->crBack : SHEET_NO_COLOR;
}

WORD CSHeader::GetColumnStyle(int column) const {
    const tagSColumn* c = FindColumn(column);
    return c ? c->wStyle : 0;
}

WORD CSHeader::GetColumnState(int column) const {
    const tagSColumn* c = FindColumn(column);
    return c ? c->wState : 0;
}

int CSHeader::GetColumnWidth(int column) const {
    const tagSColumn* c = FindColumn(column);
    return c ? c->nWidth : -1;
}

// A missing column gives 0xFFFF, so it can be told from a column whose format is 0. Style and
// state return 0 in both cases.
WORD CSHeader::GetColumnFormat(int column) const {
    const tagSColumn* c = FindColumn(column);
    return c ? c->wFormat : 0xFFFF;
}

int CSHeader::InsertColumn(int index, const std::string& text, WORD style, WORD format, int width) {
    if (IsValidIndex(index))
        return -1;
    auto* c = new tagSColumn;
    c->strText = text;
    c->wStyle = style;
    c->wFormat = format;
    c->nWidth = width;
    m_vecColumns.push_back(c);
    // The new column was appended, so its index is the count less one. The header owns it until
    // DeleteColumn or DeleteAllColumns.
    return GetColumnCount() - 1;
}

// Changes the header alone. The rows keep their cells until CSItem::RemoveGrid is called on each
// for the same column.
int CSHeader::DeleteColumn(int column) {
    if (!IsValidIndex(column))
        return 0;
    delete m_vecColumns[column];
    m_vecColumns.erase(m_vecColumns.begin() + column);
    return 1;
}

int CSHeader::DeleteAllColumns() {
    for (tagSColumn* c : m_vecColumns)
        delete c;
    m_vecColumns.clear();
    return 1;
}

int CSHeader::SwapColumn(int a, int b) {
    // Both columns must exist, unlike CSItem::SwapGrid, which lengthens a short row instead.
    if (!IsValidIndex(a) || !IsValidIndex(b))
        return 0;
    std::swap(m_vecColumns[a], m_vecColumns[b]);
    return 1;
}

int CSHeader::MoveColumn(int from, int to) {
    if (!IsValidIndex(from) || !IsValidIndex(to) || from == to)
        return 0;
    auto first = m_vecColumns.begin();
    // The same rotation as CSItem::MoveGrid, so applying equal arguments to the header and to each
    // row keeps cells under their headings.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    return 1;
}

CQVSheetItemCompare::~CQVSheetItemCompare() = default;

// A strict "comes before" test, as a sort needs: equal texts give false both ways. A null row
// compares as empty text and so comes ahead of rows with text. The order is textual, not numeric,
// so "10" comes before "9".
bool CQVSheetItemCompare::compare(CSItem* a, CSItem* b) {
    const std::string ta = a ? a->GetGridText(m_nColumn) : std::string();
    const std::string tb = b ? b->GetGridText(m_nColumn) : std::string();
    // Unsigned bytes, as the 8-bit string comparison orders them.
    return ta < tb;
}

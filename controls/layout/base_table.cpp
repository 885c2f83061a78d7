// The nested table: cells, sizes, inserting, removing, merging, splitting, folding, lookup by
// point, minimum sizes and the edge movement that derived tables drive while tracking.
#include "controls/layout/base_table.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Split gives this size to all new bands alike, so a freshly split table has equal sizes until a
// layout step changes them. InsertRowBefore falls back to it for heights below 1.
constexpr int kTableDefaultSize = 20;  // a new row's height or column's width
// This is the floor for the minimum-size queries only. SetRowHeight, SetColumnWidth and the Offset
// methods can store smaller values. A cell's default minimum is 20, so the floor shows only for
// null slots or cells given a smaller minimum.
constexpr int kTableMinBand = 10;      // no row or column is reported smaller

// Sums the half-open range [from, to), so from equal to to gives 0. The indexes are not checked,
// and to may be at most the vector's size.
int TableSum(const std::vector<int>& sizes, size_t from, size_t to) {
    return std::accumulate(sizes.begin() + static_cast<std::ptrdiff_t>(from),
                           sizes.begin() + static_cast<std::ptrdiff_t>(to), 0);
}

}  // namespace

CSBaseTableGrid::~CSBaseTableGrid() = default;

// The qualified call states what the language does anyway: during construction a derived Init is
// not reached. A derived class has to run its own Init from its own constructor.
CSBaseTable::CSBaseTable(CSBaseTable* parent) : m_pParent(parent) {
    CSBaseTable::Init();
}

// By now the derived part is gone, so the ClearGrid calls inside RemoveAll run this class's
// version. Cells and child tables are still destroyed completely through their virtual
// destructors.
CSBaseTable::~CSBaseTable() {
    CSBaseTable::RemoveAll();
}

// Call this only when no cells are held or when something else has taken them over. The parent
// pointer is left as it is.
void CSBaseTable::Init() {
    m_rows.clear();  // cells are not freed: Init only forgets them
    m_heights.clear();
    m_widths.clear();
    m_rect = CRect(0, 0, 0, 0);
    m_rcTrackLimit = CRect(0, 0, 0, 0);
    m_ptTrackBegin = CPoint(0, 0);
    m_nTrackMode = 0;
    m_nTrackFirst = -1;
    m_nTrackSecond = -1;
}

bool CSBaseTable::HasGrid(int row, int column) const {
    return IsValide() && row >= 0 && row < GetRows() && column >= 0 && column < GetColumns();
}

CSBaseTableGrid* CSBaseTable::GetGrid(int row, int column) const {
    return HasGrid(row, column) ? m_rows[row][column] : nullptr;
}

// Adds up the heights above the row. With a top of 5 and heights 20, 30, 40, row 2 starts at 5 +
// 20 + 30 = 55. The caller must pass an index within the table.
int CSBaseTable::RowTop(int row) const {
    return m_rect.top + TableSum(m_heights, 0, static_cast<size_t>(row));
}

int CSBaseTable::ColumnLeft(int column) const {
    return m_rect.left + TableSum(m_widths, 0, static_cast<size_t>(column));
}

// Computed from the stored sizes, not from the far edges of m_rect, so the cells fill the table
// exactly only when the sizes add up to it. On a bad index the result is 0 and out keeps its old
// value.
int CSBaseTable::GetRect(int row, int column, CRect& out) const {
    if (!HasGrid(row, column))
        return 0;
    const int left = ColumnLeft(column), top = RowTop(row);
    out = CRect(left, top, left + m_widths[column], top + m_heights[row]);
    return 1;
}

int CSBaseTable::GetRowHeight(int row) {
    return row >= 0 && row < static_cast<int>(m_heights.size()) ? m_heights[row] : 0;
}

int CSBaseTable::GetColumnWidth(int column) {
    return column >= 0 && column < static_cast<int>(m_widths.size()) ? m_widths[column] : 0;
}

// Stores the height and nothing else: neighbours, child rectangles and a derived table's
// proportions stay as they were until AdjustLayout and RecalcLayout run, in that order. A bad
// index is ignored.
void CSBaseTable::SetRowHeight(int row, int height) {
    if (HasGrid(row, 0))
        m_heights[row] = height;
}

void CSBaseTable::SetColumnWidth(int column, int width) {
    if (HasGrid(0, column))
        m_widths[column] = width;
}

// Finds the row band first, then tests that row's cells, and descends when the hit cell holds a
// child table. Child rectangles must be current, which RecalcLayout sees to.
CSBaseTableGrid* CSBaseTable::GetGrid(const CPoint& point) const {
    if (!IsValide())
        return nullptr;
    // The band test takes both edges, the cell test only the near ones, so a point on the
    // boundary between two rows finds the upper row but no cell in it.
    int row = -1;
    for (int i = 0, top = m_rect.top; i < GetRows(); top += m_heights[i], ++i) {
        if (point.y >= top && point.y <= top + m_heights[i]) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return nullptr;
    for (int j = 0; j < GetColumns(); ++j) {
        CRect rc;
        GetRect(row, j, rc);
        if (!rc.PtInRect(point))
            continue;
        CSBaseTableGrid* cell = m_rows[row][j];
        if (cell && cell->IsChildTable())
            return cell->GetChildTable()->GetGrid(point);
        return cell;
    }
    return nullptr;
}

// ---- building ------------------------------------------------------------------------------

void CSBaseTable::Split(int rows, int columns) {
    RemoveAll();
    if (rows < 1 || columns < 1)
        return;
    m_heights.assign(static_cast<size_t>(rows), kTableDefaultSize);
    m_widths.assign(static_cast<size_t>(columns), kTableDefaultSize);
    m_rows.resize(static_cast<size_t>(rows));
    for (auto& row : m_rows) {
        row.reserve(static_cast<size_t>(columns));
        for (int j = 0; j < columns; ++j)
            row.push_back(NewGrid());
    }
    // The order matters for derived tables: AdjustLayout turns the new sizes into proportions, and
    // RecalcLayout then fits those proportions to the rectangle. Reversed, the fit would work from
    // the proportions of the previous grid.
    AdjustLayout();
    RecalcLayout();
}

// Subdivides one cell. Its old content, including any child table, is freed and not moved into the
// new grid.
bool CSBaseTable::Split(int row, int column, int rows, int columns) {
    if (!HasGrid(row, column) || rows < 1 || columns < 1)
        return false;
    // A 1 x 1 table is regridded itself, which avoids a needless level of nesting.
    if (GetRows() == 1 && GetColumns() == 1) {
        RemoveAll();
        Split(rows, columns);
        return true;
    }
    CRect rc;
    GetRect(row, column, rc);
    CSBaseTable* child = NewChildTable();
    // The child needs its rectangle before it is split, because Split ends with RecalcLayout,
    // which lays out inside m_rect.
    child->SetRect(rc);
    child->Split(rows, columns);
    ClearGrid(row, column);
    CSBaseTableGrid* cell = NewGrid();
    cell->SetChildTable(child);
    m_rows[row][column] = cell;
    return true;
}

// A row equal to the current count appends. An empty table ignores both the row index and the
// height and becomes 1 x 1, so inserting at row 7 there still answers 0.
int CSBaseTable::InsertRowBefore(int row, int height) {
    if (row < 0)
        return -1;
    if (!IsValide()) {
        Split(1, 1);
        return 0;
    }
    if (row > GetRows())
        return -1;
    std::vector<CSBaseTableGrid*> cells;
    for (int j = 0; j < GetColumns(); ++j)
        cells.push_back(NewGrid());
    const int size = height < 1 ? kTableDefaultSize : height;
    int result = row;
    if (row == GetRows()) {
        m_rows.push_back(std::move(cells));
        m_heights.push_back(size);
        result = GetRows() - 1;
    } else {
        m_rows.insert(m_rows.begin() + row, std::move(cells));
        m_heights.insert(m_heights.begin() + row, size);
    }
    AdjustLayout();
    RecalcLayout();
    return result;
}

// A negative row means the top of the table, so -1 inserts at index 0. The last index becomes the
// row count, which InsertRowBefore treats as an append.
int CSBaseTable::InsertRowAfter(int row, int height) {
    return InsertRowBefore(row < 0 ? 0 : row + 1, height);
}

int CSBaseTable::InsertColumnBefore(int column) {
    if (column < 0)
        return -1;
    if (!IsValide()) {
        Split(1, 1);
        return 0;
    }
    if (column > GetColumns())
        return -1;
    // Decided once, before the loop: GetColumns reads row 0, so its answer changes as soon as the
    // first row has grown.
    const bool append = column == GetColumns();
    for (auto& row : m_rows) {
        if (append) {
            row.push_back(NewGrid());
        } else {
            row.insert(row.begin() + column, NewGrid());
        }
    }
    int result = column;
    if (append) {
        m_widths.push_back(kTableDefaultSize);
        result = GetColumns() - 1;
    } else {
        m_widths.insert(m_widths.begin() + column, kTableDefaultSize);
    }
    AdjustLayout();
    RecalcLayout();
    return result;
}

int CSBaseTable::InsertColumnAfter(int column) {
    return InsertColumnBefore(column < 0 ? 0 : column + 1);
}

// ---- removing ------------------------------------------------------------------------------

void CSBaseTable::ClearGrid(int row, int column) {
    CSBaseTableGrid* cell = GetGrid(row, column);
    if (!cell)
        return;
    if (CSBaseTable* child = cell->GetChildTable()) {
        // Called while the child is still a complete object, so a derived RemoveAll and ClearGrid
        // take part. Its destructor could only reach the base versions.
        child->RemoveAll();
        delete child;
    }
    delete cell;
    m_rows[row][column] = nullptr;
}

// Empties the grid but keeps the rectangle, the parent and the tracking fields, so the table can
// be split again in place.
void CSBaseTable::RemoveAll() {
    for (int i = 0; i < GetRows(); ++i) {
        for (int j = 0; j < GetColumns(); ++j)
            ClearGrid(i, j);
    }
    m_rows.clear();
    m_heights.clear();
    m_widths.clear();
}

// The row that moves up into the gap takes the height; if the last row went, the new last one
// does. With heights 30, 50, 40, removing row 1 leaves 30, 90. When a child table loses its last
// row, the table itself goes too, so the caller must not touch it afterwards.
void CSBaseTable::RemoveRow(int row) {
    if (row < 0 || row >= GetRows() || GetColumns() == 0)
        return;
    const int height = m_heights[row];
    for (int j = 0; j < GetColumns(); ++j)
        ClearGrid(row, j);
    m_rows.erase(m_rows.begin() + row);
    m_heights.erase(m_heights.begin() + row);
    if (GetRows() > 0) {
        if (row < GetRows()) {
            // After the erase, this index names the row that was below. Its top edge moves up by
            // height, and the two minus signs make the row grow.
            OffsetY(row, -height, false);
        } else {
            OffsetY(GetRows() - 1, height, true);
        }
    } else if (m_pParent) {
        m_pParent->RemoveChildTable(this);  // destroys this table
        return;
    } else {
        // A top table without rows is an empty table, as after Split(0, n): no widths stay behind.
        m_widths.clear();
    }
    AdjustLayout();
}

// Works like RemoveRow, except that a top table losing its last column becomes a fresh 1 x 1 grid
// and not an empty table.
void CSBaseTable::RemoveColumn(int column) {
    if (column < 0 || column >= GetColumns())
        return;
    const int width = m_widths[column];
    // Every cell of the column goes before any slot does: the column count is read from row 0.
    for (int i = 0; i < GetRows(); ++i)
        ClearGrid(i, column);
    for (auto& row : m_rows)
        row.erase(row.begin() + column);
    m_widths.erase(m_widths.begin() + column);
    if (GetColumns() > 0) {
        if (column < GetColumns()) {
            OffsetX(column, -width, false);
        } else {
            OffsetX(GetColumns() - 1, width, true);
        }
        AdjustLayout();
        return;
    }
    if (m_pParent) {
        m_pParent->RemoveChildTable(this);  // destroys this table
        return;
    }
    // The rows still exist here but have no cells. Split begins with RemoveAll, which drops them
    // together with their heights.
    Split(1, 1);
    AdjustLayout();
}

// A child that has lost its content calls this on its parent to have its holding cell removed. The
// search covers this table's own cells only, so each child's m_pParent must name the table that
// directly holds it.
void CSBaseTable::RemoveChildTable(CSBaseTable* child) {
    for (int i = 0; i < GetRows(); ++i) {
        for (int j = 0; j < GetColumns(); ++j) {
            CSBaseTableGrid* cell = m_rows[i][j];
            if (!cell || cell->GetChildTable() != child)
                continue;
            MERGE_CELL_DIR direction = MERGE_CELL_TOP;
            if (i == 0) {
                // Below the top row the cell above takes the space; in the top row of a wider
                // table the one underneath does. With a single column the choice has no effect,
                // because RemoveGrid hands such tables to RemoveRow or removes them whole.
                direction = GetColumns() >= 2 ? MERGE_CELL_BOTTOM : (j == 0 ? MERGE_CELL_RIGHT : MERGE_CELL_LEFT);
            }
            RemoveGrid(i, j, direction);
            // The scan has to end here: the child is gone, the grid may have been rebuilt, and
            // this table may itself have been destroyed along with it.
            return;
        }
    }
}

// Wraps already existing cells in a new child table without copying them. For a moment the same
// pointers also sit in this table's m_rows, which RemoveGrid must clear before anything frees
// them.
CSBaseTable* CSBaseTable::MakePiece(std::vector<std::vector<CSBaseTableGrid*>> rows, std::vector<int> heights,
                                    std::vector<int> widths, const CRect& rect) {
    CSBaseTable* piece = NewChildTable();
    piece->m_rows = std::move(rows);
    piece->m_heights = std::move(heights);
    piece->m_widths = std::move(widths);
    // The rectangle is set here because RemoveGrid ends without RecalcLayout.
    piece->m_rect = rect;
    // Child tables in the moved cells still name the old table as parent. Without this step, one
    // that emptied itself would ask a table that no longer holds it, and RemoveChildTable would
    // find nothing. Deeper levels keep their parents.
    for (auto& row : piece->m_rows) {
        for (CSBaseTableGrid* cell : row) {
            if (cell && cell->GetChildTable())
                cell->GetChildTable()->m_pParent = piece;
        }
    }
    return piece;
}

// Cuts the row out horizontally: the rows above, the row without the cell, the rows below.
void CSBaseTable::CutRow(int row, int column, MERGE_CELL_DIR direction, std::vector<Piece>& pieces) {
    const int row_top = RowTop(row), row_bottom = row_top + m_heights[row];
    if (row > 0) {
        std::vector<std::vector<CSBaseTableGrid*>> above(m_rows.begin(), m_rows.begin() + row);
        std::vector<int> heights(m_heights.begin(), m_heights.begin() + row);
        // Summed before the call below, which moves the vector away.
        const int height = TableSum(heights, 0, heights.size());
        pieces.push_back({MakePiece(std::move(above), std::move(heights), m_widths,
                                    CRect(m_rect.left, m_rect.top, m_rect.right, m_rect.top + height)),
                          height});
    }
    const int removed_width = m_widths[column];
    std::vector<int> widths = m_widths;
    const int neighbour = direction == MERGE_CELL_LEFT ? column - 1 : column + 1;
    // The neighbour in the same row takes over the width. With widths 30, 40, 50, removing column
    // 1 towards the left gives 70, 50. The rows above and below keep the original widths, which is
    // why they become separate pieces.
    if (neighbour >= 0 && neighbour < GetColumns())
        widths[neighbour] += removed_width;
    widths.erase(widths.begin() + column);
    // Needs m_rows still intact, since ClearGrid looks the cell up by index. The null slot it
    // leaves is erased from the copied row next.
    ClearGrid(row, column);
    std::vector<CSBaseTableGrid*> rest = m_rows[row];
    rest.erase(rest.begin() + column);
    pieces.push_back({MakePiece({std::move(rest)}, {m_heights[row]}, std::move(widths),
                                CRect(m_rect.left, row_top, m_rect.right, row_bottom)),
                      m_heights[row]});
    if (row < GetRows() - 1) {
        std::vector<std::vector<CSBaseTableGrid*>> below(m_rows.begin() + row + 1, m_rows.end());
        std::vector<int> heights(m_heights.begin() + row + 1, m_heights.end());
        const int height = TableSum(heights, 0, heights.size());
        pieces.push_back({MakePiece(std::move(below), std::move(heights), m_widths,
                                    CRect(m_rect.left, row_bottom, m_rect.right, m_rect.bottom)),
                          height});
    }
}

// Cuts the column out vertically: the columns left of it, the column without the cell, the
// columns right of it.
void CSBaseTable::CutColumn(int row, int column, MERGE_CELL_DIR direction, std::vector<Piece>& pieces) {
    const int column_left = ColumnLeft(column), column_right = column_left + m_widths[column];
    // Copies the cell pointers of columns from up to, but not including, to, row by row. Ownership
    // does not change here.
    auto columns_of = [this](int from, int to) {
        std::vector<std::vector<CSBaseTableGrid*>> rows;
        for (auto& r : m_rows)
            rows.emplace_back(r.begin() + from, r.begin() + to);
        return rows;
    };
    if (column > 0) {
        std::vector<int> widths(m_widths.begin(), m_widths.begin() + column);
        const int width = TableSum(widths, 0, widths.size());
        pieces.push_back({MakePiece(columns_of(0, column), m_heights, std::move(widths),
                                    CRect(m_rect.left, m_rect.top, m_rect.left + width, m_rect.bottom)),
                          width});
    }
    const int removed_height = m_heights[row];
    std::vector<int> heights = m_heights;
    const int neighbour = direction == MERGE_CELL_TOP ? row - 1 : row + 1;
    // The cell above or below in the same column takes over the height: with heights 30, 40, 50,
    // removing row 1 towards the top gives 70, 50.
    if (neighbour >= 0 && neighbour < GetRows())
        heights[neighbour] += removed_height;
    heights.erase(heights.begin() + row);
    ClearGrid(row, column);
    std::vector<std::vector<CSBaseTableGrid*>> middle;
    for (int i = 0; i < GetRows(); ++i) {
        if (i != row)
            middle.push_back({m_rows[i][column]});
    }
    pieces.push_back({MakePiece(std::move(middle), std::move(heights), {m_widths[column]},
                                CRect(column_left, m_rect.top, column_right, m_rect.bottom)),
                      m_widths[column]});
    if (column < GetColumns() - 1) {
        std::vector<int> widths(m_widths.begin() + column + 1, m_widths.end());
        const int width = TableSum(widths, 0, widths.size());
        pieces.push_back({MakePiece(columns_of(column + 1, GetColumns()), m_heights, std::move(widths),
                                    CRect(column_right, m_rect.top, m_rect.right, m_rect.bottom)),
                          width});
    }
}

// A table with one row or one column stays regular by losing a whole band. Otherwise it is cut
// into two or three pieces, which become the children of a single row or column. Removing (1, 0)
// from a 3 x 2 table with a horizontal direction leaves a 3 x 1 table holding a 1 x 2, a 1 x 1 and
// a 1 x 2 child.
void CSBaseTable::RemoveGrid(int row, int column, MERGE_CELL_DIR direction) {
    if (!HasGrid(row, column))
        return;
    if (GetRows() == 1) {
        if (GetColumns() == 1) {
            if (m_pParent) {
                // Can climb several levels: if the parent is also 1 x 1, it asks its own parent in
                // turn. A top table ends the climb by starting over with one new cell.
                m_pParent->RemoveChildTable(this);  // destroys this table
            } else {
                Split(1, 1);
            }
        } else {
            RemoveColumn(column);
        }
        return;
    }
    if (GetColumns() == 1) {
        RemoveRow(row);
        return;
    }
    const bool horizontal = direction == MERGE_CELL_LEFT || direction == MERGE_CELL_RIGHT;
    if (!horizontal && direction != MERGE_CELL_TOP && direction != MERGE_CELL_BOTTOM)
        return;
    std::vector<Piece> pieces;
    if (horizontal) {
        CutRow(row, column, direction, pieces);
    } else {
        CutColumn(row, column, direction, pieces);
    }
    // The cells now belong to the pieces: forget them without freeing.
    m_rows.clear();
    m_heights.clear();
    m_widths.clear();
    const int count = static_cast<int>(pieces.size());
    if (horizontal) {
        Split(count, 1);
    } else {
        Split(1, count);
    }
    for (int k = 0; k < count; ++k) {
        CSBaseTableGrid* cell = horizontal ? m_rows[k][0] : m_rows[0][k];
        cell->SetChildTable(pieces[k].table);
        if (horizontal) {
            // Split has set all bands to the default size, so the extents measured before the cut
            // are put back. The single band across them gets the full extent of the rectangle
            // below.
            m_heights[k] = pieces[k].size;
        } else {
            m_widths[k] = pieces[k].size;
        }
    }
    if (horizontal) {
        m_widths[0] = m_rect.Width();
    } else {
        m_heights[0] = m_rect.Height();
    }
    // Runs a second time on purpose: the call inside Split saw only default sizes, and a derived
    // table has to take its proportions from the restored ones.
    AdjustLayout();
}

// Works from the innermost tables outwards, so a chain of 1 x 1 tables collapses in one pass. An
// empty child first becomes 1 x 1 through its own Optimize and is then folded into a plain cell.
void CSBaseTable::Optimize() {
    const bool was_empty = !IsValide();
    for (int i = 0; i < GetRows(); ++i) {
        for (int j = 0; j < GetColumns(); ++j) {
            CSBaseTableGrid* holder = m_rows[i][j];
            if (!holder || !holder->IsChildTable())
                continue;
            CSBaseTable* child = holder->GetChildTable();
            child->Optimize();
            if (child->GetRows() != 1 || child->GetColumns() != 1)
                continue;
            CSBaseTableGrid* moved = child->m_rows[0][0];
            // Emptied first, so that the child's destructor does not free the cell that is being
            // moved up.
            child->m_rows.clear();
            child->m_heights.clear();
            child->m_widths.clear();
            delete child;
            // Deleted directly and not through ClearGrid, which would free the child a second
            // time. The inner cell replaces the holder, so the holder's own minimum size is lost
            // and the inner one's applies.
            delete holder;
            m_rows[i][j] = moved;
            if (moved && moved->GetChildTable())
                moved->GetChildTable()->m_pParent = this;
        }
    }
    if (was_empty) {
        RemoveAll();
        Split(1, 1);
    }
    RecalcLayout();
}

// ---- layout --------------------------------------------------------------------------------

void CSBaseTable::AdjustLayout() {}

// Hands rectangles down from the top: each child gets its rectangle before it lays out its own
// children. Sizes are not changed here, so a table that must fit its rectangle has to adjust them
// before this runs.
void CSBaseTable::RecalcLayout() {
    int top = m_rect.top;
    for (int i = 0; i < GetRows(); ++i) {
        int left = m_rect.left;
        for (int j = 0; j < GetColumns(); ++j) {
            CSBaseTableGrid* cell = m_rows[i][j];
            if (cell && cell->IsChildTable()) {
                CSBaseTable* child = cell->GetChildTable();
                child->SetRect(CRect(left, top, left + m_widths[j], top + m_heights[i]));
                child->RecalcLayout();
            }
            left += m_widths[j];
        }
        top += m_heights[i];
    }
}

void CSBaseTable::Resize(const CRect& rect) {
    m_rect = rect;
    RecalcLayout();
}

// The tallest minimum in the row decides, and a child table counts with the sum of its rows. A
// child of two rows with minimum 20 each needs 40, so a row holding it beside a plain cell of 20
// reports 40.
int CSBaseTable::GetRowMinHeight(int row) const {
    if (!HasGrid(row, 0))
        return kTableMinBand;
    int most = kTableMinBand;
    for (const CSBaseTableGrid* cell : m_rows[row]) {
        if (!cell)
            continue;
        const int cy = cell->IsChildTable() ? cell->GetChildTable()->GetMinSize().cy : cell->GetMinSize().cy;
        most = std::max(most, cy);
    }
    return most;
}

int CSBaseTable::GetColumnMinWidth(int column) const {
    if (!HasGrid(0, column))
        return kTableMinBand;
    int most = kTableMinBand;
    for (const auto& row : m_rows) {
        const CSBaseTableGrid* cell = row[column];
        if (!cell)
            continue;
        const int cx = cell->IsChildTable() ? cell->GetChildTable()->GetMinSize().cx : cell->GetMinSize().cx;
        most = std::max(most, cx);
    }
    return most;
}

// Rows are stacked, so their minimums add up, while within a row the largest counts. An empty
// table gives 0.
int CSBaseTable::GetMinHeight() const {
    int sum = 0;
    for (int i = 0; i < GetRows(); ++i)
        sum += GetRowMinHeight(i);
    return sum;
}

int CSBaseTable::GetMinWidth() const {
    int sum = 0;
    for (int j = 0; j < GetColumns(); ++j)
        sum += GetColumnMinWidth(j);
    return sum;
}

CSize CSBaseTable::GetMinSize() const {
    return CSize(GetMinWidth(), GetMinHeight());
}

// ---- hit testing and tracking --------------------------------------------------------------

int CSBaseTable::HitTest(CPoint point, CSBaseTable** table, int) {
    if (!IsValide() || !m_rect.PtInRect(point))
        return 0;
    for (auto& row : m_rows) {
        for (CSBaseTableGrid* cell : row) {
            if (!cell || !cell->IsChildTable())
                continue;
            if (int hit = cell->GetChildTable()->HitTest(point, table, 0))
                return hit;
        }
    }
    return 0;
}

int CSBaseTable::HitTest(CPoint point, CSBaseTable** table) {
    return HitTest(point, table, 1);
}

int CSBaseTable::HitTest(CPoint point) {
    // Passes a null table pointer, so overrides must check it before writing through it.
    return HitTest(point, nullptr);
}

CRect CSBaseTable::GetTrackLimitRect() const {
    return m_rcTrackLimit;
}

CPoint CSBaseTable::GetTrackBegin() const {
    return m_ptTrackBegin;
}

// Does no more than the hit test. The tracking fields that StopTracking relies on have to be
// filled by a derived HitTest.
int CSBaseTable::StartTracking(CPoint point, CSBaseTable** table) {
    return HitTest(point, table);
}

// Applies the whole drag at once. With rows of 60 and 40 and a drag 15 down, the first becomes 75
// and the second 25, so the total stays the same. The distance is not clamped here; the caller
// must keep the point within the track limit.
void CSBaseTable::StopTracking(CPoint point) {
    if (m_nTrackMode == 0)
        return;
    if (m_nTrackMode == 1) {
        const int delta = point.y - m_ptTrackBegin.y;
        OffsetY(m_nTrackFirst, delta, true);
        OffsetY(m_nTrackSecond, delta, false);
    } else if (m_nTrackMode == 2) {
        const int delta = point.x - m_ptTrackBegin.x;
        OffsetX(m_nTrackFirst, delta, true);
        OffsetX(m_nTrackSecond, delta, false);
    }
    m_rcTrackLimit = CRect(0, 0, 0, 0);
    m_ptTrackBegin = CPoint(0, 0);
    m_nTrackFirst = m_nTrackSecond = -1;
    m_nTrackMode = 0;
    RecalcLayout();
}

// Moves one edge of a row by delta, the bottom edge if far_edge is set and the top edge otherwise.
// Moving the top edge down makes the row smaller, hence the opposite sign. In a child table only
// the row touching that edge changes, and so on down, so inner edges stay where they are on
// screen.
void CSBaseTable::OffsetY(int row, int delta, bool far_edge) {
    if (!IsValide() || row < 0 || row >= GetRows())
        return;
    m_heights[row] += far_edge ? delta : -delta;
    for (CSBaseTableGrid* cell : m_rows[row]) {
        if (!cell || !cell->IsChildTable())
            continue;
        CSBaseTable* child = cell->GetChildTable();
        if (far_edge) {
            child->m_rect.bottom += delta;
            child->OffsetY(child->GetRows() - 1, delta, true);
        } else {
            child->m_rect.top += delta;
            child->OffsetY(0, delta, false);
        }
    }
    // Reached at each level of the recursion, children first, so nested derived tables also record
    // their changed proportions.
    AdjustLayout();
}

void CSBaseTable::OffsetX(int column, int delta, bool far_edge) {
    if (!IsValide() || column < 0 || column >= GetColumns())
        return;
    m_widths[column] += far_edge ? delta : -delta;
    for (auto& row : m_rows) {
        CSBaseTableGrid* cell = row[column];
        if (!cell || !cell->IsChildTable())
            continue;
        CSBaseTable* child = cell->GetChildTable();
        if (far_edge) {
            child->m_rect.right += delta;
            child->OffsetX(child->GetColumns() - 1, delta, true);
        } else {
            child->m_rect.left += delta;
            child->OffsetX(0, delta, false);
        }
    }
    AdjustLayout();
}

// Tells how far the edge can move into this column before some cell reaches its minimum. In a
// column 100 wide, a plain cell with minimum 20 allows 80; a child whose touching column is 50
// wide with the same minimum allows 30, so the answer is 30.
int CSBaseTable::GetTrackLimitX(int column, bool far_edge) const {
    if (!IsValide() || column < 0 || column >= GetColumns())
        return m_rect.Width();
    int limit = m_widths[column];
    for (const auto& row : m_rows) {
        CSBaseTableGrid* cell = row[column];
        if (!cell)
            continue;
        if (const CSBaseTable* child = cell->GetChildTable()) {
            limit = std::min(limit, child->GetTrackLimitX(far_edge ? child->GetColumns() - 1 : 0, far_edge));
        } else {
            CalcGridLimitX(cell, m_widths[column], limit);
        }
    }
    // A cell already below its minimum gives a negative distance, for instance 15 - 20 = -5, which
    // counts as no room at all.
    return std::max(limit, 0);
}

int CSBaseTable::GetTrackLimitY(int row, bool far_edge) const {
    if (!IsValide() || row < 0 || row >= GetRows())
        return kTableMinBand;
    int limit = m_heights[row];
    for (CSBaseTableGrid* cell : m_rows[row]) {
        if (!cell)
            continue;
        if (const CSBaseTable* child = cell->GetChildTable()) {
            limit = std::min(limit, child->GetTrackLimitY(far_edge ? child->GetRows() - 1 : 0, far_edge));
        } else {
            CalcGridLimitY(cell, m_heights[row], limit);
        }
    }
    return std::max(limit, 0);
}

// May only lower limit, never raise it, because the caller runs it over all leaf cells of the band
// to find the tightest one.
void CSBaseTable::CalcGridLimitX(CSBaseTableGrid* cell, int width, int& limit) const {
    if (cell && width - cell->GetMinSize().cx < limit)
        limit = width - cell->GetMinSize().cx;
}

void CSBaseTable::CalcGridLimitY(CSBaseTableGrid* cell, int height, int& limit) const {
    if (cell && height - cell->GetMinSize().cy < limit)
        limit = height - cell->GetMinSize().cy;
}

int CSBaseTable::CanTrackX(int, bool) const {
    return 1;
}

int CSBaseTable::CanTrackY(int, bool) const {
    return 1;
}

// Split and the inserts create their cells here, so a derived table overrides this to get its own
// cell type throughout the grid.
CSBaseTableGrid* CSBaseTable::NewGrid() {
    return new CSBaseTableGrid;
}

// The new table has this one as its parent. An override must return a table whose parent is set
// the same way, since the removal of emptied children depends on it.
CSBaseTable* CSBaseTable::NewChildTable() {
    return new CSBaseTable(this);
}

// The proportional table: ratios from sizes, sizes fitted from ratios with fixed cells.
#include "controls/layout/base_splitter.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int kSplitterFixedReserve = 20;      // pixels always left to the free bands
constexpr double kSplitterFixedRatioCap = 0.99;  // share of the proportions fixed bands may take

// Turns sizes into shares of their sum: 100 and 300 give 0.25 and 0.75. With no bands or a sum of
// zero the result stays empty, which FitBands takes as a sign to leave the sizes alone. The sum is
// 64-bit so that large sizes cannot overflow it.
void SplitterRatios(const std::vector<int>& sizes, std::vector<double>& ratios) {
    ratios.clear();
    long long sum = 0;
    for (int s : sizes)
        sum += s;
    if (sizes.empty() || sum <= 0)
        return;
    for (int s : sizes)
        ratios.push_back(static_cast<double>(s) / static_cast<double>(sum));
}

}  // namespace

CSBaseSplitterGrid::~CSBaseSplitterGrid() = default;

CSBaseSplitter::CSBaseSplitter(CSBaseTable* parent) : CSBaseTable(parent) {}

// The qualified call names the version that runs, since virtual dispatch no longer reaches derived
// classes in a destructor.
CSBaseSplitter::~CSBaseSplitter() {
    CSBaseSplitter::RemoveAll();
}

void CSBaseSplitter::Init() {
    CSBaseTable::Init();
    m_rowRatios.clear();
    m_columnRatios.clear();
}

void CSBaseSplitter::RemoveAll() {
    CSBaseTable::RemoveAll();
    m_rowRatios.clear();
    m_columnRatios.clear();
}

// Returns -1 without inserting when the table is no taller than its minimum height, as a new row
// would have no room.
int CSBaseSplitter::InsertRowBefore(int row, int height) {
    if (m_rect.Height() - GetMinHeight() <= 0)
        return -1;
    return CSBaseTable::InsertRowBefore(row, height);
}

int CSBaseSplitter::InsertColumnBefore(int column) {
    if (m_rect.Width() - GetMinWidth() <= 0)
        return -1;
    return CSBaseTable::InsertColumnBefore(column);
}

// Sizes to ratios, the reverse of RecalcLayout. Call it after changing sizes directly; otherwise
// the next RecalcLayout fits the bands from the old ratios and the change is lost.
void CSBaseSplitter::AdjustLayout() {
    CalcRowsHeightRatio();
    CalcColsWidthRatio();
}

// The band sizes must be fitted to m_rect before the base class runs, so that it works with the
// new ones.
void CSBaseSplitter::RecalcLayout() {
    CalcRowsHeight();
    CalcColsWidth();
    CSBaseTable::RecalcLayout();
}

void CSBaseSplitter::CalcRowsHeightRatio() {
    SplitterRatios(m_heights, m_rowRatios);
}

void CSBaseSplitter::CalcColsWidthRatio() {
    SplitterRatios(m_widths, m_columnRatios);
}

// The fixed height a cell asks for, 0 meaning free. A nested table counts as fixed only if all its
// rows are, hence the argument 1; a single free row inside lets it stretch.
int CSBaseSplitter::CalcGridFixedHeight(CSBaseSplitterGrid* cell) {
    if (!cell)
        return 0;
    if (cell->IsChildTable()) {
        auto* child = dynamic_cast<CSBaseSplitter*>(cell->GetChildTable());
        return child ? child->CalcFixedHeight(1) : 0;
    }
    return cell->GetFixedSize().cy > 0 ? cell->GetFixedSize().cy : 0;
}

int CSBaseSplitter::CalcGridFixedWidth(CSBaseSplitterGrid* cell) {
    if (!cell)
        return 0;
    if (cell->IsChildTable()) {
        auto* child = dynamic_cast<CSBaseSplitter*>(cell->GetChildTable());
        return child ? child->CalcFixedWidth(1) : 0;
    }
    return cell->GetFixedSize().cx > 0 ? cell->GetFixedSize().cx : 0;
}

// Adds up one fixed height per row, taken from the first cell in the row that has one. With
// all_rows set, a single free row makes the whole result 0: rows of 30, free and 20 give 0, but 50
// when all_rows is 0. Nested tables are asked with the same flag.
int CSBaseSplitter::CalcFixedHeight(int all_rows) {
    int sum = 0;
    for (int i = 0; i < GetRows(); ++i) {
        int fixed = 0;
        for (int j = 0; j < GetColumns() && fixed <= 0; ++j) {
            auto* cell = dynamic_cast<CSBaseSplitterGrid*>(m_rows[i][j]);
            if (!cell)
                continue;
            if (cell->IsChildTable()) {
                auto* child = dynamic_cast<CSBaseSplitter*>(cell->GetChildTable());
                fixed = child ? child->CalcFixedHeight(all_rows) : 0;
            } else {
                fixed = cell->GetFixedSize().cy > 0 ? cell->GetFixedSize().cy : 0;
            }
        }
        if (all_rows && fixed <= 0)
            return 0;
        sum += fixed > 0 ? fixed : 0;
    }
    return sum;
}

// The same rule turned round: each column is searched from the top row down for its first fixed
// width.
int CSBaseSplitter::CalcFixedWidth(int all_columns) {
    int sum = 0;
    for (int j = 0; j < GetColumns(); ++j) {
        int fixed = 0;
        for (int i = 0; i < GetRows() && fixed <= 0; ++i) {
            auto* cell = dynamic_cast<CSBaseSplitterGrid*>(m_rows[i][j]);
            if (!cell)
                continue;
            if (cell->IsChildTable()) {
                auto* child = dynamic_cast<CSBaseSplitter*>(cell->GetChildTable());
                fixed = child ? child->CalcFixedWidth(all_columns) : 0;
            } else {
                fixed = cell->GetFixedSize().cx > 0 ? cell->GetFixedSize().cx : 0;
            }
        }
        if (all_columns && fixed <= 0)
            return 0;
        sum += fixed > 0 ? fixed : 0;
    }
    return sum;
}

// Shares `available` pixels among the bands: accepted fixed bands get their own size, the free
// ones split the rest by ratio. For 400 pixels, ratios 0.25, 0.25, 0.5 and a second band fixed at
// 50, 350 remain; the first gets 0.25 / 0.75 of them, cut to 116, and the last takes 234, so the
// sum is 400 again.
template <typename FixedOf>
void CSBaseSplitter::FitBands(int available, const std::vector<double>& ratios, std::vector<int>& sizes,
                              FixedOf cell_fixed) {
    // A ratio vector that does not match the bands (a table edited without AdjustLayout) is
    // treated as missing: the stored sizes stay.
    if (available <= 0 || ratios.empty() || ratios.size() != sizes.size())
        return;
    const int count = static_cast<int>(sizes.size());
    std::vector<bool> fixed(sizes.size(), false);
    std::fill(sizes.begin(), sizes.end(), 0);
    int fixed_sum = 0;
    double fixed_ratio = 0.0;
    bool any_fixed = false;
    for (int i = 0; i < count; ++i) {
        const int f = cell_fixed(i);
        if (f <= 0)
            continue;
        // Accepting a band must leave more than the reserve in pixels and some share of the
        // ratios. As the ratios add up to 1, the cap also keeps at least one band free and the
        // divisor 1.0 - fixed_ratio above zero; a lone fixed band, with ratio 1, is refused and
        // fills the table.
        if (!(f < available - fixed_sum - kSplitterFixedReserve && ratios[i] + fixed_ratio < kSplitterFixedRatioCap))
            break;  // refused: this band and all later ones are free
        sizes[i] = f;
        fixed[i] = true;
        fixed_sum += f;
        fixed_ratio += ratios[i];
        any_fixed = true;
    }
    if (any_fixed) {
        const int remaining = available - fixed_sum;
        int last_free = -1;
        for (int i = 0; i < count; ++i) {
            if (!fixed[i])
                last_free = i;
        }
        int given = 0;
        for (int i = 0; i < count; ++i) {
            if (fixed[i])
                continue;
            if (i == last_free) {
                // The last free band takes what truncation left over, so no pixel is lost.
                sizes[i] = remaining - given;
            } else {
                const double share = ratios[i] / (1.0 - fixed_ratio);
                sizes[i] = static_cast<int>(share * remaining);
                given += sizes[i];
            }
        }
        return;
    }
    int given = 0;
    for (int i = 0; i + 1 < count; ++i) {
        sizes[i] = static_cast<int>(ratios[i] * available);
        given += sizes[i];
    }
    // Same rounding rule without fixed bands: three equal shares of 100 become 33, 33 and 34.
    sizes[count - 1] = available - given;
}

void CSBaseSplitter::CalcRowsHeight() {
    FitBands(m_rect.bottom - m_rect.top, m_rowRatios, m_heights, [this](int row) {
        // The leftmost cell with a fixed height decides for the row, even if a later cell asks for
        // more.
        for (CSBaseTableGrid* cell : m_rows[row]) {
            if (int f = CalcGridFixedHeight(dynamic_cast<CSBaseSplitterGrid*>(cell)); f > 0)
                return f;
        }
        return 0;
    });
}

void CSBaseSplitter::CalcColsWidth() {
    FitBands(m_rect.right - m_rect.left, m_columnRatios, m_widths, [this](int column) {
        for (const auto& row : m_rows) {
            if (int f = CalcGridFixedWidth(dynamic_cast<CSBaseSplitterGrid*>(row[column])); f > 0)
                return f;
        }
        return 0;
    });
}

// Cells must be of this type or derived from it: the dynamic_casts above treat any other cell as
// having no fixed size.
CSBaseTableGrid* CSBaseSplitter::NewGrid() {
    return new CSBaseSplitterGrid;
}

// A nested table of this same class lets the fixed-size calculations descend into it.
CSBaseTable* CSBaseSplitter::NewChildTable() {
    return new CSBaseSplitter(this);
}

namespace {

// The index of the edge after size `i` that lies within band of pos (its coordinate in *edge);
// -1 when none.
int EdgeNear(int pos, int start, const std::vector<int>& sizes, int band, int* edge) {
    *edge = start;
    // Stops before the last band, whose far side is the table's border and not a divider. With
    // start 0, sizes 100, 200, 300 and band 3, position 102 is 2 away from the edge at 100 and
    // yields index 0.
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        *edge += sizes[i];
        if (std::abs(pos - *edge) <= band)
            return static_cast<int>(i);
    }
    // On a miss *edge holds the last edge tried, not a usable result.
    return -1;
}

}  // namespace

// Looks only at this table's own dividers, not at those of nested tables. Rows are tried first, so
// where two dividers cross the row edge wins, unless it cannot be tracked. The tracking members
// are written only on a hit; after a return of 0 they still hold the previous values.
int CSBaseSplitter::HitEdge(CPoint point, CSBaseTable** table, int band) {
    if (!IsValide() || !m_rect.PtInRect(point))
        return 0;
    // Mode 1 is the edge after row `index`, mode 2 the edge after column `index`; the drag may
    // shrink either side down to its cells' minimum sizes.
    for (const int mode : {1, 2}) {
        const bool rows = mode == 1;
        int edge = 0;
        const int index = EdgeNear(rows ? point.y : point.x, rows ? m_rect.top : m_rect.left,
                                   rows ? m_heights : m_widths, band, &edge);
        if (index < 0)
            continue;
        // Both neighbours must allow the move, since one grows by what the other loses.
        if (rows ? !CanTrackY(index, true) || !CanTrackY(index + 1, false)
                 : !CanTrackX(index, true) || !CanTrackX(index + 1, false))
            continue;
        const int before = rows ? GetTrackLimitY(index, true) : GetTrackLimitX(index, true);
        const int after = rows ? GetTrackLimitY(index + 1, false) : GetTrackLimitX(index + 1, false);
        m_nTrackMode = mode;
        m_nTrackFirst = index;
        m_nTrackSecond = index + 1;
        // The drag starts on the edge itself, not at the pointer, which may be up to `band` pixels
        // off.
        m_ptTrackBegin = rows ? CPoint(point.x, edge) : CPoint(edge, point.y);
        // With the edge at 100, 60 available before it and 120 after, the divider may travel from
        // 40 to 220.
        m_rcTrackLimit = rows ? CRect(m_rect.left, edge - before, m_rect.right, edge + after)
                              : CRect(edge - before, m_rect.top, edge + after, m_rect.bottom);
        if (table)
            *table = this;
        return mode;
    }
    return 0;
}

// Building blocks of the functions that look along a series: counts read as whole numbers,
// window sums that survive infinities and NaN leaving the window, and prefix sums for windows
// whose length changes from bar to bar.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "study/saturate.h"

inline constexpr double kNoValueMark = std::numeric_limits<double>::max();

// A count read from bar 0, truncated once and kept within [-(n+2), n+2] so that bar arithmetic
// cannot overflow; beyond that range every window covers the same bars.
inline int64_t CountAt(const double* series, int64_t bar, int n) {
    const int64_t v = TruncToInt64(series[bar]);
    const int64_t limit = int64_t{n} + 2;
    return v > limit ? limit : (v < -limit ? -limit : v);
}

// True when every bar holds the same value (a count given as a parameter or constant).
inline bool SameOnEveryBar(const double* series, int n) {
    for (int i = 1; i < n; ++i) {
        if (!(series[i] == series[0])) {
            return false;
        }
    }
    return true;
}

// Sum of the values in a window that values enter and leave: finite values in extended
// precision (its 64-bit mantissa keeps running totals within 1e-10 of the direct sums); huge
// values (the no-value mark among them) in a total of their own so that they absorb nothing
// that stays after they leave; NaN and infinities counted so that the sum recovers once they
// have left.
struct WindowSum {
    static constexpr double kHuge = 1e30;
    long double sum = 0;
    long double huge = 0;
    int64_t hugeCount = 0;
    int64_t nan = 0;
    int64_t plusInf = 0;
    int64_t minusInf = 0;

    void Add(double x) {
        if (std::fabs(x) < kHuge) {
            sum += x;
        } else {
            Special(x, 1);
        }
    }
    void Remove(double x) {
        if (std::fabs(x) < kHuge) {
            sum -= x;
        } else {
            Special(x, -1);
        }
    }
    double Value() const {
        if (hugeCount == 0 && nan == 0 && plusInf == 0 && minusInf == 0) {
            return static_cast<double>(sum);
        }
        if (nan != 0 || (plusInf != 0 && minusInf != 0)) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (plusInf != 0 || minusInf != 0) {
            return plusInf != 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        }
        return static_cast<double>(hugeCount == 0 ? sum : sum + huge);
    }

private:
    void Special(double x, int step) {
        if (std::isnan(x)) {
            nan += step;
        } else if (std::isinf(x)) {
            (x > 0 ? plusInf : minusInf) += step;
        } else {
            hugeCount += step;
            huge = hugeCount == 0 ? 0.0L : huge + step * static_cast<long double>(x);
        }
    }
};

// Prefix sums of a series: the sum over any bars [first, last] in O(1), with the same treatment
// of huge values, NaN and infinities as WindowSum. The tables are kept per thread between calls
// (fresh pages are slow to touch); the special counts exist only for a series that has any.
class PrefixSums {
public:
    PrefixSums(const double* x, int n) : sum_(SumTable()), rows_(RowTable()) {
        const size_t size = static_cast<size_t>(n) + 1;
        bool special = false;
        for (int i = 0; i < n && !special; ++i) {
            special = !(std::fabs(x[i]) < WindowSum::kHuge);
        }
        special_ = special;
        sum_.resize(std::max(sum_.size(), size));
        sum_[0] = 0;
        if (!special) {
            long double total = 0;
            for (int i = 0; i < n; ++i) {
                total += x[i];
                sum_[static_cast<size_t>(i) + 1] = total;
            }
            return;
        }
        rows_.resize(std::max(rows_.size(), size));
        rows_[0] = Row{};
        long double total = 0;
        for (int i = 0; i < n; ++i) {
            Row next = rows_[static_cast<size_t>(i)];
            const double v = x[i];
            if (std::fabs(v) < WindowSum::kHuge) {
                total += v;
            } else if (std::isnan(v)) {
                ++next.nan;
            } else if (std::isinf(v)) {
                ++(v > 0 ? next.plusInf : next.minusInf);
            } else {
                ++next.hugeCount;
                next.huge += v;
            }
            sum_[static_cast<size_t>(i) + 1] = total;
            rows_[static_cast<size_t>(i) + 1] = next;
        }
    }
    PrefixSums(const PrefixSums&) = delete;
    PrefixSums& operator=(const PrefixSums&) = delete;

    // Bars first to last (inclusive); 0 for an empty range.
    double Sum(int64_t first, int64_t last) const {
        if (first > last) {
            return 0;
        }
        const size_t a = static_cast<size_t>(first);
        const size_t b = static_cast<size_t>(last) + 1;
        if (!special_) {
            return static_cast<double>(sum_[b] - sum_[a]);
        }
        WindowSum w;
        w.sum = sum_[b] - sum_[a];
        const Row& ra = rows_[a];
        const Row& rb = rows_[b];
        w.hugeCount = rb.hugeCount - ra.hugeCount;
        w.huge = w.hugeCount == 0 ? 0.0L : rb.huge - ra.huge;
        w.nan = rb.nan - ra.nan;
        w.plusInf = rb.plusInf - ra.plusInf;
        w.minusInf = rb.minusInf - ra.minusInf;
        return w.Value();
    }

private:
    struct Row {
        long double huge = 0;
        int32_t hugeCount = 0;
        int32_t nan = 0;
        int32_t plusInf = 0;
        int32_t minusInf = 0;
    };
    static std::vector<long double>& SumTable() {
        thread_local std::vector<long double> table;
        return table;
    }
    static std::vector<Row>& RowTable() {
        thread_local std::vector<Row> table;
        return table;
    }
    std::vector<long double>& sum_;
    std::vector<Row>& rows_;
    bool special_ = false;
};

// Prefix counts of the bars whose value is not 0 (NaN counts as not 0).
inline std::vector<int32_t> NonZeroCounts(const double* x, int n) {
    std::vector<int32_t> counts(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        counts[static_cast<size_t>(i) + 1] = counts[static_cast<size_t>(i)] + (x[i] != 0 ? 1 : 0);
    }
    return counts;
}

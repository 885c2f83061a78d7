// Functions that look along a series: window statistics, deviations, references, running
// averages, crossings, bar counters and the profit ratio. Windows are cut to bars 0 to i; every
// function is O(n) or O(n log n) whatever its counts, except "SUMBARS" and "WINNER", which walk
// back by definition and draw on the evaluation's work budget.
#include <algorithm>
#include <cmath>
#include <vector>

#include "study/study_functions.h"
#include "study/window_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first bar of a window of `count` bars ending at bar i, clamped to 0; i + 1 (an empty
// window) when count < 1.
inline int64_t WindowStart(int64_t i, int64_t count) {
    return std::max<int64_t>(0, i - count + 1);
}

// First bar of the moving average's window at bar i for a count that is not truncated.
inline int64_t MaStart(int64_t i, double count) {
    const int64_t start = TruncToInt64(static_cast<double>(i) - count + 1);
    return std::clamp<int64_t>(start, 0, i + 1);
}

inline double MaDivisor(int64_t i, double count) {
    return static_cast<double>(i) < count - 1 ? static_cast<double>(i + 1) : count;
}

// A whole count of at least 1 on every bar over ordinary values: the common case, one tight
// running sum (extended precision keeps it within 1e-10 of the direct sums).
// The caller checks the values while it runs (Ordinary) and falls back when one is not.
bool PlainWindow(int n, const double* count, int64_t& whole) {
    const double c = count[0];
    if (!(c >= 1 && c <= n + 1.0 && c == std::floor(c)) || !SameOnEveryBar(count, n)) {
        return false;
    }
    whole = static_cast<int64_t>(c);
    return true;
}

inline bool Ordinary(double v) {
    return std::fabs(v) < WindowSum::kHuge;
}

// "MA" into `out`; `x` and `out` may not overlap.
void MovingAverage(int n, const double* x, const double* count, double* out) {
    int64_t whole = 0;
    if (PlainWindow(n, count, whole)) {
        long double sum = 0;
        bool ordinary = true;
        const int64_t head = std::min<int64_t>(whole, n);
        for (int64_t i = 0; i < head; ++i) {
            ordinary &= Ordinary(x[i]);
            sum += x[i];
            out[i] = static_cast<double>(sum) / static_cast<double>(i + 1);
        }
        const double divisor = static_cast<double>(whole);
        // One extended add per bar: the difference of two ordinary values rounds far below the
        // tolerance, and the chain from bar to bar is one addition long.
        for (int64_t i = head; i < n; ++i) {
            ordinary &= Ordinary(x[i]);
            sum += x[i] - x[i - whole];
            out[i] = static_cast<double>(sum) / divisor;
        }
        if (ordinary) {
            return;
        }
    }
    if (SameOnEveryBar(count, n)) {
        const double c = count[0];
        if (c < 0) {
            std::fill(out, out + n, kNoValueMark);
            return;
        }
        WindowSum w;
        int64_t lo = 0;
        for (int64_t i = 0; i < n; ++i) {
            w.Add(x[i]);
            for (const int64_t start = MaStart(i, c); lo < start; ++lo) {
                w.Remove(x[lo]);
            }
            out[i] = w.Value() / MaDivisor(i, c);
        }
        return;
    }
    const PrefixSums sums(x, n);
    for (int64_t i = 0; i < n; ++i) {
        const double c = count[i];
        out[i] = c < 0 ? kNoValueMark : sums.Sum(MaStart(i, c), i) / MaDivisor(i, c);
    }
}

QV_STUDY_FN(FnMa) {
    MovingAverage(n, args[0], args[1], out);
    return true;
}

// "SUM" with a count already read from bar 0: below 1 the running total from bar 0.
void WindowTotal(int n, const double* x, int64_t count, double* out) {
    WindowSum w;
    int64_t lo = 0;
    for (int64_t i = 0; i < n; ++i) {
        w.Add(x[i]);
        if (count >= 1) {
            for (const int64_t start = WindowStart(i, count); lo < start; ++lo) {
                w.Remove(x[lo]);
            }
        }
        out[i] = w.Value();
    }
}

QV_STUDY_FN(FnSum) {
    WindowTotal(n, args[0], CountAt(args[1], 0, n), out);
    return true;
}

// Highest (or lowest) value of each window with a monotonic queue of bars.
template <bool Highest>
QV_STUDY_FN(FnExtreme) {
    const double* x = args[0];
    const int64_t count = CountAt(args[1], 0, n);
    std::vector<int32_t> queue(static_cast<size_t>(n));
    size_t head = 0;
    size_t tail = 0;
    for (int32_t i = 0; i < n; ++i) {
        while (tail > head && (Highest ? !(x[queue[tail - 1]] > x[i]) : !(x[queue[tail - 1]] < x[i]))) {
            --tail;
        }
        queue[tail++] = i;
        const int64_t start = count >= 1 ? WindowStart(i, count) : 0;
        while (queue[head] < start) {
            ++head;
        }
        out[i] = x[queue[head]];
    }
    return true;
}

// "HHVBARS" and "LLVBARS": the window holds N + 1 bars; the latest bar wins ties. A stack keeps
// the bars that beat every later bar (indices rising, values strictly falling); the answer for a
// window [s, i] is the first of them at or after s, found by binary search: O(log n) per bar
// whatever the counts.
template <bool Highest>
QV_STUDY_FN(FnExtremeBars) {
    const double* x = args[0];
    const double* count = args[1];
    std::vector<int32_t> stack(static_cast<size_t>(n));
    int32_t* const first = stack.data();
    int32_t* top = first;  // one past the last
    for (int32_t i = 0; i < n; ++i) {
        const double v = x[i];
        while (top > first && (Highest ? !(x[top[-1]] > v) : !(x[top[-1]] < v))) {
            --top;
        }
        *top++ = i;
        const int64_t c = CountAt(count, i, n);
        if (c <= 0) {
            out[i] = 0;
            continue;
        }
        const int64_t start = i - c;
        const int32_t* found = start <= 0 ? first : std::lower_bound(static_cast<const int32_t*>(first),
                                                                    static_cast<const int32_t*>(top), start);
        out[i] = static_cast<double>(i - *found);
    }
    return true;
}

QV_STUDY_FN(FnCount) {
    const std::vector<int32_t> counts = NonZeroCounts(args[0], n);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t c = CountAt(args[1], i, n);
        const int64_t start = c == 0 ? 0 : WindowStart(i, c);
        out[i] = start > i ? 0.0 : counts[static_cast<size_t>(i) + 1] - counts[static_cast<size_t>(start)];
    }
    return true;
}

// "EXIST" (Every false) and "EVERY": the latest bar of the sought kind decides; a count below 1
// sees an empty window.
template <bool Every>
QV_STUDY_FN(FnExist) {
    const double* x = args[0];
    const int64_t c = CountAt(args[1], 0, n);
    int64_t latest = -1;  // latest bar with X = 0 (EVERY) or X != 0 (EXIST)
    for (int64_t i = 0; i < n; ++i) {
        if ((x[i] == 0) == Every) {
            latest = i;
        }
        const bool seen = c >= 1 && latest >= WindowStart(i, c);
        out[i] = (Every ? !seen : seen) ? 1.0 : 0.0;
    }
    return true;
}

// Bars max(0, i - A) to i - B, the range ending at bar i at the latest.
QV_STUDY_FN(FnLast) {
    const int64_t a = CountAt(args[1], 0, n);
    const int64_t b = CountAt(args[2], 0, n);
    std::vector<int32_t> zeros(static_cast<size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        zeros[static_cast<size_t>(i) + 1] = zeros[static_cast<size_t>(i)] + (args[0][i] == 0 ? 1 : 0);
    }
    for (int64_t i = 0; i < n; ++i) {
        const int64_t first = std::max<int64_t>(0, i - a);
        const int64_t last = std::min<int64_t>(i, i - b);
        out[i] = first > last || zeros[static_cast<size_t>(last) + 1] == zeros[static_cast<size_t>(first)] ? 1.0 : 0.0;
    }
    return true;
}

// The deviations share one moving average and one window sum; with a count the same on every
// bar both run fused in one pass, keeping the window's terms in a ring.
enum class Deviation { AveDev, DevSq, VarP, Var, StdP, Std };

template <Deviation Kind>
double Finish(double total, double count, double countAtBar0) {
    switch (Kind) {
        case Deviation::AveDev: return total / countAtBar0;
        case Deviation::DevSq: return total;
        case Deviation::VarP: return total / count;
        case Deviation::Var: return total / (count - 1);
        case Deviation::StdP: return std::sqrt(total / count);
        case Deviation::Std: return std::sqrt(total / (count - 1));
    }
    return total;
}

template <Deviation Kind>
inline double Term(double d) {
    return Kind == Deviation::AveDev ? std::fabs(d) : d * d;
}

template <Deviation Kind>
QV_STUDY_FN(FnDeviation) {
    const double* x = args[0];
    const double* count = args[1];
    const int64_t whole = CountAt(count, 0, n);
    const double wholeDivisor = static_cast<double>(TruncToInt64(count[0]));
    int64_t plain = 0;
    if (PlainWindow(n, count, plain)) {
        const double c = count[0];
        const size_t ring = static_cast<size_t>(std::min<int64_t>(plain, n));
        std::vector<double> terms(ring);
        long double sum = 0;
        long double total = 0;
        size_t slot = 0;
        bool ordinary = true;
        const int64_t head = std::min<int64_t>(plain, n);
        for (int64_t i = 0; i < head; ++i) {
            ordinary &= Ordinary(x[i]);
            sum += x[i];
            const double term = Term<Kind>(x[i] - static_cast<double>(sum) / static_cast<double>(i + 1));
            total += term;
            terms[slot++] = term;
            out[i] = Finish<Kind>(static_cast<double>(total), c, wholeDivisor);
        }
        slot = 0;
        for (int64_t i = head; i < n; ++i) {
            ordinary &= Ordinary(x[i]);
            sum += x[i] - x[i - plain];
            const double term = Term<Kind>(x[i] - static_cast<double>(sum) / c);
            total += term - terms[slot];
            terms[slot] = term;
            slot = slot + 1 == ring ? 0 : slot + 1;
            out[i] = Finish<Kind>(static_cast<double>(total), c, wholeDivisor);
        }
        if (ordinary) {
            return true;
        }
    }
    if (SameOnEveryBar(count, n) && count[0] >= 1 && count[0] == std::floor(count[0])) {
        const double c = count[0];
        const size_t ring = static_cast<size_t>(std::min<int64_t>(whole, n));
        std::vector<double> terms(ring);
        WindowSum mean;
        WindowSum total;
        size_t slot = 0;
        for (int64_t i = 0; i < n; ++i) {
            mean.Add(x[i]);
            if (i >= whole) {
                mean.Remove(x[i - whole]);
                total.Remove(terms[slot]);
            }
            const double term = Term<Kind>(x[i] - mean.Value() / MaDivisor(i, c));
            total.Add(term);
            terms[slot] = term;
            slot = slot + 1 == ring ? 0 : slot + 1;
            out[i] = Finish<Kind>(total.Value(), c, wholeDivisor);
        }
        return true;
    }
    std::vector<double> terms(static_cast<size_t>(n));
    MovingAverage(n, x, count, terms.data());
    for (int i = 0; i < n; ++i) {
        terms[static_cast<size_t>(i)] = Term<Kind>(x[i] - terms[static_cast<size_t>(i)]);
    }
    WindowTotal(n, terms.data(), whole, out);
    for (int i = 0; i < n; ++i) {
        out[i] = Finish<Kind>(out[i], count[i], wholeDivisor);
    }
    return true;
}

QV_STUDY_FN(FnRef) {
    for (int64_t i = 0; i < n; ++i) {
        const int64_t k = CountAt(args[1], i, n);
        out[i] = k >= 0 && k <= i ? args[0][i - k] : 0.0;
    }
    return true;
}

QV_STUDY_FN(FnRefDate) {
    const int64_t date = TruncToInt64(args[1][0]);
    int index = -1;
    if (date > 0 && date <= int64_t{UINT32_MAX}) {
        index = ctx.series.FindIdxByDate(qvb::xdate(static_cast<uint32_t>(date)), 0);
    }
    std::fill(out, out + n, index >= 0 && index < n ? args[0][index] : 0.0);
    return true;
}

// Walks back from every bar: quadratic at worst, so it spends the evaluation's budget.
QV_STUDY_FN(FnSumBars) {
    const double* x = args[0];
    for (int64_t i = 0; i < n; ++i) {
        double sum = 0;
        int64_t j = i;
        for (; j >= 0; --j) {
            if (ctx.workLeft == 0) {
                return false;
            }
            --ctx.workLeft;
            sum += x[j];
            if (sum >= args[1][i]) {
                break;
            }
        }
        out[i] = static_cast<double>(i - j);  // j = -1 when the sum never reached A: i + 1
    }
    return true;
}

// The running averages keep a division out of the bar-to-bar chain: with fixed weights the
// recurrence is y = a*y + b*x, within a few units in the last place of the literal form.
QV_STUDY_FN(FnSma) {
    const double nn = args[1][0];
    const double m = args[2][0];
    if (!(nn > 0 && m > 0 && nn >= m)) {
        std::fill(out, out + n, 0.0);
        return true;
    }
    const double a = (nn - m) / nn;
    const double b = m / nn;
    double y = 0;
    for (int i = 0; i < n; ++i) {
        y = a * y + b * args[0][i];
        out[i] = y;
    }
    return true;
}

QV_STUDY_FN(FnDma) {
    const double* x = args[0];
    const double* a = args[1];
    double y = a[0] * x[0];
    out[0] = y;
    for (int i = 1; i < n; ++i) {
        y = (1 - a[i]) * y + a[i] * x[i];
        out[i] = y;
    }
    return true;
}

QV_STUDY_FN(FnEma) {
    const double* x = args[0];
    const double* c = args[1];
    double y = x[0];
    out[0] = y;
    if (SameOnEveryBar(c, n) && c[0] + 1 != 0) {
        const double a = (c[0] - 1) / (c[0] + 1);
        const double b = 2 / (c[0] + 1);
        for (int i = 1; i < n; ++i) {
            y = a * y + b * x[i];
            out[i] = y;
        }
        return true;
    }
    for (int i = 1; i < n; ++i) {
        y = ((c[i] - 1) * y + 2 * x[i]) / (c[i] + 1);
        out[i] = y;
    }
    return true;
}

QV_STUDY_FN(FnCross) {
    const double* a = args[0];
    const double* b = args[1];
    out[0] = 0;
    for (int i = 1; i < n; ++i) {
        out[i] = a[i] > b[i] && a[i - 1] <= b[i - 1] ? 1.0 : 0.0;
    }
    return true;
}

QV_STUDY_FN(FnLongCross) {
    const int64_t c = CountAt(args[2], 0, n);
    int64_t below = 0;
    for (int i = 0; i < n; ++i) {
        if (args[0][i] > args[1][i]) {
            out[i] = below >= c ? 1.0 : 0.0;
            below = 0;
        } else {
            out[i] = 0;
            ++below;
        }
    }
    return true;
}

// Runs of consecutive rises (UPNDAY), falls (DOWNNDAY) or bars with A > B (NDAY).
enum class Run { Up, Down, Above };

template <Run Kind>
QV_STUDY_FN(FnRun) {
    const double* a = args[0];
    const double* b = args[1];
    const int64_t c = CountAt(Kind == Run::Above ? args[2] : args[1], 0, n);
    int64_t run = 0;
    for (int i = 0; i < n; ++i) {
        bool step = false;
        switch (Kind) {
            case Run::Up: step = i > 0 && a[i - 1] < a[i]; break;
            case Run::Down: step = i > 0 && a[i - 1] > a[i]; break;
            case Run::Above: step = a[i] > b[i]; break;
        }
        run = step ? run + 1 : 0;
        out[i] = step && run >= c ? 1.0 : 0.0;
    }
    return true;
}

QV_STUDY_FN(FnDrawNull) {
    std::fill(out, out + n, kNoValueMark);
    return true;
}

QV_STUDY_FN(FnIsLastBar) {
    std::fill(out, out + n, 0.0);
    out[n - 1] = 1;
    return true;
}

QV_STUDY_FN(FnCurrBarsCount) {
    for (int i = 0; i < n; ++i) {
        out[i] = n - i;
    }
    return true;
}

QV_STUDY_FN(FnTotalBarsCount) {
    std::fill(out, out + n, static_cast<double>(n));
    return true;
}

QV_STUDY_FN(FnBarsLast) {
    int64_t latest = -1;
    for (int64_t i = 0; i < n; ++i) {
        if (args[0][i] != 0) {
            latest = i;
        }
        out[i] = latest < 0 ? kNoValueMark : static_cast<double>(i - latest);
    }
    return true;
}

QV_STUDY_FN(FnBarsSince) {
    int64_t first = -1;
    for (int64_t i = 0; i < n; ++i) {
        if (first < 0 && args[0][i] != 0) {
            first = i;
        }
        out[i] = first < 0 ? static_cast<double>(i + 1) : static_cast<double>(i - first);
    }
    return true;
}

QV_STUDY_FN(FnBarsCount) {
    int64_t first = -1;
    for (int64_t i = 0; i < n; ++i) {
        const double v = args[0][i];
        if (first < 0 && v != kNoValueMark && !std::isnan(v)) {
            first = i;
        }
        out[i] = first < 0 ? kNoValueMark : static_cast<double>(i - first);
    }
    return true;
}

// One backward sweep: bar j is 1 when some signal at a bar k >= j reaches down to it.
QV_STUDY_FN(FnBackSet) {
    int64_t reach = n;  // lowest bar reached by the signals seen so far
    for (int64_t j = n - 1; j >= 0; --j) {
        if (args[0][j] != 0) {
            // Bars j' with j - N < j' <= j: the lowest is floor(j - N) + 1, clamped to 0.
            const double bound = static_cast<double>(j) - args[1][j];
            if (bound < static_cast<double>(j)) {
                const int64_t lowest = bound < 0 ? 0 : TruncToInt64(std::floor(bound)) + 1;
                reach = std::min(reach, lowest);
            }
        }
        out[j] = reach <= j ? 1.0 : 0.0;
    }
    return true;
}

// A count below 1 moves on by one bar.
QV_STUDY_FN(FnFilter) {
    const int64_t step = std::max<int64_t>(1, CountAt(args[1], 0, n));
    std::fill(out, out + n, 0.0);
    for (int64_t i = 0; i < n;) {
        if (args[0][i] == 0) {
            ++i;
        } else {
            out[i] = args[0][i];
            i += step;
        }
    }
    return true;
}

// Walks back from every bar until the turnover reaches the share capital: spends the budget.
QV_STUDY_FN(FnWinner) {
    std::vector<double> capital(static_cast<size_t>(n));
    PriceFunction(OP_CAPITAL)(ctx, n, capital.data(), args);
    const double unit = ctx.series.GetBaseUnit();
    const TABaseData* bars = ctx.bars.data();
    for (int64_t t = 0; t < n; ++t) {
        const double p = args[0][t];
        const double target = unit * capital[static_cast<size_t>(t)];
        double volume = 0;
        double below = 0;
        for (int64_t j = t; j >= 0; --j) {
            if (ctx.workLeft == 0) {
                return false;
            }
            --ctx.workLeft;
            const double low = bars[j].low;
            const double high = bars[j].high;
            const double share = low > p ? 0.0 : (p >= high ? 1.0 : (p - low) / (high - low));
            volume += bars[j].volume;
            below += bars[j].volume * share;
            if (volume >= target) {
                break;
            }
        }
        out[t] = volume == 0 ? 0.0 : below / volume;
    }
    return true;
}

}  // namespace

StudyFunction SeriesFunction(int32_t opcode) {
    switch (opcode) {
        case OP_WINNER: return FnWinner;
        case OP_DRAWNULL: return FnDrawNull;
        case OP_BACKSET: return FnBackSet;
        case OP_ISLASTBAR: return FnIsLastBar;
        case OP_BARSCOUNT: return FnBarsCount;
        case OP_CURRBARSCOUNT: return FnCurrBarsCount;
        case OP_TOTALBARSCOUNT: return FnTotalBarsCount;
        case OP_BARSLAST: return FnBarsLast;
        case OP_BARSSINCE: return FnBarsSince;
        case OP_COUNT: return FnCount;
        case OP_HHV: return FnExtreme<true>;
        case OP_HHVBARS: return FnExtremeBars<true>;
        case OP_LLV: return FnExtreme<false>;
        case OP_LLVBARS: return FnExtremeBars<false>;
        case OP_REF: return FnRef;
        case OP_REFDATE: return FnRefDate;
        case OP_FILTER: return FnFilter;
        case OP_SUMBARS: return FnSumBars;
        case OP_SMA: return FnSma;
        case OP_MA: return FnMa;
        case OP_DMA: return FnDma;
        case OP_EMA: return FnEma;
        case OP_EXPMA: return FnEma;
        case OP_CROSS: return FnCross;
        case OP_LONGCROSS: return FnLongCross;
        case OP_UPNDAY: return FnRun<Run::Up>;
        case OP_DOWNNDAY: return FnRun<Run::Down>;
        case OP_NDAY: return FnRun<Run::Above>;
        case OP_EXIST: return FnExist<false>;
        case OP_EVERY: return FnExist<true>;
        case OP_LAST: return FnLast;
        case OP_SUM: return FnSum;
        case OP_AVEDEV: return FnDeviation<Deviation::AveDev>;
        case OP_STD: return FnDeviation<Deviation::Std>;
        case OP_STDP: return FnDeviation<Deviation::StdP>;
        case OP_VAR: return FnDeviation<Deviation::Var>;
        case OP_VARP: return FnDeviation<Deviation::VarP>;
        case OP_DEVSQ: return FnDeviation<Deviation::DevSq>;
        default: return nullptr;
    }
}

// Turning points and signals: the zigzag with its peaks and troughs, the TD counts, the
// parabolic stop-and-reverse, and the drawing calls that hand their arguments to the chart.
#include <algorithm>
#include <cstring>
#include <vector>

#include "study/study_functions.h"
#include "study/window_support.h"

// The regression channel lives in its own file.
QV_STUDY_FN(FnRegressionChannel);

namespace {

void DrawSegment(const double* x, int64_t s, int64_t e, double* out) {
    for (int64_t k = s + 1; k < e; ++k) {
        out[k] = x[s] + (x[e] - x[s]) * static_cast<double>(k - s) / static_cast<double>(e - s);
    }
}

void ZigZag(const double* x, int n, double percent, double* out) {
    std::memmove(out, x, static_cast<size_t>(n) * sizeof(double));
    const double p = percent / 100;
    const double up = 1 + p;
    const double down = 1 - p;
    enum { None, Rising, Falling } mode = None;
    int64_t a = 0;
    int64_t hi = 0;
    int64_t lo = 0;
    const auto draw = [&](int64_t s, int64_t e) {
        if (s != e) {
            DrawSegment(x, s, e, out);
        }
    };
    for (int64_t i = 0; i < n; ++i) {
        switch (mode) {
            case None:
                if (x[i] > x[hi]) {
                    hi = i;
                    if (x[i] >= up * x[a]) {
                        mode = Rising;
                    }
                } else if (x[i] < x[lo]) {
                    lo = i;
                    if (x[i] <= down * x[a]) {
                        mode = Falling;
                    }
                }
                break;
            case Rising:
                if (x[i] > x[hi]) {
                    hi = i;
                } else if (x[i] <= down * x[hi]) {
                    draw(a, hi);
                    a = hi;
                    lo = i;
                    mode = Falling;
                }
                break;
            case Falling:
                if (x[i] < x[lo]) {
                    lo = i;
                } else if (x[i] >= up * x[lo]) {
                    draw(a, lo);
                    a = lo;
                    hi = i;
                    mode = Rising;
                }
                break;
        }
    }
    const int64_t last = n - 1;
    if (a != last) {
        if (mode == Rising) {
            draw(a, hi);
            draw(hi, last);
        } else if (mode == Falling) {
            draw(a, lo);
            draw(lo, last);
        } else {
            draw(a, last);
        }
    }
}

// The series a zigzag word works on: the chosen price field for the constant forms (K 0 to 3),
// else the first argument itself.
const double* ZigSource(StudyCalcContext& ctx, int n, const double* first, bool constantForm,
                        std::vector<double>& field) {
    if (!constantForm) {
        return first;
    }
    const int64_t k = TruncToInt64(first[0]);
    if (k < 0 || k > 3) {
        return first;
    }
    field.resize(static_cast<size_t>(n));
    GatherBarField(static_cast<int32_t>(OP_OPEN + k), ctx.bars.data(), n, field.data());
    return field.data();
}

template <bool ConstantForm>
QV_STUDY_FN(FnZig) {
    std::vector<double> field;
    ZigZag(ZigSource(ctx, n, args[0], ConstantForm, field), n, args[1][0], out);
    return true;
}

// Bars since the M-th latest trough (or peak) of the zigzag, bar 0 standing before the first;
// with Value set, the source at that bar instead.
template <bool ConstantForm, bool Peak, bool Value>
QV_STUDY_FN(FnTurn) {
    const int64_t m = CountAt(args[2], 0, n);
    std::vector<double> field;
    const double* x = ZigSource(ctx, n, args[0], ConstantForm, field);
    if (m <= 0) {  // no reference bar: 0 bars back
        if (Value) {
            std::memmove(out, x, static_cast<size_t>(n) * sizeof(double));
        } else {
            std::fill(out, out + n, 0.0);
        }
        return true;
    }
    std::vector<double> z(static_cast<size_t>(n));
    ZigZag(x, n, args[1][0], z.data());
    std::vector<int64_t> marks = {0};
    for (int64_t i = 0; i < n; ++i) {
        if (i > 0 && i < n - 1) {
            const double before = z[static_cast<size_t>(i) - 1];
            const double here = z[static_cast<size_t>(i)];
            const double after = z[static_cast<size_t>(i) + 1];
            if (Peak ? (before < here && here > after) : (before > here && here < after)) {
                marks.push_back(i);
            }
        }
        const int64_t size = static_cast<int64_t>(marks.size());
        const int64_t ref = size >= m ? marks[static_cast<size_t>(size - m)] : 0;
        out[i] = Value ? x[ref] : static_cast<double>(i - ref);
    }
    return true;
}

// One run of the TD counts with setup length a and countdown length b; returns the score.
int TdRun(const std::vector<float>& c, const std::vector<float>& l, const std::vector<float>& h, int64_t a,
          int64_t b, double* out) {
    const int64_t n = static_cast<int64_t>(c.size());
    std::fill(out, out + n, 0.0);
    // A count of 0 is a real run (every bar a setup, or a countdown that is done at once); only a
    // negative one would reach before bar 0.
    if (a < 0 || b < 0) {
        return 0;
    }
    int score = 0;
    int64_t k1 = 0, k2 = 0, k3 = 0, k4 = 0;
    int64_t d = 0, s = 0, p = 0;
    int64_t e = 0, f = 0, g = 0, q = 0;
    const auto setup = [&](int64_t i, bool buy) {
        for (int64_t j = 0; j < a; ++j) {
            if (buy ? !(c[i - j] < c[i - j - 4]) : !(c[i - j] > c[i - j - 4])) {
                return false;
            }
        }
        return true;
    };
    for (int64_t i = a + 4; i < n; ++i) {
        if (setup(i, true)) {
            d = i;
            k1 = 0;
            k2 = 0;
        }
        if (d > 0 && p == 0) {
            bool buy = true;
            if (l[i - 2] > c[i] && l[i - 1] > l[i]) {
                if (k1 == 0) {
                    k1 = 1;
                    e = i;
                } else if (c[e] > c[i]) {
                    ++k1;
                }
            }
            if (k1 != b) {
                if (h[i - 2] < c[i] && h[i - 1] < h[i]) {
                    if (k2 == 0) {
                        k2 = 1;
                        f = i;
                    } else if (c[f] < c[i]) {
                        ++k2;
                    }
                }
                buy = k2 == b / 2;
            }
            if (buy) {
                out[i] = 1;
                p = i;
                k3 = k4 = s = d = 0;
            }
        }
        if (p == 0) {
            continue;
        }
        if (setup(i, false)) {
            s = i;
            k3 = 0;
            k4 = 0;
        }
        if (s == 0) {
            continue;
        }
        bool sell = false;
        if (h[i - 2] < c[i] && h[i - 1] < h[i]) {
            if (k3 == 0) {
                k3 = 1;
                g = i;
            } else if (c[g] < c[i]) {
                ++k3;
            }
        }
        if (k3 == b) {
            sell = true;
        } else {
            if (l[i - 2] > c[i] && l[i - 1] > l[i]) {
                if (k4 == 0) {
                    k4 = 1;
                    q = i;
                } else if (c[q] > c[i]) {
                    ++k4;
                }
            }
            sell = k4 == b / 2;
        }
        if (sell) {
            const float gain = (c[i] - c[p]) / c[p];
            if (gain > 0.01f) {
                ++score;
            }
            out[i] = -1;
            p = k1 = k2 = s = d = 0;
        }
    }
    return score;
}

struct TdBars {
    std::vector<float> c, l, h;
    explicit TdBars(const std::vector<TABaseData>& bars) {
        for (const TABaseData& bar : bars) {
            c.push_back(bar.close);
            l.push_back(bar.low);
            h.push_back(bar.high);
        }
    }
};

QV_STUDY_FN(FnTd) {
    const TdBars bars(ctx.bars);
    TdRun(bars.c, bars.l, bars.h, CountAt(args[0], 0, n), CountAt(args[1], 0, n), out);
    return true;
}

// Every pair scored; the final run takes the best score, the first pair in loop order on a tie.
QV_STUDY_FN(FnTd2) {
    const TdBars bars(ctx.bars);
    (void)n;
    int best = -1;
    int bestA = 4;
    int bestB = 6;
    for (int a = 4; a <= 9; ++a) {
        for (int b = 6; b <= 13; ++b) {
            const int score = TdRun(bars.c, bars.l, bars.h, a, b, out);
            if (score > best) {
                best = score;
                bestA = a;
                bestB = b;
            }
        }
    }
    TdRun(bars.c, bars.l, bars.h, bestA, bestB, out);
    return true;
}

// Wilder's parabolic stop-and-reverse: SAR(N, step %, maximum %). The first N bars set the
// direction (rising when the close at bar N-1 is not below that of bar 0), the stop (lowest low
// or highest high of those bars) and the extreme point; earlier bars have no value.
QV_STUDY_FN(FnSar) {
    const int64_t start = std::max<int64_t>(1, CountAt(args[0], 0, n));
    const double step = args[1][0] / 100;
    const double limit = args[2][0] / 100;
    std::fill(out, out + n, kNoValueMark);
    if (start > n) {
        return true;
    }
    const TABaseData* bar = ctx.bars.data();
    const int64_t first = start - 1;
    bool rising = !(bar[first].close < bar[0].close);
    double low = bar[0].low;
    double high = bar[0].high;
    for (int64_t j = 1; j <= first; ++j) {
        low = std::min<double>(low, bar[j].low);
        high = std::max<double>(high, bar[j].high);
    }
    double sar = rising ? low : high;
    double extreme = rising ? high : low;
    double factor = step;
    out[first] = sar;
    for (int64_t i = first + 1; i < n; ++i) {
        sar += factor * (extreme - sar);
        if (rising) {
            // The stop never rises above the two previous lows.
            sar = std::min<double>(sar, bar[i - 1].low);
            if (i - 2 >= 0) sar = std::min<double>(sar, bar[i - 2].low);
            if (bar[i].low < sar) {
                rising = false;
                sar = extreme;
                extreme = bar[i].low;
                factor = step;
            } else if (bar[i].high > extreme) {
                extreme = bar[i].high;
                factor = std::min(factor + step, limit);
            }
        } else {
            sar = std::max<double>(sar, bar[i - 1].high);
            if (i - 2 >= 0) sar = std::max<double>(sar, bar[i - 2].high);
            if (bar[i].high > sar) {
                rising = true;
                sar = extreme;
                extreme = bar[i].high;
                factor = step;
            } else if (bar[i].low < extreme) {
                extreme = bar[i].low;
                factor = std::min(factor + step, limit);
            }
        }
        out[i] = sar;
    }
    return true;
}

// A drawing call's group: the k-th output series is a copy of the k-th argument.
template <int Arity>
QV_STUDY_FN(FnDraw) {
    for (int k = 0; k < Arity; ++k) {
        std::memmove(out + static_cast<size_t>(k) * static_cast<size_t>(n), args[k],
                     static_cast<size_t>(n) * sizeof(double));
    }
    return true;
}

}  // namespace

StudyFunction PatternFunction(int32_t opcode) {
    switch (opcode) {
        case OP_STICKLINE: return FnDraw<5>;
        case OP_DRAWTEXT: return FnDraw<3>;
        case OP_DRAWNUMBER: return FnDraw<3>;
        case OP_DRAWICON: return FnDraw<3>;
        case OP_PLOYLINE: return FnDraw<2>;
        case OP_DRAWLINE: return FnDraw<5>;
        case OP_DRAWBAND: return FnDraw<4>;
        case OP_DRAWTRADETEXT: return FnDraw<4>;
        case OP_ZIG: return FnZig<false>;
        case OP_ZIG_C: return FnZig<true>;
        case OP_TROUGHBARS: return FnTurn<false, false, false>;
        case OP_TROUGHBARS_C: return FnTurn<true, false, false>;
        case OP_TROUGH: return FnTurn<false, false, true>;
        case OP_TROUGH_C: return FnTurn<true, false, true>;
        case OP_PEAKBARS: return FnTurn<false, true, false>;
        case OP_PEAKBARS_C: return FnTurn<true, true, false>;
        case OP_PEAK: return FnTurn<false, true, true>;
        case OP_PEAK_C: return FnTurn<true, true, true>;
        case OP_SAR: return FnSar;
        case OP_XUECH: return FnRegressionChannel;
        case OP_TD: return FnTd;
        case OP_TD2: return FnTd2;
        default: return nullptr;
    }
}

// The regression channel "XUECH"(K, N, M): a long and a short channel around the typical price
// smoothed by chained least-squares fits, in single precision. Window arithmetic is 64-bit: a
// period may be any whole number a formula can hold.
#include <algorithm>
#include <cmath>
#include <vector>

#include "study/calc_log.h"
#include "study/study_functions.h"
#include "study/window_support.h"

namespace {

using Floats = std::vector<float>;

// Solves the normal equations of `rows` (each `size` long) for `target`; false when a pivot is
// at most 1e-200 (a singular fit, left unsmoothed).
bool SolveLeastSquares(const std::vector<float>& design, const std::vector<double>& target, int size,
                       double* coef) {
    double a[6][7] = {};
    const size_t count = target.size();
    for (size_t p = 0; p < count; ++p) {
        const float* row = &design[p * static_cast<size_t>(size)];
        for (int r = 0; r < size; ++r) {
            for (int s = 0; s < size; ++s) {
                a[r][s] += static_cast<double>(row[r]) * row[s];
            }
            a[r][size] += static_cast<double>(row[r]) * target[p];
        }
    }
    for (int col = 0; col < size; ++col) {
        int pivot = col;
        for (int r = col + 1; r < size; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        if (!(std::fabs(a[pivot][col]) > 1e-200)) {
            return false;
        }
        std::swap(a[pivot], a[col]);
        for (int r = col + 1; r < size; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int s = col; s <= size; ++s) {
                a[r][s] -= f * a[col][s];
            }
        }
    }
    for (int r = size - 1; r >= 0; --r) {
        double v = a[r][size];
        for (int s = r + 1; s < size; ++s) {
            v -= a[r][s] * coef[s];
        }
        coef[r] = v / a[r][r];
    }
    return true;
}

// Powers x^d down to x^0 by repeated single-precision multiplication, highest first.
void Powers(float x, int degree, float* out) {
    float p = 1;
    out[degree] = 1;
    for (int k = degree - 1; k >= 0; --k) {
        p *= x;
        out[k] = p;
    }
}

// The least-squares polynomial of `degree` through (x, y[x-1]) for x = 1 .. count, in place.
void PolyFit(float* y, int64_t count, int degree) {
    const int size = degree + 1;
    std::vector<float> design(static_cast<size_t>(count) * static_cast<size_t>(size));
    std::vector<double> target(static_cast<size_t>(count));
    for (int64_t p = 0; p < count; ++p) {
        Powers(static_cast<float>(p + 1), degree, &design[static_cast<size_t>(p) * static_cast<size_t>(size)]);
        target[static_cast<size_t>(p)] = y[p];
    }
    double coef[6] = {};
    if (!SolveLeastSquares(design, target, size, coef)) {
        return;
    }
    for (int64_t p = 0; p < count; ++p) {
        const float* row = &design[static_cast<size_t>(p) * static_cast<size_t>(size)];
        float v = 0;
        for (int r = 0; r < size; ++r) {
            v += static_cast<float>(coef[r]) * row[r];
        }
        y[p] = v;
    }
}

// The least-squares polynomial of `degree` through (x0, y0) exactly, in place.
void AnchoredPolyFit(float* y, int64_t count, int degree, float x0, float y0) {
    float anchor[6];
    Powers(x0, degree, anchor);
    std::vector<float> design(static_cast<size_t>(count) * static_cast<size_t>(degree));
    std::vector<double> target(static_cast<size_t>(count));
    float powers[6];
    for (int64_t p = 0; p < count; ++p) {
        Powers(static_cast<float>(p + 1), degree, powers);
        for (int r = 0; r < degree; ++r) {
            design[static_cast<size_t>(p) * static_cast<size_t>(degree) + static_cast<size_t>(r)] =
                powers[r] - anchor[r];
        }
        target[static_cast<size_t>(p)] = static_cast<double>(y[p]) - y0;
    }
    double coef[6] = {};
    if (!SolveLeastSquares(design, target, degree, coef)) {
        return;
    }
    double constant = y0;
    for (int r = 0; r < degree; ++r) {
        constant -= coef[r] * anchor[r];
    }
    for (int64_t p = 0; p < count; ++p) {
        Powers(static_cast<float>(p + 1), degree, powers);
        double v = constant;
        for (int r = 0; r < degree; ++r) {
            v += coef[r] * powers[r];
        }
        y[p] = static_cast<float>(v);
    }
}

double SquaredGap(const float* a, const float* b, int64_t count) {
    double sum = 0;
    for (int64_t k = 0; k < count; ++k) {
        const double d = static_cast<double>(a[k]) - b[k];
        sum += d * d;
    }
    return sum;
}

// Smooths the series (last bar first) by a chain of fits over sliding windows, each tied to
// the end of the one before.
void ChannelSmooth(Floats& series, int64_t period, int degree) {
    if (period < 10) {
        return;
    }
    const int64_t w = 3 * (period / 3);
    const int64_t e = w / 3;
    const int64_t length = static_cast<int64_t>(series.size());
    std::reverse(series.begin(), series.end());
    const Floats before = series;

    const int64_t head = std::min(w, length);
    Floats low(before.begin(), before.begin() + head);
    Floats high = low;
    PolyFit(low.data(), head, degree);
    PolyFit(high.data(), head, degree + 1);
    const int64_t compared = std::min({e, int64_t{10}, length});
    if (SquaredGap(before.data(), low.data(), compared) > SquaredGap(before.data(), high.data(), compared)) {
        ++degree;
    }

    // length < w + 2e, written so that a period near the integer limit cannot wrap the sum.
    if (w > length || 2 * e > length - w) {
        PolyFit(series.data(), length, degree);
    } else {
        Floats window(before.begin(), before.begin() + w);
        PolyFit(window.data(), w, degree);
        std::copy(window.begin(), window.begin() + 2 * e, series.begin());
        // Window k covers k*e .. k*e+w-1 and replaces (k+1)*e .. (k+2)*e-1.
        const auto fit = [&](int64_t k) {
            window.assign(before.begin() + k * e, before.begin() + k * e + w);
            AnchoredPolyFit(window.data(), w, degree, static_cast<float>(e), series[static_cast<size_t>(k * e + e - 1)]);
            std::copy(window.begin() + e, window.begin() + 2 * e, series.begin() + (k + 1) * e);
        };
        int64_t k = 1;
        while (length >= (k + 5) * e) {
            fit(k++);
        }
        fit(k);
        fit(k + 1);
        const int64_t done = k - 1;  // windows fitted in the loop
        const int64_t restStart = (done + 3) * e;
        const int64_t rest = length - restStart;
        window.assign(before.begin() + restStart, before.end());
        AnchoredPolyFit(window.data(), rest, degree, static_cast<float>(e),
                        series[static_cast<size_t>((done + 4) * e - 1)]);
        std::copy(window.begin() + e, window.end(), series.begin() + (done + 4) * e);
    }
    std::reverse(series.begin(), series.end());
}

struct Spread {
    float mean = 0;
    float spread = 0;
};

// Mean excess of the highs above the centre (or of the centre above the lows) over bars
// first..last, and the spread of that excess.
Spread BandDeviation(const Floats& centre, const std::vector<TABaseData>& bars, int64_t first, int64_t last,
                     bool upper) {
    const double r = static_cast<double>(last - first + 1);
    const auto excess = [&](int64_t i) {
        const size_t k = static_cast<size_t>(i);
        return upper ? bars[k].high - centre[k] : centre[k] - bars[k].low;
    };
    double sum = 0;
    for (int64_t i = first; i <= last; ++i) {
        const float x = excess(i);
        if (x > 0) {
            sum += x;
        }
    }
    Spread s;
    s.mean = static_cast<float>(sum / r);
    double squares = 0;
    for (int64_t i = first; i <= last; ++i) {
        const float x = excess(i);
        if (x > 0) {
            const double d = std::min(x, 3 * s.mean) - s.mean;
            squares += d * d;
        }
    }
    s.spread = static_cast<float>(std::sqrt(squares / r));
    return s;
}

void ChannelBands(Floats& line, Floats& second, const std::vector<TABaseData>& bars, int64_t period, int degree,
                  float factor) {
    const Floats centre = line;
    const int64_t n = static_cast<int64_t>(line.size());
    Spread up;
    Spread down;
    int64_t rangeFirst = -1;  // the range of the deviations at hand
    int64_t rangeLast = -1;
    for (int64_t i = 0; i < n; ++i) {
        int64_t first = 0;
        int64_t last = n - 1;
        if (n > 200) {
            first = i < 100 ? 0 : (i <= n - 101 ? i - 100 : n - 100);
            last = i < 100 ? 99 : (i <= n - 101 ? i + 100 : n - 1);
        }
        if (first != rangeFirst || last != rangeLast) {
            up = BandDeviation(centre, bars, first, last, true);
            down = BandDeviation(centre, bars, first, last, false);
            rangeFirst = first;
            rangeLast = last;
        }
        const size_t k = static_cast<size_t>(i);
        line[k] = centre[k] + up.mean + factor * up.spread;
        second[k] = centre[k] - down.mean - factor * down.spread;
    }
    ChannelSmooth(line, period, degree);
    ChannelSmooth(second, period, degree);
}

}  // namespace

// Shows no message box (it runs on screening threads): a zero period is logged once per
// evaluation and the lines stay as far as they were computed.
QV_STUDY_FN(FnRegressionChannel) {
    const int64_t k = TruncToInt64(args[0][0]);
    const int64_t shortPeriod = TruncToInt64(args[1][0]);
    const int64_t longPeriod = TruncToInt64(args[2][0]);
    std::fill(out, out + n, 0.0);
    if (!(shortPeriod < longPeriod) || k < 1 || k > 4) {
        return true;
    }
    const size_t count = static_cast<size_t>(n);
    Floats lines[4] = {Floats(count, 0.0f), Floats(count, 0.0f), Floats(count, 0.0f), Floats(count, 0.0f)};
    for (size_t i = 0; i < count; ++i) {
        const TABaseData& b = ctx.bars[i];
        const float typical = (b.open + b.high + b.low + b.close) * 0.25f;
        lines[0][i] = typical;
        lines[2][i] = typical;
    }
    const auto refuse = [&](const char* text) {
        if (!ctx.channelLogged) {
            ctx.channelLogged = true;
            QVCalcLog().Warn("XUECH: %s", text);
        }
    };
    if (longPeriod == 0) {
        refuse("Long 参数不能设置为零");
    } else {
        ChannelSmooth(lines[0], longPeriod, 4);
        if (shortPeriod == 0) {
            refuse("Short 参数不能设置为零");
        } else {
            ChannelSmooth(lines[2], shortPeriod, 3);
            ChannelBands(lines[0], lines[1], ctx.bars, longPeriod, 4, 4.0f);
            ChannelBands(lines[2], lines[3], ctx.bars, shortPeriod, 3, 2.0f);
        }
    }
    const Floats& chosen = lines[k - 1];
    for (size_t i = 0; i < count; ++i) {
        out[i] = chosen[i];
    }
    return true;
}

// Functions that combine series value by value: operators, choices, logic and maths. The
// value-by-value loops run four bars per step; an argument may be the output slot itself, so
// each step reads its bars before writing them.
#include <cmath>
#include <cstring>

#include "study/saturate.h"
#include "study/study_functions.h"

namespace {

// Fills an output series bar by bar from one, two or three argument series. Most function bodies
// hand their arguments and a small lambda to a loop helper and then return true; FnAssign and
// FnRgb do their own work. No bar depends on another and nothing is kept between calls. Conditions
// travel as ordinary values: the comparisons write 1 or 0 through Flag, and the logic functions
// and choices take anything but 0, NaN included, as true.
template <class F>
void Map1(int n, double* out, const double* a, F f) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const double a0 = a[i], a1 = a[i + 1], a2 = a[i + 2], a3 = a[i + 3];
        out[i] = f(a0);
        out[i + 1] = f(a1);
        out[i + 2] = f(a2);
        out[i + 3] = f(a3);
    }
    for (; i < n; ++i) {
        out[i] = f(a[i]);
    }
}

// With n = 10 two steps cover bars 0 to 7 and the tail loop takes bars 8 and 9. Below 4 only the
// tail runs, and with n at 0 or less nothing is written.
template <class F>
void Map2(int n, double* out, const double* a, const double* b, F f) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const double a0 = a[i], a1 = a[i + 1], a2 = a[i + 2], a3 = a[i + 3];
        const double b0 = b[i], b1 = b[i + 1], b2 = b[i + 2], b3 = b[i + 3];
        out[i] = f(a0, b0);
        out[i + 1] = f(a1, b1);
        out[i + 2] = f(a2, b2);
        out[i + 3] = f(a3, b3);
    }
    for (; i < n; ++i) {
        out[i] = f(a[i], b[i]);
    }
}

// The output may start exactly where an argument starts, or lie apart from it. A shifted overlap
// would feed results back in: with out at a + 1 the first step writes a[4] before the second step
// reads it.
template <class F>
void Map3(int n, double* out, const double* a, const double* b, const double* c, F f) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const double a0 = a[i], a1 = a[i + 1], a2 = a[i + 2], a3 = a[i + 3];
        const double b0 = b[i], b1 = b[i + 1], b2 = b[i + 2], b3 = b[i + 3];
        const double c0 = c[i], c1 = c[i + 1], c2 = c[i + 2], c3 = c[i + 3];
        out[i] = f(a0, b0, c0);
        out[i + 1] = f(a1, b1, c1);
        out[i + 2] = f(a2, b2, c2);
        out[i + 3] = f(a3, b3, c3);
    }
    for (; i < n; ++i) {
        out[i] = f(a[i], b[i], c[i]);
    }
}

// Plain loops for the functions of the C library: the unrolled form gains nothing there.
template <class F>
void Plain1(int n, double* out, const double* a, F f) {
    for (int i = 0; i < n; ++i) {
        out[i] = f(a[i]);
    }
}

// Each bar is read before it is written, so here too out may be a or b.
template <class F>
void Plain2(int n, double* out, const double* a, const double* b, F f) {
    for (int i = 0; i < n; ++i) {
        out[i] = f(a[i], b[i]);
    }
}

double Flag(bool b) {
    return b ? 1.0 : 0.0;
}

}  // namespace

QV_STUDY_FN(FnAdd) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return a + b; });
    return true;
}
QV_STUDY_FN(FnSub) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return a - b; });
    return true;
}
QV_STUDY_FN(FnMul) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return a * b; });
    return true;
}
QV_STUDY_FN(FnDiv) {
    // A zero divisor, -0.0 included, gives 0 instead of an infinity or NaN. A NaN divisor is not
    // equal to 0 and still gives NaN.
    Map2(n, out, args[0], args[1], [](double a, double b) { return b == 0 ? 0.0 : a / b; });
    return true;
}
QV_STUDY_FN(FnNegative) {
    Map1(n, out, args[0], [](double a) { return -a; });
    return true;
}
// The target (first argument) is not read: the value is copied into it.
QV_STUDY_FN(FnAssign) {
    // The check on n keeps a negative count from turning into a huge size_t.
    if (n > 0 && out != args[1]) {
        std::memmove(out, args[1], static_cast<size_t>(n) * sizeof(double));
    }
    return true;
}
QV_STUDY_FN(FnGreater) {
    // A NaN on either side makes this and the other ordered comparisons false, so the bar gets 0.
    Map2(n, out, args[0], args[1], [](double a, double b) { return Flag(a > b); });
    return true;
}
QV_STUDY_FN(FnGreaterEqual) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return Flag(a >= b); });
    return true;
}
QV_STUDY_FN(FnLess) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return Flag(a < b); });
    return true;
}
QV_STUDY_FN(FnLessEqual) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return Flag(a <= b); });
    return true;
}
QV_STUDY_FN(FnEqual) {
    // The comparison is exact, with no tolerance: 0.1 + 0.2 against 0.3 gives 0. NaN equals
    // nothing, not even itself, so FnNotEqual gives 1 for it.
    Map2(n, out, args[0], args[1], [](double a, double b) { return Flag(a == b); });
    return true;
}
QV_STUDY_FN(FnNotEqual) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return Flag(a != b); });
    return true;
}
QV_STUDY_FN(FnAnd) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return Flag(a != 0 && b != 0); });
    return true;
}
QV_STUDY_FN(FnOr) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return Flag(a != 0 || b != 0); });
    return true;
}
QV_STUDY_FN(FnNot) {
    Map1(n, out, args[0], [](double a) { return Flag(a == 0); });
    return true;
}
QV_STUDY_FN(FnIf) {
    // Both choices are already computed series; the condition only picks one per bar. Condition 0
    // takes the third argument, any other value the second.
    Map3(n, out, args[0], args[1], args[2], [](double a, double b, double c) { return a == 0 ? c : b; });
    return true;
}
QV_STUDY_FN(FnIfn) {
    // The mirror of FnIf: condition 0 takes the second argument, any other value the third.
    Map3(n, out, args[0], args[1], args[2], [](double a, double b, double c) { return a == 0 ? b : c; });
    return true;
}
QV_STUDY_FN(FnMax) {
    // The order of the test decides what NaN does: the comparison fails and the second argument is
    // taken. So NaN and 5 give 5, while 5 and NaN give NaN. FnMin behaves the same way.
    Map2(n, out, args[0], args[1], [](double a, double b) { return b < a ? a : b; });
    return true;
}
QV_STUDY_FN(FnMin) {
    Map2(n, out, args[0], args[1], [](double a, double b) { return b > a ? a : b; });
    return true;
}
QV_STUDY_FN(FnAbs) {
    Map1(n, out, args[0], [](double a) { return std::fabs(a); });
    return true;
}
// The remainder of the whole parts with the sign of the dividend; a zero divisor gives 0 as "/"
// does. Computed in floating point so that no divisor can trap.
QV_STUDY_FN(FnMod) {
    Plain2(n, out, args[0], args[1], [](double a, double b) {
        // The divisor is truncated before the zero test, so 0.5 counts as 0 and the bar gets 0.
        const int64_t divisor = TruncToInt64(b);
        if (divisor == 0) {
            return 0.0;
        }
        // For -7.5 and 3.9 this is the remainder of -7 by 3, which is -1.
        return std::fmod(static_cast<double>(TruncToInt64(a)), static_cast<double>(divisor));
    });
    return true;
}
QV_STUDY_FN(FnLog) {
    // Base 10, where FnLn is the natural logarithm: 1000 gives 3 here. In both, 0 gives minus
    // infinity and a negative value NaN; neither is replaced by 0.
    Plain1(n, out, args[0], [](double a) { return std::log10(a); });
    return true;
}
QV_STUDY_FN(FnLn) {
    Plain1(n, out, args[0], [](double a) { return std::log(a); });
    return true;
}
QV_STUDY_FN(FnPow) {
    Plain2(n, out, args[0], args[1], [](double a, double b) { return std::pow(a, b); });
    return true;
}
QV_STUDY_FN(FnExp) {
    Plain1(n, out, args[0], [](double a) { return std::exp(a); });
    return true;
}
QV_STUDY_FN(FnSqrt) {
    Plain1(n, out, args[0], [](double a) { return std::sqrt(a); });
    return true;
}
QV_STUDY_FN(FnSin) {
    Plain1(n, out, args[0], [](double a) { return std::sin(a); });
    return true;
}
QV_STUDY_FN(FnCos) {
    Plain1(n, out, args[0], [](double a) { return std::cos(a); });
    return true;
}
QV_STUDY_FN(FnTan) {
    Plain1(n, out, args[0], [](double a) { return std::tan(a); });
    return true;
}
QV_STUDY_FN(FnAsin) {
    Plain1(n, out, args[0], [](double a) { return std::asin(a); });
    return true;
}
QV_STUDY_FN(FnAcos) {
    Plain1(n, out, args[0], [](double a) { return std::acos(a); });
    return true;
}
QV_STUDY_FN(FnAtan) {
    Plain1(n, out, args[0], [](double a) { return std::atan(a); });
    return true;
}
QV_STUDY_FN(FnCeiling) {
    // Rounds towards plus infinity: -1.5 gives -1, where FnFloor gives -2.
    Plain1(n, out, args[0], [](double a) { return std::ceil(a); });
    return true;
}
QV_STUDY_FN(FnFloor) {
    Plain1(n, out, args[0], [](double a) { return std::floor(a); });
    return true;
}
// The whole part as a value: exact for every double, and the no-value mark passes unchanged.
QV_STUDY_FN(FnIntPart) {
    Plain1(n, out, args[0], [](double a) { return std::trunc(a); });
    return true;
}
QV_STUDY_FN(FnBetween) {
    // Both bounds belong to the range, and they are not swapped when reversed: 5 between 10 and 1
    // gives 0.
    Map3(n, out, args[0], args[1], args[2], [](double a, double b, double c) { return Flag(b <= a && a <= c); });
    return true;
}
QV_STUDY_FN(FnRgb) {
    for (int i = 0; i < n; ++i) {
        // Only the low eight bits of each part are kept, so values wrap instead of being clamped:
        // 256 becomes 0 and -1 becomes 255.
        const int64_t r = TruncToInt64(args[0][i]) & 0xFF;
        const int64_t g = TruncToInt64(args[1][i]) & 0xFF;
        const int64_t b = TruncToInt64(args[2][i]) & 0xFF;
        // Red sits in the lowest byte and blue in the highest: 255, 128, 0 gives 255 + 128 * 256 =
        // 33023.
        out[i] = static_cast<double>(r + g * 256 + b * 65536);
    }
    return true;
}

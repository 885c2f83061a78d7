"""Reference of the functions that look along a series, find turning points, count TD signals,
draw, and build the regression channel: literal loops over the windows their definitions give,
written from those definitions (not from the engine). Counts that reach outside bars 0 to i are
cut to those bars; a count below 1 for FILTER moves on by one bar; TD with a negative length is 0.
"""
import math

import numpy as np

NOV = 1.7976931348623157e308
F32 = np.float32


def whole(v):
    """Truncation toward zero to a 64-bit whole number: NaN gives 0, beyond the range clamps."""
    if math.isnan(v):
        return 0
    if v >= 2.0 ** 63:
        return 2 ** 63 - 1
    if v <= -(2.0 ** 63):
        return -(2 ** 63)
    return int(v)


def fdiv(a, b):
    with np.errstate(all="ignore"):
        return float(np.float64(a) / np.float64(b))


def direct_sum(x, first, last):
    total = 0.0
    for j in range(first, last + 1):
        total = float(np.float64(total) + np.float64(x[j]))
    return total


def n_of(x):
    return len(x)


# ---- window statistics ----

def ma(x, N):
    out = []
    for i in range(len(x)):
        c = N[i]
        if c < 0:
            out.append(NOV)
            continue
        first = max(0, min(i + 1, whole(i - c + 1)))
        total = direct_sum(x, first, i)
        out.append(fdiv(total, (i + 1) if i < c - 1 else c))
    return out


def sum_(x, N):
    c = whole(N[0])
    return [direct_sum(x, max(0, i - c + 1) if c >= 1 else 0, i) for i in range(len(x))]


def hhv(x, N, pick=max):
    c = whole(N[0])
    return [pick(x[(max(0, i - c + 1) if c >= 1 else 0):i + 1]) for i in range(len(x))]


def hhvbars(x, N, highest=True):
    out = []
    for i in range(len(x)):
        c = whole(N[i])
        if c <= 0:
            out.append(0.0)
            continue
        best = None
        for j in range(max(0, i - c), i + 1):
            if best is None or (x[j] >= x[best] if highest else x[j] <= x[best]):
                best = j
        out.append(float(i - best))
    return out


def count(x, N):
    out = []
    for i in range(len(x)):
        c = whole(N[i])
        first = 0 if c == 0 else max(0, i - c + 1)
        out.append(float(sum(1 for j in range(first, i + 1) if x[j] != 0)))
    return out


def exist(x, N, every=False):
    c = whole(N[0])
    out = []
    for i in range(len(x)):
        window = [x[j] for j in range(max(0, i - c + 1), i + 1)] if c >= 1 else []
        if every:
            out.append(1.0 if all(v != 0 for v in window) else 0.0)
        else:
            out.append(1.0 if any(v != 0 for v in window) else 0.0)
    return out


def last(x, A, B):
    a, b = whole(A[0]), whole(B[0])
    out = []
    for i in range(len(x)):
        first, end = max(0, i - a), min(i, i - b)
        out.append(0.0 if any(x[j] == 0 for j in range(first, end + 1)) else 1.0)
    return out


def deviation(kind, x, N):
    m = ma(x, N)
    with np.errstate(all="ignore"):
        terms = [abs(float(np.float64(x[i]) - m[i])) if kind == "AVEDEV" else
                 float((np.float64(x[i]) - m[i]) ** 2) for i in range(len(x))]
    s = sum_(terms, N)
    c0 = whole(N[0])
    out = []
    for i in range(len(x)):
        if kind == "AVEDEV":
            out.append(fdiv(s[i], c0))
        elif kind == "DEVSQ":
            out.append(s[i])
        else:
            v = fdiv(s[i], N[i] if kind in ("VARP", "STDP") else N[i] - 1)
            if kind in ("STD", "STDP"):
                with np.errstate(all="ignore"):
                    v = float(np.sqrt(np.float64(v)))
            out.append(v)
    return out


# ---- references, running averages, crossings ----

def ref(x, N):
    out = []
    for i in range(len(x)):
        k = whole(N[i])
        out.append(x[i - k] if 0 <= k <= i else 0.0)
    return out


def refdate(d, x, D):
    date = whole(D[0])
    for j, bar_date in enumerate(d["DATE"]):
        if bar_date == date:
            return [x[j]] * len(x)
    return [0.0] * len(x)


def sumbars(x, A):
    out = []
    for i in range(len(x)):
        total, result = 0.0, i + 1
        for j in range(i, -1, -1):
            total += x[j]
            if total >= A[i]:
                result = i - j
                break
        out.append(float(result))
    return out


def sma(x, N, M):
    nn, m = N[0], M[0]
    if not (nn > 0 and m > 0 and nn >= m):
        return [0.0] * len(x)
    out, y = [], 0.0
    for v in x:
        y = (m * v + (nn - m) * y) / nn
        out.append(y)
    return out


def dma(x, A):
    out, y = [], A[0] * x[0]
    out.append(y)
    for i in range(1, len(x)):
        y = (1 - A[i]) * y + A[i] * x[i]
        out.append(y)
    return out


def ema(x, N):
    out, y = [x[0]], x[0]
    for i in range(1, len(x)):
        y = fdiv((N[i] - 1) * y + 2 * x[i], N[i] + 1)
        out.append(y)
    return out


def cross(a, b):
    return [0.0] + [1.0 if a[i] > b[i] and a[i - 1] <= b[i - 1] else 0.0 for i in range(1, len(a))]


def longcross(a, b, N):
    c, below, out = whole(N[0]), 0, []
    for i in range(len(a)):
        if a[i] > b[i]:
            out.append(1.0 if below >= c else 0.0)
            below = 0
        else:
            out.append(0.0)
            below += 1
    return out


def run(flags, N):
    c, k, out = whole(N[0]), 0, []
    for f in flags:
        k = k + 1 if f else 0
        out.append(1.0 if f and k >= c else 0.0)
    return out


def upnday(x, N):
    return run([i > 0 and x[i - 1] < x[i] for i in range(len(x))], N)


def downnday(x, N):
    return run([i > 0 and x[i - 1] > x[i] for i in range(len(x))], N)


def nday(a, b, N):
    return run([a[i] > b[i] for i in range(len(a))], N)


# ---- bar counters and markers ----

def barslast(x):
    out, latest = [], None
    for i, v in enumerate(x):
        if v != 0:
            latest = i
        out.append(NOV if latest is None else float(i - latest))
    return out


def barssince(x):
    out, first = [], None
    for i, v in enumerate(x):
        if first is None and v != 0:
            first = i
        out.append(float(i + 1) if first is None else float(i - first))
    return out


def barscount(x):
    out, first = [], None
    for i, v in enumerate(x):
        if first is None and v != NOV and not math.isnan(v):
            first = i
        out.append(NOV if first is None else float(i - first))
    return out


def backset(x, N):
    out = [0.0] * len(x)
    for i in range(len(x)):
        if x[i] != 0:
            j = i
            while j >= 0 and j > i - N[i]:
                out[j] = 1.0
                j -= 1
    return out


def filter_(x, N):
    step = max(1, whole(N[0]))
    out, i = [0.0] * len(x), 0
    while i < len(x):
        if x[i] == 0:
            i += 1
        else:
            out[i] = x[i]
            i += step
    return out


def capital_lots(d):
    out = []
    for date in d["DATE"]:
        taken = [v for rd, v in d["capital"] if rd <= date]
        out.append(taken[-1] * 10000.0 / d["unit"] if taken else 0.0)
    return out


def winner(d, P):
    cap, u = capital_lots(d), d["unit"]
    out = []
    for t in range(d["n"]):
        volume = below = 0.0
        for j in range(t, -1, -1):
            low, high = d["L"][j], d["H"][j]
            share = 0.0 if low > P[t] else (1.0 if P[t] >= high else (P[t] - low) / (high - low))
            volume += d["V"][j]
            below += d["V"][j] * share
            if volume >= u * cap[t]:
                break
        out.append(0.0 if volume == 0 else below / volume)
    return out


# ---- zigzag, peaks and troughs ----

def zig(x, N):
    x = list(x)
    n = len(x)
    out = list(x)
    p = N[0] / 100
    up, down = 1 + p, 1 - p
    mode, a, hi, lo = "none", 0, 0, 0

    def line(s, e):
        if s == e:
            return
        for k in range(s + 1, e):
            out[k] = x[s] + (x[e] - x[s]) * (k - s) / (e - s)

    for i in range(n):
        if mode == "none":
            if x[i] > x[hi]:
                hi = i
                if x[i] >= up * x[a]:
                    mode = "rising"
            elif x[i] < x[lo]:
                lo = i
                if x[i] <= down * x[a]:
                    mode = "falling"
        elif mode == "rising":
            if x[i] > x[hi]:
                hi = i
            elif x[i] <= down * x[hi]:
                line(a, hi)
                a, lo, mode = hi, i, "falling"
        else:
            if x[i] < x[lo]:
                lo = i
            elif x[i] >= up * x[lo]:
                line(a, lo)
                a, hi, mode = lo, i, "rising"
        if i == n - 1 and a != i:
            if mode == "rising":
                line(a, hi)
                line(hi, i)
            elif mode == "falling":
                line(a, lo)
                line(lo, i)
            else:
                line(a, i)
    return out


def price_source(d, K):
    k = whole(K[0])
    return list(d[("O", "H", "L", "C")[k]]) if 0 <= k <= 3 else list(K)


def turn_bars(x, N, M, peak):
    m = whole(M[0])
    n = len(x)
    if m <= 0:
        return [0.0] * n
    z = zig(x, N)
    marks, out = [0], []
    for i in range(n):
        if 0 < i < n - 1:
            if (z[i - 1] < z[i] > z[i + 1]) if peak else (z[i - 1] > z[i] < z[i + 1]):
                marks.append(i)
        refbar = marks[-m] if len(marks) >= m else 0
        out.append(float(i - refbar))
    return out


def turn_value(x, N, M, peak):
    r = turn_bars(x, N, M, peak)
    return [x[i - int(r[i])] for i in range(len(x))]


# ---- TD counts ----

def td_run(d, A, B):
    c = [float(F32(v)) for v in d["C"]]
    low = [float(F32(v)) for v in d["L"]]
    h = [float(F32(v)) for v in d["H"]]
    n = len(c)
    out = [0.0] * n
    if A < 0 or B < 0:
        return out, 0
    score = 0
    k1 = k2 = k3 = k4 = 0
    dd = s = p = 0
    e = f = g = q = 0
    for i in range(A + 4, n):
        if all(c[i - j] < c[i - j - 4] for j in range(A)):
            dd, k1, k2 = i, 0, 0
        if dd > 0 and p == 0:
            if low[i - 2] > c[i] and low[i - 1] > low[i]:
                if k1 == 0:
                    k1, e = 1, i
                elif c[e] > c[i]:
                    k1 += 1
            if k1 != B:
                if h[i - 2] < c[i] and h[i - 1] < h[i]:
                    if k2 == 0:
                        k2, f = 1, i
                    elif c[f] < c[i]:
                        k2 += 1
                if k2 != B // 2:
                    continue
            out[i] = 1.0
            p, k3, k4, s, dd = i, 0, 0, 0, 0
        if p == 0:
            continue
        if all(c[i - j] > c[i - j - 4] for j in range(A)):
            s, k3, k4 = i, 0, 0
        if s == 0:
            continue
        sell = False
        if h[i - 2] < c[i] and h[i - 1] < h[i]:
            if k3 == 0:
                k3, g = 1, i
            elif c[g] < c[i]:
                k3 += 1
        if k3 == B:
            sell = True
        else:
            if low[i - 2] > c[i] and low[i - 1] > low[i]:
                if k4 == 0:
                    k4, q = 1, i
                elif c[q] > c[i]:
                    k4 += 1
            sell = k4 == B // 2
        if sell:
            if (F32(c[i]) - F32(c[p])) / F32(c[p]) > F32(0.01):
                score += 1
            out[i] = -1.0
            p = k1 = k2 = s = dd = 0
    return out, score


def td(d, A, B):
    return td_run(d, whole(A[0]), whole(B[0]))[0]


def td2(d):
    best, pair = -1, (4, 6)
    for a in range(4, 10):
        for b in range(6, 14):
            score = td_run(d, a, b)[1]
            if score > best:
                best, pair = score, (a, b)
    return td_run(d, *pair)[0]


# ---- parabolic stop-and-reverse (Wilder): start period, step %, maximum % ----

def sar(d, N, S, M):
    n = d["n"]
    start = max(1, whole(N[0]))
    step, limit = S[0] / 100, M[0] / 100
    out = [NOV] * n
    if start > n:
        return out
    low, high, close = d["L"], d["H"], d["C"]
    first = start - 1
    rising = not (close[first] < close[0])
    value = min(low[:first + 1]) if rising else max(high[:first + 1])
    extreme = max(high[:first + 1]) if rising else min(low[:first + 1])
    factor = step
    out[first] = value
    for i in range(first + 1, n):
        value += factor * (extreme - value)
        if rising:
            value = min([value, low[i - 1]] + ([low[i - 2]] if i >= 2 else []))
            if low[i] < value:
                rising, value, extreme, factor = False, extreme, low[i], step
            elif high[i] > extreme:
                extreme, factor = high[i], min(factor + step, limit)
        else:
            value = max([value, high[i - 1]] + ([high[i - 2]] if i >= 2 else []))
            if high[i] > value:
                rising, value, extreme, factor = True, extreme, high[i], step
            elif low[i] < extreme:
                extreme, factor = low[i], min(factor + step, limit)
        out[i] = value
    return out


# ---- regression channel, single precision ----

def _powers(x, degree):
    out = [F32(1)] * (degree + 1)
    p = F32(1)
    for k in range(degree - 1, -1, -1):
        p = F32(p * F32(x))
        out[k] = p
    return out


def _solve(rows, target):
    size = len(rows[0]) if rows else 0
    a = [[0.0] * (size + 1) for _ in range(size)]
    for row, y in zip(rows, target):
        for r in range(size):
            for s in range(size):
                a[r][s] += float(row[r]) * float(row[s])
            a[r][size] += float(row[r]) * y
    for col in range(size):
        pivot = max(range(col, size), key=lambda r: abs(a[r][col]))
        if not abs(a[pivot][col]) > 1e-200:
            return None
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(col + 1, size):
            f = a[r][col] / a[col][col]
            for s in range(col, size + 1):
                a[r][s] -= f * a[col][s]
    coef = [0.0] * size
    for r in range(size - 1, -1, -1):
        v = a[r][size] - sum(a[r][s] * coef[s] for s in range(r + 1, size))
        coef[r] = v / a[r][r]
    return coef


def polyfit(y, degree):
    rows = [_powers(x, degree) for x in range(1, len(y) + 1)]
    coef = _solve(rows, [float(v) for v in y])
    if coef is None:
        return list(y)
    out = []
    for row in rows:
        v = F32(0)
        for r in range(degree + 1):
            v = F32(v + F32(F32(coef[r]) * row[r]))
        out.append(v)
    return out


def anchored(y, degree, x0, y0):
    anchor = _powers(x0, degree)
    rows = [[F32(pw[r] - anchor[r]) for r in range(degree)] for pw in (_powers(x, degree) for x in range(1, len(y) + 1))]
    coef = _solve(rows, [float(v) - float(y0) for v in y])
    if coef is None:
        return list(y)
    const = float(y0) - sum(coef[r] * float(anchor[r]) for r in range(degree))
    out = []
    for x in range(1, len(y) + 1):
        pw = _powers(x, degree)
        out.append(F32(const + sum(coef[r] * float(pw[r]) for r in range(degree))))
    return out


def smooth(series, period, degree):
    if period < 10:
        return list(series)
    w = 3 * (period // 3)
    e = w // 3
    rev = list(reversed(series))
    L = len(rev)
    head = rev[:min(w, L)]
    low, high = polyfit(head, degree), polyfit(head, degree + 1)
    m = min(e, 10, L)
    gap = lambda fit: sum((float(rev[k]) - float(fit[k])) ** 2 for k in range(m))
    if gap(low) > gap(high):
        degree += 1
    if L < w + 2 * e:
        out = polyfit(rev, degree)
    else:
        out = list(rev)
        out[:2 * e] = polyfit(rev[:w], degree)[:2 * e]

        def window(k):
            fit = anchored(rev[k * e:k * e + w], degree, e, out[k * e + e - 1])
            out[(k + 1) * e:(k + 2) * e] = fit[e:2 * e]
        k = 1
        while L >= (k + 5) * e:
            window(k)
            k += 1
        done = k - 1
        window(done + 1)
        window(done + 2)
        fit = anchored(rev[(done + 3) * e:], degree, e, out[(done + 4) * e - 1])
        out[(done + 4) * e:] = fit[e:]
    return list(reversed(out))


def band_deviation(centre, d, first, last, upper):
    r = last - first + 1
    ex = [F32(F32(d["H"][i]) - centre[i]) if upper else F32(centre[i] - F32(d["L"][i])) for i in range(first, last + 1)]
    mean = F32(sum(float(x) for x in ex if x > 0) / r)
    sq = sum((float(min(x, F32(3) * mean)) - float(mean)) ** 2 for x in ex if x > 0)
    return mean, F32(math.sqrt(sq / r))


def bands(line, d, period, degree, factor):
    n = len(line)
    centre = list(line)
    upper, lower = [], []
    for i in range(n):
        first, last_ = 0, n - 1
        if n > 200:
            if i < 100:
                first, last_ = 0, 99
            elif i <= n - 101:
                first, last_ = i - 100, i + 100
            else:
                first, last_ = n - 100, n - 1
        mu, su = band_deviation(centre, d, first, last_, True)
        ml, sl = band_deviation(centre, d, first, last_, False)
        upper.append(F32(F32(centre[i] + mu) + F32(F32(factor) * su)))
        lower.append(F32(F32(centre[i] - ml) - F32(F32(factor) * sl)))
    return smooth(upper, period, degree), smooth(lower, period, degree)


def xuech(d, K, N, M):
    k, ns, ml = whole(K[0]), whole(N[0]), whole(M[0])
    n = d["n"]
    if not (ns < ml) or k not in (1, 2, 3, 4):
        return [0.0] * n
    typical = [F32(F32(F32(F32(F32(d["O"][i]) + F32(d["H"][i])) + F32(d["L"][i])) + F32(d["C"][i])) * F32(0.25))
               for i in range(n)]
    lines = [list(typical), [F32(0)] * n, list(typical), [F32(0)] * n]
    if ml != 0:
        lines[0] = smooth(lines[0], ml, 4)
        if ns != 0:
            lines[2] = smooth(lines[2], ns, 3)
            lines[0], lines[1] = bands(lines[0], d, ml, 4, 4.0)
            lines[2], lines[3] = bands(lines[2], d, ns, 3, 2.0)
    return [float(v) for v in lines[k - 1]]

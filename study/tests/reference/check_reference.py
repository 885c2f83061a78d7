#!/usr/bin/python3
"""Independent reference of the formula functions, in numpy and literal loops.

Each row of TABLE is a formula with the outputs it must give, written here from the function
definitions (value by value operators, maths of the C library, data words of the main and the
market-index series, real-time values, share capital in lots; the functions along a series in
series_reference.py). The C++ engine evaluates the same formulas over the same fixture
(study_reference_dump); maths must agree within 1e-12 relative, sums and averages within 1e-10,
the single-precision regression channel within 1e-4, everything else exactly.

Usage: check_reference.py <study_reference_dump program> <data folder>
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

import series_reference as R

F32 = np.float32


def read_bars(path):
    cols = {k: [] for k in ("DATE", "TIME", "O", "H", "L", "C", "V", "AMOUNT", "INAMT", "OUTAMT", "ADV", "DEC")}
    keys = list(cols)
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            for k, text in zip(keys, line.split()):
                cols[k].append(float(text))
    bars = {}
    for k in keys:
        raw = np.array(cols[k], dtype=np.float64)
        if k in ("O", "H", "L", "C", "V", "AMOUNT", "INAMT", "OUTAMT"):
            raw = raw.astype(F32).astype(np.float64)  # the records keep 32-bit floats
        bars[k] = raw
    return bars


def load(folder, name):
    d = read_bars(os.path.join(folder, name + ".txt"))
    d["index"] = read_bars(os.path.join(folder, name + "_index.txt"))
    d["capital"] = []
    with open(os.path.join(folder, "capital.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                date, value = line.split()
                d["capital"].append((int(float(date)), float(F32(float(value)))))
    rt = {}
    with open(os.path.join(folder, "realtime.txt")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                key, text = line.split()
                rt[key] = text
    d["rt"] = {k: float(F32(float(v))) for k, v in rt.items() if k not in ("period", "time", "unit")}
    d["rt_time"] = int(rt["time"])
    d["unit"] = int(rt["unit"])
    d["period"] = "1" if name == "minute" else rt["period"]
    d["n"] = len(d["C"])
    return d


# ---- the functions, from their definitions ----

def const(d, v):
    return np.full(d["n"], float(v))


def div(a, b):
    b = np.broadcast_to(b, np.shape(a)).astype(np.float64)
    safe = np.where(b == 0, 1.0, b)
    return np.where(b == 0, 0.0, a / safe)


def flag(x):
    return np.where(x, 1.0, 0.0)


def whole(v):
    """Truncation toward zero to a 64-bit whole number: NaN gives 0, beyond the range clamps."""
    if math.isnan(v):
        return 0
    if v >= 2.0 ** 63:
        return 2 ** 63 - 1
    if v <= -(2.0 ** 63):
        return -(2 ** 63)
    return int(v)


def mod(a, b):
    out = []
    for x, y in zip(a, b):
        wx, wy = whole(x), whole(y)
        if wy == 0:
            out.append(0.0)
        else:
            r = abs(wx) % abs(wy)
            out.append(float(-r if wx < 0 else r))
    return np.array(out)


def rgb(r, g, b):
    return np.array([float((whole(x) & 255) + (whole(y) & 255) * 256 + (whole(z) & 255) * 65536)
                     for x, y, z in zip(r, g, b)])


def period(d):
    codes = {"1": 0, "5": 1, "F": 2, "3": 3, "6": 4, "D": 5, "W": 6, "M": 7, "V": 8, "U": 9, "S": 10, "Y": 11}
    return const(d, codes.get(d["period"], 5))


def fromopen(d):
    h, m = d["rt_time"] // 10000, d["rt_time"] // 100 % 100
    return const(d, h * 60 + m - 570 - (90 if h >= 13 else 0))


def dynainfo(d, code):
    rt = d["rt"]
    table = {3: rt["refPrice"], 4: rt["open"], 5: rt["high"], 6: rt["low"], 7: rt["close"], 8: rt["volume"],
             9: rt["curVolume"], 10: rt["amount"], 39: rt["item1504"]}
    return const(d, table.get(whole(code), 0.0))


def capital(d):
    out = np.zeros(d["n"])
    for i, date in enumerate(d["DATE"]):
        taken = [v for rd, v in d["capital"] if rd <= date]
        if taken:
            out[i] = taken[-1] * 10000.0 / d["unit"]
    return out


def index_word(d, key, signed=False):
    ix = d["index"]
    by_stamp = {}
    for k in range(len(ix["C"])):
        by_stamp.setdefault((ix["DATE"][k], ix["TIME"][k]), k)
    out = np.zeros(d["n"])
    for j in range(d["n"]):
        k = by_stamp.get((d["DATE"][j], d["TIME"][j]))
        if k is not None:
            v = ix[key][k]
            out[j] = float(np.int32(np.uint32(int(v)))) if signed else v
    return out


def m(fn, *args):
    with np.errstate(all="ignore"):
        return fn(*args)


C, O, H, L, V = "C", "O", "H", "L", "V"

# name, formula, fixture, parameter names, values, outputs(d, p), maths?
TABLE = [
    ("change", "CHG:(CLOSE-OPEN)/OPEN*100;", "daily", [], [],
     lambda d, p: [div(d[C] - d[O], d[O]) * 100], False),
    ("typical", "M:(H+L+2*C)/4; D:M-O;", "daily", [], [],
     lambda d, p: [(d[H] + d[L] + 2 * d[C]) / 4, (d[H] + d[L] + 2 * d[C]) / 4 - d[O]], False),
    ("zero divisor", "X:C/(C-O); Y:0/(C-C);", "daily", [], [],
     lambda d, p: [div(d[C], d[C] - d[O]), const(d, 0)], False),
    ("mod", "X:MOD(V/100,7); Y:MOD(-C*100,3); Z:MOD(C,0.9);", "daily", [], [],
     lambda d, p: [mod(d[V] / 100, const(d, 7)), mod(-d[C] * 100, const(d, 3)), const(d, 0)], False),
    ("between", "X:BETWEEN(C,L+0.1,H-0.1); Y:BETWEEN(C,H,L);", "daily", [], [],
     lambda d, p: [flag((d[L] + 0.1 <= d[C]) & (d[C] <= d[H] - 0.1)), flag((d[H] <= d[C]) & (d[C] <= d[L]))], False),
    ("rgb", "X:RGB(C*10,O*10,V/1000);", "daily", [], [],
     lambda d, p: [rgb(d[C] * 10, d[O] * 10, d[V] / 1000)], False),
    ("choices", "X:IF(C>O,C-O,IFN(C<O,0,O-C)); Y:IFF(C-O,1,2);", "daily", [], [],
     lambda d, p: [np.where(d[C] > d[O], d[C] - d[O], np.where(d[C] < d[O], d[O] - d[C], 0.0)),
                   np.where(d[C] - d[O] == 0, 2.0, 1.0)], False),
    ("max min abs", "X:MAX(C,O)-MIN(C,O); Y:ABS(C-O); Z:REVERSE(C);", "daily", [], [],
     lambda d, p: [np.where(d[O] < d[C], d[C], d[O]) - np.where(d[O] > d[C], d[C], d[O]), np.abs(d[C] - d[O]),
                   -d[C]], False),
    ("logic", "X:C>O AND H-L>0.3 OR NOT(V>10000000); Y:~(C>=O)=(C<O); Z:C<>O; W:C!=O; U:C<=O;", "daily", [], [],
     lambda d, p: [flag(((d[C] > d[O]) & (d[H] - d[L] > 0.3)) | ~(d[V] > 10000000)),
                   flag(flag(~(d[C] >= d[O])) == flag(d[C] < d[O])), flag(d[C] != d[O]), flag(d[C] != d[O]),
                   flag(d[C] <= d[O])], False),
    ("precedence", "X:2+3*4-8/2/2>C OR C>1 AND C<100; Y:8-4-2*C;", "daily", [], [],
     lambda d, p: [flag((12.0 > d[C]) | ((d[C] > 1) & (d[C] < 100))), 8 - 4 - 2 * d[C]], False),
    ("signs", "X:-C+-O*-2; Y:+C-+O;", "daily", [], [],
     lambda d, p: [-d[C] + (-d[O]) * (-2.0), d[C] - d[O]], False),
    ("logs and powers", "A:LOG(C); B:LN(V); D:POW(C,1.5); E:EXP(C/10); F:SQRT(H-L); G:SQRT(L-H);", "daily", [], [],
     lambda d, p: [m(np.log10, d[C]), m(np.log, d[V]), m(np.power, d[C], 1.5), m(np.exp, d[C] / 10),
                   m(np.sqrt, d[H] - d[L]), m(np.sqrt, d[L] - d[H])], True),
    ("trigonometry", "G:SIN(C); K:COS(C); M:TAN(C); N:ASIN(C/100); P:ACOS(C/100); Q:ATAN(C); R:ASIN(C);", "daily",
     [], [],
     lambda d, p: [m(np.sin, d[C]), m(np.cos, d[C]), m(np.tan, d[C]), m(np.arcsin, d[C] / 100),
                   m(np.arccos, d[C] / 100), m(np.arctan, d[C]), m(np.arcsin, d[C])], True),
    ("rounding", "X:CEILING(C); Y:FLOOR(C); Z:INTPART(-C); W:INTPART(C*1.5);", "daily", [], [],
     lambda d, p: [np.ceil(d[C]), np.floor(d[C]), np.trunc(-d[C]), np.trunc(d[C] * 1.5)], False),
    ("bar fields", "A:DATE; B:TIME; D:AMOUNT; E:INAMT; F:OUTAMT; G:ADVANCE; K:DECLINE; M:VOL;", "daily", [], [],
     lambda d, p: [d["DATE"], d["TIME"], d["AMOUNT"], d["INAMT"], d["OUTAMT"], d["ADV"], d["DEC"], d[V]], False),
    ("minute fields", "A:TIME; B:PERIOD; D:C-O; E:FROMOPEN;", "minute", [], [],
     lambda d, p: [d["TIME"], period(d), d[C] - d[O], fromopen(d)], False),
    ("period and open", "Z:PERIOD; W:FROMOPEN;", "daily", [], [],
     lambda d, p: [period(d), fromopen(d)], False),
    ("real time", "X:DYNAINFO(3)+DYNAINFO(7)*2; Y:DYNAINFO(10); Z:DYNAINFO(11); W:DYNAINFO(39)+DYNAINFO(9.5);",
     "daily", [], [],
     lambda d, p: [dynainfo(d, 3) + dynainfo(d, 7) * 2, dynainfo(d, 10), dynainfo(d, 11),
                   dynainfo(d, 39) + dynainfo(d, 9.5)], False),
    ("capital", "X:CAPITAL; Y:V/CAPITAL;", "daily", [], [],
     lambda d, p: [capital(d), div(d[V], capital(d))], False),
    ("daily index", "A:INDEXA; B:INDEXADV; C1:INDEXDEC; D:INDEXC; E:INDEXH; F:INDEXL; G:INDEXO; K:INDEXV;",
     "daily", [], [],
     lambda d, p: [index_word(d, "AMOUNT"), index_word(d, "ADV", True), index_word(d, "DEC", True),
                   index_word(d, C), index_word(d, H), index_word(d, L), index_word(d, O), index_word(d, V)], False),
    ("minute index", "D:INDEXC; E:INDEXV; R:C/INDEXC;", "minute", [], [],
     lambda d, p: [index_word(d, C), index_word(d, V), div(d[C], index_word(d, C))], False),
    ("parameters", "X:C*N+M; Y:N;", "daily", ["N", "M"], [2, -1.5],
     lambda d, p: [d[C] * p[0] + p[1], const(d, p[0])], False),
    ("variables", "A:=C-O; B:=A*A; (A+B); V1:B/2;", "daily", [], [],
     lambda d, p: [(d[C] - d[O]) + (d[C] - d[O]) ** 2, (d[C] - d[O]) ** 2 / 2], False),
    ("unwritten variable", "X:=X+C; Y:X;", "daily", [], [],
     lambda d, p: [0.0 + d[C]], False),
    ("string literal", "X:C+'first'+'second';", "daily", [], [],
     lambda d, p: [d[C] + 0 + 1], False),
]

T = 1e-10  # running and prefix sums against the direct ones


def cnt(d, what):
    """The counts of the table: per-bar series and the hostile values."""
    return {"barscount": R.barscount(list(d[C])), "mod7": list(mod(d["DATE"], const(d, 7))),
            "nan": [math.nan] * d["n"], "nov": [R.NOV] * d["n"]}[what]


def k(d, v):
    return [float(v)] * d["n"]


def cc(d, key):
    return list(d[key])


def gt(a, b):
    return [1.0 if x > y else 0.0 for x, y in zip(a, b)]


def scaled(x, f):
    return [v * f for v in x]


SERIES_TABLE = [
    ("ma counts", "A:MA(C,5); B:MA(C,N); D:MA(C,BARSCOUNT(C)); E:MA(C,MOD(DATE,7)); F:MA(C,0); G:MA(C,-3);"
     "K:MA(C,SQRT(-1)); M:MA(C,DRAWNULL); P:MA(C,2.5);", "daily", ["N"], [7],
     lambda d, p: [R.ma(cc(d, C), k(d, 5)), R.ma(cc(d, C), k(d, p[0])), R.ma(cc(d, C), cnt(d, "barscount")),
                   R.ma(cc(d, C), cnt(d, "mod7")), R.ma(cc(d, C), k(d, 0)), R.ma(cc(d, C), k(d, -3)),
                   R.ma(cc(d, C), cnt(d, "nan")), R.ma(cc(d, C), cnt(d, "nov")), R.ma(cc(d, C), k(d, 2.5))], T),
    ("sum counts", "A:SUM(C,5); B:SUM(C,N); D:SUM(C,0); E:SUM(C,-3); F:SUM(C,SQRT(-1)); G:SUM(C,DRAWNULL);"
     "K:SUM(V,BARSCOUNT(C)); M:SUM(C-O,MOD(DATE,7)+3);", "daily", ["N"], [7],
     lambda d, p: [R.sum_(cc(d, C), k(d, 5)), R.sum_(cc(d, C), k(d, p[0])), R.sum_(cc(d, C), k(d, 0)),
                   R.sum_(cc(d, C), k(d, -3)), R.sum_(cc(d, C), cnt(d, "nan")), R.sum_(cc(d, C), cnt(d, "nov")),
                   R.sum_(cc(d, V), cnt(d, "barscount")),
                   R.sum_(list(d[C] - d[O]), [v + 3 for v in cnt(d, "mod7")])], T),
    ("sums of the no-value mark", "A:SUM(BARSLAST(C>O*1.04),3); B:MA(BARSLAST(C>O*1.04),4);", "daily", [], [],
     lambda d, p: [R.sum_(R.barslast(gt(d[C], d[O] * 1.04)), k(d, 3)),
                   R.ma(R.barslast(gt(d[C], d[O] * 1.04)), k(d, 4))], T),
    ("highest lowest", "A:HHV(H,5); B:LLV(L,N); D:HHV(H,0); E:LLV(L,-2); F:HHV(H,DRAWNULL); G:HHV(H,SQRT(-1));"
     "K:LLV(L,MOD(DATE,7));", "daily", ["N"], [7],
     lambda d, p: [R.hhv(cc(d, H), k(d, 5)), R.hhv(cc(d, L), k(d, 7), min), R.hhv(cc(d, H), k(d, 0)),
                   R.hhv(cc(d, L), k(d, -2), min), R.hhv(cc(d, H), cnt(d, "nov")), R.hhv(cc(d, H), cnt(d, "nan")),
                   R.hhv(cc(d, L), cnt(d, "mod7"), min)], False),
    ("highest lowest bars", "A:HHVBARS(H,5); B:LLVBARS(L,N); D:HHVBARS(H,BARSCOUNT(C)); E:LLVBARS(L,MOD(DATE,7));"
     "F:HHVBARS(H,0); G:HHVBARS(H,-4); K:HHVBARS(INTPART(C),5); M:LLVBARS(INTPART(L),MOD(DATE,7));"
     "P:HHVBARS(INTPART(H),DRAWNULL);", "daily", ["N"], [7],
     lambda d, p: [R.hhvbars(cc(d, H), k(d, 5)), R.hhvbars(cc(d, L), k(d, 7), False),
                   R.hhvbars(cc(d, H), cnt(d, "barscount")), R.hhvbars(cc(d, L), cnt(d, "mod7"), False),
                   R.hhvbars(cc(d, H), k(d, 0)), R.hhvbars(cc(d, H), k(d, -4)),
                   R.hhvbars(list(np.trunc(d[C])), k(d, 5)), R.hhvbars(list(np.trunc(d[L])), cnt(d, "mod7"), False),
                   R.hhvbars(list(np.trunc(d[H])), cnt(d, "nov"))], False),
    ("count", "A:COUNT(C>O,5); B:COUNT(C>O,N); D:COUNT(C>O,0); E:COUNT(C>O,-2); F:COUNT(C>O,BARSCOUNT(C));"
     "G:COUNT(C>O,MOD(DATE,7)); K:COUNT(C>O,DRAWNULL); M:COUNT(C>O,SQRT(-1));", "daily", ["N"], [7],
     lambda d, p: [R.count(gt(d[C], d[O]), c) for c in
                   (k(d, 5), k(d, 7), k(d, 0), k(d, -2), cnt(d, "barscount"), cnt(d, "mod7"), cnt(d, "nov"),
                    cnt(d, "nan"))], False),
    ("exist every last", "A:EXIST(C>O*1.03,5); B:EVERY(C>O,3); D:EXIST(C>O,0); E:EVERY(C>O,0); F:EXIST(C>O,-3);"
     "G:EVERY(C>O,-3); K:LAST(C>O,5,2); M:LAST(C>O,-2,-9); P:LAST(C>O,3,5); Q:LAST(C>O,DRAWNULL,1);"
     "R1:LAST(C>O,N,0); S:LAST(C>O,2,-1);", "daily", ["N"], [4],
     lambda d, p: [R.exist(gt(d[C], d[O] * 1.03), k(d, 5)), R.exist(gt(d[C], d[O]), k(d, 3), True),
                   R.exist(gt(d[C], d[O]), k(d, 0)), R.exist(gt(d[C], d[O]), k(d, 0), True),
                   R.exist(gt(d[C], d[O]), k(d, -3)), R.exist(gt(d[C], d[O]), k(d, -3), True),
                   R.last(gt(d[C], d[O]), k(d, 5), k(d, 2)), R.last(gt(d[C], d[O]), k(d, -2), k(d, -9)),
                   R.last(gt(d[C], d[O]), k(d, 3), k(d, 5)), R.last(gt(d[C], d[O]), cnt(d, "nov"), k(d, 1)),
                   R.last(gt(d[C], d[O]), k(d, 4), k(d, 0)), R.last(gt(d[C], d[O]), k(d, 2), k(d, -1))], False),
    ("deviations", "A:STD(C,20); B:STDP(C,N); D:VAR(C,10,0); E:VARP(C,5); F:DEVSQ(C,7); G:AVEDEV(C,10);"
     "K:STD(C,BARSCOUNT(C)); M:AVEDEV(C,MOD(DATE,7)+1); P:STD(C,2.5); Q:VARP(C,0); S:STD(C,1); U:DEVSQ(C,-2);",
     "daily", ["N"], [7],
     lambda d, p: [R.deviation("STD", cc(d, C), k(d, 20)), R.deviation("STDP", cc(d, C), k(d, 7)),
                   R.deviation("VAR", cc(d, C), k(d, 10)), R.deviation("VARP", cc(d, C), k(d, 5)),
                   R.deviation("DEVSQ", cc(d, C), k(d, 7)), R.deviation("AVEDEV", cc(d, C), k(d, 10)),
                   R.deviation("STD", cc(d, C), cnt(d, "barscount")),
                   R.deviation("AVEDEV", cc(d, C), [v + 1 for v in cnt(d, "mod7")]),
                   R.deviation("STD", cc(d, C), k(d, 2.5)), R.deviation("VARP", cc(d, C), k(d, 0)),
                   R.deviation("STD", cc(d, C), k(d, 1)), R.deviation("DEVSQ", cc(d, C), k(d, -2))], T),
    ("references", "A:REF(C,1); B:REF(C,-1); D:REF(C,MOD(DATE,7)); E:REF(C,BARSCOUNT(C)); F:REF(C,DRAWNULL);"
     "G:REFDATE(C,20230728); K:REFDATE(C,19000101); M:REFDATE(C,-5); P:SUMBARS(V,100000000); Q:SUMBARS(C,N*10);"
     "S:SUMBARS(C,0);", "daily", ["N"], [7],
     lambda d, p: [R.ref(cc(d, C), k(d, 1)), R.ref(cc(d, C), k(d, -1)), R.ref(cc(d, C), cnt(d, "mod7")),
                   R.ref(cc(d, C), cnt(d, "barscount")), R.ref(cc(d, C), cnt(d, "nov")),
                   R.refdate(d, cc(d, C), k(d, 20230728)), R.refdate(d, cc(d, C), k(d, 19000101)),
                   R.refdate(d, cc(d, C), k(d, -5)), R.sumbars(cc(d, V), k(d, 1e8)),
                   R.sumbars(cc(d, C), k(d, 70)), R.sumbars(cc(d, C), k(d, 0))], False),
    ("running averages", "A:SMA(C,9,1); B:SMA(C,3,5); D:SMA(C,N,2); E:DMA(C,0.3); F:DMA(C,MOD(DATE,7)/10);"
     "G:EMA(C,12); K:EXPMA(C,BARSCOUNT(C)+1); M:EMA(C,-1); P:SMA(C,0,0);", "daily", ["N"], [7],
     lambda d, p: [R.sma(cc(d, C), k(d, 9), k(d, 1)), R.sma(cc(d, C), k(d, 3), k(d, 5)),
                   R.sma(cc(d, C), k(d, 7), k(d, 2)), R.dma(cc(d, C), k(d, 0.3)),
                   R.dma(cc(d, C), [v / 10 for v in cnt(d, "mod7")]), R.ema(cc(d, C), k(d, 12)),
                   R.ema(cc(d, C), [v + 1 for v in cnt(d, "barscount")]), R.ema(cc(d, C), k(d, -1)),
                   R.sma(cc(d, C), k(d, 0), k(d, 0))], T),
    ("crossings and runs", "A:CROSS(C,MA(C,5)); B:LONGCROSS(C,O,3); D:LONGCROSS(C,O,0); E:UPNDAY(C,2);"
     "F:DOWNNDAY(C,3); G:NDAY(C,O,2); K:NDAY(C,O,0); M:UPNDAY(C,-1);", "daily", [], [],
     lambda d, p: [R.cross(cc(d, C), R.ma(cc(d, C), k(d, 5))), R.longcross(cc(d, C), cc(d, O), k(d, 3)),
                   R.longcross(cc(d, C), cc(d, O), k(d, 0)), R.upnday(cc(d, C), k(d, 2)),
                   R.downnday(cc(d, C), k(d, 3)), R.nday(cc(d, C), cc(d, O), k(d, 2)),
                   R.nday(cc(d, C), cc(d, O), k(d, 0)), R.upnday(cc(d, C), k(d, -1))], False),
    ("counters", "A:DRAWNULL; B:ISLASTBAR; D:CURRBARSCOUNT; E:TOTALBARSCOUNT; F:BARSLAST(C>O*1.03);"
     "G:BARSSINCE(C>O*1.03); K:BARSCOUNT(BARSLAST(C>O*1.03)); M:BARSCOUNT(SQRT(BARSSINCE(C>O*1.03)-3));",
     "daily", [], [],
     lambda d, p: [k(d, R.NOV), [0.0] * (d["n"] - 1) + [1.0], [float(d["n"] - i) for i in range(d["n"])],
                   k(d, d["n"]), R.barslast(gt(d[C], d[O] * 1.03)), R.barssince(gt(d[C], d[O] * 1.03)),
                   R.barscount(R.barslast(gt(d[C], d[O] * 1.03))),
                   R.barscount([math.sqrt(v - 3) if v >= 3 else math.nan for v in R.barssince(gt(d[C], d[O] * 1.03))])],
     False),
    ("backset and filter", "A:BACKSET(C>O*1.02,3); B:BACKSET(C>O,MOD(DATE,7)); D:BACKSET(C>O,2.5);"
     "E:BACKSET(C>O,-2); F:BACKSET(C>O*1.04,DRAWNULL); G:FILTER(C>O,3); K:FILTER(C>O,0); M:FILTER(C>O,-5);"
     "P:FILTER(C,DRAWNULL); Q:BACKSET(C>O,SQRT(-1));", "daily", [], [],
     lambda d, p: [R.backset(gt(d[C], d[O] * 1.02), k(d, 3)), R.backset(gt(d[C], d[O]), cnt(d, "mod7")),
                   R.backset(gt(d[C], d[O]), k(d, 2.5)), R.backset(gt(d[C], d[O]), k(d, -2)),
                   R.backset(gt(d[C], d[O] * 1.04), cnt(d, "nov")), R.filter_(gt(d[C], d[O]), k(d, 3)),
                   R.filter_(gt(d[C], d[O]), k(d, 0)), R.filter_(gt(d[C], d[O]), k(d, -5)),
                   R.filter_(cc(d, C), cnt(d, "nov")), R.backset(gt(d[C], d[O]), cnt(d, "nan"))], False),
    ("winner", "A:WINNER(C); B:WINNER(C*1.02); D:WINNER(MA(C,5));", "daily", [], [],
     lambda d, p: [R.winner(d, cc(d, C)), R.winner(d, scaled(cc(d, C), 1.02)),
                   R.winner(d, R.ma(cc(d, C), k(d, 5)))], T),
    ("zigzag", "A:ZIG(C,5); B:ZIG(3,5); D:ZIG(1,3); E:ZIG(7,5); F:ZIG(C,0); G:ZIG(C,50); K:ZIG(-2,5);", "daily", [], [],
     lambda d, p: [R.zig(cc(d, C), k(d, 5)), R.zig(cc(d, C), k(d, 5)), R.zig(cc(d, H), k(d, 3)),
                   R.zig(k(d, 7), k(d, 5)), R.zig(cc(d, C), k(d, 0)), R.zig(cc(d, C), k(d, 50)),
                   R.zig(k(d, -2), k(d, 5))], T),
    ("peaks and troughs", "A:TROUGHBARS(C,5,1); B:TROUGHBARS(3,5,2); D:TROUGHBARS(3,5,0); E:PEAKBARS(2,5,1);"
     "F:PEAK(C,5,1); G:TROUGH(3,5,1); K:PEAK(1,5,2); M:TROUGH(C,5,-1); P:PEAKBARS(C,3,DRAWNULL);", "daily", [], [],
     lambda d, p: [R.turn_bars(cc(d, C), k(d, 5), k(d, 1), False), R.turn_bars(cc(d, C), k(d, 5), k(d, 2), False),
                   R.turn_bars(cc(d, C), k(d, 5), k(d, 0), False), R.turn_bars(cc(d, L), k(d, 5), k(d, 1), True),
                   R.turn_value(cc(d, C), k(d, 5), k(d, 1), True), R.turn_value(cc(d, C), k(d, 5), k(d, 1), False),
                   R.turn_value(cc(d, H), k(d, 5), k(d, 2), True), R.turn_value(cc(d, C), k(d, 5), k(d, -1), False),
                   R.turn_bars(cc(d, C), k(d, 3), cnt(d, "nov"), True)], T),
    ("td counts", "A:TD(9,13); B:TD(4,6); D:TD(-10,13); E:TD(2,0); F:TD2; G:TD(3,2); K:TD(DRAWNULL,5);"
     " M:TD(0,0); P:TD(5,0); Q:TD(0,5); S:TD(4,-1);", "daily",
     [], [],
     lambda d, p: [R.td(d, k(d, 9), k(d, 13)), R.td(d, k(d, 4), k(d, 6)), R.td(d, k(d, -10), k(d, 13)),
                   R.td(d, k(d, 2), k(d, 0)), R.td2(d), R.td(d, k(d, 3), k(d, 2)), R.td(d, cnt(d, "nov"), k(d, 5)),
                   R.td(d, k(d, 0), k(d, 0)), R.td(d, k(d, 5), k(d, 0)), R.td(d, k(d, 0), k(d, 5)),
                   R.td(d, k(d, 4), k(d, -1))],
     False),
    ("stop and reverse", "A:SAR(4,2,20); B:SAR(10,2,20); D:SAR(0,2,20); E:SAR(1000,2,20); F:SAR(N,1,10);",
     "daily", ["N"], [5],
     lambda d, p: [R.sar(d, k(d, 4), k(d, 2), k(d, 20)), R.sar(d, k(d, 10), k(d, 2), k(d, 20)),
                   R.sar(d, k(d, 0), k(d, 2), k(d, 20)), R.sar(d, k(d, 1000), k(d, 2), k(d, 20)),
                   R.sar(d, k(d, 5), k(d, 1), k(d, 10))], T),
    ("drawing", "STICKLINE(C>O,C,O,5,0); DRAWTEXT(C>O,L,'up'); DRAWNUMBER(C>O,H,C); DRAWICON(C<O,L,3);"
     "PLOYLINE(C>O,C); DRAWLINE(C>O,H,C<O,L,0); DRAWBAND(C,RGB(255,0,0),O,RGB(0,255,0));"
     "DRAWTRADETEXT(C>O,L,'buy',1);", "daily", [], [],
     lambda d, p: [gt(d[C], d[O]), cc(d, C), cc(d, O), k(d, 5), k(d, 0),
                   gt(d[C], d[O]), cc(d, L), k(d, 0),
                   gt(d[C], d[O]), cc(d, H), cc(d, C),
                   gt(d[O], d[C]), cc(d, L), k(d, 3),
                   gt(d[C], d[O]), cc(d, C),
                   gt(d[C], d[O]), cc(d, H), gt(d[O], d[C]), cc(d, L), k(d, 0),
                   cc(d, C), k(d, 255), cc(d, O), k(d, 65280),
                   gt(d[C], d[O]), cc(d, L), k(d, 1), k(d, 1)], False),
    ("regression channel", "A:XUECH(1,20,60); B:XUECH(2,20,60); D:XUECH(3,20,60); E:XUECH(4,20,60);"
     "F:XUECH(1,30,90); G:XUECH(3,12,300); K:XUECH(2,5,8);", "daily", [], [],
     lambda d, p: [R.xuech(d, k(d, 1), k(d, 20), k(d, 60)), R.xuech(d, k(d, 2), k(d, 20), k(d, 60)),
                   R.xuech(d, k(d, 3), k(d, 20), k(d, 60)), R.xuech(d, k(d, 4), k(d, 20), k(d, 60)),
                   R.xuech(d, k(d, 1), k(d, 30), k(d, 90)), R.xuech(d, k(d, 3), k(d, 12), k(d, 300)),
                   R.xuech(d, k(d, 2), k(d, 5), k(d, 8))], 1e-4),
    ("regression channel refusals", "A:XUECH(1,20,10); B:XUECH(5,10,20); D:XUECH(1,0,20); E:XUECH(2,0,20);"
     "F:XUECH(4,11,15);", "minute", [], [],
     lambda d, p: [R.xuech(d, k(d, 1), k(d, 20), k(d, 10)), R.xuech(d, k(d, 5), k(d, 10), k(d, 20)),
                   R.xuech(d, k(d, 1), k(d, 0), k(d, 20)), R.xuech(d, k(d, 2), k(d, 0), k(d, 20)),
                   R.xuech(d, k(d, 4), k(d, 11), k(d, 15))], 1e-4),
]

TABLE += SERIES_TABLE


def same(a, b, maths):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    if math.isinf(a) or math.isinf(b):
        return a == b
    if maths is True:
        return abs(a - b) <= 1e-12 * max(abs(a), abs(b)) or a == b
    if maths:
        # Relative, with a floor for values that are sums cancelling to about 0.
        return abs(a - b) <= maths * max(abs(a), abs(b), 1e-2) or a == b
    return a == b


def main():
    program, folder = sys.argv[1], sys.argv[2]
    fixtures = {name: load(folder, name) for name in ("daily", "minute")}
    with tempfile.TemporaryDirectory() as tmp:
        table_path = os.path.join(tmp, "table.txt")
        out_path = os.path.join(tmp, "out.txt")
        with open(table_path, "w", encoding="latin-1") as f:
            for name, formula, fixture, names, values, _, _ in TABLE:
                f.write("\t".join([name, formula, fixture, ",".join(names), ",".join(str(v) for v in values)]) + "\n")
        subprocess.run([program, folder, table_path, out_path], check=True)
        results = []
        with open(out_path) as f:
            for line in f:
                if line.startswith("## "):
                    head = line.split()
                    results.append({"ok": head[-4] == "1", "code": head[-3], "lines": int(head[-2]),
                                    "bars": int(head[-1]), "values": []})
                else:
                    results[-1]["values"].append(float(line))
    failures = 0
    for row, got in zip(TABLE, results):
        name, formula, fixture, names, values, fn, maths = row
        d = fixtures[fixture]
        want = [np.asarray(w, dtype=np.float64) for w in fn(d, values)]
        if not got["ok"]:
            print("%s: %s refused (code %s)" % (name, formula, got["code"]))
            failures += 1
            continue
        if got["lines"] != len(want) or got["bars"] != d["n"]:
            print("%s: %s gave %d outputs of %d bars, the reference %d of %d" %
                  (name, formula, got["lines"], got["bars"], len(want), d["n"]))
            failures += 1
            continue
        for k, series in enumerate(want):
            for i in range(d["n"]):
                a = got["values"][k * d["n"] + i]
                b = float(series[i])
                if not same(a, b, maths):
                    print("%s: %s output %d bar %d: engine %.17g, reference %.17g" % (name, formula, k, i, a, b))
                    failures += 1
                    break
    if len(results) != len(TABLE):
        print("the engine answered %d of %d formulas" % (len(results), len(TABLE)))
        failures += 1
    print("%d formulas compared, %d differences" % (len(TABLE), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

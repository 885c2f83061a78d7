#!/usr/bin/python3
"""Independent reference of the formula functions on prices, arithmetic and logic, in numpy.

Each row of TABLE is a formula with the outputs it must give, written here from the function
definitions (value by value operators, maths of the C library, data words of the main and the
market-index series, real-time values, share capital in lots). The C++ engine evaluates the same
formulas over the same fixture (study_reference_dump); maths must agree within 1e-12 relative,
everything else exactly.

Usage: check_reference.py <study_reference_dump program> <data folder>
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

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


def same(a, b, maths):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    if math.isinf(a) or math.isinf(b):
        return a == b
    if maths:
        return abs(a - b) <= 1e-12 * max(abs(a), abs(b)) or a == b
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

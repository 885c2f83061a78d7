#!/usr/bin/env python3
"""Reference model of the market files SEC_%02X and SYM_%02X, written from their record layouts:
builds the expected bytes from the readable tables in dist/tables, compares them with the files
the build wrote into <build>/Sys, and reads those files back field by field.

usage: sys_tables_model.py DIST_TABLES BUILD_SYS
"""
import os
import struct
import sys

SECTION = struct.Struct("<B21sB")  # id, name (GBK, NUL-terminated), price digits
SYMBOL = struct.Struct("<7s9sBB")  # id (NUL-terminated), name (GBK), section id, kind


def rows(path):
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            cells = line.split()
            if cells and not cells[0].startswith("#"):
                yield n, cells


def text_field(raw):
    """The text of a fixed field: up to the first zero byte."""
    return raw.split(b"\0", 1)[0]


def check(cond, what, failures):
    if not cond:
        failures.append(what)


def model_market(tables, sys_dir, market, failures):
    folder = "00" + market
    sec_rows = list(rows(os.path.join(tables, folder, "SEC_%s.txt" % market)))
    sym_rows = list(rows(os.path.join(tables, folder, "SYM_%s.txt" % market)))

    expected_sec = b"".join(SECTION.pack(int(c[0]), c[1].encode("gbk"), int(c[2])) for _, c in sec_rows)
    expected_sym = b"".join(
        SYMBOL.pack(c[0].encode("ascii"), c[1].encode("gbk"), int(c[2]), int(c[3])) for _, c in sym_rows)
    with open(os.path.join(sys_dir, folder, "SEC_" + market), "rb") as f:
        sec = f.read()
    with open(os.path.join(sys_dir, folder, "SYM_" + market), "rb") as f:
        sym = f.read()
    check(sec == expected_sec, "%s: SEC_%s differs from the model" % (folder, market), failures)
    check(sym == expected_sym, "%s: SYM_%s differs from the model" % (folder, market), failures)

    # Read back as the market does: whole records only, names kept NUL-terminated.
    check(len(sec) % SECTION.size == 0, "%s: SEC_ length %d" % (folder, len(sec)), failures)
    check(len(sym) % SYMBOL.size == 0, "%s: SYM_ length %d" % (folder, len(sym)), failures)
    sections = {}
    for (n, cells), rec in zip(sec_rows, SECTION.iter_unpack(sec)):
        sid, name, digits = rec
        check(sid not in sections, "%s: section %d repeated" % (folder, sid), failures)
        check(b"\0" in name, "%s: section %d name has no terminator" % (folder, sid), failures)
        check(text_field(name).decode("gbk") == cells[1], "%s line %d: section name" % (folder, n), failures)
        check(0 <= digits <= 4, "%s: section %d digits %d" % (folder, sid, digits), failures)
        sections[sid] = digits
    ids = []
    for (n, cells), rec in zip(sym_rows, SYMBOL.iter_unpack(sym)):
        sid, name, section, kind = rec
        ident = text_field(sid).decode("ascii")
        check(b"\0" in sid and len(ident) <= 6, "%s line %d: id too long" % (folder, n), failures)
        check(ident == cells[0], "%s line %d: id" % (folder, n), failures)
        check(ident not in ("", ".", "..") and "/" not in ident and "\\" not in ident,
              "%s line %d: id is not a plain file name" % (folder, n), failures)
        check(b"\0" in name, "%s line %d: name has no terminator" % (folder, n), failures)
        check(text_field(name).decode("gbk") == cells[1], "%s line %d: name" % (folder, n), failures)
        check(section in sections, "%s line %d: unknown section %d" % (folder, n, section), failures)
        ids.append((ident, section, kind))
    return ids


def main():
    tables, sys_dir = sys.argv[1], sys.argv[2]
    failures = []
    markets = {}
    for market in ("1A", "1B"):
        markets[market] = model_market(tables, sys_dir, market, failures)
        source = open(os.path.join(tables, "00" + market, "CONFIG_%s.INI" % market), encoding="utf-8").read()
        written = open(os.path.join(sys_dir, "00" + market, "CONFIG_%s.INI" % market), "rb").read()
        check(written == source.encode("gbk"), "CONFIG_%s.INI is not the table in GBK" % market, failures)
    # The A-share lists read 1B section 7 and 1A sections 1, 2 and 48; the market index is 1B's 000001.
    for market, wanted in (("1B", {7}), ("1A", {1, 2, 48})):
        found = {s for _, s, k in markets[market] if k != 1}
        check(wanted <= found, "%s: A-share sections %s not all used" % (market, sorted(wanted)), failures)
    check(("000001", 1) in {(i, k) for i, _, k in markets["1B"]}, "1B: no index 000001", failures)

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("market files match the model")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

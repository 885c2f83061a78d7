#!/usr/bin/env python3
"""Reference model of the block store's dBASE III tables, checked against the table engine.

The model writes tables from readable rows, reads them back and predicts the exact bytes an
append, an update or a delete must leave; the engine (through dbf_cli) runs the same operations
on the same files. Usage: dbf_table_model.py <dbf_cli>
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

DELETED = (ord('1'), ord('*'))


def write_table(fields, rows, eof=True, version=3):
    """fields: [(name, type, length)]; rows: [(flag, [cells])] with cells as text or bytes."""
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack('<B3BIHH20x', version, 124, 6, 30, len(rows), header_length, record_length))
    for name, kind, length in fields:
        out += struct.pack('<11sc4xBB14x', name.encode(), kind.encode(), length, 0)
    out += b'\r'
    for flag, cells in rows:
        record = bytearray(flag.encode())
        for (name, kind, length), cell in zip(fields, cells + [''] * (len(fields) - len(cells))):
            data = cell if isinstance(cell, bytes) else cell.encode('gbk')
            record += data[:length].ljust(length, b' ')
        out += record
    if eof:
        out += b'\x1a'
    return bytes(out)


class Table:
    """A table as the model reads it: header numbers, fields with offsets, raw records, tail."""

    def __init__(self, data):
        self.data = data
        self.count, self.header_length, self.record_length = struct.unpack_from('<IHH', data, 4)
        self.fields = []
        offset = 1
        for i in range(self.header_length // 32 - 1):
            d = data[32 + 32 * i:64 + 32 * i]
            if d[16] == 0:
                continue
            self.fields.append((d[:11].split(b'\0')[0].decode('latin-1'), chr(d[11]), d[16], offset))
            offset += d[16]
        end = self.header_length + self.count * self.record_length
        self.records = [data[self.header_length + i * self.record_length:
                             self.header_length + (i + 1) * self.record_length] for i in range(self.count)]
        self.tail = data[end:]

    def cell(self, record, field):
        raw = record[field[3]:field[3] + field[2]].split(b'\0')[0]
        return raw.strip(b' ')

    def rows(self):
        return [[self.cell(r, f) for f in self.fields] for r in self.records if r[0] not in DELETED]

    def field(self, name):
        return next(f for f in self.fields if f[0] == name)

    def with_records(self, records):
        head = bytearray(self.data[:self.header_length])
        struct.pack_into('<I', head, 4, len(records))
        return bytes(head) + b''.join(records) + (b'\x1a' if self.tail[:1] == b'\x1a' else b'')

    # What the engine must leave after each operation.
    def appended(self, rows):
        records = list(self.records)
        for values in rows:
            record = bytearray(self.record_length)
            for f, v in zip(self.fields, values):
                record[f[3]:f[3] + min(len(v), f[2])] = v[:f[2]]
            records.append(bytes(record))
        return self.with_records(records)

    def holds(self, record, condition):
        name, code, value = condition
        f = self.field(name)
        text = self.cell(record, f)
        if code in (0, 1):
            return (text == b'') == (code == 0)
        if f[1] in 'NnIiDd':
            a, b = int_like(text), int_like(value)
        elif f[1] in 'FfBbYy':
            a, b = float_like(text), float_like(value)
        else:
            a, b = text, value
            if code == 10:
                return text.startswith(value)
            if code == 11:
                return text.endswith(value)
        return {2: a == b, 3: a != b, 4: a > b, 5: a < b, 6: a >= b, 7: a <= b}.get(code, False)

    def matches(self, record, conditions):
        known = [c for c in conditions if any(f[0] == c[0] for f in self.fields)]
        return bool(known) and all(self.holds(record, c) for c in known)

    def updated(self, conditions, name, value):
        f = self.field(name)
        records = []
        for r in self.records:
            if self.matches(r, conditions):
                r = bytearray(r)
                r[f[3]:f[3] + f[2]] = value[:f[2]].ljust(f[2], b'\0')
                r = bytes(r)
            records.append(r)
        return self.data[:self.header_length] + b''.join(records) + self.tail

    def deleted(self, conditions):
        return self.with_records([r for r in self.records if not self.matches(r, conditions)])


def int_like(text):
    digits = text.strip()
    sign = 1
    if digits[:1] in (b'-', b'+'):
        sign = -1 if digits[:1] == b'-' else 1
        digits = digits[1:]
    n = 0
    for c in digits:
        if not 48 <= c <= 57:
            break
        n = n * 10 + c - 48
    return sign * n


def float_like(text):
    try:
        return float(text.strip() or b'0')
    except ValueError:
        return 0.0


class Engine:
    def __init__(self, cli):
        self.cli = cli

    def run(self, *args):
        return subprocess.run([self.cli] + [str(a) for a in args], capture_output=True)

    def dump(self, path):
        result = self.run('dump', path)
        lines = result.stdout.decode().splitlines()
        rows = [[b'' if c == '-' else bytes.fromhex(c) for c in line.split(' ')] for line in lines[1:]]
        return result.returncode, rows

    def append(self, path, rows):
        args = []
        for i, row in enumerate(rows):
            args += (['--'] if i else []) + [v.hex() or '-' for v in row]
        return self.run('append', path, *args).returncode

    def conditions(self, conditions):
        args = []
        for name, code, value in conditions:
            args += [name, code, value.hex() or '-']
        return args

    def update(self, path, conditions, name, value):
        return self.run('update', path, name, value.hex() or '-', *self.conditions(conditions)).returncode

    def delete(self, path, conditions):
        return self.run('delete', path, *self.conditions(conditions)).returncode


FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append(what)
        print('FAIL %s\n  got      %r\n  expected %r' % (what, got[:300], expected[:300]))


FIELDS = [('NO', 'N', 5), ('NAME', 'C', 8), ('CODE', 'C', 6), ('PRICE', 'F', 8)]
ROWS = [(' ', ['1', '自选', '600001', '9.5']),
        ('*', ['2', 'gone', '600002', '1']),
        (' ', ['3', 'beta', '000003', '10.25']),
        ('1', ['4', 'hidden', '600004', '2']),
        (' ', ['12', '  ', '600012', '-1'])]


def main():
    folder = tempfile.mkdtemp(prefix='dbfmodel')
    try:
        run(Engine(sys.argv[1]), folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print('%d failures' % len(FAILURES))
    return 1 if FAILURES else 0


def run(engine, folder):
    path = os.path.join(folder, 'T.dbf')

    def fresh(data):
        with open(path, 'wb') as f:
            f.write(data)
        return Table(data)

    def current():
        with open(path, 'rb') as f:
            return f.read()

    table = fresh(write_table(FIELDS, ROWS))
    check('rows read', engine.dump(path), (0, table.rows()))

    appends = [[b'13', '长名字超过八字节'.encode('gbk'), b'600013'], [b'14', b'x']]
    expected = table.appended(appends)
    check('append answer', engine.append(path, appends), 0)
    check('appended bytes', current(), expected)
    table = Table(current())

    conditions = [('NO', 4, b'2'), ('CODE', 10, b'600')]
    expected = table.updated(conditions, 'NAME', b'renamed-long')
    check('update answer', engine.update(path, conditions, 'NAME', b'renamed-long'), 0)
    check('updated bytes', current(), expected)
    table = Table(current())

    for conditions in ([('NAME', 2, b'beta')], [('PRICE', 5, b'0')], [('NOPE', 2, b'1')], [('NO', 6, b'13')]):
        expected = table.deleted(conditions)
        check('delete answer %r' % conditions, engine.delete(path, conditions), 0)
        check('deleted bytes %r' % conditions, current(), expected)
        table = Table(current())

    # A zero-length descriptor, a table without an end mark and a header only table.
    zero = FIELDS[:1] + [('GONE', 'C', 0)] + FIELDS[1:]
    table = fresh(write_table(zero, [(' ', ['1', '', 'a', 'b', '2'])], eof=False))
    check('zero-length descriptor rows', engine.dump(path), (0, [[b'1', b'a', b'b', b'2']]))
    expected = table.appended([[b'2']])
    engine.append(path, [[b'2']])
    check('append without an end mark', current(), expected)
    table = fresh(write_table(FIELDS, []))
    check('header only', engine.dump(path), (0, []))

    # More rows than 16 bits count.
    many = [(' ', [str(i), 'r']) for i in range(1, 70001)]
    table = fresh(write_table(FIELDS[:2], many))
    code, rows = engine.dump(path)
    check('70000 rows', (code, len(rows), rows[-1]), (0, 70000, [b'70000', b'r']))
    expected = table.appended([[b'70001', b'last']])
    engine.append(path, [[b'70001', b'last']])
    check('append after 70000 rows', current(), expected)

    # A count past the end of the file is refused and the file left alone.
    damaged = bytearray(write_table(FIELDS, ROWS))
    struct.pack_into('<I', damaged, 4, 9)
    fresh(bytes(damaged))
    check('damaged table refused', engine.dump(path)[0], 1)
    check('damaged table untouched', current(), bytes(damaged))


if __name__ == '__main__':
    sys.exit(main())

#!/usr/bin/python3
"""The quote simulator's market mode, spoken to over loopback as the terminal speaks to it:
logon in two stages, registrations, and the requests of the history, intraday and status stores.
Each case starts its own simulator process.

usage: quotesim_market_test.py [unittest arguments]
"""

import base64
import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_DIR = os.path.normpath(os.path.join(HERE, "..", "peers", "quotesim"))
sys.path.insert(0, PEER_DIR)
sys.path.insert(0, os.path.dirname(PEER_DIR))

import end_with_parent  # noqa: E402
import market  # noqa: E402
import quotesim  # noqa: E402
from Cryptodome.Cipher import DES  # noqa: E402

TABLES = os.path.normpath(os.path.join(HERE, "..", "..", "dist", "tables"))
KEY, IV = bytes.fromhex(quotesim.CLIENT_KEYS["req_key"]), bytes.fromhex(quotesim.CLIENT_KEYS["req_iv"])
MARKETS = {0x1A: "1A", 0x1B: "1B"}
# The longest wait for one answer or event: a loaded 2-core machine can starve the simulator for
# many seconds, and a passing run never waits this long.
WAIT = 90.0


def universe():
    """Every symbol of the tables: {(service, id): (section, is index)}."""
    out = {}
    for service, code in MARKETS.items():
        for cells in market.read_rows(os.path.join(TABLES, "00" + code, "SYM_%s.txt" % code)):
            out[(service, cells[0])] = (int(cells[2]), cells[3] == "1")
    return out


class Simulator:
    def __init__(self, *extra):
        # Its complaints go to a file: a pipe nobody reads would block it once full.
        self.errors = tempfile.TemporaryFile()
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(PEER_DIR, "quotesim.py"), "--market", "--tables", TABLES,
             "--news-every", "2", *extra], stdout=subprocess.PIPE, stderr=self.errors,
            preexec_fn=end_with_parent.leash())
        words = self.proc.stdout.readline().split()
        if not words or words[0] != b"PORTS":
            self.proc.wait()
            self.errors.seek(0)
            raise RuntimeError("the simulator did not start: %s" % self.errors.read().decode())
        self.login, self.data, self.control = (int(w) for w in words[1:])

    def stats(self):
        with socket.create_connection(("127.0.0.1", self.control), timeout=WAIT) as s:
            s.sendall(b"stats\n")
            f = s.makefile("rb")
            line = f.readline().decode().split()
            assert f.readline().strip() == b"OK"
        return {k: int(v) for k, v in (w.split("=") for w in line[1:])}

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.errors.close()


class Client:
    """The terminal's side of the session, as far as a test needs it."""

    def __init__(self, sim, user=b"anyone", password=b"anything"):
        self.seq = 1
        self.pending = []
        with socket.create_connection(("127.0.0.1", sim.login), timeout=WAIT) as s:
            s.sendall(self._frames(0x150, 0, b"", b""))
            reply = self._read(s, quotesim.Reassembler(), 0x151)
            assert struct.unpack_from("<I", reply["payload"])[0] == 0, "the login server refused"
        self.sock = socket.create_connection(("127.0.0.1", sim.data), timeout=WAIT)
        self.reader = quotesim.Reassembler()
        clear = b"UID=" + user + b"\nPWD=" + password
        sealed = DES.new(KEY, DES.MODE_CBC, IV).encrypt(quotesim.pad(clear))
        self.sock.sendall(self._frames(0x140, 0, b"", quotesim.text(base64.b64encode(sealed))))
        reply = self._read(self.sock, self.reader, 0x141)
        assert struct.unpack_from("<I", reply["payload"])[0] == 0, "the logon was refused"

    def _frames(self, fn, service, symbol, body):
        self.seq += 1
        return b"".join(quotesim.compose(fn, self.seq, service, symbol, body))

    def _read(self, sock, reader, fn, deadline=WAIT):
        """The next message of that function; others that arrive meanwhile wait their turn."""
        end = time.monotonic() + deadline
        while True:
            for i, m in enumerate(self.pending):
                if m["fn"] == fn:
                    return self.pending.pop(i)
            if time.monotonic() >= end:
                raise AssertionError("no 0x%X within %.0f s" % (fn, deadline))
            sock.settimeout(max(0.01, end - time.monotonic()))
            try:
                data = sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                raise AssertionError("connection closed waiting for 0x%X" % fn)
            for m in reader.feed(data):
                if m["unc"]:
                    m["payload"] = zlib.decompress(m["payload"])
                self.pending.append(m)

    def ask(self, fn, service, symbol, body):
        self.sock.sendall(self._frames(fn, service, symbol.encode(), body))
        return self._read(self.sock, self.reader, fn + 1)["payload"]

    def next(self, fn):
        """The next message of that function the server sends of its own accord."""
        return self._read(self.sock, self.reader, fn)

    def register(self, symbols):
        self.sock.sendall(self._frames(0x146, 0, b"^MULTI", market.symbol_vector(symbols) + b"\0\0"))

    def collect(self, fn, seconds):
        out, end = [], time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                out.append(self._read(self.sock, self.reader, fn, end - time.monotonic()))
            except AssertionError:
                break
        return out

    def close(self):
        self.sock.close()


# ---- readers of the answers ----

def read_record_set(r):
    count, nfields = r.take("IH")
    fields = [r.take("HB") for _ in range(nfields)]
    rows = []
    for _ in range(count):
        row = {}
        for item, length in fields:
            raw = r.body[r.at:r.at + length]
            r.at += length
            row[item] = decode(item, raw)
        rows.append(row)
    return rows


# The one-byte items of the item dictionary: the trade side (179) among them.
BYTE_ITEMS = {6, 178, 179, 181, 275, 1010, 1479, 1994, 2040, 2041, 2044}


def decode(item, raw):
    if item in BYTE_ITEMS:
        return struct.unpack("<B", raw)[0]
    if item in market.WORD_ITEMS:
        return struct.unpack("<H", raw)[0]
    if item in market.PRICE_ITEMS:
        return struct.unpack("<i", raw)[0] / 100.0
    if item in market.DATE_ITEMS or item in market.TIME_ITEMS:
        return struct.unpack("<I", raw)[0]
    return struct.unpack("<f", raw)[0]


def history(client, service, sid, kind, count):
    body = client.ask(0x2048, service, sid, struct.pack("<BBIIIII", 0, ord(kind), count, 0, 0, 0, 0))
    r = market.Reader(body)
    assert r.take("BB") == (0, ord(kind))
    clean, first, last, total = r.take("BIII")
    b1, b2 = read_record_set(r), read_record_set(r)
    return {"clean": clean, "first": first, "last": last, "total": total, "b1": b1, "b2": b2, "raw": body}


def ticks(client, service, sid, day):
    r = market.Reader(client.ask(0x2044, service, sid, struct.pack("<BIIIIII", 0, day, 0, 0, 0, 0, 0)))
    assert r.take("B") == 0 and r.take("I") == day
    r.take("BIII")
    return read_record_set(r) + read_record_set(r)


# The rankings the rank quote view names.
RANK_IDS = ("Rank_SuperTurn", "Rank_BigTurn", "Rank_BigBuyTurn")


def tick_answer(client, service, sid, day):
    """The whole tick answer of a day: (clean, server first, last, count, B1 + B2)."""
    r = market.Reader(client.ask(0x2044, service, sid, struct.pack("<BIIIIII", 0, day, 0, 0, 0, 0, 0)))
    assert r.take("B") == 0 and r.take("I") == day
    clean, first, last, count = r.take("BIII")
    return clean, first, last, count, read_record_set(r) + read_record_set(r)


def minute_records(client, service, sid, day):
    r = market.Reader(client.ask(0x204A, service, sid, struct.pack("<III", day, 93000, 150000)))
    assert r.take("III") == (day, 93000, 150000)
    return read_record_set(r)


def side_of_quote(bid, ask, last):
    """The trade side the terminal derives from a quote's best bid, best ask and last price
    (raw prices): 1 an active buy, 2 an active sell, 0 unknown."""
    if last == 0:
        return 0
    if bid == 0:
        return 1 if ask != 0 else 0
    if ask == 0 or bid >= last:
        return 2
    return 1 if ask <= last else 0


def raw(price):
    return int(round(price * 100))


def read_ranks(body):
    """A rank answer or broadcast: version 1, the count, exactly 16 bytes per stock."""
    version, count = struct.unpack_from("<BH", body)
    assert version == 1, version
    assert len(body) == 3 + 16 * count, (len(body), count)
    out = []
    for k in range(count):
        record = body[3 + 16 * k:3 + 16 * (k + 1)]
        out.append((record[0], record[1:].split(b"\0", 1)[0].decode()))
    return out


def minute_of(hhmmss):
    """The minute of the trading day (0 = 09:30) a trade time falls in."""
    return since_open(hhmmss) // 60


def memory(client, symbols):
    r = market.Reader(client.ask(0x2040, 0, "^MULTI", market.symbol_vector(symbols)))
    assert r.take("B") == 1
    layouts, out = {}, {}
    while r.at < len(r.body):
        tag = r.take("B")
        if tag == ord("I"):
            index, n = r.take("HH")
            layouts[index] = [r.take("HB") for _ in range(n)]
        else:
            assert tag == ord("D"), tag
            index, service = r.take("HB")
            sid = r.text().decode()
            row = {}
            for item, length in layouts[index]:
                row[item] = decode(item, r.body[r.at:r.at + length])
                r.at += length
            out[(service, sid)] = row
    return out


def since_open(hhmmss):
    """Seconds of trading a market time stands for (mornings from 09:30, afternoons from 13:00)."""
    seconds = hhmmss // 10000 * 3600 + hhmmss // 100 % 100 * 60 + hhmmss % 100
    return seconds - 9 * 3600 - 1800 if seconds < 13 * 3600 else seconds - 13 * 3600 + 7200


def status(client, service):
    r = market.Reader(client.ask(0x2F40, service, "^MKTSTAT", b"\0\0"))
    assert r.take("H") == 1
    words = r.text().decode("gbk")
    return (words,) + r.take("IIB")


class MarketModeTest(unittest.TestCase):
    def start(self, *extra):
        sim = Simulator(*extra)
        self.addCleanup(sim.stop)
        client = Client(sim)
        self.addCleanup(client.close)
        return sim, client

    def wait_until(self, done, what):
        end = time.monotonic() + WAIT
        while not done():
            if time.monotonic() >= end:
                self.fail("%s within %.0f s" % (what, WAIT))
            time.sleep(0.1)

    def test_the_same_seed_gives_the_same_history_and_another_seed_another(self):
        cases = [  # (service, symbol, type, count)
            (0x1A, "000047", "D", 500), (0x1B, "000001", "D", 300), (0x1B, "600009", "W", 50),
            (0x1A, "300004", "M", 20),
        ]
        answers = {}
        for seed in ("5", "5", "6"):
            _, client = self.start("--seed", seed)
            answers.setdefault(seed, []).append([history(client, s, i, k, n)["raw"] for s, i, k, n in cases])
            again = [history(client, s, i, k, n)["raw"] for s, i, k, n in cases]
            self.assertEqual(again, answers[seed][-1], "a second request in one session differs")
        self.assertEqual(answers["5"][0], answers["5"][1], "the same seed gave another history")
        for a, b, case in zip(answers["5"][0], answers["6"][0], cases):
            self.assertNotEqual(a, b, "seeds 5 and 6 gave the same history for %s" % (case,))

    def test_daily_bars_end_the_day_before_the_trade_day_at_the_previous_close(self):
        _, client = self.start("--seed", "9")
        for service, sid in [(0x1A, "000047"), (0x1B, "000300"), (0x1A, "300004")]:
            h = history(client, service, sid, "D", 1000)
            bars = h["b2"]
            self.assertTrue(h["clean"])
            self.assertEqual((len(bars), h["total"]), (market.DAILY_BARS, market.DAILY_BARS), sid)
            self.assertEqual((bars[0][144], bars[-1][144]), (h["first"], h["last"]), sid)
            dates = [b[144] for b in bars]
            self.assertEqual(dates, sorted(set(dates)), "dates repeat or go back: " + sid)
            for b in bars:
                self.assertLessEqual(b[131], min(b[126], b[127]) + 1e-6, (sid, b))
                self.assertGreaterEqual(b[130], max(b[126], b[127]) - 1e-6, (sid, b))
            mem = memory(client, [(service, sid)])[(service, sid)]
            self.assertAlmostEqual(mem[129], bars[-1][127], 2, "previous close is not the last daily close")
            self.assertGreater(mem[144], bars[-1][144], "the trade day is not after the last daily bar")

    def test_minute_history_is_whole_earlier_days_inside_their_daily_bars(self):
        """The terminal keeps whole days of minute bars only and takes the day's own from the TMK
        answer: a minute history answer holds whole earlier days, each within its daily bar."""
        _, client = self.start("--seed", "4")
        service, sid = 0x1B, "600009"
        daily = {b[144]: b for b in history(client, service, sid, "D", 1000)["b2"]}
        today = memory(client, [(service, sid)])[(service, sid)][144]
        cases = [  # (type, bars a day, count asked, days answered)
            ("1", 240, 200, 1), ("1", 240, 241, 2), ("5", 48, 200, 5), ("5", 48, 100000, market.MINUTE_DAYS),
        ]
        for kind, per_day, count, days in cases:
            h = history(client, service, sid, kind, count)
            bars = h["b2"]
            self.assertEqual(len(bars), days * per_day, (kind, count))
            self.assertEqual(h["total"], market.MINUTE_DAYS * per_day, kind)
            self.assertEqual(h["last"], sorted(daily)[-1], "the last day before the trade day")
            self.assertLess(h["last"], today)
            self.assertEqual(bars[-1][144], h["last"])
            for first in range(0, len(bars), per_day):
                day = bars[first:first + per_day]
                d = daily[day[0][144]]
                self.assertEqual({b[144] for b in day}, {d[144]}, (kind, count, first))
                self.assertEqual([b[143] for b in day], sorted(b[143] for b in day))
                self.assertEqual((day[0][143], day[-1][143]), (93100 if kind == "1" else 93500, 150000))
                self.assertEqual((day[0][126], day[-1][127]), (d[126], d[127]), "open and close of %d" % d[144])
                self.assertAlmostEqual(max(b[130] for b in day), d[130], 2)
                self.assertAlmostEqual(min(b[131] for b in day), d[131], 2)
                self.assertAlmostEqual(sum(b[401] for b in day), d[401], delta=d[401] * 1e-6)
                self.assertAlmostEqual(sum(b[420] for b in day) / d[420], 1, 4)
        ones, fives = history(client, service, sid, "1", 240)["b2"], history(client, service, sid, "5", 48)["b2"]
        for k, five in enumerate(fives):
            minutes = ones[5 * k:5 * k + 5]
            self.assertEqual((five[126], five[127], five[143]), (minutes[0][126], minutes[-1][127], minutes[-1][143]))
            self.assertAlmostEqual(five[401], sum(m[401] for m in minutes), delta=1)
        since = sorted(daily)[-3]
        body = client.ask(0x2048, service, sid, struct.pack("<BBIIIII", 0, ord("5"), 0, since, 0, 0, 0))
        r = market.Reader(body)
        r.take("BBBIII")
        read_record_set(r)
        self.assertEqual(sorted({b[144] for b in read_record_set(r)}), sorted(daily)[-3:], "asked from a date")

    def test_minute_bars_agree_with_the_ticks(self):
        # Started just before the lunch break with ten records per 3 s: the morning is made at once,
        # the afternoon opens a few seconds later.
        _, client = self.start("--seed", "3", "--start", "11:29:57", "--rate", "10")
        chosen = [(0x1A, "002020"), (0x1B, "000001")]
        self.wait_until(lambda: all(row[143] >= 130000 for row in memory(client, chosen).values()),
                        "no afternoon trade")
        for service, sid in chosen:
            day = memory(client, [(service, sid)])[(service, sid)][144]
            all_ticks, r, minutes = self.one_minute_of_answers(client, service, sid, day)
            self.assertGreater(len(all_ticks), 100, sid)
            by_minute = {}
            for t in all_ticks:
                price = t.get(125, t.get(505))
                minute = t[143] // 100
                by_minute.setdefault(minute, []).append((price, t[401]))
            self.assertEqual(r.take("I"), day)
            bars = read_record_set(r)
            self.assertEqual(len(bars), len(by_minute), sid)
            for bar in bars[:-1]:  # the last minute is still trading
                end = bar[143] // 100  # a bar's time is the end of its minute
                start = end - 1 if end % 100 else end - 41
                prices = [p for p, _ in by_minute[start]]
                self.assertEqual((bar[126], bar[130], bar[131], bar[127]),
                                 (prices[0], max(prices), min(prices), prices[-1]), (sid, end))
                self.assertEqual(bar[401], by_minute[start][-1][1], (sid, end))
            self.assertIn(1300, by_minute, "no ticks after the lunch break")
            self.assertEqual([m[32769] for m in minutes], sorted(m[32769] for m in minutes))
            self.assertEqual([m.get(125, m.get(505)) for m in minutes][:-1], [b[127] for b in bars][:-1], sid)
            now = since_open(max(by_minute) * 100) // 60
            self.assertGreaterEqual(now, 120, "the minute of 13:00 is the 121st")
            self.assertEqual([m[32769] for m in minutes], list(range(now + 1)), "minutes 09:30 to now")

    def one_minute_of_answers(self, client, service, sid, day):
        """The ticks, the minute bars (a reader after the day) and the intraday minutes of a
        symbol, asked within one minute of the market clock, so that they cover the same minutes."""
        for _ in range(5):
            first = ticks(client, service, sid, day)
            bars = market.Reader(client.ask(0x204C, service, sid, struct.pack("<II", day, 0)))
            r = market.Reader(client.ask(0x204A, service, sid, struct.pack("<III", day, 93000, 150000)))
            r.take("III")
            minutes = read_record_set(r)
            last = ticks(client, service, sid, day)
            if max(t[143] for t in last) // 100 == max(t[143] for t in first) // 100:
                return first, bars, minutes
        self.fail("a new minute began while each of five rounds of requests was asked")

    def test_real_time_prices_stay_within_the_limits(self):
        # Ten records per 3 s from 09:50: each symbol has made thousands of ticks by then.
        sim, client = self.start("--seed", "11", "--rate", "10", "--start", "09:50")
        names = universe()
        chosen = [k for k in names if k[1].startswith(("300", "002"))][:20] + [
            k for k in names if k[1].startswith("60")][:20] + [(0x1B, "000001")]
        client.register(chosen)
        records = []
        end = time.monotonic() + WAIT
        while time.monotonic() < end and {self.key(m) for m in records} != set(chosen):
            records += client.collect(0x2000, 1)
        prev = memory(client, chosen)
        rows = [(k, self.broadcast_row(m)) for k, m in ((self.key(m), m) for m in records)]
        day = prev[chosen[0]][144]
        for key in chosen:
            rows += [(key, t) for t in ticks(client, key[0], key[1], day)]
        for key, row in rows:
            if names[key][1]:
                continue
            limit = 0.2 if names[key][0] == 48 else 0.1
            close = prev[key][129]
            low, high = round(close * (1 - limit), 2), round(close * (1 + limit), 2)
            for item in (125, 126, 130, 131):
                if item in row:
                    self.assertTrue(low - 1e-6 <= row[item] <= high + 1e-6, (key, item, row[item], low, high))
            if 130 in row:
                self.assertTrue(row[131] <= row[125] <= row[130], (key, row))
        self.assertEqual({k for k, _ in rows}, set(chosen), "symbols without a real-time record")
        stats = sim.stats()
        self.assertEqual(stats["registered"], len(chosen))
        self.assertGreaterEqual(stats["quotes"], len(records))

    def test_a_whole_list_is_answered_with_its_changes(self):
        sim, client = self.start("--seed", "5", "--start", "10:30")
        names = universe()
        chosen = [k for k in names if k[1].startswith("60")][:10] + [(0x1B, "000001")]
        body = market.symbol_vector(chosen) + struct.pack("<H", 3) + struct.pack("<HHH", 125, 129, 185) + b"\0"
        r = market.Reader(client.ask(0x2042, 0, "^MULTI", body))
        asked = r.symbols()
        count, n = r.take("IH")
        fields = [r.take("HB") for _ in range(n)]
        self.assertEqual(asked, chosen)
        self.assertEqual(count, len(chosen))
        for key in chosen:
            row = {}
            for item, length in fields:
                row[item] = decode(item, r.body[r.at:r.at + length])
                r.at += length
            if names[key][1]:
                continue  # an index has no last price of a stock
            expected = (row[125] - row[129]) / row[129] * 100
            self.assertAlmostEqual(row[185], expected, delta=0.01, msg=key)

    def test_an_earlier_day_trades_ticks_inside_its_minute_and_daily_bars(self):
        """A past day's ticks open at its open, close at its close, reach its high and low, add up
        to its volume and amount and, minute by minute, to its one-minute bars; its minute
        records are those ticks' minutes. Days the market did not trade answer nothing."""
        _, client = self.start("--seed", "6", "--start", "15:05")
        for service, sid in [(0x1B, "600009"), (0x1A, "300004"), (0x1B, "000001")]:
            daily = history(client, service, sid, "D", 1000)["b2"]
            ones = history(client, service, sid, "1", 100000)["b2"]
            by_day = {}
            for bar in ones:
                by_day.setdefault(bar[144], []).append(bar)
            index = sid == "000001"
            price = 505 if index else 125
            # The last day, one inside the minute history, one long before it.
            for d in (daily[-1], daily[-market.MINUTE_DAYS], daily[-200]):
                day = d[144]
                clean, first, last, count, trades = tick_answer(client, service, sid, day)
                where = (sid, day)
                self.assertTrue(trades, "no ticks of %s" % (where,))
                self.assertTrue(clean, where)
                self.assertEqual((first, last, count), (trades[0][143], trades[-1][143], len(trades)), where)
                self.assertEqual([t[143] for t in trades], sorted(t[143] for t in trades), where)
                self.assertTrue(all(93000 <= t[143] < 113000 or 130000 <= t[143] < 150000 for t in trades), where)
                prices = [t[price] for t in trades]
                self.assertEqual((prices[0], prices[-1]), (d[126], d[127]), "open and close of %s" % (where,))
                self.assertAlmostEqual(max(prices), d[130], 2, where)
                self.assertAlmostEqual(min(prices), d[131], 2, where)
                self.assertEqual(trades[-1][401], d[401], where)
                self.assertAlmostEqual(trades[-1][420] / d[420], 1, 5, where)
                if not index:
                    self.assertEqual(sum(t[410] for t in trades), d[401], where)
                    self.assertEqual({t[179] for t in trades}, {1, 2}, "every tick a buy or a sell: %s" % (where,))
                    self.assertTrue(all(t[410] % 100 == 0 for t in trades), where)
                else:
                    self.assertNotIn(179, trades[0], "an index trades no side")
                minutes = {}
                for t in trades:
                    minutes.setdefault(minute_of(t[143]), []).append(t)
                self.assertEqual(sorted(minutes), list(range(240)), where)
                records = minute_records(client, service, sid, day)
                self.assertEqual([m[32769] for m in records], list(range(240)), where)
                for m in records:
                    inside = minutes[m[32769]]
                    self.assertEqual((m[price], m[401], m[143]), (inside[-1][price], inside[-1][401], inside[-1][143]),
                                     (where, m[32769]))
                    self.assertAlmostEqual(m[420], inside[-1][420], delta=abs(m[420]) * 1e-6)
                for bar in by_day.get(day, []):
                    inside = minutes[minute_of(bar[143] - 100 if bar[143] % 10000 else bar[143] - 4100)]
                    p = [t[price] for t in inside]
                    self.assertEqual((bar[126], bar[127]), (p[0], p[-1]), (where, bar[143]))
                    self.assertAlmostEqual(bar[130], max(p), 2)
                    self.assertAlmostEqual(bar[131], min(p), 2)
                    before = trades[trades.index(inside[0]) - 1][401] if trades.index(inside[0]) else 0
                    # Running totals travel as 32-bit floats: an index's lose their last digits, up
                    # to half a unit in the last place of each of the two totals (2 ** -23 of the
                    # larger one at most).
                    self.assertAlmostEqual(bar[401], inside[-1][401] - before, delta=inside[-1][401] * 2 ** -22,
                                           msg=(where, bar[143]))
                self.assertEqual(len(by_day.get(day, [])), 240 if day >= daily[-market.MINUTE_DAYS][144] else 0)
        # A Sunday, a day before the daily bars and the day after the trade day: nothing.
        today = memory(client, [(0x1B, "600009")])[(0x1B, "600009")][144]
        sunday = market.from_date(market.to_date(today) - market.datetime.timedelta(days=market.to_date(today).isoweekday()))
        for day in (sunday, 19900102, market.from_date(market.to_date(today) + market.datetime.timedelta(days=1))):
            self.assertEqual(tick_answer(client, 0x1B, "600009", day)[3:], (0, []), day)
            self.assertEqual(minute_records(client, 0x1B, "600009", day), [], day)

    def test_an_earlier_day_moves_inside_its_bar_without_holding_a_price(self):
        """An earlier day's one-minute bars go up and down inside its daily bar as a trading day
        does: no more than three minutes in a row hold one price (open, high, low and close
        alike), at the day's low or anywhere else."""
        _, client = self.start("--seed", "6", "--start", "15:05")
        for service, sid in [(0x1A, "300004"), (0x1B, "600009"), (0x1A, "000047"), (0x1B, "000001")]:
            days = {}
            for bar in history(client, service, sid, "1", 100000)["b2"]:
                days.setdefault(bar[144], []).append(bar)
            self.assertEqual(len(days), market.MINUTE_DAYS, sid)
            for day, bars in days.items():
                held, longest, before = 0, 0, None
                for b in bars:
                    flat = b[126] == b[130] == b[131] == b[127]
                    held = held + 1 if flat and b[127] == before else 1 if flat else 0
                    before = b[127] if flat else None
                    longest = max(longest, held)
                self.assertLessEqual(longest, 3, "%s %d holds one price for %d minutes" % (sid, day, longest))

    def test_an_unchanged_price_trades_on_the_side_of_the_trade_before(self):
        """A tick's side follows its price: bought on an uptick, sold on a downtick, and at an
        unchanged price on the side of the tick before it, today and on an earlier day."""
        _, client = self.start("--seed", "5", "--start", "15:05")
        today = memory(client, [(0x1B, "600009")])[(0x1B, "600009")][144]
        earlier = history(client, 0x1B, "600009", "D", 3)["b2"][0][144]
        after_sells = 0
        for service, sid in [(0x1B, "600009"), (0x1A, "300004"), (0x1A, "000047")]:
            for day in (today, earlier):
                trades = ticks(client, service, sid, day)
                self.assertGreater(len(trades), 1000, (sid, day))
                for before, t in zip(trades, trades[1:]):
                    rule = 1 if t[125] > before[125] else 2 if t[125] < before[125] else before[179]
                    self.assertEqual(t[179], rule, (sid, day, before, t))
                    after_sells += t[125] == before[125] and before[179] == 2
        self.assertGreater(after_sells, 0, "no unchanged price after a sell to tell the rule by")

    def test_a_quote_holds_the_float_shares_and_the_reference_volume_of_the_days_served(self):
        """A stock's quote holds its float shares (1469, in ten thousands of shares), which its
        days turn over at 0.4% to 6% a day on average and which differ from stock to stock, and
        every symbol's the reference daily volume (446, in hands): the average of its last five
        daily volumes. An index has no float shares."""
        _, client = self.start("--seed", "3", "--start", "10:00")
        names = universe()
        chosen = sorted(k for k in names if not names[k][1])[::10] + [(0x1B, "000001"), (0x1A, "399001")]
        quotes = memory(client, chosen)
        floats = set()
        for key in chosen:
            q = quotes[key]
            daily = history(client, key[0], key[1], "D", 20)["b2"]
            self.assertAlmostEqual(q[446], sum(b[401] for b in daily[-5:]) / 5 / 100, delta=1, msg=key)
            if names[key][1]:
                self.assertNotIn(1469, q, key)
                continue
            rate = sum(b[401] for b in daily) / 20 / (q[1469] * 1e4)
            self.assertTrue(0.004 * 0.99 <= rate <= 0.06 * 1.01, (key, rate))
            floats.add(q[1469])
        self.assertGreater(len(floats), len(chosen) // 2, "float shares alike")
        self.assertGreater(max(floats) / min(floats), 3, "float shares close together")
        # A broadcast carries them too.
        client.register(chosen[:1])
        row = self.broadcast_row(client.next(0x2000))
        self.assertEqual((row[1469], row[446]), (quotes[chosen[0]][1469], quotes[chosen[0]][446]))

    def test_a_trade_is_a_buy_at_the_ask_or_a_sell_at_the_bid_of_its_quote(self):
        """Each of the day's ticks carries the side the terminal derives from the real-time
        record of the same trade (its best bid and ask against its price)."""
        # A record a second per symbol: a trade is known by its time.
        _, client = self.start("--seed", "12", "--rate", "3", "--start", "10:00")
        names = universe()
        chosen = [k for k in sorted(names) if not names[k][1]][::25]
        client.register(chosen)
        records = []
        end = time.monotonic() + WAIT
        while time.monotonic() < end and len(records) < 4 * len(chosen):
            records += client.collect(0x2000, 1)
        self.assertGreaterEqual(len(records), 4 * len(chosen))
        day = memory(client, chosen)[chosen[0]][144]
        served = {key: {t[143]: t for t in ticks(client, key[0], key[1], day)} for key in chosen}
        sides = set()
        for m in records:
            row = self.broadcast_row(m)
            key = self.key(m)
            tick = served[key].get(row[143])
            self.assertIsNotNone(tick, (key, row[143]))
            self.assertTrue({101, 102} <= set(row), "no best bid and ask in %s" % row)
            side = side_of_quote(raw(row[101]), raw(row[102]), raw(row[125]))
            self.assertIn(side, (1, 2), row)
            self.assertEqual(tick[179], side, (key, row))
            sides.add(side)
        self.assertEqual(sides, {1, 2})

    def test_rankings_list_a_markets_stocks_by_what_they_rank(self):
        """A ranking answers with a market's stocks (16-byte records after the version and the
        count), first the largest figure; a ranking it does not compute, or another market's,
        answers none. The market is closed: the figures hold still."""
        _, client = self.start("--seed", "7", "--start", "15:05")
        names = universe()
        service = 0x1B
        stocks = [k for k, (_, index) in names.items() if k[0] == service and not index]
        quotes = memory(client, stocks)
        served = {}

        def trades(key):
            if key not in served:
                served[key] = ticks(client, key[0], key[1], quotes[key][144])
            return served[key]

        # What each ranks by, from the day's ticks as served: the amounts bought actively less
        # those sold (of trades of at least LARGE_HANDS hands for Rank_SuperTurn), or the day's
        # amount of the stocks above their previous close.
        def figure(rank_id, key):
            if rank_id == "Rank_BigTurn":
                q = quotes[key]
                return q[420] if q[125] > q[129] else 0.0
            net, before = 0.0, 0.0
            for t in trades(key):
                paid, before = t[420] - before, t[420]
                if rank_id == "Rank_BigBuyTurn" or t[410] >= market.LARGE_HANDS * 100:
                    net += paid if t[179] == 1 else -paid
            return net

        others = stocks[::15]
        for rank_id in RANK_IDS:
            ranks = read_ranks(client.ask(0x2052, service, rank_id, b""))
            self.assertTrue(0 < len(ranks) <= market.RANK_SIZE, rank_id)
            self.assertEqual(len(set(ranks)), len(ranks), rank_id)
            self.assertTrue(set(ranks) <= set(stocks), rank_id)
            figures = [figure(rank_id, k) for k in ranks]
            self.assertTrue(all(f > 0 for f in figures), (rank_id, figures))
            self.assertEqual(figures, sorted(figures, reverse=True), rank_id)
            unranked = [k for k in others if k not in ranks]
            self.assertTrue(all(figure(rank_id, k) <= figures[-1] * (1 + 1e-5) for k in unranked), rank_id)
        for service, rank_id in [(0x1B, "Rank_Unknown"), (0x1A, ""), (0x33, RANK_IDS[0])]:
            self.assertEqual(read_ranks(client.ask(0x2052, service, rank_id, b"")), [], (service, rank_id))

    def test_a_registered_ranking_comes_again_when_it_changes(self):
        """A registered ranking that was asked for comes again (0x200C) once it has changed;
        one only asked for does not."""
        _, client = self.start("--seed", "7", "--start", "09:35", "--rate", "3", "--rank-every", "1")
        asked = read_ranks(client.ask(0x2052, 0x1A, "Rank_BigBuyTurn", b""))
        self.assertTrue(asked)
        # Registered a while after it was asked for, as a view does: what was sent is remembered.
        time.sleep(0.5)
        client.register([(0x1A, "Rank_BigBuyTurn")])
        sent = client.next(0x200C)
        self.assertEqual((sent["service"], sent["symbol"]), (0x1A, b"Rank_BigBuyTurn"))
        again = read_ranks(sent["payload"])
        self.assertTrue(again and again != asked)
        stocks = {k for k, (_, index) in universe().items() if not index}
        self.assertTrue(set(again) <= {k for k in stocks if k[0] == 0x1A}, again)
        # Another ranking, asked for but not registered, is not sent.
        client.ask(0x2052, 0x1B, "Rank_BigTurn", b"")
        later = [m for m in client.collect(0x200C, 3) if m["symbol"] != b"Rank_BigBuyTurn"]
        self.assertEqual(later, [])

    def test_the_intraday_charts_index_shortcuts_have_their_symbols(self):
        """Every index the intraday chart's 大盘走势 menu shows is a symbol of the tables, with a
        quote, daily bars and the day's minutes."""
        _, client = self.start("--seed", "3", "--start", "15:05")
        shortcuts = [(0x1B, "000010"), (0x1B, "000001"), (0x1B, "000002"), (0x1B, "000003"), (0x1B, "000016"),
                     (0x1B, "000011"), (0x1B, "000015"), (0x1A, "399004"), (0x1A, "399001"), (0x1A, "399106"),
                     (0x1A, "399107"), (0x1A, "399108"), (0x1A, "399006"), (0x1A, "399005"), (0x1A, "399300")]
        names = universe()
        quotes = memory(client, shortcuts)
        for key in shortcuts:
            self.assertTrue(names.get(key, (0, False))[1], "not an index of the tables: %s" % (key,))
            self.assertGreater(quotes[key][505], 0, key)
            self.assertEqual(len(history(client, key[0], key[1], "D", 10)["b2"]), 10, key)
            self.assertGreater(len(minute_records(client, key[0], key[1], quotes[key][144])), 200, key)

    @staticmethod
    def key(m):
        return m["service"], m["symbol"].decode()

    @staticmethod
    def broadcast_row(m):
        r = market.Reader(m["payload"])
        assert r.take("B") == 1
        fields = [r.take("HB") for _ in range(r.take("H"))]
        row = {}
        for item, length in fields:
            row[item] = decode(item, r.body[r.at:r.at + length])
            r.at += length
        return row

    def test_any_user_logs_on_and_the_market_trades_from_the_open(self):
        cases = [(b"x", b""), (b"\xd3\xc3\xbb\xa7", b"secret"), (b"long" * 30, b"p" * 60)]
        sim = Simulator("--seed", "2")
        self.addCleanup(sim.stop)
        for user, password in cases:
            client = Client(sim, user, password)
            words, day, hhmmss, state = status(client, 0x1A)
            self.assertEqual(state, 2, words)
            # The market clock starts at the open with the simulator and runs with the wall clock.
            self.assertTrue(93000 <= hhmmss and since_open(hhmmss) <= time.monotonic() - sim.started + 1, hhmmss)
            self.assertEqual(status(client, 0x1B)[1], day)
            client.close()
        stats = sim.stats()
        self.assertEqual(stats["registered"], 0)

    def test_every_symbol_of_the_tables_quotes_and_streams_every_three_seconds(self):
        sim, client = self.start("--seed", "4")
        names = universe()
        quotes = memory(client, list(names) + [(0x1A, "999999")])
        self.assertEqual(set(quotes), set(names), "unknown symbols answered or known ones missing")
        for key, row in quotes.items():
            price = row.get(125, row.get(505))
            self.assertGreater(price, 0, key)
            self.assertGreater(row[129], 0, key)
        client.register(list(names) + [(0x1A, "999999"), (0, "^MKTSTAT")])
        per_symbol = {}
        end = time.monotonic() + WAIT
        while time.monotonic() < end and (set(per_symbol) != set(names) or
                                          min(len(t) for t in per_symbol.values()) < 2):
            for m in client.collect(0x2000, 1):
                per_symbol.setdefault(self.key(m), []).append(self.broadcast_row(m)[143])
        self.assertEqual(set(per_symbol), set(names))
        for key, times in per_symbol.items():
            self.assertGreaterEqual(len(times), 2, (key, times))
            # One record per tick, in order, and the ticks three seconds of trading apart (a busy
            # simulator may skip one, never send one twice).
            self.assertEqual(times, sorted(set(times)), key)
            self.assertEqual([since_open(t) % 3 for t in times], [0] * len(times), (key, times))
        self.assertEqual(sim.stats()["registered"], len(names) + 1, "the unknown symbol counts, the pseudo symbol not")

    def test_a_tick_between_two_readings_of_the_clock_is_sent_once(self):
        # The market clock moves on by a while at every reading, as a starved simulator's does
        # between working out a symbol's tick count and its record: each tick still goes out once.
        readings, steps = [time.time()], random.Random(1)

        def now():
            readings[0] += steps.uniform(0.1, 3.0)
            return readings[0]

        exchange = market.Exchange(TABLES, 4, 1.0, False, now=now)
        peer = quotesim.MarketPeer.__new__(quotesim.MarketPeer)
        peer.exchange, peer.answers_of = exchange, market.Answers(exchange)
        peer.lock, peer.sent_at, peer.quotes_sent = quotesim.threading.Condition(), {}, 0
        sent = []
        peer._safe_send = lambda conn, fn, service, symbol, body: sent.append(
            self.broadcast_row({"payload": body})[143]) or True
        sid = sorted(s for service, s in universe() if service == 0x1A)[0]
        peer.registered = {"conn": {(0x1A, sid)}}
        for _ in range(200):
            peer._send_quotes("conn")
        self.assertGreater(len(sent), 5)
        self.assertEqual(sent, sorted(set(sent)))
        self.assertEqual([since_open(t) % 3 for t in sent], [0] * len(sent), sent)

    def test_volumes_are_shares_that_the_amounts_pay_for(self):
        # An amount divided by its volume is a price of the bar or trade: volumes in shares, not
        # hands, and whole hands of 100 shares.
        _, client = self.start("--seed", "4", "--start", "10:10")
        for service, sid in [(0x1A, "000047"), (0x1B, "600009")]:
            bars = history(client, service, sid, "D", 30)["b2"]
            day = memory(client, [(service, sid)])[(service, sid)][144]
            trades = ticks(client, service, sid, day)
            self.assertTrue(bars and trades, sid)
            for b in bars:
                self.assertEqual(b[401] % 100, 0, (sid, b))
                self.assertTrue(b[131] - 0.01 <= b[420] / b[401] <= b[130] + 0.01, (sid, b))
            # A tick's running totals: the day's trades so far, at prices between the day's extremes.
            low, high = min(t[125] for t in trades), max(t[125] for t in trades)
            for t in trades:
                self.assertEqual(t[410] % 100, 0, (sid, t))
                self.assertEqual(t[401] % 100, 0, (sid, t))
                self.assertTrue(low - 0.01 <= t[420] / t[401] <= high + 0.01, (sid, t))

    def test_headlines_with_their_stories_arrive_on_news_service_one(self):
        _, client = self.start("--seed", "8")
        client.register([(0x1A, "000047")])
        headline = [client.next(0x3002)]
        self.assertEqual(headline[0]["service"], 1)
        r = market.Reader(headline[0]["payload"])
        fields = [r.take("HB") for _ in range(r.take("H"))]
        self.assertEqual([f[0] for f in fields], list(range(1, 9)))
        day, seq = struct.unpack_from("<II", r.body, r.at)
        story = market.Reader(client.ask(0x3042, 1, "", struct.pack("<II", day, seq)))
        self.assertEqual(story.take("II"), (day, seq))
        self.assertGreater(story.take("I"), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)

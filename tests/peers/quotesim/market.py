"""The simulated market behind quotesim.py --market: the universe of the shipped market tables,
a seeded model per symbol, a market clock, and the bodies of every answer the terminal asks for.

Everything a request gets back is a function of the seed, the symbol and the market clock, so
the same seed gives the same history on every request and the day's minute bars are cut from
the same ticks the real-time records carry. An earlier day's trade prices are made inside its
daily bar and its one-minute bars are cut from them, so its ticks and minute records are those
trades too.
"""

import bisect
import collections
import datetime
import hashlib
import math
import os
import random
import struct
import threading
import time

# Item numbers and their wire lengths (four bytes but the minute index and the trade side).
BID, ASK = 101, 102  # the best bid and ask prices
LAST, OPEN, CLOSE, PREV_CLOSE, HIGH, LOW = 125, 126, 127, 129, 130, 131
SIDE = 179  # 1 an active buy (at the ask), 2 an active sell (at the bid)
TIME, DATE, TRADE_DATE = 143, 144, 145
AMPLITUDE, CHANGE, CHANGE_PERCENT = 172, 184, 185
VOLUME, LAST_VOLUME, AMOUNT, LAST_AMOUNT = 401, 410, 420, 480
# A stock's float shares in ten thousands (流通股本, 万股) and a symbol's reference daily volume
# in hands, the average of its last five days (the base of the volume ratio).
FLOAT_SHARES, REFERENCE_VOLUME = 1469, 446
# Trades are made in hands; volumes go out in shares, as the terminal's items hold them (it shows
# them in hands through each market's trading unit).
SHARES_PER_HAND = 100
INDEX_VALUE, MINUTE_INDEX = 505, 32769
BID_PRICES = range(1400, 1405)
ASK_PRICES = range(1405, 1410)
BID_VOLUMES = range(1410, 1415)
ASK_VOLUMES = range(1415, 1420)
PRICE_ITEMS = {BID, ASK, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, LAST, OPEN, CLOSE,
               PREV_CLOSE, HIGH, LOW, 132, 133, 135, 136, 169, 182, 184, 205, 272, INDEX_VALUE,
               *BID_PRICES, *ASK_PRICES}
DATE_ITEMS = {DATE, TRADE_DATE, 207, 318}
TIME_ITEMS = {TIME, 1475}
WORD_ITEMS = {MINUTE_INDEX}
BYTE_ITEMS = {SIDE}

# What the model makes of a quote: the items of a tick and the five levels of the book.
MADE_ITEMS = {TIME, LAST, INDEX_VALUE, OPEN, HIGH, LOW, PREV_CLOSE, VOLUME, AMOUNT, LAST_VOLUME, LAST_AMOUNT,
              DATE, TRADE_DATE, BID, ASK, *BID_PRICES, *ASK_PRICES, *BID_VOLUMES, *ASK_VOLUMES,
              FLOAT_SHARES, REFERENCE_VOLUME}

SECONDS_PER_TICK = 3.0
DAILY_BARS = 500
# The earlier days whose minute bars the server keeps; the day's own come as TMK bars.
MINUTE_DAYS = 20
# Earlier days' ticks kept made per symbol (a ten-day intraday chart and a day's details).
PAST_DAYS_KEPT = 12
TICKS_PER_MINUTE = int(60 / SECONDS_PER_TICK)

# The rankings the server computes over each market's stocks, with what each ranks by: the net
# amount of large trades (at least LARGE_HANDS hands) bought actively, the day's amount of the
# stocks above their previous close, the net amount bought actively. A ranking lists the first
# RANK_SIZE stocks whose figure is above 0, largest first.
RANKINGS = ("Rank_SuperTurn", "Rank_BigTurn", "Rank_BigBuyTurn")
LARGE_HANDS = 200
RANK_SIZE = 30


def item_length(item):
    return 1 if item in BYTE_ITEMS else 2 if item in WORD_ITEMS else 4


def encode_item(item, value, digits):
    if item in BYTE_ITEMS:
        return struct.pack("<B", int(value) & 0xFF)
    if item in WORD_ITEMS:
        return struct.pack("<H", int(value) & 0xFFFF)
    if item in PRICE_ITEMS:
        return struct.pack("<i", int(round(value * 10 ** digits)))
    if item in DATE_ITEMS or item in TIME_ITEMS:
        return struct.pack("<I", int(value))
    return struct.pack("<f", float(value))


def field_list(items):
    return b"".join(struct.pack("<HB", i, item_length(i)) for i in items)


def record_set(items, rows, digits):
    """The wire form of a record set: count, field count, fields, then the records."""
    body = struct.pack("<IH", len(rows), len(items)) + field_list(items)
    return body + b"".join(b"".join(encode_item(i, row.get(i, 0), digits) for i in items) for row in rows)


# ---- the universe ------------------------------------------------------------------------------

def read_rows(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = line.split()
            if cells and not cells[0].startswith("#"):
                yield cells


def read_ini(path):
    sections, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(";"):
                continue
            if line.startswith("["):
                current = sections.setdefault(line.strip("[]").upper(), {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key.strip().upper()] = value.strip()
    return sections


def hhmm(text):
    """Minutes of the day of "HH:MM"."""
    h, m = text.split(":")
    return int(h) * 60 + int(m)


def seconds_of_day(text):
    """Seconds of the day of "HH:MM" or "HH:MM:SS"."""
    parts = [int(p) for p in text.split(":")] + [0]
    return parts[0] * 3600 + parts[1] * 60 + parts[2]


class Market:
    def __init__(self, tables, code):
        folder = os.path.join(tables, "00" + code)
        self.code = code
        self.service = int(code, 16)
        config = read_ini(os.path.join(folder, "CONFIG_%s.INI" % code))
        self.periods = []  # trading periods as (first, last) minutes of the day
        for key in sorted(k for k in config["TIME"] if k.startswith("SECTION_")):
            first, last = config["TIME"][key].split("-")
            self.periods.append((hhmm(first), hhmm(last)))
        items = config["ITEMNO"]
        self.layouts = {key: [int(i) for i in value.split(",") if i.strip()] for key, value in items.items()}
        digits = {int(c[0]): int(c[2]) for c in read_rows(os.path.join(folder, "SEC_%s.txt" % code))}
        self.symbols = {}
        for c in read_rows(os.path.join(folder, "SYM_%s.txt" % code)):
            section = int(c[2])
            self.symbols[c[0]] = Symbol(self, c[0], c[1], section, c[3] == "1", digits.get(section, 2))
        self.minutes_per_day = sum(last - first for first, last in self.periods)

    def layout(self, name, symbol):
        return self.layouts.get(name + ("_MI" if symbol.is_index else ""), [])

    def minute_index(self, seconds):
        """Minute of the trading day (0 = the first) of a time given as seconds of the day."""
        minute, passed = seconds // 60, 0
        for first, last in self.periods:
            if minute < last:
                return passed + max(0, minute - first)
            passed += last - first
        return passed - 1

    def trading_seconds(self, seconds):
        """Seconds of trading done by a time of day."""
        done = 0
        for first, last in self.periods:
            done += max(0, min(seconds, last * 60) - first * 60)
        return done

    def time_of(self, trading_seconds):
        """Time of day (seconds) at which the given seconds of trading have passed."""
        for first, last in self.periods:
            length = (last - first) * 60
            if trading_seconds < length:
                return first * 60 + trading_seconds
            trading_seconds -= length
        first, last = self.periods[-1]
        return last * 60


class Symbol:
    def __init__(self, market, sid, name, section, is_index, digits):
        self.market = market
        self.id = sid
        self.name = name
        self.section = section
        self.is_index = is_index
        self.digits = digits
        # 创业板 moves 20% a day at most, the others 10%; indexes have no limit.
        self.limit = 0.2 if section == 48 else 0.1
        self.ticks = []  # the day's ticks so far, made on demand
        self.daily = None
        self.earlier_minutes = {}  # date -> the one-minute bars of that earlier day, made on demand
        self.earlier_ticks = collections.OrderedDict()  # date -> that day's ticks, the latest asked last
        self.traded_sums = (0, 0.0, 0.0, 0.0)  # the ticks summed, the day's amount, net and large net bought
        self.reference = None  # the items that hold all day, made on demand


# ---- the model ---------------------------------------------------------------------------------

def rng_for(seed, *parts):
    digest = hashlib.sha256(("%d|" % seed + "|".join(str(p) for p in parts)).encode()).digest()
    return random.Random(int.from_bytes(digest[:8], "little"))


def tick_size(symbol):
    return 10 ** -symbol.digits


def snap(symbol, price):
    step = tick_size(symbol)
    return round(round(price / step) * step, symbol.digits)


class Model:
    """Prices of one seed: daily bars up to the day before the trade day, then the day's ticks."""

    def __init__(self, seed, calendar, trade_day, rate):
        self.seed = seed
        self.calendar = calendar
        self.trade_day = trade_day
        self.spacing = SECONDS_PER_TICK / rate
        self.lock = threading.Lock()

    # -- history --

    def daily_bars(self, symbol):
        with self.lock:
            if symbol.daily is None:
                symbol.daily = self._make_daily(symbol)
            return symbol.daily

    def _make_daily(self, symbol):
        r = rng_for(self.seed, symbol.market.code, symbol.id, "daily")
        days = self.calendar.days_before(self.trade_day, DAILY_BARS)
        price = r.uniform(2000, 5000) if symbol.is_index else r.uniform(3, 60)
        drift = r.uniform(-0.0004, 0.0006)
        bars = []
        for day in days:
            prev = price
            sigma = 0.011 if symbol.is_index else 0.02
            change = max(-symbol.limit * 0.9, min(symbol.limit * 0.9, r.gauss(drift, sigma)))
            close = snap(symbol, prev * (1 + change))
            open_ = snap(symbol, prev * (1 + r.gauss(0, 0.006)))
            high = snap(symbol, max(open_, close) * (1 + abs(r.gauss(0, 0.008))))
            low = snap(symbol, min(open_, close) * (1 - abs(r.gauss(0, 0.008))))
            hands = float(int(r.uniform(2e4, 4e5) * (30 if symbol.is_index else 1)))
            amount = float(hands * SHARES_PER_HAND * (open_ + high + low + close) / 4)
            bars.append({DATE: day, OPEN: open_, HIGH: high, LOW: low, CLOSE: close,
                         VOLUME: hands * SHARES_PER_HAND, AMOUNT: amount})
            price = close
        return bars

    def previous_close(self, symbol):
        return self.daily_bars(symbol)[-1][CLOSE]

    def reference(self, symbol):
        """The items that hold all day: the reference daily volume and, for a stock, its float
        shares, which its days turn over at a rate of its own (0.4% to 6% a day on average)."""
        if symbol.reference is None:
            symbol.reference = self._make_reference(symbol)
        return symbol.reference

    def _make_reference(self, symbol):
        daily = self.daily_bars(symbol)
        out = {REFERENCE_VOLUME: float(int(sum(b[VOLUME] for b in daily[-5:]) / 5 / SHARES_PER_HAND))}
        if not symbol.is_index:
            r = rng_for(self.seed, symbol.market.code, symbol.id, "float")
            rate = math.exp(r.uniform(math.log(0.004), math.log(0.06)))
            shares = sum(b[VOLUME] for b in daily[-20:]) / 20 / rate
            out[FLOAT_SHARES] = float(round(shares / 1e4, 2))
        return out

    # -- the day --

    def _made(self, symbol, trading_seconds):
        """The day's ticks up to the given seconds of trading (made once and kept), as tuples."""
        day = symbol.market.minutes_per_day * 60
        wanted = int(min(trading_seconds, day - 1) / self.spacing) + 1
        with self.lock:
            if len(symbol.ticks) < wanted:
                self._extend(symbol, wanted)
            return symbol.ticks[:wanted]

    def ticks_until(self, symbol, trading_seconds):
        return [self.row(symbol, t) for t in self._made(symbol, trading_seconds)]

    def last_tick(self, symbol, trading_seconds):
        """The latest tick's items and its number."""
        made = self._made(symbol, trading_seconds)
        return self.row(symbol, made[-1]), len(made)

    def _extend(self, symbol, wanted):
        ticks = symbol.ticks
        if symbol.daily is None:
            symbol.daily = self._make_daily(symbol)
        if not ticks:
            # One generator per symbol and day, always drawn in tick order: the k-th tick is the
            # same however far the day was made before it was asked for.
            symbol.day_rng = rng_for(self.seed, symbol.market.code, symbol.id, self.trade_day)
        r = symbol.day_rng
        gauss, expovariate = r.gauss, r.expovariate
        scale = 10 ** symbol.digits
        prev = round(symbol.daily[-1][CLOSE] * scale)  # prices in units of the price step
        low_limit, high_limit = (1, 1 << 40) if symbol.is_index else (
            round(prev * (1 - symbol.limit)), round(prev * (1 + symbol.limit)))
        rate = 1 / (2000.0 if symbol.is_index else 60.0)
        # The price's distance from the previous close (as a log) reverts slowly to the day's
        # trend, so a day moves a few per cent and rarely runs into a limit.
        sigma = (0.0004 if symbol.is_index else 0.0007) * (self.spacing / SECONDS_PER_TICK) ** 0.5
        revert = 1 / 1500.0 * self.spacing / SECONDS_PER_TICK
        if ticks:
            _, price, open_, high, low, volume, amount, _, _, side = ticks[-1]
            x, trend = symbol.day_state
        else:
            x, trend = gauss(0, 0.006), gauss(0, 0.012)
            price = min(max(round(prev * math.exp(x)), low_limit), high_limit)
            open_, high, low, volume, amount = price, price, price, 0.0, 0.0
            side = trade_side(prev, price, 1)
        time_of, spacing, exp = symbol.market.time_of, self.spacing, math.exp
        for k in range(len(ticks), wanted):
            if k:
                last = price
                x += (trend - x) * revert + gauss(0, sigma)
                price = min(max(round(prev * exp(x)), low_limit), high_limit)
                high, low = max(high, price), min(low, price)
                side = trade_side(last, price, side)
            hands = float(int(expovariate(rate)) + 1)
            trade_amount = hands * price * SHARES_PER_HAND / scale
            volume += hands
            amount += trade_amount
            ticks.append((time_of(k * spacing), price, open_, high, low, volume, amount, hands, trade_amount, side))
        symbol.day_state = (x, trend)

    def row(self, symbol, tick, day=None, prev_close=None):
        """The items of one tick: of the trade day unless another day and its previous close are given."""
        seconds, price, open_, high, low, volume, amount, hands, trade_amount, side = tick
        scale = 10 ** symbol.digits
        last = price / scale
        day = day or self.trade_day
        return {TIME: hms(seconds), LAST: last, INDEX_VALUE: last, OPEN: open_ / scale, HIGH: high / scale,
                LOW: low / scale, PREV_CLOSE: symbol.daily[-1][CLOSE] if prev_close is None else prev_close,
                VOLUME: volume * SHARES_PER_HAND, AMOUNT: amount, LAST_VOLUME: hands * SHARES_PER_HAND,
                LAST_AMOUNT: trade_amount, SIDE: side, DATE: day, TRADE_DATE: day, "seconds": seconds}

    def book(self, symbol, tick, k):
        """Five bid and five ask levels around a tick's price, the same for the same tick: a buy
        took the best ask, a sell the best bid. Levels past a price limit are empty."""
        r = rng_for(self.seed, symbol.market.code, symbol.id, self.trade_day, "book", k)
        prev = tick[PREV_CLOSE]
        low_limit, high_limit = (0.0, float("inf")) if symbol.is_index else (
            snap(symbol, prev * (1 - symbol.limit)), snap(symbol, prev * (1 + symbol.limit)))
        step, price, out = tick_size(symbol), tick[LAST], {}
        sold = tick.get(SIDE) == 2
        for level in range(5):
            bid = snap(symbol, price - step * (level + (0 if sold else 1)))
            ask = snap(symbol, price + step * (level + (1 if sold else 0)))
            bid_volume, ask_volume = float(r.randint(1, 500)), float(r.randint(1, 500))
            bid_open, ask_open = bid >= low_limit - step / 2, ask <= high_limit + step / 2
            out[BID_PRICES[level]] = bid if bid_open else 0.0
            out[ASK_PRICES[level]] = ask if ask_open else 0.0
            out[BID_VOLUMES[level]] = bid_volume if bid_open else 0.0
            out[ASK_VOLUMES[level]] = ask_volume if ask_open else 0.0
        out[BID], out[ASK] = out[BID_PRICES[0]], out[ASK_PRICES[0]]
        return out

    def traded(self, symbol, trading_seconds):
        """The day's amount, the net amount bought actively and that of large trades, over the
        ticks up to the given seconds of trading (summed once and kept)."""
        made = self._made(symbol, trading_seconds)
        with self.lock:
            count, amount, net, large = symbol.traded_sums
            if count > len(made):
                count, amount, net, large = 0, 0.0, 0.0, 0.0
            for t in made[count:]:
                hands, paid, side = t[7], t[8], t[9]
                signed = paid if side == 1 else -paid if side == 2 else 0.0
                amount += paid
                net += signed
                if hands >= LARGE_HANDS:
                    large += signed
            symbol.traded_sums = (len(made), amount, net, large)
            return amount, net, large, made[-1][1] / 10 ** symbol.digits

    # -- earlier days --

    def earlier_minute_bars(self, symbol, daily):
        """The one-minute bars of an earlier day, inside its daily bar: from its open to its close,
        reaching its high and its low, sharing out its volume and amount; per-bar volumes."""
        with self.lock:
            made = symbol.earlier_minutes.get(daily[DATE])
            if made is None:
                made = symbol.earlier_minutes[daily[DATE]] = self._make_earlier_minutes(symbol, daily)
            return [dict(b) for b in made]

    def _make_earlier_minutes(self, symbol, daily):
        """The day's trades are made first, as prices (in price steps) of each minute's ticks: a
        walk from the open to the close that reaches the high and the low at two inner ticks and
        stays inside the bar by turning back at its edges, never by waiting there. Each bar is
        the open, high, low and close of its minute's ticks, which it keeps for the day's ticks."""
        market = symbol.market
        r = rng_for(self.seed, market.code, symbol.id, daily[DATE], "minutes")
        n = market.minutes_per_day
        scale = 10 ** symbol.digits
        weights = [r.uniform(0.5, 1.5) * (1.6 if i < 30 or i >= n - 30 else 1.0) for i in range(n)]
        hands_of_day = daily[VOLUME] / SHARES_PER_HAND
        hands = [int(hands_of_day * w / sum(weights)) for w in weights]
        hands[-1] += int(hands_of_day) - sum(hands)
        counts = [max(2, min(TICKS_PER_MINUTE, h)) for h in hands]
        prices = walk_inside(r, round(daily[OPEN] * scale), round(daily[HIGH] * scale),
                             round(daily[LOW] * scale), round(daily[CLOSE] * scale), sum(counts))
        bars, first = [], 0
        for i in range(n):
            inside = prices[first:first + counts[i]]
            first += counts[i]
            open_, close = inside[0] / scale, inside[-1] / scale
            bars.append({DATE: daily[DATE], TIME: hms(minute_start(market, i) + 60), "minute": i,
                         OPEN: open_, CLOSE: close, HIGH: max(inside) / scale, LOW: min(inside) / scale,
                         LAST: close, INDEX_VALUE: close, VOLUME: float(hands[i] * SHARES_PER_HAND),
                         AMOUNT: hands[i] * SHARES_PER_HAND * sum(inside) / len(inside) / scale,
                         "prices": inside})
        paid = sum(b[AMOUNT] for b in bars)
        for b in bars:  # the minutes' amounts add up to the day's
            b[AMOUNT] = float(b[AMOUNT] * daily[AMOUNT] / paid) if paid else 0.0
        return bars

    def earlier_day(self, symbol, day):
        """The daily bar of an earlier trade day and the close before it, or None."""
        bars = self.daily_bars(symbol)
        at = bisect.bisect_left(bars, day, key=lambda b: b[DATE])
        if at == len(bars) or bars[at][DATE] != day:
            return None
        return bars[at], bars[at - 1][CLOSE] if at else bars[at][OPEN]

    def earlier_ticks(self, symbol, day):
        """The ticks of an earlier trade day as rows, or None for a day without a daily bar."""
        found = self.earlier_day(symbol, day)
        if found is None:
            return None
        daily, prev_close = found
        minutes = self.earlier_minute_bars(symbol, daily)
        with self.lock:
            kept = symbol.earlier_ticks
            made = kept.get(day)
            if made is None:
                made = kept[day] = self._make_earlier_ticks(symbol, daily, prev_close, minutes)
                while len(kept) > PAST_DAYS_KEPT:
                    kept.popitem(last=False)
            kept.move_to_end(day)
        return [self.row(symbol, t, day, prev_close) for t in made]

    def _make_earlier_ticks(self, symbol, daily, prev_close, minutes):
        """Ticks three seconds apart inside each one-minute bar, at the prices its minute was made
        of: its volume shared out in whole hands and its amount in proportion to what each tick
        paid. The sides follow the price: an uptick was bought, a downtick sold, an unchanged
        price traded as the tick before it."""
        r = rng_for(self.seed, symbol.market.code, symbol.id, daily[DATE], "ticks")
        scale = 10 ** symbol.digits
        ticks, volume, amount = [], 0.0, 0.0
        last = round(prev_close * scale)
        side = 1
        open_ = high = low = round(daily[OPEN] * scale)
        for bar in minutes:
            hands_of_bar = int(round(bar[VOLUME] / SHARES_PER_HAND))
            prices = bar["prices"]
            n = len(prices)
            hands = share_out(r, hands_of_bar, n)
            paid = [h * p for h, p in zip(hands, prices)]
            total = sum(paid)
            start = minute_start(symbol.market, bar["minute"])
            left = bar[AMOUNT]
            for j in range(n):
                price = prices[j]
                trade_amount = left if j == n - 1 else bar[AMOUNT] * paid[j] / total if total else 0.0
                left -= trade_amount
                side = trade_side(last, price, side)
                last = price
                high, low = max(high, price), min(low, price)
                volume += hands[j]
                amount += trade_amount
                ticks.append((start + j * int(SECONDS_PER_TICK), price, open_, high, low, volume, amount,
                              float(hands[j]), trade_amount, side))
        return ticks

    def minute_bars(self, symbol, ticks, day=None):
        """One bar per minute that had a tick: open, high, low, close of its ticks, running totals."""
        bars = {}
        market = symbol.market
        for t in ticks:
            m = market.minute_index(t["seconds"])
            bar = bars.get(m)
            if bar is None:
                bar = bars[m] = {MINUTE_INDEX: m, OPEN: t[LAST], HIGH: t[LAST], LOW: t[LAST],
                                 DATE: day or self.trade_day, "start": minute_start(market, m)}
            bar[HIGH] = max(bar[HIGH], t[LAST])
            bar[LOW] = min(bar[LOW], t[LAST])
            bar[CLOSE] = bar[LAST] = bar[INDEX_VALUE] = t[LAST]
            bar[VOLUME], bar[AMOUNT], bar[TIME] = t[VOLUME], t[AMOUNT], t[TIME]
        return [bars[m] for m in sorted(bars)]


def trade_side(before, price, side):
    """The side of a trade at price after one at before (prices in units of the price step)."""
    return 1 if price > before else 2 if price < before else side


def walk_inside(r, open_, high, low, close, n):
    """n prices (integers) from open_ to close that reach high and low, each between the two: a
    random walk tied down at those four points, folded back into the range where it would leave
    it. Its steps are a sixtieth of the range (at least a third of a price step), so that it
    crosses the range a few times a day and a price rarely holds for long."""
    span = high - low
    if span <= 0 or n < 4:
        return ([open_] + [low] * max(0, n - 2) + [close])[:n] if n > 1 else [close]
    at_high, at_low = r.sample(range(1, n - 1), 2)
    anchors = sorted([(0, open_), (at_high, high), (at_low, low), (n - 1, close)])
    sigma = max(span / 60.0, 0.35)
    gauss = r.gauss
    out = [0] * n
    for (a, pa), (b, pb) in zip(anchors, anchors[1:]):
        walk = [0.0]
        for _ in range(b - a):
            walk.append(walk[-1] + gauss(0, sigma))
        end = walk[-1]
        for i in range(b - a + 1):
            share = i / (b - a)
            y = (pa + (pb - pa) * share + walk[i] - end * share - low) % (2 * span)
            out[a + i] = low + int(round(y if y <= span else 2 * span - y))
    return out


def share_out(r, whole, n):
    """whole split into n integers, each at least 1 while there are enough."""
    base = 1 if whole >= n else 0
    weights = [r.uniform(0.2, 1.8) for _ in range(n)]
    rest = whole - base * n
    parts = [base + int(rest * w / sum(weights)) for w in weights]
    parts[-1] += whole - sum(parts)
    return parts


def minute_start(market, index):
    passed = 0
    for first, last in market.periods:
        if index < passed + last - first:
            return (first + index - passed) * 60
        passed += last - first
    return market.periods[-1][1] * 60


def hms(seconds):
    seconds = int(seconds)
    return seconds // 3600 * 10000 + seconds // 60 % 60 * 100 + seconds % 60


# ---- calendar and clock ------------------------------------------------------------------------

class Calendar:
    """Trading days: weekdays that the market's holiday file does not close."""

    def __init__(self, holiday_file=None):
        self.closed = set()
        if holiday_file and os.path.exists(holiday_file):
            in_holidays = False
            with open(holiday_file, encoding="utf-8") as f:
                for line in f:
                    line = line.strip()
                    if line.startswith("["):
                        in_holidays = line.lower() == "[holidays]"
                    elif in_holidays and line and not line.startswith(";"):
                        first, _, last = line.partition("-")
                        day, end = to_date(int(first)), to_date(int(last or first))
                        while day <= end:
                            self.closed.add(day)
                            day += datetime.timedelta(days=1)

    def is_trade_day(self, day):
        return day.weekday() < 5 and day not in self.closed

    def latest(self, day):
        while not self.is_trade_day(day):
            day -= datetime.timedelta(days=1)
        return day

    def days_before(self, trade_day, count):
        day, out = to_date(trade_day), []
        while len(out) < count:
            day -= datetime.timedelta(days=1)
            if self.is_trade_day(day):
                out.append(from_date(day))
        return out[::-1]


def to_date(n):
    return datetime.date(n // 10000, n // 100 % 100, n % 100)


def from_date(d):
    return d.year * 10000 + d.month * 100 + d.day


class Clock:
    """By default the seconds of trading since the simulator started (the trade day opens at
    the start and the lunch break takes no time); with wall_clock the local time of day."""

    def __init__(self, wall_clock, now=time.time, traded=0):
        self.wall_clock = wall_clock
        self.now = now
        self.start = now() - traded

    def seconds(self):
        if self.wall_clock:
            t = datetime.datetime.fromtimestamp(self.now())
            return t.hour * 3600 + t.minute * 60 + t.second
        return self.now() - self.start


# ---- answers -----------------------------------------------------------------------------------

class Exchange:
    """The market state that the server's answers read: markets, model and clock."""

    def __init__(self, tables, seed, rate, wall_clock, holiday_dir=None, today=None, now=time.time, start=None):
        self.markets = {}
        for code in ("1A", "1B"):
            if os.path.isdir(os.path.join(tables, "00" + code)):
                market = Market(tables, code)
                self.markets[market.service] = market
        first = next(iter(self.markets.values()))
        holiday = os.path.join(holiday_dir, "00" + first.code, "HOLIDAY_%s.TXT" % first.code) if holiday_dir else None
        self.calendar = Calendar(holiday)
        today = today or datetime.date.fromtimestamp(now())
        self.trade_day = from_date(self.calendar.latest(today))
        self.model = Model(seed, self.calendar, self.trade_day, rate)
        self.wall_clock = wall_clock
        # start: the time of day (seconds) the market clock shows when the simulator starts.
        traded = first.trading_seconds(start) if start is not None else 0
        self.clock = Clock(wall_clock, now, traded)

    def symbol(self, service, sid):
        market = self.markets.get(service)
        return market.symbols.get(sid) if market else None

    def trading_seconds(self, market):
        """Seconds of trading the market has done so far today."""
        if self.wall_clock:
            if from_date(datetime.date.fromtimestamp(self.clock.now())) != self.trade_day:
                return market.minutes_per_day * 60  # a day off: the latest trade day is over
            return market.trading_seconds(self.clock.seconds())
        return min(self.clock.seconds(), market.minutes_per_day * 60)

    def time_of_day(self, market):
        if self.wall_clock:
            return self.clock.seconds()
        return market.time_of(self.trading_seconds(market))

    def status(self, market):
        """(text, date, time, state): 2 while trading, 1 in the lunch break or before the open, 0 after the close."""
        seconds = self.time_of_day(market)
        done = self.trading_seconds(market)
        if done >= market.minutes_per_day * 60:
            return "收市", self.trade_day, hms(min(seconds, market.periods[-1][1] * 60)), 0
        if any(first * 60 <= seconds < last * 60 for first, last in market.periods):
            return "交易中", self.trade_day, hms(seconds), 2
        return "休市", self.trade_day, hms(seconds), 1

    def before_open(self, market):
        return self.wall_clock and self.status(market)[3] == 1 and self.trading_seconds(market) == 0

    def ticks(self, symbol):
        if self.before_open(symbol.market):
            return []
        return self.model.ticks_until(symbol, self.trading_seconds(symbol.market))

    def day_ticks(self, symbol, day):
        """The ticks of a day as rows: the trade day's so far, an earlier day's whole; None for a
        day the market did not trade (or has not yet)."""
        if day == self.trade_day:
            return self.ticks(symbol)
        return self.model.earlier_ticks(symbol, day) if day < self.trade_day else None

    def ranking(self, market, rank_id):
        """The stocks of a ranking, first first: [(service, id)]; empty for a ranking the server
        does not compute, and before the first trade."""
        if rank_id not in RANKINGS or self.before_open(market):
            return []
        done = self.trading_seconds(market)
        figures = []
        for symbol in market.symbols.values():
            if symbol.is_index:
                continue
            amount, net, large, last = self.model.traded(symbol, done)
            figure = {"Rank_SuperTurn": large, "Rank_BigBuyTurn": net,
                      "Rank_BigTurn": amount if last > self.model.previous_close(symbol) else 0.0}[rank_id]
            if figure > 0:
                figures.append((-figure, symbol.id))
        return [(market.service, sid) for _, sid in sorted(figures)[:RANK_SIZE]]

    def quote(self, symbol):
        """The symbol's real-time values now: the last tick, or the previous close before the first."""
        return self.quote_and_count(symbol)[0]

    def quote_and_count(self, symbol):
        """The symbol's real-time values and the number of ticks they stand for (0 before the
        first), both of one reading of the clock: a tick falling between two readings would
        have the record of one count sent under the other's."""
        reference = self.model.reference(symbol)
        if not self.before_open(symbol.market):
            tick, k = self.model.last_tick(symbol, self.trading_seconds(symbol.market))
            return {**tick, **self.model.book(symbol, tick, k), **reference}, k
        prev = self.model.previous_close(symbol)
        return {PREV_CLOSE: prev, DATE: self.trade_day, TRADE_DATE: self.trade_day, **reference}, 0

    def active_items(self, symbol):
        """The market's real-time layout less the items the model does not make (the terminal
        derives those itself, and a zero sent in their place would overwrite what it derived)."""
        layout = symbol.market.layout("ACTIVEMEMORY", symbol)
        return [i for i in layout if i in MADE_ITEMS] or [LAST, PREV_CLOSE, TIME, VOLUME, AMOUNT]

    def memory_record(self, symbol, items=None):
        items = items or self.active_items(symbol)
        return items, record_set(items, [self.quote(symbol)], symbol.digits)


def minute_history_days(exchange, symbol, kind, count, from_date_):
    """The earlier days a minute history answer holds, whole days only (a client keeps nothing
    else): of the last MINUTE_DAYS, those from a date, or as many as a count of bars needs."""
    days = exchange.model.daily_bars(symbol)[-MINUTE_DAYS:]
    if from_date_:
        return [d for d in days if d[DATE] >= from_date_]
    if count:
        per_day = minute_bars_per_day(symbol.market, kind)
        return days[-((count + per_day - 1) // per_day):]
    return days


def minute_bars_per_day(market, kind):
    return market.minutes_per_day if kind == "1" else (market.minutes_per_day + 4) // 5


def build_history(exchange, symbol, kind, multiplier, count, from_date_, layout_name):
    """The bars of one history type: daily from the model, weeks and months folded from them,
    one- and five-minute bars of the earlier days made inside their daily bars."""
    model = exchange.model
    if kind in ("1", "5"):
        bars = []
        for day in minute_history_days(exchange, symbol, kind, count, from_date_):
            minutes = model.earlier_minute_bars(symbol, day)
            bars += fold(minutes, lambda b: b["minute"] // 5) if kind == "5" else minutes
        return bars
    bars = [dict(b) for b in model.daily_bars(symbol)]
    if kind == "W":
        bars = fold(bars, lambda b: to_date(b[DATE]).isocalendar()[:2])
    elif kind == "M":
        bars = fold(bars, lambda b: b[DATE] // 100)
    elif kind != "D":
        return []
    if from_date_:
        bars = [b for b in bars if b[DATE] >= from_date_]
    elif count:
        bars = bars[-count:]
    return bars


def fold(bars, key):
    out, last_key = [], None
    for b in bars:
        k = key(b)
        if out and k == last_key:
            bar = out[-1]
            bar[HIGH] = max(bar[HIGH], b[HIGH])
            bar[LOW] = min(bar[LOW], b[LOW])
            for item in (CLOSE, LAST, INDEX_VALUE, DATE, TIME):
                if item in b:
                    bar[item] = b[item]
            if "cumulative" in b or MINUTE_INDEX in b:
                bar[VOLUME], bar[AMOUNT] = b[VOLUME], b[AMOUNT]
            else:
                bar[VOLUME] += b[VOLUME]
                bar[AMOUNT] += b[AMOUNT]
        else:
            out.append(dict(b))
        last_key = k
    return out


# ---- request bodies and their answers ----------------------------------------------------------

class Reader:
    def __init__(self, body):
        self.body, self.at = body, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.body, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def text(self):
        n = self.take("B")
        if self.at + n > len(self.body):
            raise ValueError("short text")
        t = self.body[self.at:self.at + n]
        self.at += n
        return t

    def symbols(self):
        count = self.take("H")
        if count & 0x8000:
            raise ValueError("symbol count with its top bit set")
        return [(self.take("B"), self.text().decode("latin-1")) for _ in range(count)]


def text(value):
    raw = value.encode("gbk") if isinstance(value, str) else value
    return bytes([len(raw[:255])]) + raw[:255]


def symbol_vector(symbols):
    return struct.pack("<H", len(symbols)) + b"".join(bytes([s]) + text(i) for s, i in symbols)


def status_body(status):
    words, day, hhmmss, state = status
    return text(words) + struct.pack("<IIBI", day, hhmmss, state, 0)


def with_changes(quote):
    """The quote with the changes a list sorts by (change, change percent, amplitude), which a
    server answers for a whole list: a zero in their place would show and sort as no change."""
    last = quote.get(LAST) or quote.get(INDEX_VALUE)
    prev = quote.get(PREV_CLOSE)
    if not last or not prev:
        return quote
    out = dict(quote)
    out[CHANGE] = last - prev
    out[CHANGE_PERCENT] = (last - prev) / prev * 100
    if quote.get(HIGH) and quote.get(LOW):
        out[AMPLITUDE] = (quote[HIGH] - quote[LOW]) / prev * 100
    return out


def rank_body(ranks):
    """Version 1, the count, then per stock 16 bytes: its service and its id, ended by zeros."""
    return struct.pack("<BH", 1, len(ranks)) + b"".join(
        bytes([service]) + sid.encode("latin-1")[:15].ljust(15, b"\0") for service, sid in ranks)


def rows_body(items, rows, digits):
    return b"".join(b"".join(encode_item(i, row.get(i, 0), digits) for i in items) for row in rows)


class Answers:
    """Turns one request into its answer: (function number, service, symbol, body) or None."""

    def __init__(self, exchange):
        self.ex = exchange
        self.handlers = {
            0x2040: self.memory, 0x2042: self.multi_memory, 0x2044: self.tick_file,
            0x2048: self.history, 0x204A: self.min_file, 0x204C: self.tmk_file,
            0x204E: self.signal, 0x2050: self.empty_list, 0x2052: self.rank_list,
            0x2F40: self.market_status,
        }

    def answer(self, fn, service, symbol_id, body):
        handler = self.handlers.get(fn)
        if handler is None:
            return None
        return handler(fn, service, symbol_id, Reader(body))

    def memory(self, fn, service, symbol_id, r):
        layouts, out = [], [b"\x01"]
        for s, sid in r.symbols():
            symbol = self.ex.symbol(s, sid)
            if symbol is None:
                continue
            items = self.ex.active_items(symbol)
            if items not in layouts:
                layouts.append(items)
                out.append(b"I" + struct.pack("<HH", layouts.index(items), len(items)) + field_list(items))
            out.append(b"D" + struct.pack("<HB", layouts.index(items), s) + text(sid) +
                       rows_body(items, [self.ex.quote(symbol)], symbol.digits))
        return fn + 1, service, symbol_id, b"".join(out)

    def multi_memory(self, fn, service, symbol_id, r):
        asked = r.symbols()
        items = [r.take("H") for _ in range(r.take("H"))]
        flag = r.take("B")
        known = [(s, i) for s, i in asked if self.ex.symbol(s, i)]
        if not items:
            return None
        body = symbol_vector(known) + struct.pack("<IH", len(known), len(items)) + field_list(items)
        for s, i in known:
            symbol = self.ex.symbol(s, i)
            body += rows_body(items, [with_changes(self.ex.quote(symbol))], symbol.digits)
        return fn + 1, service, symbol_id, body + bytes([1 if flag else 0])

    def tick_file(self, fn, service, symbol_id, r):
        if r.take("B") != 0:
            return None
        day, count, from_time = r.take("IIIIII")[:3]
        symbol = self.ex.symbol(service, symbol_id)
        if symbol is None:
            return None
        items = symbol.market.layout("TICK", symbol)
        ticks = self.ex.day_ticks(symbol, day) or []
        sent = ticks
        if from_time:
            sent = [t for t in ticks if t[TIME] >= from_time]
        elif count:
            sent = ticks[-count:]
        first = ticks[0][TIME] if ticks else 0
        last = ticks[-1][TIME] if ticks else 0
        body = struct.pack("<BIBIII", 0, day, 1, first, last, len(ticks))
        body += record_set(items, [], symbol.digits) + record_set(items, sent, symbol.digits)
        return fn + 1, service, symbol_id, body

    def history(self, fn, service, symbol_id, r):
        if r.take("B") != 0:
            return None
        kind = chr(r.take("B"))
        multiplier = r.take("H") if kind in "UV" else 1
        count, from_date_ = r.take("II")
        symbol = self.ex.symbol(service, symbol_id)
        if symbol is None:
            return None
        layout = {"1": "HIS_1M", "5": "HIS_1M", "D": "HIS_DAILY", "W": "HIS_MDAY", "M": "HIS_MDAY"}.get(kind)
        if layout is None:
            return None
        items = symbol.market.layout(layout, symbol)
        whole = build_history(self.ex, symbol, kind, multiplier, 0, 0, layout)
        sent = build_history(self.ex, symbol, kind, multiplier, count, from_date_, layout)
        body = struct.pack("<BB", 0, ord(kind))
        if kind in "UV":
            body += struct.pack("<H", multiplier)
        if kind == "U":
            body += b"\0"
        first = whole[0][DATE] if whole else 0
        last = whole[-1][DATE] if whole else 0
        body += struct.pack("<BIII", 1, first, last, len(whole))
        body += record_set(items, [], symbol.digits) + record_set(items, sent, symbol.digits)
        return fn + 1, service, symbol_id, body + struct.pack("<I", 0)

    def min_file(self, fn, service, symbol_id, r):
        day, begin, end = r.take("III")
        symbol = self.ex.symbol(service, symbol_id)
        if symbol is None:
            return None
        items = [MINUTE_INDEX] + symbol.market.layout("MIN", symbol)
        bars = self.ex.model.minute_bars(symbol, self.ex.day_ticks(symbol, day) or [], day)
        bars = [b for b in bars if begin <= hms(b["start"]) <= end or begin <= b[TIME] <= end]
        body = struct.pack("<III", day, begin, end) + record_set(items, bars, symbol.digits)
        return fn + 1, service, symbol_id, body

    def tmk_file(self, fn, service, symbol_id, r):
        day = r.take("I")
        symbol = self.ex.symbol(service, symbol_id)
        if symbol is None:
            return None
        items = [i for i in symbol.market.layout("HIS_1M", symbol) if i != DATE]
        bars = self.ex.model.minute_bars(symbol, self.ex.ticks(symbol)) if day == self.ex.trade_day else []
        rows = [{**b, TIME: hms(b["start"] + 60)} for b in bars]
        return fn + 1, service, symbol_id, struct.pack("<I", day) + record_set(items, rows, symbol.digits)

    def signal(self, fn, service, symbol_id, r):
        day = r.take("I")
        return fn + 1, service, symbol_id, struct.pack("<IHI", day, 1, 0) + field_list([TIME])

    def empty_list(self, fn, service, symbol_id, r):
        return fn + 1, service, symbol_id, struct.pack("<BH", 1, 0)

    def rank_list(self, fn, service, symbol_id, r):
        market = self.ex.markets.get(service)
        ranks = self.ex.ranking(market, symbol_id) if market else []
        return fn + 1, service, symbol_id, rank_body(ranks)

    def rank_broadcast(self, market, rank_id):
        """A ranking the server sends again (0x200C)."""
        return 0x200C, market.service, rank_id, rank_body(self.ex.ranking(market, rank_id))

    def market_status(self, fn, service, symbol_id, r):
        market = self.ex.markets.get(service)
        if market is None:
            return fn + 1, service, symbol_id, struct.pack("<H", 0)
        return fn + 1, service, symbol_id, struct.pack("<H", 1) + status_body(self.ex.status(market))

    def broadcast(self, symbol, quote=None):
        """The real-time record of a symbol (0x2000): of the given quote, or of now."""
        items = self.ex.active_items(symbol)
        body = struct.pack("<BH", 1, len(items)) + field_list(items)
        quote = quote if quote is not None else self.ex.quote(symbol)
        return 0x2000, symbol.market.service, symbol.id, body + rows_body(items, [quote], symbol.digits)

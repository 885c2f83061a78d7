#!/usr/bin/python3
"""Quote-server peer for tests: a login server, a data server and a control port on loopback.

Written from the wire descriptions alone, so that a misreading in the client's codecs shows up
as a disagreement. Prints "PORTS <login> <data> <control>" on stdout once listening; a test
scripts it over the control connection, one command per line (texts travel as hex), each
answered by zero or more data lines and then "OK" or "ERR <why>".

With --market it is the quote server of a simulated market instead (market.py): the login server
listens on --port, any user and password log on, and the control connection answers "stats".
"""

import argparse
import base64
import os
import platform
import select
import socket
import struct
import sys
import threading
import time
import zlib

# The cipher library's loader asks platform.architecture(), which runs file(1) on the interpreter:
# a process at every peer start for an answer this interpreter already knows.
platform.architecture = lambda *args, **kwargs: ("%dbit" % (struct.calcsize("P") * 8), "ELF")
from Cryptodome.Cipher import DES

import market

MAGIC = b"SF"
MAX_FRAME = 1460


# ---- "SF" frames ----------------------------------------------------------------------------

def compose(fn, seq, service, symbol, payload, uncompressed=0, logon_id=0):
    """Cuts one message into frames of at most 1460 bytes, segments 1, 2, ... (127 wraps to 0)."""
    head = 21 + len(symbol)
    frames = []
    rest = payload
    segment = 1
    while True:
        piece = rest if head + len(rest) <= MAX_FRAME else rest[:MAX_FRAME - head]
        rest = rest[len(piece):]
        seg = segment | (0x80 if not rest else 0)
        frames.append(struct.pack("<2sHHIBIIB", MAGIC, head + len(piece), fn, seq, seg,
                                  uncompressed, logon_id, service) + symbol + b"\0" + piece)
        segment = 0 if segment == 127 else segment + 1
        if not rest:
            return frames


class Reassembler:
    """Finds frames in a byte stream and joins the segments of one message."""

    def __init__(self):
        self.buf = b""
        self.parts = []
        self.seq = None
        self.expect = None

    def feed(self, data):
        self.buf += data
        out = []
        while True:
            at = self.buf.find(MAGIC)
            if at < 0:
                self.buf = self.buf[-1:]
                return out
            self.buf = self.buf[at:]
            if len(self.buf) < 21:
                return out
            nul = self.buf.find(b"\0", 20)
            length = struct.unpack_from("<H", self.buf, 2)[0]
            end_of_symbol = nul if nul >= 0 else len(self.buf)
            if length < end_of_symbol + 1 or length > MAX_FRAME:
                self.buf = self.buf[4:]
                continue
            if nul < 0 or len(self.buf) < length:
                return out
            frame, self.buf = self.buf[:length], self.buf[length:]
            message = self._segment(frame, nul)
            if message:
                out.append(message)

    def _segment(self, frame, nul):
        _, _, fn, seq, seg, unc, logon, service = struct.unpack_from("<2sHHIBIIB", frame)
        if self.seq != seq:
            self.parts, self.expect, self.seq = [], None, seq
        number = seg & 0x7F
        if self.expect is None:
            if number != 1:
                return None
            self.expect = 1
        if number != self.expect:
            self.parts, self.expect, self.seq = [], None, None
            return None
        self.parts.append(frame[nul + 1:])
        self.expect = 0 if self.expect == 127 else self.expect + 1
        if not seg & 0x80:
            return None
        payload = b"".join(self.parts)
        self.parts, self.expect, self.seq = [], None, None
        return {"fn": fn, "seq": seq, "unc": unc, "logon": logon, "service": service,
                "symbol": frame[20:nul], "payload": payload}


# ---- body fields ----------------------------------------------------------------------------

def text(b):
    b = b[:255]
    return bytes([len(b)]) + b


def read_text(body, at):
    n = body[at]
    if at + 1 + n > len(body):
        raise ValueError("short text")
    return body[at + 1:at + 1 + n], at + 1 + n


def strtokey(data, start, mul, add):
    """Folds a text (its terminating zero included) into the starting key bytes."""
    key = bytearray(start)
    for c in data + b"\0":
        for i in range(len(key)):
            prev = key[i - 1] if i > 0 else key[-1]
            v = ((prev ^ key[i] ^ c) * mul + add) & 0xFF
            key[i] = ((v << 4) | (v >> 4)) & 0xFF
    return bytes(key)


def pad(data):
    p = 8 - len(data) % 8
    return data + bytes([p]) * p


def unpad(data):
    p = data[-1]
    if not 1 <= p <= 8:
        raise ValueError("bad padding")
    return data[:-p]


def read_symbols(body, at):
    """u16 count (top bit clear), then per symbol a service byte and a text."""
    count = struct.unpack_from("<H", body, at)[0]
    if count & 0x8000:
        raise ValueError("symbol count with its top bit set")
    at += 2
    out = []
    for _ in range(count):
        service = body[at]
        symbol, at = read_text(body, at + 1)
        out.append("%02X:%s" % (service, symbol.hex() or "-"))
    return out, at


def decode_session(m):
    """One line for a registration request (0x146) or a client operation log (0x1FE)."""
    body = m["payload"]
    head = "%d %d %s" % (m["seq"], m["service"], m["symbol"].hex() or "-")
    try:
        if m["fn"] == 0x146:
            added, at = read_symbols(body, 0)
            removed, at = read_symbols(body, at)
            return "REG %s %d %d %s %s" % (head, len(added), len(removed), ",".join(added) or "-",
                                           ",".join(removed) or "-")
        texts = []
        at = 0
        for i in range(3):
            if i == 2:
                code = struct.unpack_from("<H", body, at)[0]
                at += 2
            t, at = read_text(body, at)
            texts.append(t.hex() or "-")
        n = struct.unpack_from("<I", body, at)[0]
        at += 4
        m_len, data = 0, b""
        if n:
            m_len = struct.unpack_from("<I", body, at)[0]
            at += 4
            if m_len:
                data = zlib.decompress(body[at:at + m_len])
                if len(data) != n:
                    raise ValueError("unpacked %d bytes, announced %d" % (len(data), n))
            else:
                data = body[at:at + n]
                if len(data) != n:
                    raise ValueError("short plain data")
        return "OPLOG %s %s %s %d %s %d %d %s" % (head, texts[0], texts[1], code, texts[2], n, m_len,
                                                  data.hex() or "-")
    except (ValueError, IndexError, struct.error, zlib.error) as e:
        return "BAD %s %s" % (head, str(e).replace(" ", "_"))


# ---- the peer -------------------------------------------------------------------------------

class Peer:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Condition()
        self.requests = []         # every message received, in order
        self.answers = {}          # request function number -> (reply function number, payload)
        self.opts = {
            "nms_refuse": None,    # (code, text)
            "logon_refuse": None,
            "alive_refuse": None,
            "logon_bad_body": False,
            "drop_after": 0,       # close a data connection on its Nth message, unanswered
            "close_after_logon": False,  # close every data connection right after its logon reply
            "stall": False,        # answer nothing
            "trickle": None,       # (bytes, seconds): every message in pieces that size, that far apart
            "logon_id": 0x1234567,
            "message": b"welcome",
            "highest": b"9.9.9",
            "data_address": None,  # what the login server names; default: our data port
        }
        self.data_conns = []
        self.listeners = {}
        ports = self._listen_ports()
        for name in ("login", "data", "control"):
            self.listeners[name] = self._listen(ports[name])
        self.data_port = self.listeners["data"].getsockname()[1]

    def _listen_ports(self):
        return {"login": 0, "data": 0, "control": 0}

    @staticmethod
    def _listen(port):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("127.0.0.1", port))
        s.listen(16)
        return s

    def ports(self):
        return [self.listeners[n].getsockname()[1] for n in ("login", "data", "control")]

    def serve(self):
        for name in ("login", "data", "control"):
            threading.Thread(target=self._accept, args=(name, self.listeners[name]), daemon=True).start()

    def _accept(self, name, listener):
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            target = self._control if name == "control" else self._server
            threading.Thread(target=target, args=(name, conn), daemon=True).start()

    # -- login and data connections --

    def _send(self, conn, fn, seq, service, symbol, payload, compress=False, announce=None, chunk=0):
        unc = 0
        if compress:
            unc = len(payload)
            payload = zlib.compress(payload)
        if announce is not None:
            unc = announce
        data = b"".join(compose(fn, seq, service, symbol, payload, unc))
        pause = 0.001
        if self.opts["trickle"] and not chunk:
            chunk, pause = self.opts["trickle"]
        if chunk:
            for i in range(0, len(data), chunk):
                conn.sendall(data[i:i + chunk])
                time.sleep(pause)
        else:
            conn.sendall(data)

    def _server(self, name, conn):
        if name == "data":
            with self.lock:
                self.data_conns.append(conn)
        reader = Reassembler()
        count = 0
        try:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                for m in reader.feed(data):
                    count += 1
                    m = self._record(name, m)
                    # The Nth message is the last one taken: the connection ends without its answer.
                    if name == "data" and self.opts["drop_after"] and count >= self.opts["drop_after"]:
                        raise OSError("drop")
                    if not self.opts["stall"]:
                        self._answer(name, conn, m)
                    if name == "data" and self.opts["close_after_logon"] and m["fn"] == 0x140:
                        raise OSError("closed after the logon")
        except OSError:
            pass
        finally:
            with self.lock:
                if conn in self.data_conns:
                    self.data_conns.remove(conn)
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()

    def _record(self, name, m):
        m = dict(m, conn=name, logon_text=b"")
        if m["fn"] == 0x140:
            try:
                sealed = base64.b64decode(read_text(m["payload"], 0)[0], validate=True)
                clear = DES.new(self.args.req_key, DES.MODE_CBC, self.args.req_iv).decrypt(sealed)
                m["logon_text"] = unpad(clear)
            except (ValueError, IndexError):
                m["logon_text"] = b"<undecipherable>"
        with self.lock:
            self.requests.append(m)
            self.lock.notify_all()
        return m

    def _answer(self, name, conn, m):
        fn, seq = m["fn"], m["seq"]
        o = self.opts
        if name == "login" and fn == 0x150:
            if o["nms_refuse"]:
                code, why = o["nms_refuse"]
                body = struct.pack("<I", code) + text(why) + text(o["highest"])
            else:
                address = o["data_address"] or ("127.0.0.1:%d" % self.data_port).encode()
                body = struct.pack("<I", 0) + text(address) + text(b"second") + text(o["highest"])
            self._send(conn, 0x151, seq, 0, b"", body)
        elif name == "data" and fn == 0x140:
            if o["logon_refuse"]:
                code, why = o["logon_refuse"]
                body = struct.pack("<I", code) + text(why) + struct.pack("<I", 0) + text(b"") + text(b"")
            else:
                fields = dict(line.split(b"=", 1) for line in m["logon_text"].split(b"\n") if b"=" in line)
                user = fields.get(b"UID", b"")
                iv = strtokey(user, self.args.rep_seed, self.args.fold_mul, self.args.fold_add)
                sealed = DES.new(self.args.rep_key, DES.MODE_CBC, iv).encrypt(pad(b"OK " + user))
                seal = base64.b64encode(sealed)
                if o["logon_bad_body"]:
                    seal = b"!not base64!"
                body = (struct.pack("<I", 0) + struct.pack("<I", o["logon_id"]) + text(seal) +
                        text(o["message"]))
            self._send(conn, 0x141, seq, 0, b"", body)
        elif name == "data" and fn == 0x144:
            if o["alive_refuse"]:
                code, why = o["alive_refuse"]
                body = struct.pack("<I", code) + text(why)
            else:
                body = struct.pack("<I", 0)
            self._send(conn, 0x145, seq, 0, b"", body)
        elif name == "data" and fn in self.answers:
            reply_fn, payload, compress = self.answers[fn]
            self._send(conn, reply_fn, seq, m["service"], m["symbol"], payload, compress)

    # -- control --

    def _control(self, _name, conn):
        f = conn.makefile("rwb")
        for line in f:
            words = line.decode().split()
            if not words:
                continue
            try:
                out = self._command(words)
                for o in out:
                    f.write(o.encode() + b"\n")
                f.write(b"OK\n")
            except Exception as e:  # any fault of a command is the test's to see
                f.write(("ERR %s\n" % str(e).replace("\n", " ")).encode())
            f.flush()
            if words[0] == "quit":
                os._exit(0)

    def _command(self, w):
        cmd = w[0]
        h = bytes.fromhex
        if cmd == "set":
            key = w[1]
            if key in ("nms_refuse", "logon_refuse", "alive_refuse"):
                code = int(w[2], 0)
                self.opts[key] = (code, h(w[3]) if len(w) > 3 and w[3] != "-" else b"") if code else None
            elif key in ("logon_bad_body", "stall", "close_after_logon"):
                self.opts[key] = w[2] == "1"
            elif key in ("drop_after", "logon_id"):
                self.opts[key] = int(w[2], 0)
            elif key == "trickle":  # set trickle <bytes> <ms>; 0 bytes sends whole messages again
                self.opts[key] = (int(w[2]), int(w[3]) / 1000.0) if int(w[2]) > 0 else None
            elif key in ("message", "highest", "data_address"):
                self.opts[key] = h(w[2]) if len(w) > 2 and w[2] != "-" else b""
            else:
                raise ValueError("unknown option " + key)
            return []
        if cmd == "seed":  # seed <request fn> <reply fn> <payload hex> [compress]
            self.answers[int(w[1], 0)] = (int(w[2], 0), h(w[3]) if w[3] != "-" else b"",
                                          len(w) > 4 and w[4] == "1")
            return []
        # send fn service symbolhex payloadhex [compress=1] [announce=N] [count=N] [chunk=N] [numbered=1]
        # numbered=1 appends each message's place in the burst (0, 1, ...) to its symbol; cut=N
        # sends only the first N bytes of one message, as a server that stops in mid-frame.
        if cmd == "send":
            opts = dict(x.split("=") for x in w[5:])
            symbol = h(w[3]) if w[3] != "-" else b""
            payload = h(w[4]) if w[4] != "-" else b""
            with self.lock:
                conns = list(self.data_conns)
            if not conns:
                raise ValueError("no data connection")
            if "cut" in opts:
                data = b"".join(compose(int(w[1], 0), 0x10000, int(w[2], 0), symbol, payload))
                conns[-1].sendall(data[:int(opts["cut"])])
                return []
            announce = int(opts["announce"]) if "announce" in opts else None
            numbered = opts.get("numbered") == "1"
            for i in range(int(opts.get("count", "1"))):
                named = symbol + str(i).encode() if numbered else symbol
                self._send(conns[-1], int(w[1], 0), 0x10000 + i, int(w[2], 0), named, payload,
                           opts.get("compress") == "1", announce, int(opts.get("chunk", "0")))
            return []
        if cmd == "drop":
            with self.lock:
                conns = list(self.data_conns)
            for c in conns:
                try:
                    c.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            return []
        if cmd == "data_listen":  # 0 refuses data connections, 1 listens again on the same port
            if w[1] == "0":
                # shutdown wakes the accepting thread and stops listening; close alone would not
                try:
                    self.listeners["data"].shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                self.listeners["data"].close()
            else:
                self.listeners["data"] = self._listen(self.data_port)
                threading.Thread(target=self._accept, args=("data", self.listeners["data"]), daemon=True).start()
            return []
        if cmd == "wait":  # wait <count> <ms>: until that many messages arrived
            deadline = time.monotonic() + int(w[2]) / 1000.0
            with self.lock:
                while len(self.requests) < int(w[1]):
                    left = deadline - time.monotonic()
                    if left <= 0:
                        raise ValueError("timeout with %d messages" % len(self.requests))
                    self.lock.wait(left)
            return []
        if cmd == "requests":
            with self.lock:
                reqs = list(self.requests)
            return ["REQ %s %d %d %d %d %d %s %s %s" % (
                m["conn"], m["fn"], m["seq"], m["unc"], m["logon"], m["service"],
                m["symbol"].hex() or "-", m["payload"].hex() or "-", m["logon_text"].hex() or "-")
                for m in reqs]
        if cmd == "decoded":  # the registration requests and client operation logs, decoded
            with self.lock:
                reqs = list(self.requests)
            return [decode_session(m) for m in reqs if m["fn"] in (0x146, 0x1FE)]
        if cmd == "quit":
            return []
        raise ValueError("unknown command " + cmd)


# ---- market mode ----------------------------------------------------------------------------

# The client's logon keys when its QVSOCK.INI [LOGON] names none; a site that changes them starts
# the simulator with the same values.
CLIENT_KEYS = {
    "req_key": "3A71C4195EB208D6", "req_iv": "924F1DE8376AC50B",
    "rep_key": "6CD3288F41FA157E", "rep_seed": "B7045BE19C2376AD",
    "fold_mul": "0x9D", "fold_add": "0x5B",
}

# Market news comes on news service 1; a company's news on the news service of its market's id
# (where the terminal's headline list of a symbol looks). Categories as the NEWS_ files name them.
NEWS_SERVICE = 1
COMPANY_NEWS, MARKET_NEWS = 1, 2
HEADLINES = [
    ("%s公布季度经营数据", "%s今日发布公告，本季度营业收入与上年同期相比保持增长，公司表示将继续加大研发投入。"),
    ("%s获得新订单", "%s公告称近日签订重要销售合同，合同金额约占公司上年营业收入的百分之十二。"),
    ("%s股东大会通过分红方案", "%s股东大会审议通过年度利润分配方案，每十股派发现金红利二元。"),
    ("%s成交活跃 换手率居前", "%s今日交投活跃，成交金额较前一交易日明显放大，换手率位居市场前列。"),
]
MARKET_HEADLINES = [
    ("两市成交温和放大", "今日沪深两市成交金额较前一交易日温和放大，多数行业板块收涨。"),
    ("交易所发布市场运行周报", "交易所发布上周市场运行情况，市场整体运行平稳，投资者交易活跃度保持稳定。"),
]


def shipped_version(sys_dir):
    try:
        with open(os.path.join(sys_dir, "Version.ini"), "rb") as f:
            for line in f.read().decode("gbk", "replace").splitlines():
                key, _, value = line.partition("=")
                if key.strip().upper() == "VERSION":
                    return value.strip().encode()
    except OSError:
        pass
    return b""


class MarketPeer(Peer):
    """The quote server of a simulated market: any user and password log on, registered symbols
    get a real-time record every few seconds, history and the day's intraday data on request."""

    def __init__(self, args, exchange):
        self.exchange = exchange
        self.answers_of = market.Answers(exchange)
        self.send_locks = {}
        self.registered = {}   # data connection -> set of (service, symbol id)
        self.sent_at = {}      # (connection, service, symbol id) -> the tick count last sent
        self.ranks_sent = {}   # (connection, service, rank id) -> the body of the ranking last sent
        self.quotes_sent = 0
        self.headlines = []    # (date, sequence, time, headline, story)
        super().__init__(args)
        # Offers no update: the highest version is the shipped one.
        self.opts["highest"] = shipped_version(args.holidays)
        self.opts["message"] = "欢迎使用模拟行情".encode("gbk")

    def _listen_ports(self):
        return {"login": self.args.port, "data": self.args.data_port, "control": self.args.control_port}

    def _send(self, conn, fn, seq, service, symbol, payload, compress=False, announce=None, chunk=0):
        with self.lock:
            guard = self.send_locks.setdefault(conn, threading.Lock())
        with guard:
            super()._send(conn, fn, seq, service, symbol, payload, compress, announce, chunk)

    def _record(self, name, m):
        m = super()._record(name, m)
        with self.lock:
            del self.requests[:-1000]  # a long session keeps only the latest requests
        return m

    def _answer(self, name, conn, m):
        fn = m["fn"]
        if name != "data" or fn in (0x140, 0x144):
            return super()._answer(name, conn, m)
        if fn == 0x146:
            self._register(conn, m["payload"])
            return None
        if fn == 0x3040:
            return self._headline_list(conn, m)
        if fn == 0x3042:
            return self._story(conn, m)
        if fn == 0x2052:
            return self._ranking(conn, m)
        try:
            reply = self.answers_of.answer(fn, m["service"], m["symbol"].decode("latin-1"), m["payload"])
        except Exception as e:  # a request the simulator cannot answer stays unanswered, the session goes on
            print("quotesim: request 0x%X: %r" % (fn, e), file=sys.stderr)
            return None
        if reply:
            reply_fn, service, symbol, body = reply
            self._send(conn, reply_fn, m["seq"], service, symbol.encode("latin-1"), body, len(body) > 512)
        return None

    def _register(self, conn, body):
        r = market.Reader(body)
        added, removed = r.symbols(), r.symbols()
        with self.lock:
            mine = self.registered.setdefault(conn, set())
            mine.update(added)
            mine.difference_update(removed)

    # -- broadcasts --

    def run_market(self):
        last_status = {}
        next_news = time.monotonic() + 5
        next_ranks = time.monotonic() + self.args.rank_every
        while True:
            time.sleep(0.2)
            with self.lock:
                conns = [c for c in self.data_conns if c in self.registered]
                for c in list(self.registered):
                    if c not in self.data_conns:
                        del self.registered[c]
                for key in [k for k in self.ranks_sent if k[0] not in self.data_conns]:
                    del self.ranks_sent[key]
            for service, m in self.exchange.markets.items():
                status = self.exchange.status(m)
                if last_status.get(service, (None,) * 4)[3] != status[3]:
                    last_status[service] = status
                    for c in conns:
                        self._safe_send(c, 0x2F08, service, b"^MKTSTAT", market.status_body(status))
            for c in conns:
                self._send_quotes(c)
            if time.monotonic() >= next_ranks:
                next_ranks = time.monotonic() + self.args.rank_every
                for c in conns:
                    self._send_ranks(c)
            if time.monotonic() >= next_news:
                next_news = time.monotonic() + self.args.news_every
                self._new_headline(conns)

    def _send_quotes(self, conn):
        with self.lock:
            wanted = sorted(self.registered.get(conn, ()))
        for service, sid in wanted:
            symbol = self.exchange.symbol(service, sid)
            if symbol is None:
                continue
            quote, count = self.exchange.quote_and_count(symbol)
            key = (conn, service, sid)
            if not count or self.sent_at.get(key) == count:
                continue
            self.sent_at[key] = count
            fn, service, symbol_id, body = self.answers_of.broadcast(symbol, quote)
            if self._safe_send(conn, fn, service, symbol_id.encode(), body):
                with self.lock:
                    self.quotes_sent += 1

    def _ranking(self, conn, m):
        """A ranking asked for; the one sent again later only once it has changed."""
        reply_fn, service, rank_id, body = self.answers_of.answer(
            0x2052, m["service"], m["symbol"].decode("latin-1"), m["payload"])
        with self.lock:
            self.ranks_sent[(conn, service, rank_id)] = body
        self._send(conn, reply_fn, m["seq"], service, m["symbol"], body, len(body) > 512)

    def _send_ranks(self, conn):
        """A registered ranking again, when it changed since it was last sent on the connection."""
        with self.lock:
            wanted = sorted(k for k in self.registered.get(conn, ()) if k[1] in market.RANKINGS)
        for service, rank_id in wanted:
            where = self.exchange.markets.get(service)
            if where is None:
                continue
            fn, service, symbol_id, body = self.answers_of.rank_broadcast(where, rank_id)
            key = (conn, service, rank_id)
            with self.lock:
                if body == self.ranks_sent.get(key, body):
                    continue  # unchanged, or never asked for: the store would not take it
                self.ranks_sent[key] = body
            self._safe_send(conn, fn, service, symbol_id.encode(), body)

    def _safe_send(self, conn, fn, service, symbol, body):
        try:
            self._send(conn, fn, 0, service, symbol, body)
            return True
        except OSError:
            return False

    # -- news --

    def _new_headline(self, conns):
        """Every other headline is market news, naming no symbol (the first among them); the rest
        are company news about one stock."""
        ex = self.exchange
        stocks = [s for m in ex.markets.values() for s in m.symbols.values() if not s.is_index]
        r = market.rng_for(self.args.seed, "news", len(self.headlines))
        first = next(iter(ex.markets.values()))
        if len(self.headlines) % 2 == 0:
            symbol, category = None, MARKET_NEWS
            title, story = r.choice(MARKET_HEADLINES)
        else:
            symbol, category = r.choice(stocks), COMPANY_NEWS
            title, story = r.choice(HEADLINES)
            title, story = title % symbol.name, story % symbol.name
        entry = (ex.trade_day, len(self.headlines) + 1, market.hms(ex.time_of_day(first)),
                 symbol, title, story, category)
        with self.lock:
            self.headlines.append(entry)
        record = self._headline_fields() + self._headline_record(entry)
        for c in conns:
            self._safe_send(c, 0x3002, self._news_service(entry), b"", struct.pack("<H", 8) + record)
            self._safe_send(c, 0x3004, self._news_service(entry), b"", self._story_body(entry))

    @staticmethod
    def _news_service(entry):
        return entry[3].market.service if entry[3] else NEWS_SERVICE

    @staticmethod
    def _headline_fields():
        widths = [(1, 4), (2, 4), (3, 4), (4, 2), (5, 2), (6, 1), (7, 6), (8, 255)]
        return b"".join(struct.pack("<HB", item, width) for item, width in widths)

    @staticmethod
    def _headline_record(entry):
        day, seq, hhmmss, symbol, title, _, category = entry
        service, sid = (symbol.market.service, symbol.id.encode()) if symbol else (0, b"")
        return (struct.pack("<IIIHHB", day, seq, hhmmss, category, 0, service) +
                sid.ljust(6, b"\0")[:6] + title.encode("gbk").ljust(255, b"\0")[:255])

    @staticmethod
    def _story_body(entry):
        story = entry[5].encode("gbk")
        return struct.pack("<III", entry[0], entry[1], len(story)) + story

    @staticmethod
    def _answers_list(entry, news, day, category, service, sid):
        """Whether a headline belongs to the list a request names: of its news service; by symbol
        (category 0xFFFF), every categorised headline (category 0) or one category; of one date,
        or any (0)."""
        if MarketPeer._news_service(entry) != news or (day != 0 and entry[0] != day):
            return False
        if category == 0xFFFF:
            return entry[3] is not None and (entry[3].market.service, entry[3].id) == (service, sid)
        return entry[6] != 0 if category == 0 else entry[6] == category

    def _headline_list(self, conn, m):
        r = market.Reader(m["payload"])
        try:
            day, category, _, service = r.take("IHHB")
            sid = r.text().decode("latin-1")
        except (struct.error, ValueError):
            return None  # a short request stays unanswered
        with self.lock:
            entries = [e for e in self.headlines
                       if self._answers_list(e, m["service"], day, category, service, sid)]
        body = m["payload"] + struct.pack("<HI", 8, len(entries)) + self._headline_fields()
        body += b"".join(self._headline_record(e) for e in entries)
        self._send(conn, 0x3041, m["seq"], m["service"], m["symbol"], body, len(body) > 512)

    def _story(self, conn, m):
        day, seq = struct.unpack_from("<II", m["payload"])
        with self.lock:
            entries = [e for e in self.headlines
                       if e[0] == day and e[1] == seq and self._news_service(e) == m["service"]]
        if entries:
            self._send(conn, 0x3043, m["seq"], m["service"], m["symbol"], self._story_body(entries[0]))

    def _command(self, w):
        if w[0] == "registered":  # the registered symbols, one "service:id" a line
            with self.lock:
                symbols = set().union(*self.registered.values()) if self.registered else set()
            return ["%02X:%s" % s for s in sorted(symbols)]
        if w[0] == "stats":
            with self.lock:
                registered = set()
                for symbols in self.registered.values():
                    registered.update(s for s in symbols if s[1] and not s[1].startswith("^"))
                return ["STATS registered=%d quotes=%d connections=%d headlines=%d" % (
                    len(registered), self.quotes_sent, len(self.data_conns), len(self.headlines))]
        return super()._command(w)


def main():
    # Taken first: a parent that ended while the peer started would leave its adopter taken for it.
    parent = os.getppid()
    p = argparse.ArgumentParser()
    hex8 = lambda s: bytes.fromhex(s) if len(s) == 16 else (_ for _ in ()).throw(ValueError(s))
    number = lambda s: int(s, 0)
    p.add_argument("--market", action="store_true", help="simulate a market instead of being scripted")
    p.add_argument("--req-key", type=hex8)
    p.add_argument("--req-iv", type=hex8)
    p.add_argument("--rep-key", type=hex8)
    p.add_argument("--rep-seed", type=hex8)
    p.add_argument("--fold-mul", type=number)
    p.add_argument("--fold-add", type=number)
    p.add_argument("--report-fd", type=int, default=1, help="where the ports line goes")
    p.add_argument("--port", type=int, default=0, help="market mode: the login server's port")
    p.add_argument("--data-port", type=int, default=0)
    p.add_argument("--control-port", type=int, default=0)
    here = os.path.dirname(os.path.abspath(__file__))
    dist = os.path.normpath(os.path.join(here, "..", "..", "..", "dist"))
    p.add_argument("--tables", default=os.path.join(dist, "tables"), help="the markets' readable tables")
    p.add_argument("--holidays", default=os.path.join(dist, "Sys"), help="the shipped Sys folder: the markets' HOLIDAY files and Version.ini")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--rate", type=float, default=1.0, help="real-time records per symbol every 3 s")
    p.add_argument("--wall-clock", action="store_true", help="trade by the local clock")
    p.add_argument("--start", default="09:30", help="the market clock's time at start (HH:MM[:SS])")
    p.add_argument("--news-every", type=float, default=180.0, help="seconds between headlines")
    p.add_argument("--rank-every", type=float, default=30.0,
                   help="seconds between the rankings sent again to those that registered them")
    p.add_argument("--stay", action="store_true", help="keep running when the parent ends")
    p.add_argument("--trickle", metavar="BYTES:MS", help="send every message in pieces of BYTES, MS apart")
    args = p.parse_args()
    for key, value in CLIENT_KEYS.items():
        if getattr(args, key) is None:
            if not args.market:
                p.error("--%s is required" % key.replace("_", "-"))
            setattr(args, key, hex8(value) if len(value) == 16 else number(value))
    if args.market:
        if args.rate <= 0:
            p.error("--rate must be positive")
        exchange = market.Exchange(args.tables, args.seed, args.rate, args.wall_clock, args.holidays,
                                   start=market.seconds_of_day(args.start))
        peer = MarketPeer(args, exchange)
        threading.Thread(target=peer.run_market, daemon=True).start()
    else:
        peer = Peer(args)
    if args.trickle:
        peer._command(["set", "trickle"] + args.trickle.split(":", 1))
    peer.serve()
    with os.fdopen(args.report_fd, "w") as report:
        report.write("PORTS %d %d %d\n" % tuple(peer.ports()))
    # Ends with the test that started it, even when the test dies without saying quit.
    while True:
        time.sleep(0.2)
        if not args.stay and os.getppid() != parent:
            os._exit(0)


if __name__ == "__main__":
    main()

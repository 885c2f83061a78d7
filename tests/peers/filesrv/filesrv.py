#!/usr/bin/python3
"""The file-download server as a test peer: the pages under /qvfds/ (session key, logon, heartbeat,
file list, file data, exit) over a folder of files, with hostile modes set over a control port.
Written from the protocol alone. Prints "PORTS <http> <control> <hits>" on the report fd once
listening; <hits> is a listener that only counts connections (the target of redirects).

Control lines (answered by data lines, then "OK" or "ERR text"):
  key HEX16                 the next session keys (default: random per logon)
  refuse PAGE CODE HEXTEXT  PAGE answers "CODE:text"
  raw PAGE HEX              PAGE answers exactly these bytes as text/plain
  fdown octet|compress|text the form of file data
  cut N                     file data: the whole length announced, N bytes sent, connection closed
  length DELTA              file data: Content-Length off by DELTA, connection closed after
  announce N                file data: Content-Length N, nothing sent, connection closed
  lie N                     compress: the first 4 bytes announce N
  redirect PAGE             PAGE answers 302 to the hits listener
  slow PAGE / stall PAGE    PAGE sends a chunk a second / a few bytes and then nothing
  trickle PAGE N SECONDS    PAGE's own answer, its whole length announced, N bytes a second for
                            at most SECONDS seconds, then the connection closed
  trickled                  one line per trickled answer that ended: PAGE SENT TOTAL HOW, HOW
                            "done", "time" (SECONDS passed) or "gone" (the client closed first)
  endless PAGE              PAGE answers file data with no length that never ends (until the
                            client goes)
  status PAGE N             PAGE answers status N
  type PAGE TYPE            PAGE's Content-Type (file data)
  reset                     back to plain answers
  requests                  one line per request: proxied(0/1) page body-hex (deciphered)
  hits                      the hits listener's connection count
A GET of /plain/NAME answers the file's bytes as they are, and /plain/NAME?compress its compressed
form as the file data page sends it (for comparisons with a plain fetch).
"""
import argparse
import base64
import http.server
import os
import platform
import select
import socket
import ssl
import struct
import threading
import time
import urllib.parse
import zlib

# The cipher library's loader asks platform.architecture(), which runs file(1) on the interpreter:
# a process at every peer start for an answer this interpreter already knows.
platform.architecture = lambda *args, **kwargs: ("%dbit" % (struct.calcsize("P") * 8), "ELF")
from Cryptodome.Cipher import DES

EPOCH_GAP = 116444736000000000  # 1601 to 1970 in 100 ns


class State:
    def __init__(self, root, client_key, logon):
        self.lock = threading.Lock()
        self.root = os.path.realpath(root)
        self.client_key = client_key
        self.logon = logon
        self.session_key = None
        self.fixed_key = None
        self.requests = []
        self.trickled = []
        self.hits = 0
        self.hits_port = 0
        self.packed_cache = {}
        self.reset()

    def packed(self, path, data, announce=None):
        """The compressed form of a file: its length, then zlib; kept while the file is unchanged."""
        key = (path, os.stat(path).st_mtime_ns)
        with self.lock:
            cached = self.packed_cache.get(key)
        if cached is None:
            cached = zlib.compress(data)
            with self.lock:
                self.packed_cache = {key: cached}
        return struct.pack("<I", len(data) if announce is None else announce) + cached

    def reset(self):
        self.refuse = {}
        self.raw = {}
        self.fdown = "octet"
        self.cut = None
        self.length_delta = None
        self.announce = None
        self.lie = None
        self.redirect = set()
        self.slow = set()
        self.stall = set()
        self.status = {}
        self.ctype = {}
        self.trickle = {}
        self.endless = set()


def decipher(key, text):
    data = base64.b64decode(text) if text else b""
    if len(data) % 8:
        raise ValueError("not whole blocks")
    return DES.new(key, DES.MODE_ECB).decrypt(data).rstrip(b"\0")


def signed32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def list_entries(root, name):
    path = resolve(root, name)
    if path is None:
        return []
    if os.path.isdir(path):
        files = sorted(f for f in os.listdir(path) if os.path.isfile(os.path.join(path, f)))
        paths = [os.path.join(path, f) for f in files]
    elif os.path.isfile(path):
        paths = [path]
    else:
        return []
    out = []
    for i, p in enumerate(paths):
        st = os.stat(p)
        ft = st.st_mtime_ns // 100 + EPOCH_GAP
        out.append("%s:%d:%d:%d:%d" % (os.path.basename(p), i + 1, st.st_size, signed32(ft), signed32(ft >> 32)))
    return out


def resolve(root, name):
    rel = name.replace("\\", "/").lstrip("/")
    path = os.path.realpath(os.path.join(root, rel))
    if path != root and not path.startswith(root + "/"):
        return None
    return path


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def setup(self):
        super().setup()
        try:
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        except OSError:
            pass

    def log_message(self, *args):
        pass

    def send_all(self, status, ctype, body, length=None, close=False, extra=()):
        head = ["HTTP/1.1 %d X" % status, "Content-Type: " + ctype,
                "Content-Length: %d" % (len(body) if length is None else length)]
        head += list(extra)
        if close:
            head.append("Connection: close")
            self.close_connection = True
        data = ("\r\n".join(head) + "\r\n\r\n").encode()
        trickle = getattr(self, "trickle", None)
        if trickle is not None:
            return self.send_trickle(data, body, *trickle)
        if len(body) <= 65536:
            self.wfile.write(data + body)  # one write: no delayed-ACK wait for a short reply
        else:
            self.wfile.write(data)
            view = memoryview(body)
            for at in range(0, len(body), 262144):
                self.wfile.write(view[at:at + 262144])

    def send_trickle(self, head, body, rate, seconds):
        self.close_connection = True
        sent, how = 0, "done"
        try:
            self.wfile.write(head)
            start = time.monotonic()
            for at in range(0, len(body), rate):
                if time.monotonic() - start >= seconds:
                    how = "time"
                    break
                self.wfile.write(body[at:at + rate])
                sent = min(len(body), at + rate)
                if self.client_gone(1.0):
                    how = "gone"
                    break
        except OSError:
            how = "gone"
        with self.state.lock:
            self.state.trickled.append("%s %d %d %s" % (self.page, sent, len(body), how))

    def client_gone(self, seconds):
        """Waits up to seconds; true as soon as the client has closed the connection."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            readable, _, _ = select.select([self.connection], [], [], left)
            if not readable:
                return False
            try:
                if self.connection.recv(1, socket.MSG_PEEK) == b"":
                    return True
            except ValueError:  # TLS cannot peek: the next write tells
                pass
            time.sleep(max(0.0, deadline - time.monotonic()))  # something came: the client is there

    def send_endless(self):
        self.close_connection = True
        self.wfile.write(b"HTTP/1.1 200 X\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n")
        chunk = b"\0" * 65536
        try:
            while True:
                self.wfile.write(chunk)
        except OSError:
            pass

    def do_GET(self):
        if self.path.startswith("/plain/"):
            return self.plain()
        self.handle_page(b"")

    def plain(self):
        self.trickle = None
        url = urllib.parse.urlsplit(self.path)
        path = resolve(self.state.root, urllib.parse.unquote(url.path[len("/plain/"):]))
        if path is None or not os.path.isfile(path):
            return self.send_all(404, "text/html", b"")
        with open(path, "rb") as f:
            data = f.read()
        if url.query == "compress":
            data = self.state.packed(path, data)
        self.send_all(200, "application/octet-stream", data)

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        self.handle_page(self.rfile.read(n) if n else b"")

    def handle_page(self, body):
        st = self.state
        proxied = self.path.startswith("http://")
        path = urllib.parse.urlsplit(self.path).path if proxied else self.path
        page = path.rsplit("/", 1)[-1]
        with st.lock:
            key = st.session_key
        plain = body
        if page in ("logon.aspx", "flist.aspx", "fdown.aspx") and key is not None:
            try:
                plain = decipher(key, body.decode())
            except Exception:
                plain = b"!" + body
        with st.lock:
            st.requests.append("%d %s %s" % (1 if proxied else 0, page, plain.hex() or "-"))
            refuse = st.refuse.get(page)
            raw = st.raw.get(page)
            status = st.status.get(page)
            redirect = page in st.redirect
            slow = page in st.slow
            stall = page in st.stall
            self.trickle = st.trickle.get(page)
            self.page = page
            endless = page in st.endless
        if status is not None:
            return self.send_all(status, "text/html", b"<html>no</html>")
        if redirect:
            return self.send_all(302, "text/html", b"", extra=["Location: http://127.0.0.1:%d/" % st.hits_port])
        if raw is not None:
            return self.send_all(200, "text/plain", raw)
        if refuse is not None:
            return self.send_all(200, "text/plain", refuse)
        if slow or stall:
            return self.send_slow(page, stall)
        if endless:
            return self.send_endless()
        handler = getattr(self, "page_" + page.replace(".aspx", ""), None)
        if handler is None:
            return self.send_all(404, "text/html", b"")
        handler(plain)

    def send_slow(self, page, stall):
        data = b"x" * 65536
        ctype = "application/octet-stream" if page == "fdown.aspx" else "text/plain"
        self.wfile.write(("HTTP/1.1 200 X\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n" %
                          (ctype, len(data))).encode())
        for at in range(0, len(data), 1024):
            self.wfile.write(data[at:at + 1024])
            time.sleep(60 if stall else 1)
        self.close_connection = True

    def page_default(self, _):
        st = self.state
        with st.lock:
            st.session_key = st.fixed_key or os.urandom(8)
            sealed = DES.new(st.client_key, DES.MODE_ECB).encrypt(st.session_key)
        self.send_all(200, "text/plain", b"0:" + base64.b64encode(sealed))

    def page_logon(self, plain):
        if plain.decode("utf-8", "replace") != self.state.logon:
            return self.send_all(200, "text/plain", "3:logon refused".encode())
        self.send_all(200, "text/plain", b"0:")

    def page_hbeat(self, _):
        self.send_all(200, "text/plain", b"0:")

    def page_exit(self, _):
        self.send_all(200, "text/plain", b"0:")

    def page_flist(self, plain):
        entries = list_entries(self.state.root, plain.decode("utf-8", "replace"))
        self.send_all(200, "text/plain", ("0:" + "&".join(entries)).encode("utf-8"))

    def page_fdown(self, plain):
        st = self.state
        try:
            name, offset, length = plain.decode("utf-8").rsplit(":", 2)
            offset, length = int(offset), int(length)
        except ValueError:
            return self.send_all(200, "text/plain", b"-7:bad request")
        path = resolve(st.root, name)
        if path is None or not os.path.isfile(path):
            return self.send_all(200, "text/plain", b"-8:no such file")
        with open(path, "rb") as f:
            f.seek(offset)
            data = f.read() if length == -1 else f.read(length)
        with st.lock:
            mode, cut, delta, announce, lie = st.fdown, st.cut, st.length_delta, st.announce, st.lie
            ctype = st.ctype.get("fdown.aspx")
        if mode == "text":
            return self.send_all(200, ctype or "text/plain", b"0:")
        if mode == "compress":
            data = st.packed(path, data, lie) if offset == 0 and length == -1 else \
                struct.pack("<I", len(data) if lie is None else lie) + zlib.compress(data)
            ctype = ctype or "application/compress-stream"
        else:
            ctype = ctype or "application/octet-stream"
        if announce is not None:
            return self.send_all(200, ctype, b"", length=announce, close=True)
        if cut is not None:
            return self.send_all(200, ctype, data[:cut], length=len(data), close=True)
        if delta is not None:
            return self.send_all(200, ctype, data, length=len(data) + delta, close=True)
        self.send_all(200, ctype, data)


def control_loop(sock, st):
    f = sock.makefile("rwb", buffering=0)
    for raw in f:
        words = raw.decode().split()
        if not words:
            continue
        out, err = [], None
        try:
            cmd, args = words[0], words[1:]
            with st.lock:
                if cmd == "key":
                    st.fixed_key = bytes.fromhex(args[0])
                elif cmd == "refuse":
                    st.refuse[args[0]] = args[1].encode() + b":" + bytes.fromhex(args[2] if len(args) > 2 else "")
                elif cmd == "raw":
                    st.raw[args[0]] = bytes.fromhex(args[1]) if len(args) > 1 else b""
                elif cmd == "fdown":
                    st.fdown = args[0]
                elif cmd == "cut":
                    st.cut = int(args[0])
                elif cmd == "length":
                    st.length_delta = int(args[0])
                elif cmd == "announce":
                    st.announce = int(args[0])
                elif cmd == "lie":
                    st.lie = int(args[0])
                elif cmd == "redirect":
                    st.redirect.add(args[0])
                elif cmd == "slow":
                    st.slow.add(args[0])
                elif cmd == "stall":
                    st.stall.add(args[0])
                elif cmd == "trickle":
                    st.trickle[args[0]] = (max(1, int(args[1])), float(args[2]))
                elif cmd == "endless":
                    st.endless.add(args[0])
                elif cmd == "status":
                    st.status[args[0]] = int(args[1])
                elif cmd == "type":
                    st.ctype[args[0]] = " ".join(args[1:])
                elif cmd == "reset":
                    st.reset()
                elif cmd == "requests":
                    out = list(st.requests)
                elif cmd == "trickled":
                    out = list(st.trickled)
                elif cmd == "hits":
                    out = [str(st.hits)]
                else:
                    err = "unknown command " + cmd
        except (IndexError, ValueError) as e:
            err = "bad arguments: %s" % e
        reply = "".join(line + "\n" for line in out) + ("ERR %s\n" % err if err else "OK\n")
        f.write(reply.encode())


def serve_hits(sock, st):
    while True:
        conn, _ = sock.accept()
        with st.lock:
            st.hits += 1
        conn.close()


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    return s


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--client-key", required=True)
    p.add_argument("--logon", default="LP:Admin:847")
    p.add_argument("--tls-cert")
    p.add_argument("--tls-key")
    p.add_argument("--report-fd", type=int, default=1)
    args = p.parse_args()
    st = State(args.root, bytes.fromhex(args.client_key), args.logon)
    Handler.state = st

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", 0), Handler)
    if args.tls_cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    control = listener()
    hits = listener()
    st.hits_port = hits.getsockname()[1]
    threading.Thread(target=serve_hits, args=(hits, st), daemon=True).start()

    def accept_control():
        while True:
            conn, _ = control.accept()
            threading.Thread(target=control_loop, args=(conn, st), daemon=True).start()

    threading.Thread(target=accept_control, daemon=True).start()
    with os.fdopen(args.report_fd, "w") as report:
        report.write("PORTS %d %d %d\n" % (server.server_address[1], control.getsockname()[1], st.hits_port))
    server.serve_forever()


if __name__ == "__main__":
    main()

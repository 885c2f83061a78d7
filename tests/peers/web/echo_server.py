#!/usr/bin/env python3
"""Loopback web peer for the web view tests: GET /page.html answers a page titled "loaded"
with a link; /quote.html, /blank.html and /popup.html a quote link, a link to a new window and a
script asking for one; POST answers a page whose title is the request body as it arrived; GET /file.bin
answers a download and GET /missing.html "404 Not Found" with no body. Prints its port, then serves
until stdin closes."""
import http.server
import os
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def page(self, title, body=b""):
        html = b"<html><head><title>" + title + b"</title></head><body>" + body + b"</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(html)))
        self.end_headers()
        self.wfile.write(html)

    def do_GET(self):
        if self.path.startswith("/missing.html"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith("/file.bin"):
            data = b"\x00\x01" * 512
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", "attachment; filename=file.bin")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        # Pages whose one link fills the view, so that a click anywhere on it follows the link.
        whole = b"style='position:fixed;left:0;top:0;width:100%;height:100%;display:block'"
        if self.path.startswith("/quote.html"):
            self.page(b"quote", b"<a " + whole + b" href='/QS/600000.SHSE.x'>q</a>")
            return
        if self.path.startswith("/blank.html"):
            self.page(b"blank", b"<a " + whole + b" target='_blank' href='/page.html'>n</a>")
            return
        if self.path.startswith("/popup.html"):
            # Asks for a window while loading, with no click.
            self.page(b"popup", b"<script>window.open('/page.html');document.title='popup asked';</script>")
            return
        size = 0
        if self.path.startswith("/big"):
            size = 100 * 1024
        self.page(b"loaded", b"<a id='l' href='/QS/600000.SHSE.x'>q</a>" + b"x" * size)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.page(body.replace(b"<", b"&lt;"))


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
# One write, so the test never reads half the line and closes its end before the rest comes.
os.write(1, b"%d\n" % server.server_address[1])
sys.stdin.read()
server.shutdown()

#!/usr/bin/python3
"""Draws the main tool bar's pictures and the news popup's, as 24-bit bottom-up BMPs.

usage: draw_tool_bar.py SYS_RES_DIR TERMINAL_RES_DIR
Writes to SYS_RES_DIR: toolbar.bmp and toolbar_hot.bmp (eight 24 x 24 images in the order of
the shipped ToolBar.xml: quote board, intraday chart, technical chart, trade details, classified
quotes, chart cycle, drawing tools, screening), toolbar_bk.bmp (the bar's background, 64 x 30),
help.bmp (the extra help button: four 24 x 22 cells, normal, pushed, hover, disabled),
exit.bmp (the popup's and the web dialog's close button: two 18 x 18 cells, normal and hover)
and max.bmp (the web dialog's maximise button, drawn as the close button is). Writes to
TERMINAL_RES_DIR: 144_news_popup.bmp (the popup's 284 x 194 background).
"""
import os
import struct
import sys


def bmp(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    pad = (4 - width * 3 % 4) % 4
    body = b"".join(
        b"".join(bytes((b, g, r)) for (r, g, b) in row) + b"\0" * pad for row in reversed(pixels))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + body)


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
            img[y][x] = colour


def line(img, x0, y0, x1, y1, colour):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        if 0 <= y0 < len(img) and 0 <= x0 < len(img[0]):
            img[y0][x0] = colour
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def frame(img, x0, y0, x1, y1, colour):
    line(img, x0, y0, x1, y0, colour)
    line(img, x0, y1, x1, y1, colour)
    line(img, x0, y0, x0, y1, colour)
    line(img, x1, y0, x1, y1, colour)


BACK = (24, 36, 60)
RED = (230, 60, 50)
GREEN = (60, 200, 90)
YELLOW = (240, 200, 60)
WHITE = (235, 235, 235)
CYAN = (80, 200, 230)
GREY = (130, 140, 150)


def tool_images(bright):
    s = 24
    img = canvas(s * 8, s, BACK)
    lift = (lambda c: tuple(min(255, v + 40) for v in c)) if bright else (lambda c: c)

    def cell(i):
        return i * s

    # quote board: a table of rows
    x = cell(0)
    frame(img, x + 3, 4, x + 20, 19, lift(WHITE))
    for y in (8, 12, 16):
        line(img, x + 3, y, x + 20, y, lift(GREY))
    rect(img, x + 12, 5, x + 19, 8, lift(RED))
    rect(img, x + 12, 13, x + 19, 16, lift(GREEN))
    # intraday chart: a price line over volume bars
    x = cell(1)
    pts = [(3, 12), (6, 9), (9, 11), (12, 6), (15, 8), (18, 5), (21, 7)]
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        line(img, x + ax, ay, x + bx, by, lift(YELLOW))
    for i, h in enumerate((3, 5, 2, 6, 4, 3)):
        rect(img, x + 4 + i * 3, 20 - h, x + 6 + i * 3, 20, lift(CYAN))
    # technical chart: candles
    x = cell(2)
    for i, (top, bottom, up) in enumerate(((6, 14, True), (9, 18, False), (4, 12, True), (7, 15, False))):
        cx = x + 4 + i * 5
        c = lift(RED if up else GREEN)
        line(img, cx + 1, top - 2, cx + 1, bottom + 2, c)
        rect(img, cx, top, cx + 3, bottom, c)
    # trade details: lines of text
    x = cell(3)
    for i, y in enumerate((5, 9, 13, 17)):
        rect(img, x + 4, y, x + 11, y + 2, lift(WHITE))
        rect(img, x + 13, y, x + 20, y + 2, lift(RED if i % 2 else GREEN))
    # classified quotes: a star over a list
    x = cell(4)
    for i in range(5):
        line(img, x + 12, 3, x + 12 - 6 + i * 3, 12, lift(YELLOW))
    for y in (15, 18):
        line(img, x + 4, y, x + 20, y, lift(WHITE))
    # chart cycle: a clock face
    x = cell(5)
    frame(img, x + 5, 5, x + 18, 18, lift(WHITE))
    line(img, x + 11, 11, x + 11, 7, lift(YELLOW))
    line(img, x + 11, 11, x + 15, 11, lift(YELLOW))
    # drawing tools: a pencil
    x = cell(6)
    line(img, x + 5, 19, x + 18, 6, lift(YELLOW))
    line(img, x + 6, 19, x + 19, 6, lift(YELLOW))
    line(img, x + 4, 20, x + 6, 18, lift(WHITE))
    # screening: a funnel
    x = cell(7)
    for y in range(5, 13):
        line(img, x + 3 + (y - 5), y, x + 20 - (y - 5), y, lift(CYAN))
    rect(img, x + 10, 13, x + 14, 20, lift(CYAN))
    return img


def background():
    w, h = 64, 30
    img = canvas(w, h, BACK)
    for y in range(h):
        shade = 70 - y
        for x in range(w):
            img[y][x] = (shade // 2, shade // 2 + 8, shade + 20)
    line(img, 0, h - 1, w - 1, h - 1, (90, 110, 150))
    return img


def help_button():
    w, h = 24, 22
    img = canvas(w * 4, h, BACK)
    for i, colour in enumerate((WHITE, YELLOW, CYAN, GREY)):
        x = i * w
        frame(img, x + 2, 2, x + w - 3, h - 3, colour)
        # a question mark
        line(img, x + 9, 7, x + 11, 5, colour)
        line(img, x + 11, 5, x + 14, 6, colour)
        line(img, x + 14, 6, x + 14, 9, colour)
        line(img, x + 14, 9, x + 12, 11, colour)
        line(img, x + 12, 11, x + 12, 13, colour)
        rect(img, x + 12, 15, x + 13, 17, colour)
    return img


def exit_button():
    s = 18
    img = canvas(s * 2, s, (255, 255, 255))
    for i, (face, ink) in enumerate((((255, 255, 255), (120, 120, 120)), ((220, 60, 50), (255, 255, 255)))):
        x = i * s
        rect(img, x + 1, 1, x + s - 1, s - 1, face)
        line(img, x + 5, 5, x + 12, 12, ink)
        line(img, x + 12, 5, x + 5, 12, ink)
        line(img, x + 6, 5, x + 13, 12, ink)
        line(img, x + 13, 5, x + 6, 12, ink)
    return img


def max_button():
    s = 18
    img = canvas(s * 2, s, (255, 255, 255))
    for i, (face, ink) in enumerate((((255, 255, 255), (120, 120, 120)), ((220, 60, 50), (255, 255, 255)))):
        x = i * s
        rect(img, x + 1, 1, x + s - 1, s - 1, face)
        # a window: its frame with a thicker title edge
        frame(img, x + 4, 4, x + 13, 13, ink)
        line(img, x + 4, 5, x + 13, 5, ink)
    return img


def popup_background():
    w, h = 284, 194
    img = canvas(w, h, (255, 255, 255))
    # a red title strip, a thin frame and a light rule above the links
    for y in range(28):
        rect(img, 0, y, w, y + 1, (200 - y * 2, 30, 30))
    frame(img, 0, 0, w - 1, h - 1, (160, 40, 40))
    line(img, 8, 162, w - 9, 162, (225, 225, 225))
    return img


def main(sys_res, terminal_res):
    os.makedirs(sys_res, exist_ok=True)
    bmp(os.path.join(sys_res, "toolbar.bmp"), tool_images(False))
    bmp(os.path.join(sys_res, "toolbar_hot.bmp"), tool_images(True))
    bmp(os.path.join(sys_res, "toolbar_bk.bmp"), background())
    bmp(os.path.join(sys_res, "help.bmp"), help_button())
    bmp(os.path.join(sys_res, "exit.bmp"), exit_button())
    bmp(os.path.join(sys_res, "max.bmp"), max_button())
    bmp(os.path.join(terminal_res, "144_news_popup.bmp"), popup_background())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])

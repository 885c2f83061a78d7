#!/usr/bin/env python3
"""Draws the information bar's pictures: the alert button's bitmap (a yellow bell on the bar's
black, 24-bit BMP, registered by QVTicker under its resource id) and the logo the shipped bar shows
(dist/Sys/res/logo.gif: a still 78 x 20 picture of three rising bars and a trend line)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
BLACK = (0, 0, 0)


def save_bmp(path, pixels):
    h = len(pixels)
    w = len(pixels[0])
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixels[y][x]
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def save_gif(path, indexes, palette):
    """One still frame of four colours. The codes are 3 bits wide throughout: a clear code after
    every second pixel keeps the code table from growing to the next width."""
    h = len(indexes)
    w = len(indexes[0])
    codes = []
    flat = [c for line in indexes for c in line]
    for i, c in enumerate(flat):
        if i % 2 == 0:
            codes.append(4)  # clear
        codes.append(c)
    codes.append(5)  # end of information
    bits = 0
    nbits = 0
    out = bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 3
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes((len(chunk),)) + chunk
    gif = bytearray(b"GIF89a")
    gif += struct.pack("<HHBBB", w, h, 0x81, 0, 0)  # global table of 4 colours
    for r, g, b in palette:
        gif += bytes((r, g, b))
    gif += struct.pack("<BHHHHB", 0x2C, 0, 0, w, h, 0)
    gif += bytes((2,)) + blocks + b"\0" + b"\x3B"
    with open(path, "wb") as f:
        f.write(gif)


def bell():
    size = 16
    yellow = (255, 200, 0)
    dark = (160, 110, 0)
    px = [[BLACK] * size for _ in range(size)]
    for y in range(3, 12):
        half = 2 + (y - 3) * 4 // 8
        for x in range(8 - half, 8 + half):
            px[y][x] = yellow
    for x in range(2, 14):
        px[12][x] = dark
    for x in range(7, 9):
        px[2][x] = yellow
        px[13][x] = yellow
        px[14][x] = dark
    return px


def logo():
    w, h = 78, 20
    px = [[0] * w for _ in range(h)]  # 0 black, 1 red, 2 yellow, 3 grey
    for n, (x0, height) in enumerate(((6, 6), (16, 10), (26, 14))):
        for y in range(h - 3 - height, h - 3):
            for x in range(x0, x0 + 7):
                px[y][x] = 1
    for x in range(4, 36):
        y = h - 5 - (x - 4) * 12 // 32
        px[y][x] = 2
        px[y - 1][x] = 2
    for x in range(42, 74):
        for y in (7, 12):
            px[y][x] = 3
    return px


if __name__ == "__main__":
    save_bmp(os.path.join(HERE, "24000_alert.bmp"), bell())
    save_gif(os.path.join(ROOT, "dist", "Sys", "res", "logo.gif"), logo(),
             [BLACK, (220, 40, 40), (255, 200, 0), (120, 120, 120)])

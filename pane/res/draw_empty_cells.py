#!/usr/bin/env python3
"""Draws the pictures of an empty grid cell (86 x 81, 24-bit BMP) into this folder, named after
the resource id QVPane registers them under: 7020 a grey plus in a dashed frame on the view's
dark background, 7021 the same under the mouse, the plus and frame lit in amber."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 86, 81
BACK = (0, 0, 0)


def save(name, pixels):
    row = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):
        line = bytearray()
        for x in range(W):
            r, g, b = pixels[y][x]
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + data)


def draw(frame, glyph):
    p = [[BACK] * W for _ in range(H)]
    for x in range(2, W - 2):  # dashed frame, 6 on and 4 off
        if x % 10 < 6:
            p[2][x] = p[H - 3][x] = frame
    for y in range(2, H - 2):
        if y % 10 < 6:
            p[y][2] = p[y][W - 3] = frame
    cx, cy = W // 2, H // 2 - 6
    for d in range(-14, 15):  # the plus, 4 pixels thick
        for t in range(-2, 2):
            p[cy + t][cx + d] = glyph
            p[cy + d][cx + t] = glyph
    for x in range(cx - 16, cx + 16):  # a short bar under the plus for the "add a symbol" hint
        for y in range(cy + 24, cy + 27):
            p[y][x] = frame
    return p


save("7020_empty_cell.bmp", draw((96, 96, 96), (150, 150, 150)))
save("7021_empty_cell_hover.bmp", draw((224, 176, 64), (255, 220, 96)))

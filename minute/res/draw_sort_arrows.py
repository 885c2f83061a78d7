#!/usr/bin/env python3
"""Draws the big-trade list's sort arrows (9 x 6, 24-bit BMP) into this folder: sort_up.bmp (id 7006,
ascending, point up) and sort_down.bmp (id 7007, descending, point down). The header copies them as
they are, so their ground is the column header's face colour."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 9, 6
FACE = (212, 208, 200)
ARROW = (64, 64, 64)


def write_bmp(name, pixel):
    row = (WIDTH * 3 + 3) & ~3
    body = bytearray()
    for y in range(HEIGHT - 1, -1, -1):
        line = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        body += line + b"\0" * (row - WIDTH * 3)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(header + info + bytes(body))


def triangle(x, y, up):
    """A filled triangle one row taller than half its base, its point at the top or bottom row."""
    level = y - 1 if up else HEIGHT - 2 - y  # 0 at the point
    if level < 0 or level > 3:
        return FACE
    return ARROW if abs(x - 4) <= level else FACE


write_bmp("sort_up.bmp", lambda x, y: triangle(x, y, True))
write_bmp("sort_down.bmp", lambda x, y: triangle(x, y, False))

#!/usr/bin/env python3
"""Draws the program's icon, dist/Sys/main.ico (32 x 32 and 16 x 16, 32 bits): a dark blue
rounded tile with three candles (red up, green down) under a yellow average line. Run from this
folder; the output is kept in the repository."""
import struct

BACK = (16, 32, 72)
EDGE = (90, 120, 190)
UP = (230, 50, 50)
DOWN = (40, 190, 80)
LINE = (250, 210, 40)


def pixel(size, x, y):
    s = size / 32.0
    u, v = x / s, y / s  # in 32-pixel units
    r = 5
    # Rounded corners: outside the tile is transparent.
    for cx, cy in ((r, r), (31 - r, r), (r, 31 - r), (31 - r, 31 - r)):
        if (u < r if cx == r else u > 31 - r) and (v < r if cy == r else v > 31 - r):
            if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
                return None
    if u < 1.5 or v < 1.5 or u > 30.5 or v > 30.5:
        return EDGE
    # Candles: (centre x, body top, body bottom, wick top, wick bottom, colour).
    for cx, top, bottom, wtop, wbottom, colour in ((8, 14, 22, 10, 25, UP), (16, 11, 18, 7, 21, DOWN),
                                                    (24, 6, 16, 4, 20, UP)):
        if abs(u - cx) <= 2.5 and top <= v <= bottom:
            return colour
        if abs(u - cx) <= 0.6 and wtop <= v <= wbottom:
            return colour
    # The average: a rising line from (4, 24) to (28, 10).
    line_v = 24 - (u - 4) * 14.0 / 24
    if 4 <= u <= 28 and abs(v - line_v) <= 0.9:
        return LINE
    return BACK


def image(size):
    xor = bytearray()
    mask = bytearray()
    row_bytes = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        bits = bytearray(row_bytes)
        for x in range(size):
            p = pixel(size, x, y)
            if p is None:
                xor += bytes((0, 0, 0, 0))
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                xor += bytes((p[2], p[1], p[0], 255))
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def ico(sizes):
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


open("../../dist/Sys/main.ico", "wb").write(ico([32, 16]))

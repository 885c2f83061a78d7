#!/usr/bin/env python3
"""Draws the chart library's images: the 49 formula icons (a 784 x 16 strip, 24 bits, black
showing through), the study picker's six tree images and the 16 x 16 ex-rights mark. Run from this folder; the outputs are kept in
the repository."""
import math
import struct

W, H = 16, 16


def shape_mask(kind, x, y):
    cx, cy = x - 7.5, y - 7.5
    if kind == 0:    # arrow up
        return (y >= 2 and abs(cx) <= (y - 1) * 0.8 and y <= 8) or (y > 8 and y <= 14 and abs(cx) <= 2)
    if kind == 1:    # arrow down
        return (y <= 13 and abs(cx) <= (14 - y) * 0.8 and y >= 7) or (y < 7 and y >= 1 and abs(cx) <= 2)
    if kind == 2:    # disc
        return cx * cx + cy * cy <= 36
    if kind == 3:    # square
        return 2 <= x <= 13 and 2 <= y <= 13
    if kind == 4:    # diamond
        return abs(cx) + abs(cy) <= 7
    if kind == 5:    # cross
        return abs(cx) <= 1.5 or abs(cy) <= 1.5
    # star: five points
    a = math.atan2(cy, cx)
    r = math.hypot(cx, cy)
    return r <= 3.5 + 3.5 * (0.5 + 0.5 * math.cos(5 * a + math.pi / 2))


COLOURS = [(230, 40, 40), (40, 200, 40), (250, 220, 40), (60, 140, 255), (250, 250, 250),
           (230, 80, 230), (40, 220, 220)]


def bmp24(width, height, pixel):
    row = (width * 3 + 3) & ~3
    body = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - width * 3)
        body += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + bytes(body)


def strip_pixel(x, y):
    cell, cx = divmod(x, W)
    kind, colour = cell % 7, COLOURS[(cell // 7) % 7]
    return colour if shape_mask(kind, cx, y) else (0, 0, 0)


def mark_pixel(x, y):
    """An orange ex-rights tag: a rounded square framed in white with a dark 'X'."""
    inside = 1 <= x <= 14 and 1 <= y <= 14 and not ((x in (1, 14)) and (y in (1, 14)))
    if not inside:
        return None
    if x in (1, 14) or y in (1, 14):
        return (255, 255, 255)
    if abs((x - 7.5) - (y - 7.5)) < 1.1 or abs((x - 7.5) + (y - 7.5)) < 1.1:
        if 4 <= x <= 11 and 4 <= y <= 11:
            return (60, 20, 0)
    return (255, 140, 0)


def ico32(pixel):
    xor = bytearray()
    mask = bytearray()
    for y in range(H - 1, -1, -1):
        bits = 0
        for x in range(W):
            p = pixel(x, y)
            if p is None:
                xor += bytes((0, 0, 0, 0))
                bits |= 1 << (15 - x)
            else:
                xor += bytes((p[2], p[1], p[0], 255))
        mask += struct.pack(">H", bits) + b"\0\0"
    info = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, 0, 0, 1, 32, len(image), 22) + image


def tree_pixel(x, y):
    """The study picker's six tree images on white (the mask colour): a closed and an open group
    folder, a study sheet, a selected study sheet, a system study (locked) and a user study."""
    cell, cx = divmod(x, W)
    white = (255, 255, 255)
    if cell in (0, 1):  # folders
        tab = 2 <= cx <= 6 and 2 <= y <= 3
        body = 1 <= cx <= 14 and 4 <= y <= 13
        if cell == 1 and 7 <= y <= 13:
            body = 1 + (13 - y) // 3 <= cx <= 14
        if tab or body:
            edge = cx in (1, 14) or y in (4, 13) or (tab and y == 2)
            return (120, 90, 0) if edge else (250, 210, 80)
        return white
    if 3 <= cx <= 12 and 1 <= y <= 14:  # a sheet
        if cx in (3, 12) or y in (1, 14):
            return (60, 60, 60)
        colour = {2: (230, 40, 40), 3: (40, 120, 230), 4: (120, 120, 120), 5: (40, 170, 40)}[cell]
        if y in (5, 8, 11) and 5 <= cx <= 10:
            return colour
        return (255, 255, 240) if cell != 3 else (210, 230, 255)
    return white


open("ta_tree.bmp", "wb").write(bmp24(6 * W, H, tree_pixel))
open("ta_icons.bmp", "wb").write(bmp24(49 * W, H, strip_pixel))
open("xdr_mark.ico", "wb").write(ico32(mark_pixel))

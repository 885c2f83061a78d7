#!/usr/bin/env python3
"""Draws the updater's pictures: 129_background.bmp (395 x 155, the dialog's face: a light title
band over a blue rule, a light panel for the status and the progress bar), 130_caption_buttons.bmp (four 32 x 24
cells: minimise, close, then both highlighted), 131_cancel.bmp (three 68 x 22 cells: normal,
pressed, highlighted) and 128_patcher.ico (32 and 16 pixels). Run from this folder; the output
is kept in the repository."""
import struct

BAND = (28, 78, 150)
BAND_LIGHT = (60, 120, 200)
TITLE_TOP = (236, 241, 250)
TITLE_BOTTOM = (196, 212, 236)
PANEL = (238, 241, 246)
FRAME = (120, 140, 170)
WHITE = (255, 255, 255)
HILITE = (232, 96, 40)


def bmp(width, height, pixel):
    row = (width * 3 + 3) & ~3
    out = bytearray(b"BM")
    out += struct.pack("<IHHI", 54 + row * height, 0, 0, 54)
    out += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, row * height, 2835, 2835, 0, 0)
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += bytes(row - len(line))
        out += line
    return bytes(out)


def background(x, y):
    if x == 0 or y == 0 or x == 394 or y == 154:
        return FRAME
    if y < 28:
        # A light title band, so that the dark phase name reads on it; it darkens downwards.
        t = y / 27.0
        return tuple(int(TITLE_TOP[i] * (1 - t) + TITLE_BOTTOM[i] * t) for i in range(3))
    if y in (28, 29):
        return BAND
    return PANEL


def glyph_minimise(u, v):
    return 10 <= u <= 21 and 15 <= v <= 17


def glyph_close(u, v):
    return 10 <= u <= 21 and 6 <= v <= 17 and (abs((u - 10) - (v - 6)) <= 1 or abs((u - 10) - (17 - v)) <= 1)


def caption_buttons(x, y):
    cell, u, v = x // 32, x % 32, y
    lit = cell >= 2
    glyph = glyph_minimise if cell % 2 == 0 else glyph_close
    if glyph(u, v):
        return WHITE
    if lit and (u in (1, 30) or v in (1, 22)):
        return WHITE
    return HILITE if lit else BAND


# The cancel cells carry a cross: an owner-drawn button shows only its picture.
def cancel(x, y):
    cell, u, v = x // 68, x % 68, y
    face = (HILITE, BAND, HILITE)[cell] if cell != 0 else BAND_LIGHT
    if u == 0 or v == 0 or u == 67 or v == 21:
        return FRAME
    # A cross mark in the middle.
    cu, cv = u - 34, v - 11
    if abs(cu) <= 5 and abs(cv) <= 5 and (abs(cu - cv) <= 1 or abs(cu + cv) <= 1):
        return WHITE
    if cell == 1 and (u == 1 or v == 1):
        return (20, 40, 90)
    return face


def icon_pixel(size, x, y):
    s = size / 32.0
    u, v = x / s, y / s
    if u < 2 or v < 2 or u > 29 or v > 29:
        return None
    # A box with a downward arrow: an update arriving.
    if 13 <= u <= 18 and 5 <= v <= 16:
        return WHITE
    if 17 <= v <= 23 and abs(u - 15.5) <= (23 - v) * 0.9:
        return WHITE
    if v >= 24:
        return HILITE
    return BAND


def icon_image(size):
    xor = bytearray()
    mask = bytearray()
    row_bytes = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        bits = bytearray(row_bytes)
        for x in range(size):
            p = icon_pixel(size, x, y)
            if p is None:
                xor += bytes((0, 0, 0, 0))
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                xor += bytes((p[2], p[1], p[0], 255))
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def ico(sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, img in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


open("129_background.bmp", "wb").write(bmp(395, 155, background))
open("130_caption_buttons.bmp", "wb").write(bmp(128, 24, caption_buttons))
open("131_cancel.bmp", "wb").write(bmp(204, 22, cancel))
open("128_patcher.ico", "wb").write(ico([32, 16]))

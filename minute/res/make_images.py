#!/usr/bin/env python3
"""Draws the intraday charts' bitmaps (24 bits, black showing through): the alert bell, the two
limit-up marks and the two headline marks. Run from this folder; the outputs are kept in the
repository."""
import struct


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


BLACK = (0, 0, 0)


def bell(x, y):
    """A yellow bell with a dark clapper: the symbol has a price alert."""
    cx = x - 7.5
    if y == 1 and abs(cx) <= 1:
        return (250, 220, 40)
    if 2 <= y <= 11 and abs(cx) <= 2 + (y - 2) * 0.5:
        return (250, 220, 40)
    if y == 12 and abs(cx) <= 7:
        return (250, 220, 40)
    if 13 <= y <= 14 and abs(cx) <= 1:
        return (120, 60, 20)
    return BLACK


def limit_marks(x, y):
    """Two upward triangles: red for a limit-up reached (sub-kind 0), orange when it opened
    again (sub-kind 1)."""
    cell, cx = divmod(x, 12)
    colour = (240, 40, 40) if cell == 0 else (250, 150, 30)
    if 2 <= y <= 10 and abs(cx - 5.5) <= (y - 1) * 0.6:
        return colour
    return BLACK


def headline_marks(x, y):
    """Two 4 x 4 squares: grey for a repeated position, bright cyan for a new one."""
    cell, cx = divmod(x, 4)
    return (150, 150, 150) if cell == 0 else (40, 230, 250)


if __name__ == "__main__":
    for name, width, height, pixel in (("alert_icon.bmp", 16, 16, bell), ("limit_marks.bmp", 24, 12, limit_marks),
                                       ("headline_marks.bmp", 8, 4, headline_marks)):
        with open(name, "wb") as out:
            out.write(bmp24(width, height, pixel))

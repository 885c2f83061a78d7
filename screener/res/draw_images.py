#!/usr/bin/env python3
"""Draws the screening library's range-list images: bitmap 7003, four 16 x 16 cells (24 bits,
white showing through): a section, a chosen section, a block, a chosen block. Run from this
folder; the output is kept in the repository."""
import struct

W, H = 16, 16
WHITE = (255, 255, 255)
NAVY = (40, 60, 140)
SKY = (150, 190, 240)
OCHRE = (200, 140, 30)
SAND = (250, 215, 120)
RED = (210, 30, 30)


def section(x, y):
    """A small table: a navy frame with a header row and two column rules."""
    if not (1 <= x <= 14 and 2 <= y <= 13):
        return WHITE
    if x in (1, 14) or y in (2, 13) or y == 5 or x in (6, 10):
        return NAVY
    return SKY if y < 5 else WHITE


def block(x, y):
    """A folder: a tab on top of an ochre body."""
    if 1 <= x <= 6 and 2 <= y <= 3:
        return OCHRE
    if 1 <= x <= 14 and 4 <= y <= 13:
        return OCHRE if x in (1, 14) or y in (4, 13) else SAND
    return WHITE


def tick(x, y):
    """A red tick in the lower right corner: down from (8, 10) to (10, 12), up to (15, 7)."""
    if 8 <= x <= 10 and y - x in (2, 3):
        return True
    return 10 <= x <= 15 and x + y in (22, 23)


def cell(kind, x, y):
    base = section(x, y) if kind < 2 else block(x, y)
    if kind % 2 == 1 and tick(x, y):
        return RED
    return base


def bmp24(width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + b"\0" * (row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


open("7003_range_images.bmp", "wb").write(bmp24(4 * W, H, lambda x, y: cell(x // W, x % W, y)))

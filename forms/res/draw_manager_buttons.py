#!/usr/bin/env python3
"""Draws the user-block manager's button bitmaps (18 x 18, 24-bit BMP) into this folder, each file
named after the resource id QVForms registers it under. Three states per glyph: normal (light
glyph on the strip's grey), pressed (yellow glyph, sunken, one pixel down and right) and hover
(white glyph, amber frame). The corners hold magenta, the see-through colour the button takes
from the top-left pixel."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 18
KEY = (255, 0, 255)

STATES = {
    # face, frame, glyph, glyph offset
    "normal": ((80, 80, 80), (112, 112, 112), (216, 216, 216), 0),
    "pressed": ((40, 40, 40), (24, 24, 24), (255, 224, 0), 1),
    "hover": ((96, 104, 120), (224, 176, 64), (255, 255, 255), 0),
}

# glyph -> ids of its normal, pressed and hover bitmaps (the order the buttons load them)
GLYPHS = {
    "plus": (1008, 1009, 1015),
    "minus": (1010, 1011, 1016),
    "rename": (1012, 1013, 1017),
    "import": (1018, 1020, 1019),
    "export": (1021, 1023, 1022),
    "text": (1024, 1026, 1025),
    "clear": (1027, 1029, 1028),
}


def save(name, pixels):
    row = (SIZE * 3 + 3) & ~3
    data = bytearray()
    for y in range(SIZE - 1, -1, -1):
        line = bytearray()
        for x in range(SIZE):
            r, g, b = pixels[y][x]
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + data)


def rect(p, x0, y0, x1, y1, c):
    for y in range(max(y0, 0), min(y1, SIZE)):
        for x in range(max(x0, 0), min(x1, SIZE)):
            p[y][x] = c


def frame(p, x0, y0, x1, y1, c):
    rect(p, x0, y0, x1, y0 + 1, c)
    rect(p, x0, y1 - 1, x1, y1, c)
    rect(p, x0, y0, x0 + 1, y1, c)
    rect(p, x1 - 1, y0, x1, y1, c)


def plus(p, d, c):
    rect(p, 4 + d, 8 + d, 14 + d, 10 + d, c)
    rect(p, 8 + d, 4 + d, 10 + d, 14 + d, c)


def minus(p, d, c):
    rect(p, 4 + d, 8 + d, 14 + d, 10 + d, c)


def rename(p, d, c):
    """A text cursor beside a short line: edit the name."""
    rect(p, 3 + d, 12 + d, 11 + d, 14 + d, c)
    rect(p, 13 + d, 4 + d, 14 + d, 15 + d, c)
    rect(p, 11 + d, 4 + d, 16 + d, 5 + d, c)
    rect(p, 11 + d, 14 + d, 16 + d, 15 + d, c)


def tray(p, d, c):
    rect(p, 3 + d, 13 + d, 15 + d, 15 + d, c)
    rect(p, 3 + d, 10 + d, 5 + d, 13 + d, c)
    rect(p, 13 + d, 10 + d, 15 + d, 13 + d, c)


def import_(p, d, c):
    """An arrow down into a tray."""
    tray(p, d, c)
    rect(p, 8 + d, 2 + d, 10 + d, 9 + d, c)
    for i in range(4):
        rect(p, 5 + d + i, 7 + d + i, 13 + d - i, 8 + d + i, c)


def export(p, d, c):
    """An arrow up out of a tray."""
    tray(p, d, c)
    rect(p, 8 + d, 5 + d, 10 + d, 12 + d, c)
    for i in range(4):
        rect(p, 5 + d + i, 5 + d - i, 13 + d - i, 6 + d - i, c)


def text(p, d, c):
    """A page of text lines."""
    frame(p, 4 + d, 2 + d, 14 + d, 16 + d, c)
    for y in (5, 8, 11):
        rect(p, 6 + d, y + d, 12 + d, y + 1 + d, c)


def clear(p, d, c):
    """A cross: empty the block."""
    for i in range(10):
        rect(p, 4 + d + i, 4 + d + i, 6 + d + i, 5 + d + i, c)
        rect(p, 12 + d - i, 4 + d + i, 14 + d - i, 5 + d + i, c)


DRAW = {"plus": plus, "minus": minus, "rename": rename, "import": import_, "export": export, "text": text,
        "clear": clear}


def main():
    for glyph, ids in GLYPHS.items():
        for state, rid in zip(("normal", "pressed", "hover"), ids):
            face, edge, colour, d = STATES[state]
            p = [[face for _ in range(SIZE)] for _ in range(SIZE)]
            frame(p, 0, 0, SIZE, SIZE, edge)
            DRAW[glyph](p, d, colour)
            for x, y in ((0, 0), (SIZE - 1, 0), (0, SIZE - 1), (SIZE - 1, SIZE - 1)):
                p[y][x] = KEY
            save("%d_%s_%s.bmp" % (rid, glyph, state), p)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the base view's caption-button bitmaps (18 x 18, 24-bit BMP) into this folder, each file
named after the resource id QVPane registers it under. Three states per button: normal (grey
glyph on a dark face), hover (white glyph, amber frame) and pressed (yellow glyph, sunken face,
moved one pixel down and right). The button takes the top-left pixel as its see-through colour:
the four corner pixels hold the key colour (magenta), so the caption shows there."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 18
KEY = (255, 0, 255)

STATES = {
    # face, frame top-left, frame bottom-right, glyph, glyph offset
    "normal": ((48, 48, 48), (96, 96, 96), (96, 96, 96), (192, 192, 192), 0),
    "hover": ((64, 72, 88), (224, 176, 64), (224, 176, 64), (255, 255, 255), 0),
    "pressed": ((24, 24, 24), (16, 16, 16), (144, 144, 144), (255, 255, 0), 1),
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


def put(p, x, y, c):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        p[y][x] = c


def rect(p, x0, y0, x1, y1, c):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(p, x, y, c)


def frame(p, x0, y0, x1, y1, c):
    rect(p, x0, y0, x1, y0 + 1, c)
    rect(p, x0, y1 - 1, x1, y1, c)
    rect(p, x0, y0, x0 + 1, y1, c)
    rect(p, x1 - 1, y0, x1, y1, c)


def panes(p, d, c):
    """Screen operations: a window of four panes."""
    frame(p, 4 + d, 4 + d, 14 + d, 14 + d, c)
    rect(p, 4 + d, 4 + d, 14 + d, 6 + d, c)
    rect(p, 9 + d, 6 + d, 10 + d, 14 + d, c)
    rect(p, 4 + d, 9 + d, 14 + d, 10 + d, c)


def refresh(p, d, c):
    """Data refresh: a ring open at the top right with an arrow head."""
    cx, cy, r = 9 + d - 0.5, 9 + d - 0.5, 4.6
    for y in range(SIZE):
        for x in range(SIZE):
            dist = math.hypot(x - cx, y - cy)
            angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
            if abs(dist - r) < 0.85 and not 20 < angle < 80:
                put(p, x, y, c)
    for i in range(4):  # head pointing down at the ring's open end
        rect(p, 10 + d + i, 3 + d + i, 15 + d - i, 4 + d + i, c)


def enlarge(p, d, c):
    """Zoom: a window with a thick title bar (make the view fill the layout)."""
    frame(p, 3 + d, 4 + d, 15 + d, 14 + d, c)
    rect(p, 3 + d, 4 + d, 15 + d, 7 + d, c)


def restore(p, d, c):
    """Zoom while full screen: two stacked windows (give the layout back)."""
    frame(p, 6 + d, 3 + d, 15 + d, 10 + d, c)
    rect(p, 6 + d, 3 + d, 15 + d, 5 + d, c)
    rect(p, 3 + d, 7 + d, 12 + d, 15 + d, STATES_FACE[0])
    frame(p, 3 + d, 7 + d, 12 + d, 15 + d, c)
    rect(p, 3 + d, 7 + d, 12 + d, 9 + d, c)


STATES_FACE = [None]


def button(state, glyph):
    face, light, dark, ink, d = STATES[state]
    STATES_FACE[0] = face
    p = [[face for _ in range(SIZE)] for _ in range(SIZE)]
    rect(p, 0, 0, SIZE, 1, light)
    rect(p, 0, 0, 1, SIZE, light)
    rect(p, 0, SIZE - 1, SIZE, SIZE, dark)
    rect(p, SIZE - 1, 0, SIZE, SIZE, dark)
    glyph(p, d, ink)
    for x, y in ((0, 0), (SIZE - 1, 0), (0, SIZE - 1), (SIZE - 1, SIZE - 1)):
        p[y][x] = KEY
    return p


# id, file, state, glyph: the table of res/resources.txt.
IMAGES = [
    (7012, "7012_screen_ops.bmp", "normal", panes),
    (7010, "7010_screen_ops_pressed.bmp", "pressed", panes),
    (7011, "7011_screen_ops_hover.bmp", "hover", panes),
    (7008, "7008_refresh.bmp", "normal", refresh),
    (7009, "7009_refresh_pressed.bmp", "pressed", refresh),
    (7007, "7007_refresh_hover.bmp", "hover", refresh),
    (7003, "7003_zoom.bmp", "normal", enlarge),
    (7006, "7006_zoom_pressed.bmp", "pressed", enlarge),
    (7005, "7005_zoom_hover.bmp", "hover", enlarge),
    (7015, "7015_zoom_full.bmp", "normal", restore),
    (7014, "7014_zoom_full_pressed.bmp", "pressed", restore),
    (7016, "7016_zoom_full_hover.bmp", "hover", restore),
]

if __name__ == "__main__":
    for _, name, state, glyph in IMAGES:
        save(name, button(state, glyph))

#!/usr/bin/env python3
"""Draws the big-trade list's sort arrows (9 x 6, 24-bit BMP) into this folder: sort_up.bmp (id 7006,
ascending, point up) and sort_down.bmp (id 7007, descending, point down). The header copies them as
they are, so their ground is the column header's face colour."""
import os

from make_images import bmp24

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 9, 6
FACE = (212, 208, 200)
ARROW = (64, 64, 64)


def write_bmp(name, pixel):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(bmp24(WIDTH, HEIGHT, pixel))


def triangle(x, y, up):
    """A filled triangle one row taller than half its base, its point at the top or bottom row."""
    level = y - 1 if up else HEIGHT - 2 - y  # 0 at the point
    if level < 0 or level > 3:
        return FACE
    return ARROW if abs(x - 4) <= level else FACE


write_bmp("sort_up.bmp", lambda x, y: triangle(x, y, True))
write_bmp("sort_down.bmp", lambda x, y: triangle(x, y, False))

#!/usr/bin/env python3
"""Draws the formula manager's tree images (bitmap 4002): six 16 x 16 images side by side on white,
which the tree takes as see-through. 0 group: a small grey ring on a stem; 1 user study with a
password: a padlock beside a magenta cube; 2 user study: a magenta cube; 3 system study with a
password: a padlock beside a cyan cube; 4 system study: a cyan cube; 5 deleted study: a red disc
with a white exclamation mark. Writes 4002_tree_images.bmp (24-bit) into this folder."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 96, 16
WHITE = (255, 255, 255)


def blank():
    return [[WHITE for _ in range(W)] for _ in range(H)]


def put(px, x, y, colour):
    if 0 <= x < W and 0 <= y < H:
        px[y][x] = colour


def rect(px, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(px, x, y, colour)


def disc(px, cx, cy, r_out, r_in, colour):
    for y in range(H):
        for x in range(W):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if r_in * r_in <= d <= r_out * r_out:
                put(px, x, y, colour)


def ring(px, ox):
    grey = (112, 112, 112)
    disc(px, ox + 7.5, 5.5, 4.6, 2.4, grey)
    rect(px, ox + 7, 10, ox + 8, 14, grey)
    rect(px, ox + 5, 14, ox + 10, 14, grey)


def cube(px, ox, dx, light, mid, dark):
    # Front face, top face and right face of a small cube.
    x0, y0 = ox + dx, 6
    rect(px, x0, y0, x0 + 6, y0 + 7, mid)
    for i in range(3):
        rect(px, x0 + 1 + i, y0 - 1 - i, x0 + 7 + i, y0 - 1 - i, light)
        rect(px, x0 + 7 + i, y0 - i, x0 + 7 + i, y0 + 6 - i, dark)
    for x in range(x0, x0 + 7):
        put(px, x, y0 + 7, dark)


def padlock(px, ox):
    gold, dark = (232, 184, 40), (120, 88, 0)
    disc(px, ox + 3.5, 7, 2.9, 1.6, dark)
    rect(px, ox + 0, 8, ox + 7, 14, gold)
    rect(px, ox + 0, 14, ox + 7, 14, dark)
    rect(px, ox + 3, 10, ox + 4, 12, dark)


def magenta_cube(px, ox, dx):
    cube(px, ox, dx, (255, 128, 255), (224, 0, 224), (128, 0, 128))


def cyan_cube(px, ox, dx):
    cube(px, ox, dx, (160, 255, 255), (0, 200, 216), (0, 112, 128))


def warning(px, ox):
    disc(px, ox + 7.5, 7.5, 7.2, 0, (216, 0, 0))
    rect(px, ox + 7, 3, ox + 8, 9, WHITE)
    rect(px, ox + 7, 11, ox + 8, 12, WHITE)


def save(path, px):
    row = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):
        line = bytearray()
        for x in range(W):
            r, g, b = px[y][x]
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def main():
    px = blank()
    ring(px, 0)
    padlock(px, 16)
    magenta_cube(px, 16, 6)
    magenta_cube(px, 32, 3)
    padlock(px, 48)
    cyan_cube(px, 48, 6)
    cyan_cube(px, 64, 3)
    warning(px, 80)
    save(os.path.join(HERE, "4002_tree_images.bmp"), px)


if __name__ == "__main__":
    main()

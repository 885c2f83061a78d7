#!/usr/bin/env python3
"""Draws the symbol picker's image strip (bitmap 7003): three 16 x 16 images side by side on white,
which the lists take as see-through. Image 0 (group rows) is a yellow folder, image 1 a stack of two
cards, image 2 (symbol rows) a small sheet with a red rising line. Writes 7003_picker_images.bmp
(24-bit) into this folder."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 48, 16
WHITE = (255, 255, 255)


def blank():
    return [[WHITE for _ in range(W)] for _ in range(H)]


def rect(px, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            px[y][x] = colour


def frame(px, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        px[y0][x] = colour
        px[y1][x] = colour
    for y in range(y0, y1 + 1):
        px[y][x0] = colour
        px[y][x1] = colour


def folder(px, ox):
    dark = (128, 96, 0)
    rect(px, ox + 1, 3, ox + 6, 4, (240, 200, 64))
    frame(px, ox + 1, 3, ox + 6, 5, dark)
    rect(px, ox + 1, 5, ox + 14, 13, (248, 216, 96))
    frame(px, ox + 1, 5, ox + 14, 13, dark)


def cards(px, ox):
    for dx, dy, fill in ((4, 1, (176, 200, 240)), (1, 4, (224, 236, 255))):
        rect(px, ox + dx, dy, ox + dx + 10, dy + 10, fill)
        frame(px, ox + dx, dy, ox + dx + 10, dy + 10, (48, 80, 160))


def sheet(px, ox):
    rect(px, ox + 2, 1, ox + 13, 14, (248, 248, 248))
    frame(px, ox + 2, 1, ox + 13, 14, (96, 96, 96))
    red = (208, 0, 0)
    points = [(4, 11), (6, 9), (8, 10), (11, 4)]
    for (xa, ya), (xb, yb) in zip(points, points[1:]):
        steps = max(abs(xb - xa), abs(yb - ya))
        for i in range(steps + 1):
            x = xa + (xb - xa) * i // steps
            y = ya + (yb - ya) * i // steps
            px[y][ox + x] = red
            px[y + 1][ox + x] = red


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
    folder(px, 0)
    cards(px, 16)
    sheet(px, 32)
    save(os.path.join(HERE, "7003_picker_images.bmp"), px)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Draws the drawing tool bar's image strip: twelve 16 x 15 images in button order, 24 bits,
on the button face grey (192,192,192), written as a bottom-up BMP.

usage: draw_line_bar.py OUT.bmp
Order: select, delete selected, straight line, segment, Gann fan, percentage lines, golden
section, forward (equal) lines, Fibonacci zones, parallel lines, regression line, remove all.
"""
import struct
import sys

W, H, N = 16, 15, 12
FACE = (192, 192, 192)
INK = (0, 0, 0)
BLUE = (0, 0, 160)
RED = (200, 0, 0)
GOLD = (176, 128, 0)
GREEN = (0, 128, 0)


def line(img, x0, y0, x1, y1, colour):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        if 0 <= x0 < W and 0 <= y0 < H:
            img[y0][x0] = colour
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def dot(img, x, y, colour):
    for dx in (0, 1):
        for dy in (0, 1):
            if 0 <= x + dx < W and 0 <= y + dy < H:
                img[y + dy][x + dx] = colour


def draw(index):
    img = [[FACE] * W for _ in range(H)]
    if index == 0:  # select: an arrow
        for y in range(2, 12):
            line(img, 4, 2, 4 + (y - 2) // 2 + (y - 2) % 2, y, INK)
        line(img, 4, 2, 4, 12, INK)
        line(img, 4, 12, 7, 9, INK)
        line(img, 7, 9, 10, 13, INK)
    elif index == 1:  # delete the selected line: a line crossed out
        line(img, 1, 12, 14, 2, BLUE)
        line(img, 4, 4, 11, 11, RED)
        line(img, 4, 11, 11, 4, RED)
    elif index == 2:  # straight line across
        line(img, 0, 13, 15, 1, BLUE)
    elif index == 3:  # segment with its ends
        line(img, 3, 11, 12, 3, BLUE)
        dot(img, 2, 11, INK)
        dot(img, 12, 2, INK)
    elif index == 4:  # Gann fan from the lower left corner
        for x1, y1 in ((15, 1), (15, 7), (15, 12), (8, 0)):
            line(img, 1, 13, x1, y1, BLUE)
    elif index == 5:  # percentage levels
        for y in (2, 6, 9, 13):
            line(img, 1, y, 14, y, GREEN)
        line(img, 1, 2, 1, 13, INK)
    elif index == 6:  # golden section levels
        for y in (2, 5, 8, 13):
            line(img, 1, y, 14, y, GOLD)
    elif index == 7:  # equally spaced vertical lines
        for x in (2, 6, 10, 14):
            line(img, x, 1, x, 13, BLUE)
    elif index == 8:  # Fibonacci time zones
        for x in (1, 2, 4, 7, 12):
            line(img, x, 1, x, 13, GOLD)
    elif index == 9:  # parallel lines
        line(img, 0, 9, 12, 1, BLUE)
        line(img, 3, 14, 15, 6, BLUE)
    elif index == 10:  # regression line through scattered points
        line(img, 0, 12, 15, 3, BLUE)
        for x, y in ((2, 9), (5, 11), (8, 5), (11, 8), (13, 2)):
            img[y][x] = RED
    elif index == 11:  # remove all lines: lines under a red cross
        for y in (3, 7, 11):
            line(img, 1, y, 14, y - 2, BLUE)
        line(img, 3, 2, 12, 12, RED)
        line(img, 4, 2, 13, 12, RED)
        line(img, 12, 2, 3, 12, RED)
        line(img, 13, 2, 4, 12, RED)
    return img


def main(out):
    images = [draw(i) for i in range(N)]
    width = W * N
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(H)):
        row = bytearray()
        for img in images:
            for r, g, b in img[y]:
                row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(out, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Draws the tabbed page view's built-in bitmaps (24-bit BMP) into this folder, each file named
after the resource id QVTabs registers it under: the pop flag of a popup tab, the tab row's two
arrows, the tab button and the skins of the two scroll bars. Cells are stacked as the controls cut
them: tab buttons and arrows in five state rows (normal, hot, selected or pressed, selected and
hot, disabled), scroll bars in five columns (first arrow, second arrow, thumb, shaft, gripper) by
four rows (normal, hot, pressed, disabled)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = (255, 0, 255)     # see-through colour of the tab buttons
WHITE = (255, 255, 255)  # see-through colour of the pop flag


def save(name, pixels):
    h = len(pixels)
    w = len(pixels[0])
    row = (w * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for x in range(w):
            r, g, b = pixels[y][x]
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + data)


def canvas(w, h, c):
    return [[c] * w for _ in range(h)]


def rect(p, x0, y0, x1, y1, c):
    for y in range(max(y0, 0), min(y1, len(p))):
        for x in range(max(x0, 0), min(x1, len(p[0]))):
            p[y][x] = c


def triangle(p, cx, cy, size, direction, c):
    """A solid arrow head of `size` rows pointing up, down, left or right, tip near (cx, cy)."""
    for i in range(size):
        for j in range(-i, i + 1):
            if direction == "up":
                x, y = cx + j, cy + i
            elif direction == "down":
                x, y = cx + j, cy - i
            elif direction == "left":
                x, y = cx + i, cy + j
            else:
                x, y = cx - i, cy + j
            if 0 <= y < len(p) and 0 <= x < len(p[0]):
                p[y][x] = c


def pop_flag():
    # 7 x 4: a light arrow head pointing up (the menu opens above the tab) on white, which is see-through.
    p = canvas(7, 4, WHITE)
    triangle(p, 3, 0, 4, "up", (224, 224, 224))
    save("19002_pop_flag.bmp", p)


def arrows():
    # Two columns (left, right) of 14 x 20 cells, five rows of states.
    cw, ch = 14, 20
    looks = [((40, 40, 40), (200, 200, 200)), ((64, 64, 64), (255, 255, 255)), ((96, 96, 96), (255, 255, 0)),
             ((112, 112, 112), (255, 255, 0)), ((40, 40, 40), (96, 96, 96))]
    p = canvas(2 * cw, 5 * ch, (0, 0, 0))
    for row, (face, glyph) in enumerate(looks):
        for col, direction in enumerate(("left", "right")):
            x0, y0 = col * cw, row * ch
            rect(p, x0, y0, x0 + cw, y0 + ch, face)
            rect(p, x0, y0, x0 + cw, y0 + 1, (128, 128, 128))
            tip = x0 + 4 if direction == "left" else x0 + cw - 5
            triangle(p, tip, y0 + ch // 2, 5, direction, glyph)
    save("19004_tab_arrows.bmp", p)


def tab_button():
    # 24 x 20 cells, five state rows: a tab with slanted sides hanging from the top edge;
    # magenta outside the slants lets the neighbours overlap by 3 pixels.
    cw, ch = 24, 20
    looks = [((48, 48, 48), (128, 128, 128)), ((72, 72, 72), (192, 192, 192)), ((0, 0, 0), (224, 224, 224)),
             ((16, 16, 24), (255, 255, 255)), ((40, 40, 40), (80, 80, 80))]
    p = canvas(cw, 5 * ch, KEY)
    for row, (face, edge) in enumerate(looks):
        y0 = row * ch
        for y in range(ch):
            inset = y * 3 // ch  # 0 at the top, 2 at the bottom
            for x in range(inset, cw - inset):
                p[y0 + y][x] = face
            p[y0 + y][inset] = edge
            p[y0 + y][cw - 1 - inset] = edge
        for x in range(2, cw - 2):
            p[y0 + ch - 1][x] = edge
        if row in (2, 3):  # the selected tab joins the view above: no top edge
            for x in range(1, cw - 1):
                p[y0][x] = face
        else:
            for x in range(cw):
                p[y0][x] = edge
    save("19006_tab_button.bmp", p)


def scroll_skin(name, vertical, along, breadth):
    # Five columns (arrow 1, arrow 2, thumb, shaft, gripper) by four rows (normal, hot, pressed, disabled).
    cw, ch = (breadth, along) if vertical else (along, breadth)
    looks = [((56, 56, 56), (176, 176, 176), (24, 24, 24)), ((80, 80, 80), (255, 255, 255), (24, 24, 24)),
             ((112, 112, 112), (255, 255, 0), (16, 16, 16)), ((40, 40, 40), (88, 88, 88), (24, 24, 24))]
    p = canvas(5 * cw, 4 * ch, (0, 0, 0))
    for row, (face, glyph, shaft) in enumerate(looks):
        y0 = row * ch
        for col in range(5):
            x0 = col * cw
            if col == 3:
                rect(p, x0, y0, x0 + cw, y0 + ch, shaft)
                continue
            if col == 4:
                rect(p, x0, y0, x0 + cw, y0 + ch, face)
                for k in (-2, 0, 2):  # three ridges across the thumb
                    if vertical:
                        rect(p, x0 + 3, y0 + ch // 2 + k, x0 + cw - 3, y0 + ch // 2 + k + 1, glyph)
                    else:
                        rect(p, x0 + cw // 2 + k, y0 + 3, x0 + cw // 2 + k + 1, y0 + ch - 3, glyph)
                continue
            rect(p, x0, y0, x0 + cw, y0 + ch, face)
            rect(p, x0, y0, x0 + cw, y0 + 1, (120, 120, 120))
            rect(p, x0, y0, x0 + 1, y0 + ch, (120, 120, 120))
            if col == 2:
                continue
            first = col == 0
            if vertical:
                triangle(p, x0 + cw // 2, y0 + (4 if first else ch - 5), 4, "up" if first else "down", glyph)
            else:
                triangle(p, x0 + (4 if first else cw - 5), y0 + ch // 2, 4, "left" if first else "right", glyph)
    save(name, p)


if __name__ == "__main__":
    pop_flag()
    arrows()
    tab_button()
    scroll_skin("19007_hscroll.bmp", False, 16, 20)
    scroll_skin("19008_vscroll.bmp", True, 16, 12)

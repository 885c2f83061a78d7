#!/usr/bin/env python3
"""Draws the caption theme's bitmaps (24-bit BMP) into this folder; the file name starts with the
resource id the library registers the picture under. Where a picture is masked by its top-left
pixel, that pixel holds the key colour (magenta)."""
import os
import struct

KEY = (255, 0, 255)
HERE = os.path.dirname(os.path.abspath(__file__))


def save(name, w, h, pixels):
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


def blank(w, h, c):
    return [[c for _ in range(w)] for _ in range(h)]


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def vertical(w, h, top, bottom):
    return [[mix(top, bottom, y / max(1, h - 1)) for _ in range(w)] for y in range(h)]


def rect(p, x0, y0, x1, y1, c):
    for y in range(y0, y1):
        for x in range(x0, x1):
            p[y][x] = c


def frame(p, x0, y0, x1, y1, c):
    for x in range(x0, x1):
        p[y0][x] = c
        p[y1 - 1][x] = c
    for y in range(y0, y1):
        p[y][x0] = c
        p[y][x1 - 1] = c


def glyph(p, ox, oy, cw, ch, kind, fg):
    cx, cy = ox + cw // 2, oy + ch // 2
    if kind == 0:  # minimise: a bar at the bottom
        rect(p, cx - 4, cy + 2, cx + 4, cy + 4, fg)
    elif kind == 1:  # maximise: a box with a thick top
        frame(p, cx - 5, cy - 4, cx + 5, cy + 5, fg)
        rect(p, cx - 5, cy - 4, cx + 5, cy - 2, fg)
    elif kind == 2:  # restore: two boxes
        frame(p, cx - 2, cy - 5, cx + 5, cy + 2, fg)
        rect(p, cx - 2, cy - 5, cx + 5, cy - 4, fg)
        rect(p, cx - 5, cy - 2, cx + 2, cy + 5, p[oy + 2][ox + 2])
        frame(p, cx - 5, cy - 2, cx + 2, cy + 5, fg)
        rect(p, cx - 5, cy - 2, cx + 2, cy - 1, fg)
    else:  # close: a cross
        for d in range(-4, 5):
            for t in (0, 1):
                p[cy + d][cx + d + t - 1] = fg
                p[cy + d][cx - d + t - 1] = fg


def button_strip(name, cw, ch, faces, fg, inactive_fg):
    """4 columns (minimise, maximise, restore, close) by 4 rows (normal, hot, pressed, inactive)."""
    w, h = cw * 4, ch * 4
    p = blank(w, h, KEY)
    for row in range(4):
        face = faces[row]
        for col in range(4):
            ox, oy = col * cw, row * ch
            rect(p, ox + 1, oy + 1, ox + cw - 1, oy + ch - 1, face)
            border = mix(face, (0, 0, 0), 0.45)
            frame(p, ox + 1, oy + 1, ox + cw - 1, oy + ch - 1, border)
            if col == 3 and row in (1, 2):
                rect(p, ox + 2, oy + 2, ox + cw - 2, oy + ch - 2, (200, 60, 50) if row == 1 else (150, 30, 25))
            glyph(p, ox, oy, cw, ch, col, (255, 255, 255) if col == 3 and row in (1, 2) else
                  (inactive_fg if row == 3 else fg))
    p[0][0] = KEY
    save(name, w, h, p)


def overflow(name):
    cw, ch = 12, 18
    p = blank(cw * 4, ch, KEY)
    faces = [None, (200, 208, 232), (226, 232, 246), None]
    for s in range(4):
        ox = s * cw
        if faces[s]:
            rect(p, ox + 1, 1, ox + cw - 1, ch - 1, faces[s])
            frame(p, ox + 1, 1, ox + cw - 1, ch - 1, (110, 120, 150))
        fg = (128, 128, 128) if s == 3 else (30, 30, 60)
        for k in (0, 4):
            for d in range(3):
                p[6 + d][ox + 3 + k + d] = fg
                p[10 - d][ox + 3 + k + d] = fg
    save(name, cw * 4, ch, p)


def main():
    overflow("15000_overflow.bmp")
    # Theme 1: a light blue band with a darker foot.
    p = vertical(16, 22, (236, 242, 252), (176, 196, 228))
    for x in range(16):
        p[21][x] = (120, 140, 180)
    save("15001_caption_tiled.bmp", 16, 22, p)
    # Themes 2 and 3: dark with a gold rim.
    p = vertical(16, 24, (70, 52, 22), (24, 18, 8))
    for x in range(16):
        p[0][x] = (212, 170, 70)
        p[23][x] = (150, 112, 40)
    save("15002_caption_gold.bmp", 16, 24, p)
    button_strip("15003_buttons_tiled.bmp", 18, 16,
                 [(214, 224, 244), (236, 242, 255), (170, 186, 220), (210, 214, 222)],
                 (30, 40, 80), (150, 150, 150))
    button_strip("15004_buttons_gold.bmp", 20, 18,
                 [(92, 70, 30), (130, 100, 44), (60, 44, 18), (72, 64, 52)],
                 (240, 220, 160), (150, 140, 120))
    button_strip("15005_buttons.bmp", 20, 18,
                 [(232, 226, 246), (246, 242, 255), (196, 186, 226), (226, 224, 230)],
                 (40, 30, 90), (150, 150, 150))
    p = vertical(20, 20, (150, 120, 60), (110, 84, 36))
    frame(p, 0, 0, 20, 20, (70, 52, 20))
    save("15006_menu_down.bmp", 20, 20, p)
    button_strip("15008_buttons_gold_dark.bmp", 20, 18,
                 [(48, 40, 28), (84, 70, 44), (30, 24, 14), (56, 52, 48)],
                 (230, 200, 120), (140, 130, 110))
    # Theme 2's system-menu picture: a gold coin on the key colour.
    p = blank(16, 16, KEY)
    for y in range(16):
        for x in range(16):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d <= 49:
                p[y][x] = (220, 176, 60) if d <= 25 else (160, 120, 30)
    save(os.path.join("..", "..", "dist", "Sys", "maingold.bmp"), 16, 16, p)


if __name__ == "__main__":
    main()

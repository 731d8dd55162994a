#!/usr/bin/env python3
"""Draws the theme-unlock pictures of the win screen (content/sprites/ThemePicture*.png).

One picture per theme, in the order the win screen unlocks them: the landmark of the theme as flat
shapes over its sky, in the theme's own colours. Pure Python (zlib only), 2x2 supersampled.
Run from anywhere: python3 tools/gen_theme_pictures.py
"""
import math
import os
import struct
import zlib

SIZE = 384
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sprites")


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hexc(s):
    return tuple(int(s[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


# Shapes take (x, y) in 0..1 with y up and answer whether the point is inside.
def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def triangle(ax, ay, bx, by, cx, cy):
    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


def trapezoid(cx, y0, y1, w0, w1):
    def inside(x, y):
        if not y0 <= y <= y1:
            return False
        t = (y - y0) / (y1 - y0)
        return abs(x - cx) <= (w0 + (w1 - w0) * t) / 2
    return inside


def below_wave(base, amp, freq, phase):
    return lambda x, y: y <= base + amp * math.sin(x * freq + phase)


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def coast():
    sky = (hexc("#8fd3ff"), hexc("#2f7fd8"))
    shapes = [
        (circle(0.17, 0.84, 0.07), hexc("#fff2b0")),
        (below_wave(0.30, 0.012, 30, 0.0), hexc("#2a6fb5")),
        (below_wave(0.25, 0.010, 24, 1.5), hexc("#1f5a9a")),
        (triangle(0.10, 0.0, 0.62, 0.0, 0.42, 0.32), hexc("#6d7a86")),
        (trapezoid(0.42, 0.30, 0.72, 0.16, 0.10), hexc("#f4f4f4")),
    ]
    for y0 in (0.36, 0.50, 0.64):  # red bands of the tower
        shapes.append((both(trapezoid(0.42, 0.30, 0.72, 0.16, 0.10), rect(0, y0, 1, y0 + 0.06)), hexc("#e0413e")))
    shapes += [
        (rect(0.355, 0.72, 0.485, 0.74), hexc("#2b2b33")),
        (rect(0.37, 0.74, 0.47, 0.80), hexc("#ffe070")),
        (triangle(0.35, 0.80, 0.49, 0.80, 0.42, 0.87), hexc("#e0413e")),
        (triangle(0.47, 0.78, 0.98, 0.90, 0.98, 0.66), (1.0, 0.95, 0.6)),  # beam
    ]
    return sky, shapes


def desert():
    sky = (hexc("#ffd59a"), hexc("#f08a4b"))
    shapes = [
        (circle(0.30, 0.70, 0.14), hexc("#fff0c4")),
        (triangle(0.38, 0.26, 0.92, 0.26, 0.65, 0.72), hexc("#d99a4e")),
        (triangle(0.65, 0.72, 0.92, 0.26, 0.74, 0.26), hexc("#b87a36")),  # shaded face
        (triangle(0.06, 0.26, 0.46, 0.26, 0.26, 0.56), hexc("#c98a42")),
        (triangle(0.26, 0.56, 0.46, 0.26, 0.33, 0.26), hexc("#a86d2e")),
        (below_wave(0.27, 0.025, 7, 0.8), hexc("#f2c27a")),
        (below_wave(0.16, 0.03, 5, 2.4), hexc("#e6ad62")),
    ]
    return sky, shapes


def alpine():
    sky = (hexc("#d8ecff"), hexc("#5c6fd6"))
    shapes = [
        (circle(0.80, 0.82, 0.06), hexc("#ffffff")),
        (triangle(-0.1, 0.2, 0.62, 0.2, 0.30, 0.80), hexc("#5e6b8f")),
        (triangle(0.30, 0.80, 0.215, 0.66, 0.385, 0.66), hexc("#f7fbff")),
        (triangle(0.36, 0.2, 1.1, 0.2, 0.72, 0.66), hexc("#4a5679")),
        (triangle(0.72, 0.66, 0.655, 0.56, 0.785, 0.56), hexc("#f7fbff")),
        (below_wave(0.22, 0.02, 6, 0.3), hexc("#e9f3fb")),
    ]
    for cx, s in ((0.12, 1.0), (0.22, 0.8), (0.80, 0.9), (0.90, 1.1)):  # pines
        shapes.append((rect(cx - 0.012 * s, 0.12, cx + 0.012 * s, 0.2), hexc("#5a3d2a")))
        for k in range(3):
            y = 0.17 + k * 0.06 * s
            w = (0.10 - k * 0.022) * s
            shapes.append((triangle(cx - w, y, cx + w, y, cx, y + 0.10 * s), hexc("#2e6b4a")))
    return sky, shapes


def draw(picture):
    (low, high), shapes = picture
    rows = []
    radius = 0.1
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter byte
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in (0.25, 0.75):
                for sx in (0.25, 0.75):
                    x = (px + sx) / SIZE
                    y = 1.0 - (py + sy) / SIZE
                    # Rounded corners: the picture is a card.
                    dx = max(radius - x, 0, x - (1 - radius))
                    dy = max(radius - y, 0, y - (1 - radius))
                    if dx * dx + dy * dy > radius * radius:
                        continue
                    c = mix(low, high, y)
                    for inside, colour in shapes:
                        if inside(x, y):
                            c = colour
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
                    acc[3] += 1.0
            a = acc[3] / 4.0
            if acc[3] > 0:
                r, g, b = (acc[i] / acc[3] for i in range(3))
            else:
                r = g = b = 0.0
            row += bytes((int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5), int(a * 255 + 0.5)))
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, raw):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    for i, make in enumerate((coast, desert, alpine)):
        path = os.path.join(OUT, "ThemePicture%d.png" % i)
        write_png(path, draw(make()))
        print(os.path.relpath(path))


if __name__ == "__main__":
    main()

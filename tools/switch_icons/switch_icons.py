#!/usr/bin/env python3
"""Draws the start screen's switch icons (music, effects, haptics; on and off) into content/ui/*.png.

Deterministic, standard library only: shapes are sampled 4x4 per pixel for smooth edges.

    python3 tools/switch_icons/switch_icons.py           # write the files
    python3 tools/switch_icons/switch_icons.py --check   # exit 1 if a committed file differs
"""

import argparse
import math
import os
import struct
import sys
import zlib

SIZE = 128
SS = 4


def png(pixels):
    raw = bytearray()
    for y in range(SIZE):
        raw.append(0)
        for x in range(SIZE):
            raw += bytes(pixels[y * SIZE + x])

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def in_disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_ellipse(x, y, cx, cy, rx, ry, angle):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u, v = dx * c + dy * s, -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


def in_box(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def near_segment(x, y, ax, ay, bx, by, w):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
    px, py = ax + t * vx, ay + t * vy
    return (x - px) ** 2 + (y - py) ** 2 <= w * w


def in_ring_arc(x, y, cx, cy, r, w, a0, a1):
    d = math.hypot(x - cx, y - cy)
    a = math.atan2(y - cy, x - cx)
    return abs(d - r) <= w and a0 <= a <= a1


def note(x, y):
    return (in_ellipse(x, y, 44, 88, 13, 9, -0.4) or in_ellipse(x, y, 84, 80, 13, 9, -0.4)
            or in_box(x, y, 52, 36, 58, 88) or in_box(x, y, 92, 28, 98, 80)
            or near_segment(x, y, 55, 38, 95, 30, 5))


def speaker(x, y):
    body = in_box(x, y, 30, 50, 48, 78)
    cone = 48 <= x <= 70 and abs(y - 64) <= 14 + (x - 48) * 1.0
    waves = in_ring_arc(x, y, 66, 64, 18, 3.5, -0.8, 0.8) or in_ring_arc(x, y, 66, 64, 32, 3.5, -0.8, 0.8)
    return body or cone or waves


def phone(x, y):
    outline = in_box(x, y, 46, 30, 82, 98) and not in_box(x, y, 52, 38, 76, 88)
    dot = in_disc(x, y, 64, 93, 3)
    buzz = any(near_segment(x, y, sx, 44 + k * 14, sx + d * 8, 50 + k * 14, 2.5)
               for k in range(3) for sx, d in ((36, -1), (92, 1)))
    return outline or dot or buzz


def icon(glyph, on):
    back = (52, 148, 242) if on else (120, 124, 136)
    out = []
    for py in range(SIZE):
        for px in range(SIZE):
            disc = fg = slash = 0
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    if in_disc(x, y, 64, 64, 60):
                        disc += 1
                        if not on and near_segment(x, y, 30, 30, 98, 98, 6):
                            slash += 1
                        elif glyph(x, y):
                            fg += 1
            n = SS * SS
            a = disc / n
            f = fg / max(1, disc)
            s = slash / max(1, disc)
            col = [back[i] * (1 - f - s) + 255 * f + (230 if i == 0 else 60) * s for i in range(3)]
            out.append((int(round(col[0])), int(round(col[1])), int(round(col[2])), int(round(255 * a))))
    return png(out)


ICONS = {
    "MusicOn": (note, True), "MusicOff": (note, False),
    "SfxOn": (speaker, True), "SfxOff": (speaker, False),
    "HapticsOn": (phone, True), "HapticsOff": (phone, False),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "content", "ui"))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=default_out)
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    stale = []
    for name, (glyph, on) in ICONS.items():
        data = icon(glyph, on)
        path = os.path.join(args.out, name + ".png")
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name)
            except OSError:
                stale.append(name)
            continue
        with open(path, "wb") as f:
            f.write(data)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

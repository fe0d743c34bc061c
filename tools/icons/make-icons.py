#!/usr/bin/env python3
"""Draws the Velquor product mark and writes the icon files the program and its installer use.

The mark: a rounded square shaded from teal to deep blue, a white "V" whose arms rise like a sales
chart, and an amber point where the right arm ends. Only the Python standard library is used, so
anyone can regenerate the files:  python3 tools/icons/make-icons.py [output-folder]
"""
import math
import os
import struct
import sys
import zlib

TOP = (0x2A, 0x9D, 0x8F)     # teal
BOTTOM = (0x1D, 0x4E, 0x89)  # deep blue
WHITE = (0xFF, 0xFF, 0xFF)
AMBER = (0xF4, 0xA2, 0x61)

MARGIN = 0.0625
RADIUS = 0.22
STROKE = 0.055               # half the width of the "V" arms
V_LEFT = (0.27, 0.33)
V_BOTTOM = (0.47, 0.73)
V_RIGHT = (0.70, 0.30)
DOT = (0.755, 0.245, 0.075)  # centre x, centre y, radius


def in_rounded_square(x, y):
    lo, hi = MARGIN, 1.0 - MARGIN
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + RADIUS), hi - RADIUS)
    cy = min(max(y, lo + RADIUS), hi - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def sample(x, y):
    """Colour and coverage (0 or 1) at one point of the unit square."""
    if not in_rounded_square(x, y):
        return (0, 0, 0), 0.0
    if math.hypot(x - DOT[0], y - DOT[1]) <= DOT[2]:
        return AMBER, 1.0
    if min(segment_distance(x, y, V_LEFT, V_BOTTOM), segment_distance(x, y, V_BOTTOM, V_RIGHT)) <= STROKE:
        return WHITE, 1.0
    t = (y - MARGIN) / (1.0 - 2 * MARGIN)
    return tuple(round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3)), 1.0


def render(size):
    """RGBA rows of the mark at size x size, anti-aliased by supersampling."""
    grid = 4 if size <= 256 else 3
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(grid):
                for sx in range(grid):
                    colour, alpha = sample((px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size)
                    cover += alpha
                    for i in range(3):
                        acc[i] += colour[i] * alpha
            n = grid * grid
            if cover == 0:
                row += b"\0\0\0\0"
            else:
                row += bytes(round(acc[i] / cover) for i in range(3)) + bytes([round(255 * cover / n)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An .ico holding each (size, png bytes) as a 32-bit PNG image."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return out + entries + blobs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src", "context", "assets", "icons")
    os.makedirs(out_dir, exist_ok=True)
    pngs = {size: png(size, render(size)) for size in (16, 32, 48, 64, 128, 256, 512)}

    def write(name, data):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)

    for size in (16, 32, 48, 64, 128, 256):
        write(f"{size}x{size}.png", pngs[size])
    write("128x128@2x.png", pngs[256])
    write("icon.png", pngs[512])
    write("icon.ico", ico([(size, pngs[size]) for size in (16, 32, 48, 64, 128, 256)]))


if __name__ == "__main__":
    main()

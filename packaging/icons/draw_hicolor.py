#!/usr/bin/env python3
"""Draws the desktop icons (hicolor theme) from the router glyph of res/icons/draw_icon.py.

16 and 32 pixels are the About box's images pixel for pixel; 48 and 256 pixels and the
scalable SVG are drawn from the 32x32 glyph's rectangles, the bitmaps with each pixel's exact
coverage as its alpha. Run from any folder; it rewrites the files beside this script, or writes
them into the folder given as its argument.
"""

import importlib.util
import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
_spec = importlib.util.spec_from_file_location(
    "draw_icon", HERE.parent.parent / "res" / "icons" / "draw_icon.py")
glyph = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(glyph)


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def from_pixels(rows):
    """RGBA rows from a character map in the glyph's palette, one pixel per character."""
    out = []
    for row in rows:
        line = []
        for c in row:
            colour = glyph.PALETTE[c]
            line.append((0, 0, 0, 0) if colour == "None" else rgb(colour) + (255,))
        out.append(line)
    return out


def overlap(a0, a1, b0, b1):
    return max(0.0, min(a1, b1) - max(a0, b0))


def from_rectangles(size):
    """RGBA rows of the 32x32 glyph scaled to size, straight alpha, rectangles painted in order."""
    scale = size / 32
    # Premultiplied colour and alpha, as floats, so that painting over is exact.
    acc = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]
    for x0, y0, x1, y1, c in glyph.GLYPH32:
        r, g, b = rgb(glyph.PALETTE[c])
        left, top = x0 * scale, y0 * scale
        right, bottom = (x1 + 1) * scale, (y1 + 1) * scale
        for py in range(int(top), min(size, int(bottom) + 1)):
            cover_y = overlap(top, bottom, py, py + 1)
            if cover_y == 0:
                continue
            for px in range(int(left), min(size, int(right) + 1)):
                cover = cover_y * overlap(left, right, px, px + 1)
                if cover == 0:
                    continue
                p = acc[py][px]
                keep = 1.0 - cover
                p[0] = r * cover + p[0] * keep
                p[1] = g * cover + p[1] * keep
                p[2] = b * cover + p[2] * keep
                p[3] = cover + p[3] * keep
    rows = []
    for line in acc:
        out = []
        for r, g, b, a in line:
            if a <= 0:
                out.append((0, 0, 0, 0))
            else:
                out.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
        rows.append(out)
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def svg():
    shapes = "\n".join(
        f'  <rect x="{x0}" y="{y0}" width="{x1 - x0 + 1}" height="{y1 - y0 + 1}" '
        f'fill="{glyph.PALETTE[c].lower()}"/>'
        for x0, y0, x1, y1, c in glyph.GLYPH32)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
            'viewBox="0 0 32 32" shape-rendering="crispEdges">\n'
            f"{shapes}\n</svg>\n")


if __name__ == "__main__":
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else HERE
    (out / "movaran-16.png").write_bytes(png(from_pixels(glyph.SMALL)))
    (out / "movaran-32.png").write_bytes(png(from_pixels(glyph.router32())))
    for size in (48, 256):
        (out / f"movaran-{size}.png").write_bytes(png(from_rectangles(size)))
    (out / "movaran.svg").write_text(svg())

#!/usr/bin/python3
"""Draws the Korvexa application mark and writes it as RGBA PNG files.

The mark is a rounded indigo tile with three vertical bars of rising height in
lilac, white and orange. Every size is drawn from the same geometry (defined
on a 256-pixel grid) rather than scaled down from the large one, so small
icons keep crisp edges. Standard library only, so it runs anywhere the build
runs.

    make_icon.py            write the icons into the source tree
    make_icon.py --check    exit 1 if a committed icon differs from what this draws
"""

import argparse
import math
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Output path (relative to the repository) -> edge length in pixels.
OUTPUTS = {
    "frontend/icon.png": 256,
    "icons/32x32.png": 32,
    "icons/128x128.png": 128,
    "icons/128x128@2x.png": 256,
}

# The splash page's colour tokens.
BRAND_300 = (0x99, 0x8F, 0xE8)  # lilac
BRAND_500 = (0x5A, 0x44, 0xD4)  # indigo
BRAND_600 = (0x4A, 0x33, 0xC4)
PAPER = (0xFF, 0xFF, 0xFF)
ACCENT = (0xF9, 0x7E, 0x1F)  # orange

GRID = 256.0
TILE = (8.0, 8.0, 248.0, 248.0)  # left, top, right, bottom
TILE_RADIUS = 56.0
BAR_WIDTH = 36.0
BAR_GAP = 20.0
BAR_BASELINE = 194.0
BARS = ((BRAND_300, 60.0), (PAPER, 96.0), (ACCENT, 132.0))  # colour, height


def rounded_rect_distance(x, y, box, radius):
    """Signed distance from (x, y) to a rounded rectangle; negative inside."""
    left, top, right, bottom = box
    cx, cy = (left + right) / 2, (top + bottom) / 2
    qx = abs(x - cx) - ((right - left) / 2 - radius)
    qy = abs(y - cy) - ((bottom - top) / 2 - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


def coverage(distance_px):
    """Share of a pixel covered by a shape whose edge is distance_px away."""
    return min(1.0, max(0.0, 0.5 - distance_px))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def bar_boxes():
    total = len(BARS) * BAR_WIDTH + (len(BARS) - 1) * BAR_GAP
    left = (GRID - total) / 2
    for i, (colour, height) in enumerate(BARS):
        x = left + i * (BAR_WIDTH + BAR_GAP)
        yield colour, (x, BAR_BASELINE - height, x + BAR_WIDTH, BAR_BASELINE)


def draw(size):
    """Returns the image as rows of RGBA bytes."""
    scale = size / GRID
    bars = list(bar_boxes())
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            # Sample at the pixel centre, in grid units.
            x, y = (px + 0.5) / scale, (py + 0.5) / scale
            tile_cover = coverage(rounded_rect_distance(x, y, TILE, TILE_RADIUS) * scale)
            if tile_cover == 0.0:
                row += b"\0\0\0\0"
                continue
            # A gentle top-to-bottom shade gives the tile some depth.
            shade = (y - TILE[1]) / (TILE[3] - TILE[1])
            colour = mix(BRAND_500, BRAND_600, min(1.0, max(0.0, shade)))
            for bar_colour, box in bars:
                cover = coverage(rounded_rect_distance(x, y, box, BAR_WIDTH / 2) * scale)
                if cover > 0.0:
                    colour = mix(colour, bar_colour, cover)
            row += bytes(round(c) for c in colour) + bytes([round(tile_cover * 255)])
        rows.append(bytes(row))
    return rows


def png_bytes(rows):
    height, width = len(rows), len(rows[0]) // 4

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\0" + row for row in rows)  # filter type 0 on every row
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed icons instead of writing them")
    args = parser.parse_args()

    drawn = {}
    stale = []
    for relative, size in OUTPUTS.items():
        if size not in drawn:
            drawn[size] = png_bytes(draw(size))
        path = ROOT / relative
        if args.check:
            if not path.is_file() or path.read_bytes() != drawn[size]:
                stale.append(relative)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(drawn[size])
            print(f"wrote {relative} ({size}x{size})")
    if stale:
        print("icons differ from make_icon.py's drawing: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

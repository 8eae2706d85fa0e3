#!/usr/bin/python3
"""Draws the taskbar badge and writes it as an RGBA PNG file.

The badge is a filled orange disc with a thin white rim on a transparent
ground, 32 pixels square; the shell draws it over the corner of the window
icon whenever a page sets a non-zero badge count. The count itself is never
drawn, so one image serves every count. Standard library only, and the same
PNG writer as the application icons.

    make_badge.py            write icons/badge.png into the source tree
    make_badge.py --check    exit 1 if the committed badge differs from what this draws
"""

import argparse
import math
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree free of caches
sys.path.insert(0, str(Path(__file__).resolve().parent))
from make_icon import ACCENT, PAPER, ROOT, coverage, mix, png_bytes  # noqa: E402

OUTPUT = "icons/badge.png"
SIZE = 32
CENTRE = SIZE / 2
OUTER_RADIUS = 15.5  # the rim's outer edge, half a pixel inside the image
RIM_WIDTH = 1.5


def draw():
    """Returns the image as rows of RGBA bytes."""
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            r = math.hypot(px + 0.5 - CENTRE, py + 0.5 - CENTRE)
            outer = coverage(r - OUTER_RADIUS)
            if outer == 0.0:
                row += b"\0\0\0\0"
                continue
            # The rim is white; inside it the disc covers it with orange.
            inner = coverage(r - (OUTER_RADIUS - RIM_WIDTH))
            colour = mix(PAPER, ACCENT, inner)
            row += bytes(round(c) for c in colour) + bytes([round(outer * 255)])
        rows.append(bytes(row))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed badge instead of writing it")
    args = parser.parse_args()

    drawn = png_bytes(draw())
    path = ROOT / OUTPUT
    if args.check:
        if not path.is_file() or path.read_bytes() != drawn:
            print(f"{OUTPUT} differs from make_badge.py's drawing", file=sys.stderr)
            return 1
        return 0
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(drawn)
    print(f"wrote {OUTPUT} ({SIZE}x{SIZE}, {len(drawn)} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Draws the product logo (a quill over an open box outline) into logo.png.

Plain standard library: every pixel is sampled 4 x 4 times against a few
shapes painted back to front, and the result is written as an RGBA PNG with
a transparent background, so the logo sits on the splash window's black.

    python3 resources/images/make_logo.py resources/images/logo.png
    python3 resources/images/make_logo.py resources/images/logo@2x.png 256
    python3 resources/images/make_logo.py resources/images/logo@3x.png 384

(the splash window picks the one drawn for the screen's pixel ratio).

The desktop icon is the same drawing on a dark rounded square, at any size
(the build makes the hicolor PNG sizes this way; quillbox.svg beside this
script is its scalable form):

    python3 resources/images/make_logo.py quillbox.png 48 --icon
"""
import math
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4

GREEN = (0, 200, 90)
FEATHER_LIGHT = (236, 252, 255)
FEATHER_DARK = (120, 220, 235)
SHAFT = (250, 250, 250)
NIB = (230, 190, 70)
INK = (0, 200, 90)


def rounded_box(x, y, cx, cy, half, radius):
    """Signed distance to a rounded square (negative inside)."""
    qx = abs(x - cx) - (half - radius)
    qy = abs(y - cy) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - radius


# The quill runs from the nib (lower left) to the tip (upper right).
NIB_AT = (30.0, 104.0)
TIP_AT = (112.0, 14.0)
AXIS_LEN = math.hypot(TIP_AT[0] - NIB_AT[0], TIP_AT[1] - NIB_AT[1])
AXIS = ((TIP_AT[0] - NIB_AT[0]) / AXIS_LEN, (TIP_AT[1] - NIB_AT[1]) / AXIS_LEN)


def quill_frame(x, y):
    dx, dy = x - NIB_AT[0], y - NIB_AT[1]
    u = dx * AXIS[0] + dy * AXIS[1]          # along the quill
    v = -dx * AXIS[1] + dy * AXIS[0]         # across it
    return u, v


def sample(x, y):
    """Colour (r, g, b) of one sample point, or None where transparent."""
    colour = None

    # The box: a rounded outline open at the top right, where the quill leaves it.
    d_outer = rounded_box(x, y, 64, 70, 50, 14)
    if -5.0 <= d_outer <= 0.0 and not (x > 70 and y < 40):
        colour = GREEN

    u, v = quill_frame(x, y)

    # The vane: wider on one side, tapering to both ends, with a few barb gaps.
    vane_start, vane_end = 20.0, AXIS_LEN
    if vane_start <= u <= vane_end:
        t = (u - vane_start) / (vane_end - vane_start)
        shape = math.sin(math.pi * min(1.0, t * 1.05)) ** 0.7
        width = (17.0 if v < 0 else 10.0) * shape
        if abs(v) <= width:
            gap = ((u + 0.9 * abs(v)) / 11.0) % 1.0
            if not (gap < 0.07 and abs(v) > 3.0 and t < 0.92):
                mix = min(1.0, abs(v) / max(width, 1.0))
                colour = tuple(int(FEATHER_LIGHT[i] * (1 - mix) + FEATHER_DARK[i] * mix) for i in range(3))

    # The shaft along the whole quill.
    if 8.0 <= u <= AXIS_LEN - 4.0 and abs(v) <= 1.3 * (1.0 - 0.5 * u / AXIS_LEN):
        colour = SHAFT

    # The nib: a short point at the lower end.
    if 0.0 <= u <= 10.0 and abs(v) <= 2.6 * (u / 10.0):
        colour = NIB

    # A drop of ink under the nib.
    if math.hypot(x - 25.0, y - 110.0) <= 3.0:
        colour = INK
    return colour


ICON_BACK = (29, 35, 48)


def icon_sample(x, y):
    """The logo on a dark rounded square filling the canvas."""
    c = sample(x, y)
    if c is None and rounded_box(x, y, 64, 64, 62, 22) <= 0.0:
        c = ICON_BACK
    return c


def render(size=SIZE, shade=sample):
    rows = []
    step = 1.0 / SAMPLES
    scale = SIZE / size
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade((px + (sx + 0.5) * step) * scale, (py + (sy + 0.5) * step) * scale)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // (SAMPLES * SAMPLES)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "logo.png"
    size = int(sys.argv[2]) if len(sys.argv) > 2 else SIZE
    shade = icon_sample if "--icon" in sys.argv[3:] else sample
    with open(out, "wb") as f:
        f.write(png(size, size, render(size, shade)))

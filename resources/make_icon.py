#!/usr/bin/env python3
"""Draws the program icon, icon.ico: a navy tile with a gold shopping bag marked with a barcode;
and the small arrows of scrollbars and combo boxes (arrow_*.png), which style sheets need as
images.

Every size is drawn on its own from shape outlines (signed distances, so the edges are smooth
at any size) and stored as a PNG entry of a multi-size .ico. Only the standard library is used.
Run it from anywhere: python3 resources/make_icon.py
"""
import math
import os
import struct
import zlib

SIZES = [256, 128, 64, 48, 32, 24, 16]

NAVY = (0x0E, 0x1B, 0x33)
NAVY3 = (0x1D, 0x32, 0x60)
GOLD = (0xD6, 0xA5, 0x48)
GOLD2 = (0xEC, 0xC8, 0x72)


def rounded_rect(px, py, x0, y0, x1, y1, r):
    """Signed distance to a rounded rectangle (negative inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def bag(px, py, top, bottom, half_top, half_bottom, r):
    """Signed distance (close enough for one pixel of soft edge) to a bag that widens
    towards its bottom, with rounded corners."""
    t = min(1.0, max(0.0, (py - top) / (bottom - top)))
    half = half_top + (half_bottom - half_top) * t - r
    qx = abs(px - 0.5) - half
    qy = max(top + r - py, py - (bottom - r))
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def ring_top(px, py, cx, cy, r, half):
    """The upper half of a ring: the bag's handle."""
    if py > cy:
        # below the centre: round caps at the two ends
        return min(math.hypot(px - (cx - r), py - cy), math.hypot(px - (cx + r), py - cy)) - half
    return abs(math.hypot(px - cx, py - cy) - r) - half


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def over(dst, colour, alpha):
    """Paints colour with coverage alpha over a premultiplied-free RGBA pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    blend = [(colour[i] * alpha + (r, g, b)[i] * a * (1 - alpha)) / out_a for i in range(3)]
    return (blend[0], blend[1], blend[2], out_a)


def cover(d, px_size):
    """Coverage of a pixel by a shape whose edge is d units away (one pixel of soft edge)."""
    return min(1.0, max(0.0, 0.5 - d / px_size))


def draw(size):
    unit = 1.0 / size
    bars = size >= 32
    # Bar pattern across the bag, as fractions of the bag's width: (start, width).
    pattern = [(0.00, 0.06), (0.10, 0.03), (0.16, 0.08), (0.29, 0.03), (0.36, 0.05),
               (0.46, 0.03), (0.53, 0.08), (0.66, 0.03), (0.73, 0.05), (0.83, 0.03),
               (0.90, 0.06)]
    rows = []
    for y in range(size):
        row = bytearray()
        py = (y + 0.5) * unit
        for x in range(size):
            px = (x + 0.5) * unit
            pix = (0.0, 0.0, 0.0, 0.0)
            # the tile
            d = rounded_rect(px, py, 0.02, 0.02, 0.98, 0.98, 0.2)
            a = cover(d, unit)
            if a > 0:
                pix = over(pix, mix(NAVY3, NAVY, py), a)
                # a thin gold edge just inside the tile, on the larger sizes
                if size >= 48:
                    edge = abs(rounded_rect(px, py, 0.06, 0.06, 0.94, 0.94, 0.17)) - 0.006
                    pix = over(pix, GOLD, cover(edge, unit) * 0.55)
            # the handle
            d = ring_top(px, py, 0.5, 0.40, 0.13, 0.028 if size >= 32 else 0.045)
            a = cover(d, unit)
            if a > 0:
                pix = over(pix, GOLD, a)
            # the bag
            d = bag(px, py, 0.36, 0.82, 0.22, 0.27, 0.06)
            a = cover(d, unit)
            if a > 0:
                pix = over(pix, mix(GOLD2, GOLD, (py - 0.36) / 0.46), a)
                if bars:
                    bx = (px - 0.32) / 0.36
                    if 0.47 <= py <= 0.72 and 0 <= bx <= 1:
                        for start, width in pattern:
                            d0 = max(start - bx, bx - (start + width)) * 0.36
                            dy = max(0.47 - py, py - 0.72)
                            ab = cover(max(d0, dy), unit)
                            if ab > 0:
                                pix = over(pix, NAVY, ab)
                                break
            r, g, b, al = pix
            row += bytes((round(r), round(g), round(b), round(al * 255)))
        rows.append(bytes(row))
    return rows


def png(size, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return head + entries + blobs


def arrow(size, direction, colour=(0x47, 0x55, 0x69)):
    """A filled triangle pointing down, up, left or right, centred in a square."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            # coordinates turned so that the arrow always points down
            u, v = (x + 0.5) / size, (y + 0.5) / size
            if direction == "up":
                v = 1 - v
            elif direction == "left":
                u, v = v, 1 - u
            elif direction == "right":
                u, v = v, u
            # triangle with its tip at (0.5, 0.68) and its base at v = 0.34 from 0.22 to 0.78
            d = max(v - 0.68, 0.34 - v, (abs(u - 0.5) - (0.68 - v) * 0.82) * 0.77)
            a = cover(d, 1.0 / size)
            row += bytes((*colour, round(a * 255)))
        rows.append(bytes(row))
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = [(s, png(s, draw(s))) for s in SIZES]
    out = os.path.join(here, "icon.ico")
    with open(out, "wb") as f:
        f.write(ico(images))
    print(out)
    for direction in ("down", "up", "left", "right"):
        out = os.path.join(here, "arrow_%s.png" % direction)
        with open(out, "wb") as f:
            f.write(png(16, arrow(16, direction)))
        print(out)


if __name__ == "__main__":
    main()

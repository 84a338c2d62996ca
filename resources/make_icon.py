#!/usr/bin/env python3
"""Draws Quillmere's icon: a page with a circular refresh arrow.

Writes quillmere_48.xpm and quillmere_32.xpm (loaded by wxWidgets on every
platform), quillmere.ico (two 256-colour images, for the Windows build) and
hicolor/NxN/quillmere.png at the icon theme's sizes, for the desktop's menu.
Run it again after changing the drawing; the outputs are committed.
"""
import math
import os
import struct
import zlib

SUPER = 4  # samples per pixel along each axis, for smooth edges


def shade(x, y):
    """Colour (r, g, b) at a point of the unit square, or None outside the icon."""
    left, top, right, bottom, radius, fold, edge = 0.14, 0.06, 0.86, 0.94, 0.07, 0.22, 0.04
    # distance outside a rounded rectangle (negative inside)
    qx = max(left + radius - x, x - (right - radius), 0.0)
    qy = max(top + radius - y, y - (bottom - radius), 0.0)
    outside = math.hypot(qx, qy) - radius
    corner = (x - (right - fold)) + ((top + fold) - y)  # > fold: cut off by the fold
    if outside > 0 or corner > fold:
        return None
    if x > right - fold and y < top + fold:
        return (120, 150, 190) if corner > fold - edge else (190, 210, 235)
    if outside > -edge or corner > fold - edge:
        return (90, 110, 140)
    # refresh arrow: a ring with a gap, and a head at one end
    cx, cy, r_out, r_in = 0.5, 0.58, 0.25, 0.15
    d = math.hypot(x - cx, y - cy)
    angle = math.degrees(math.atan2(-(y - cy), x - cx)) % 360
    blue = (33, 102, 196)
    if r_in <= d <= r_out and not (25 <= angle <= 80):
        return blue
    mid = (r_in + r_out) / 2
    hx, hy = cx + mid * math.cos(math.radians(25)), cy - mid * math.sin(math.radians(25))
    ax, ay = x - hx, y - hy
    if -0.04 <= ay <= 0.1 and abs(ax) <= (0.1 - ay) * 0.9:
        return blue
    return (252, 252, 252)


def render(size):
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SUPER):
                for sx in range(SUPER):
                    c = shade((px + (sx + 0.5) / SUPER) / size, (py + (sy + 0.5) / SUPER) / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits * 2 < SUPER * SUPER:
                row.append(None)
            else:
                # quantise to 16 levels a channel so the palette stays under 256
                row.append(tuple(min(255, round(a / hits / 17) * 17) for a in acc))
        pixels.append(row)
    return pixels


def palette_of(pixels):
    colours = sorted({c for row in pixels for c in row if c is not None})
    assert len(colours) <= 255, len(colours)
    return colours


def write_xpm(pixels, name, path):
    colours = palette_of(pixels)
    chars = "".join(chr(c) for c in range(35, 127) if chr(c) not in '"\\')
    codes = {}
    for i, c in enumerate(colours):
        codes[c] = chars[i // len(chars)] + chars[i % len(chars)]
    size = len(pixels)
    lines = [f'"{size} {size} {len(colours) + 1} 2",', '"   c None",']
    for c in colours:
        lines.append(f'"{codes[c]} c #{c[0]:02X}{c[1]:02X}{c[2]:02X}",')
    for row in pixels:
        lines.append('"' + "".join("  " if c is None else codes[c] for c in row) + '",')
    lines[-1] = lines[-1].rstrip(",")
    with open(path, "w") as f:
        f.write("/* XPM */\n")
        f.write(f"static const char* const {name}[] = {{\n")
        f.write("\n".join(lines))
        f.write("\n};\n")


def ico_image(pixels):
    size = len(pixels)
    colours = palette_of(pixels)
    index = {c: i + 1 for i, c in enumerate(colours)}  # 0 is the transparent slot
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    pal = bytearray()
    pal += bytes((0, 0, 0, 0))
    for c in colours:
        pal += bytes((c[2], c[1], c[0], 0))
    pal += bytes(4 * (256 - 1 - len(colours)))
    xor = bytearray()
    for row in reversed(pixels):  # bottom-up
        xor += bytes(0 if c is None else index[c] for c in row)
    and_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(and_stride)
        for x, c in enumerate(row):
            if c is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pal + xor + mask


def write_ico(images, path):
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    blobs = []
    for pixels in images:
        blob = ico_image(pixels)
        size = len(pixels)
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8, len(blob), offset)
        offset += len(blob)
        blobs.append(blob)
    for blob in blobs:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def write_png(pixels, path):
    size = len(pixels)
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for c in row:
            raw += bytes((0, 0, 0, 0)) if c is None else bytes((c[0], c[1], c[2], 255))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)

if __name__ == "__main__":
    for n in THEME_SIZES:
        write_png(render(n), f"hicolor/{n}x{n}/quillmere.png")
    big, small = render(48), render(32)
    write_xpm(big, "quillmere_48_xpm", "quillmere_48.xpm")
    write_xpm(small, "quillmere_32_xpm", "quillmere_32.xpm")
    write_ico([big, small], "quillmere.ico")

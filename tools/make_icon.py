#!/usr/bin/env python3
"""Draws the program's icon, resources/notice.ico: a sheet of paper with a folded corner
and lines of text, and a blue "i" badge, on a transparent background.

The file holds two 32x32 images, 16 colours (4 bits a pixel) and 2 colours (1 bit), so
that a colour display and a monochrome one both get a picture: 1,086 bytes in all.
Standard library only, so that anyone can remake it:  python3 tools/make_icon.py [OUT]
"""

import math
import pathlib
import struct
import sys

SIZE = 32

# The Windows 16-colour palette, in the order the system keeps it.
PALETTE_16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
PALETTE_2 = [(0x00, 0x00, 0x00), (0xFF, 0xFF, 0xFF)]

# What the drawing is made of, and how each part shows in each image (palette indexes).
OUTLINE, PAPER, FLAP, TEXT, BADGE, BADGE_EDGE, MARK = range(7)
IN_16_COLOURS = {OUTLINE: 0, PAPER: 15, FLAP: 7, TEXT: 8, BADGE: 12, BADGE_EDGE: 4, MARK: 15}
IN_2_COLOURS = {OUTLINE: 0, PAPER: 1, FLAP: 1, TEXT: 0, BADGE: 0, BADGE_EDGE: 0, MARK: 1}


def draw():
    """Returns rows top to bottom of parts, None where the background shows through."""
    picture = [[None] * SIZE for _ in range(SIZE)]
    left, right, top, bottom, fold = 4, 24, 1, 29, 7

    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            dx, dy = x - (right - fold), y - top
            if dx > dy:
                continue  # the corner folded away
            if dx >= 0 and dy <= fold:
                # The flap folded down over the page.
                edge = dx == dy or dx == 0 or dy == fold
                picture[y][x] = OUTLINE if edge else FLAP
            else:
                edge = x in (left, right) or y in (top, bottom)
                picture[y][x] = OUTLINE if edge else PAPER

    for y in range(5, 27, 3):
        end = right - fold - 2 if y <= top + fold else right - 3
        if y >= 17:
            end = 13  # leave room for the badge
        for x in range(left + 3, end + 1):
            picture[y][x] = TEXT

    centre, radius = 23.5, 7.4
    for y in range(SIZE):
        for x in range(SIZE):
            distance = math.hypot(x - centre, y - centre)
            if distance <= radius:
                picture[y][x] = BADGE_EDGE if distance > radius - 1.2 else BADGE
    for x, y in [(23, 19), (24, 19), (23, 20), (24, 20)]:
        picture[y][x] = MARK
    for y in range(22, 29):
        for x in (23, 24):
            picture[y][x] = MARK
    for x in (22, 25):
        picture[28][x] = MARK
    picture[22][22] = MARK
    return picture


def pack_rows(rows, bits):
    """Packs rows of small numbers, bottom row first as bitmaps store them."""
    out = bytearray()
    per_byte = 8 // bits
    for row in reversed(rows):
        for start in range(0, SIZE, per_byte):
            byte = 0
            for value in row[start:start + per_byte]:
                byte = (byte << bits) | value
            out.append(byte)
    return bytes(out)


def image(picture, bits, palette, colours):
    # Transparent pixels are 0 in the colour bits and 1 in the AND mask.
    xor_rows = [[0 if part is None else colours[part] for part in row] for row in picture]
    and_rows = [[1 if part is None else 0 for part in row] for row in picture]
    xor_bits = pack_rows(xor_rows, bits)
    and_bits = pack_rows(and_rows, 1)
    # An icon's bitmap header counts the height of both masks.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, bits, 0,
                         len(xor_bits) + len(and_bits), 0, 0, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + xor_bits + and_bits


def icon_file():
    picture = draw()
    images = [(image(picture, 4, PALETTE_16, IN_16_COLOURS), 16, 4),
              (image(picture, 1, PALETTE_2, IN_2_COLOURS), 2, 1)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for data, colour_count, bits in images:
        out += struct.pack("<BBBBHHII", SIZE, SIZE, colour_count, 0, 1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(data for data, _, _ in images)


def main():
    default = pathlib.Path(__file__).resolve().parent.parent / "resources" / "notice.ico"
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    data = icon_file()
    assert len(data) == 1086, len(data)
    target.write_bytes(data)
    print(f"{target}: {len(data)} octets")


if __name__ == "__main__":
    main()

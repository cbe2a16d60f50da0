"""Draws the self-extractor's icon and writes it as a Windows .ico file.

Usage: draw_icon.py OUTPUT.ico [PREVIEW.png]

The picture is a parcel, its lid closed by a zipper with its pull tab, drawn
from a few shapes in a unit square (0,0 top left, 1,1 bottom right); each
pixel's colour is the average of a grid of samples, so edges are smooth at
every size. The file holds 16, 24, 32 and 48 pixels as 32-bit bitmaps (with
the 1-bit mask that older Windows reads) and 256 pixels as PNG, as Windows
Vista and later take it. The same input gives the same bytes.
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)
OUTLINE = (110, 64, 14)
BODY = (224, 154, 46)
LID = (242, 186, 80)
TAPE = (70, 70, 76)
TOOTH = (214, 216, 222)
PULL = (236, 238, 242)


def rounded_rect(x, y, left, top, right, bottom, radius):
    """Whether (x, y) lies in the rectangle with rounded corners."""
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def outlined(x, y, box, radius, width, fill):
    """The colour of an outlined rounded rectangle at (x, y), or None."""
    left, top, right, bottom = box
    if not rounded_rect(x, y, left, top, right, bottom, radius):
        return None
    inner = rounded_rect(x, y, left + width, top + width, right - width, bottom - width,
                         max(radius - width, 0.0))
    return fill if inner else OUTLINE


def colour_at(x, y):
    """The colour of the picture at (x, y), or None where it is clear; the
    shapes later in the list lie on top."""
    colour = outlined(x, y, (0.10, 0.24, 0.90, 0.94), 0.08, 0.045, BODY)
    lid = outlined(x, y, (0.06, 0.10, 0.94, 0.36), 0.06, 0.045, LID)
    colour = lid or colour
    if 0.43 <= x <= 0.57 and 0.13 <= y <= 0.91 and colour not in (None, OUTLINE):
        colour = TAPE
        row = int((y - 0.13) / 0.065)
        on_left = row % 2 == 0
        if (0.445 <= x <= 0.50) == on_left and 0.455 <= x <= 0.555 and (y - 0.13) % 0.065 < 0.04:
            colour = TOOTH
    pull = outlined(x, y, (0.40, 0.30, 0.60, 0.56), 0.05, 0.04, PULL)
    if pull is not None:
        colour = pull
        if rounded_rect(x, y, 0.47, 0.42, 0.53, 0.50, 0.02):
            colour = OUTLINE
    return colour


def draw(size):
    """The picture at size by size pixels: rows of (r, g, b, a), top first."""
    grid = 4 if size <= 48 else 2
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(grid):
                for sx in range(grid):
                    c = colour_at((px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        covered += 1
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((r // covered, g // covered, b // covered, 255 * covered // (grid * grid)))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bitmap(rows):
    """A 32-bit DIB, bottom row first, then the AND mask (1 where clear)."""
    size = len(rows)
    pixels = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_row = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main():
    pictures = {size: draw(size) for size in SIZES}
    images = [png(pictures[size]) if size >= 256 else bitmap(pictures[size]) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + b"".join(images))
    if len(sys.argv) > 2:
        with open(sys.argv[2], "wb") as out:
            out.write(png(pictures[256]))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the desktop tool's pictures and writes them as .ico and .bmp files.

  make_desk_art.py OUTPUT_DIR

mainwindow.ico (144) and about.ico (128): an adapter card, 16/32/48 px, 32-bit.
pass.ico (138): a green tick; fail.ico (139): a red cross; 16-colour, 16 and 32 px.
banner.bmp (137): the 141 x 42 px banner above the tree (94 x 26 dialog units).
Only the standard library is used; the output is committed beside the .rc file.
"""
import math
import struct
import sys
from pathlib import Path

# The 16-colour palette of the 4-bit icons (the standard VGA colours).
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
DARK_GREEN, GREEN, DARK_RED, RED = 2, 10, 1, 9

BANNER_W, BANNER_H = 141, 42


class Canvas:
    """RGBA pixels, row 0 at the top."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[fill for _ in range(w)] for _ in range(h)]

    def put(self, x, y, rgba):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = rgba

    def rect(self, x0, y0, x1, y1, rgba):
        for y in range(int(y0), int(y1)):
            for x in range(int(x0), int(x1)):
                self.put(x, y, rgba)

    def thick_line(self, p, q, width, rgba):
        """Every pixel whose centre lies within width/2 of segment p-q."""
        (ax, ay), (bx, by) = p, q
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        for y in range(self.h):
            for x in range(self.w):
                cx, cy = x + 0.5, y + 0.5
                t = max(0.0, min(1.0, ((cx - ax) * dx + (cy - ay) * dy) / length2))
                if math.hypot(cx - (ax + t * dx), cy - (ay + t * dy)) <= width / 2:
                    self.put(x, y, rgba)


def scale(points, size):
    return [(x * size, y * size) for x, y in points]


def draw_tick(size, colour, edge):
    c = Canvas(size, size)
    pts = scale([(0.15, 0.55), (0.40, 0.80), (0.88, 0.22)], size)
    c.thick_line(pts[0], pts[1], size * 0.26, edge)
    c.thick_line(pts[1], pts[2], size * 0.26, edge)
    c.thick_line(pts[0], pts[1], size * 0.16, colour)
    c.thick_line(pts[1], pts[2], size * 0.16, colour)
    return c


def draw_cross(size, colour, edge):
    c = Canvas(size, size)
    a, b, d, e = scale([(0.18, 0.18), (0.82, 0.82), (0.82, 0.18), (0.18, 0.82)], size)
    for width, rgba in ((size * 0.26, edge), (size * 0.16, colour)):
        c.thick_line(a, b, width, rgba)
        c.thick_line(d, e, width, rgba)
    return c


def draw_card(size, board_rgb, chip_rgb):
    """An adapter card: the board, a chip, gold edge contacts and a port."""
    c = Canvas(size, size)
    u = size / 16.0
    board = board_rgb + (255,)
    c.rect(1 * u, 3 * u, 15 * u, 12 * u, (20, 40, 20, 255))
    c.rect(1 * u + 1, 3 * u + 1, 15 * u - 1, 12 * u - 1, board)
    c.rect(5 * u, 5 * u, 10 * u, 10 * u, chip_rgb + (255,))
    for i in range(5):
        x = 3 * u + i * 2.2 * u
        c.rect(x, 12 * u, x + 1.2 * u, 14 * u, (230, 180, 40, 255))
    c.rect(12 * u, 5 * u, 15 * u, 8 * u, (200, 200, 200, 255))
    return c


# A 5 x 7 pixel font for the banner's letters.
FONT = {
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'I': ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    ' ': ["00000"] * 7,
}


def draw_text(c, text, x, y, dot, rgba):
    for ch in text:
        for row, bits in enumerate(FONT[ch]):
            for col, bit in enumerate(bits):
                if bit == '1':
                    c.rect(x + col * dot, y + row * dot, x + (col + 1) * dot, y + (row + 1) * dot, rgba)
        x += 6 * dot


def draw_banner():
    c = Canvas(BANNER_W, BANNER_H)
    for y in range(BANNER_H):
        shade = int(40 + 80 * y / BANNER_H)
        for x in range(BANNER_W):
            c.put(x, y, (10, 30 + shade // 2, shade + 60, 255))
    card = draw_card(32, (30, 110, 50), (30, 30, 30))
    for y in range(32):
        for x in range(32):
            if card.px[y][x][3]:
                c.put(4 + x, 5 + y, card.px[y][x])
    draw_text(c, "CORVEL", 42, 6, 2, (255, 255, 255, 255))
    draw_text(c, "NIC", 42, 25, 1, (230, 180, 40, 255))
    c.rect(42, 36, 136, 37, (230, 180, 40, 255))
    return c


# ---- file formats -------------------------------------------------------------

def row_bytes(bits_per_row):
    return ((bits_per_row + 31) // 32) * 4


def and_mask(c):
    out = bytearray()
    for y in reversed(range(c.h)):
        row = bytearray(row_bytes(c.w))
        for x in range(c.w):
            if c.px[y][x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def nearest_vga(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], rgb)))


def dib_4bit(c):
    header = struct.pack('<IiiHHIIiiII', 40, c.w, c.h * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in VGA)
    pixels = bytearray()
    for y in reversed(range(c.h)):
        row = bytearray(row_bytes(c.w * 4))
        for x in range(c.w):
            r, g, b, a = c.px[y][x]
            index = nearest_vga((r, g, b)) if a else 0
            row[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += row
    return header + palette + bytes(pixels) + and_mask(c)


def dib_32bit(c):
    header = struct.pack('<IiiHHIIiiII', 40, c.w, c.h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(struct.pack('<BBBB', b, g, r, a) for y in reversed(range(c.h)) for r, g, b, a in c.px[y])
    return header + pixels + and_mask(c)


def write_ico(path, images):
    """images: list of (canvas, bit count, colour count, dib bytes)."""
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, bits, colours, dib in images:
        data += struct.pack('<BBBBHHII', c.w % 256, c.h % 256, colours, 0, 1, bits, len(dib), offset)
        offset += len(dib)
    data += b''.join(dib for *_, dib in images)
    Path(path).write_bytes(data)


def write_bmp(path, c):
    stride = row_bytes(c.w * 24)
    pixels = bytearray()
    for y in reversed(range(c.h)):
        row = bytearray(b''.join(struct.pack('<BBB', b, g, r) for r, g, b, _ in c.px[y]))
        pixels += row + bytes(stride - len(row))
    info = struct.pack('<IiiHHIIiiII', 40, c.w, c.h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    Path(path).write_bytes(header + info + bytes(pixels))


def mark_icon(path, draw, colour, edge):
    images = []
    for size in (16, 32):
        c = draw(size, VGA[colour] + (255,), VGA[edge] + (255,))
        images.append((c, 4, 16, dib_4bit(c)))
    write_ico(path, images)


def card_icon(path, board_rgb, chip_rgb):
    images = []
    for size in (16, 32, 48):
        c = draw_card(size, board_rgb, chip_rgb)
        images.append((c, 32, 0, dib_32bit(c)))
    write_ico(path, images)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else '.')
    out.mkdir(parents=True, exist_ok=True)
    mark_icon(out / 'pass.ico', draw_tick, GREEN, DARK_GREEN)
    mark_icon(out / 'fail.ico', draw_cross, RED, DARK_RED)
    card_icon(out / 'mainwindow.ico', (30, 110, 50), (30, 30, 30))
    card_icon(out / 'about.ico', (30, 60, 130), (30, 30, 30))
    write_bmp(out / 'banner.bmp', draw_banner())


if __name__ == '__main__':
    main()

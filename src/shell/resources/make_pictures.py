#!/usr/bin/env python3
"""Draws the main window's pictures (tool bar, navigation tree, host panel corner) as PNG files.

Run from this folder; the PNGs are committed beside it so that the build needs no Python.
Shapes are drawn on a 4x grid and averaged down, which smooths the edges.
"""
import math
import struct
import zlib

SS = 4  # supersampling factor


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * (w * SS) for _ in range(h * SS)]

    def _put(self, x, y, c):
        if 0 <= x < self.w * SS and 0 <= y < self.h * SS:
            self.px[y][x] = c

    def fill(self, inside, color):
        """Paints every subpixel whose centre (in picture units) satisfies inside(x, y)."""
        for sy in range(self.h * SS):
            y = (sy + 0.5) / SS
            row = self.px[sy]
            for sx in range(self.w * SS):
                x = (sx + 0.5) / SS
                if inside(x, y):
                    row[sx] = color(x, y) if callable(color) else color

    def rect(self, x0, y0, x1, y1, color):
        self.fill(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, color)

    def ellipse(self, cx, cy, rx, ry, color):
        self.fill(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, color)

    def ring(self, cx, cy, r0, r1, color):
        self.fill(lambda x, y: r0 ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 ** 2, color)

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            px, py = x0 + t * dx, y0 + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
        self.fill(inside, color)

    def polygon(self, points, color):
        def inside(x, y):
            hit = False
            n = len(points)
            for i in range(n):
                (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
                if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    hit = not hit
            return hit
        self.fill(inside, color)

    def save(self, name):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                acc = [0, 0, 0, 0]
                for sy in range(SS):
                    for sx in range(SS):
                        r, g, b, a = self.px[y * SS + sy][x * SS + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3]
                if a:
                    raw += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a // (SS * SS)))
                else:
                    raw += b"\0\0\0\0"

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(name, "wb") as f:
            f.write(png)


DARK = (40, 40, 40, 255)
GREEN = (46, 160, 67, 255)
RED = (200, 40, 40, 255)
BLUE = (52, 101, 164, 255)
STEEL = (120, 130, 140, 255)
PAPER = (250, 250, 245, 255)
WHEAT = (222, 184, 110, 255)
SKIN = (240, 200, 160, 255)


def database(c, color):
    c.rect(3, 4, 13, 13, color)
    c.ellipse(8, 13, 5, 2, color)
    c.ellipse(8, 4, 5, 2, tuple(min(255, v + 60) for v in color[:3]) + (255,))


def plug(c, color):
    c.line(3, 13, 6, 10, 2, DARK)
    c.polygon([(5, 8), (8, 5), (11, 8), (8, 11)], color)
    c.line(8, 6, 11, 3, 1.3, STEEL)
    c.line(10, 8, 13, 5, 1.3, STEEL)


def person(c, x, y, color):
    c.ellipse(x, y, 2.2, 2.2, SKIN)
    c.fill(lambda px, py: ((px - x) / 4) ** 2 + ((py - (y + 6)) / 3.5) ** 2 <= 1 and py <= y + 6, color)


def pic1():          # connect
    c = Canvas(16, 16)
    plug(c, GREEN)
    return c


def pic2():          # disconnect
    c = Canvas(16, 16)
    plug(c, (160, 160, 160, 255))
    c.line(2, 2, 14, 14, 2, RED)
    c.line(14, 2, 2, 14, 2, RED)
    return c


def pic4():          # report editor
    c = Canvas(16, 16)
    c.rect(2, 1, 11, 15, DARK)
    c.rect(3, 2, 10, 14, PAPER)
    for y in (4, 6.5, 9, 11.5):
        c.line(4, y, 9, y, 0.9, BLUE)
    c.line(7, 14, 14, 7, 2.2, (230, 160, 30, 255))
    c.line(6.3, 14.7, 7.2, 13.8, 1.5, DARK)
    return c


def pic5():          # users
    c = Canvas(16, 16)
    person(c, 10.5, 4, BLUE)
    person(c, 5.5, 6, GREEN)
    return c


def pic7():          # connect as
    c = Canvas(16, 16)
    person(c, 5.5, 4.5, BLUE)
    c.line(9, 12, 14, 12, 1.6, GREEN)
    c.polygon([(12, 9), (15.5, 12), (12, 15)], GREEN)
    return c


def pic9():          # connection settings
    c = Canvas(16, 16)
    database(c, BLUE)
    gx, gy = 11, 11
    for k in range(8):
        a = k * math.pi / 4
        c.line(gx + 2 * math.cos(a), gy + 2 * math.sin(a), gx + 4.3 * math.cos(a), gy + 4.3 * math.sin(a), 1.6, STEEL)
    c.ring(gx, gy, 1.2, 3.3, STEEL)
    return c


def pic10():         # flour grades
    c = Canvas(16, 16)
    c.polygon([(4, 4), (12, 4), (14, 14), (2, 14)], WHEAT)
    c.ellipse(8, 4, 4, 1.4, (200, 160, 90, 255))
    c.line(6, 2, 10, 2, 1.5, (150, 110, 60, 255))
    c.ellipse(8, 10, 2.2, 2.2, PAPER)
    return c


def pic11():         # recipients
    c = Canvas(16, 16)
    c.rect(1, 5, 10, 12, BLUE)
    c.polygon([(10, 7), (13, 7), (15, 10), (15, 12), (10, 12)], STEEL)
    c.rect(11, 8, 13, 9.5, PAPER)
    c.ellipse(4, 13, 1.8, 1.8, DARK)
    c.ellipse(12, 13, 1.8, 1.8, DARK)
    return c


def pic12():         # meters
    c = Canvas(16, 16)
    c.ellipse(8, 8, 7, 7, DARK)
    c.ellipse(8, 8, 6, 6, PAPER)
    for k in range(5):
        a = math.pi + k * math.pi / 4
        c.line(8 + 4.2 * math.cos(a), 9 + 4.2 * math.sin(a), 8 + 5.3 * math.cos(a), 9 + 5.3 * math.sin(a), 0.8, DARK)
    c.line(8, 9, 11.5, 5, 1.2, RED)
    c.ellipse(8, 9, 1.2, 1.2, DARK)
    return c


def tree1():         # current shift journal: a sheet with rows and a clock
    c = Canvas(16, 16)
    c.rect(1, 2, 11, 15, DARK)
    c.rect(2, 3, 10, 14, PAPER)
    for y in (5, 7.5, 10, 12.5):
        c.line(3.5, y, 8.5, y, 0.9, BLUE)
    c.ellipse(11.5, 5, 4, 4, BLUE)
    c.ellipse(11.5, 5, 3, 3, PAPER)
    c.line(11.5, 5, 11.5, 3, 0.9, DARK)
    c.line(11.5, 5, 13, 5, 0.9, DARK)
    return c


def tree2():         # general report: a bar chart
    c = Canvas(16, 16)
    c.line(2, 1.5, 2, 14.5, 1, DARK)
    c.line(1.5, 14, 15, 14, 1, DARK)
    for i, h in enumerate((6, 10, 4, 8)):
        c.rect(3.5 + i * 3, 13.5 - h, 5.5 + i * 3, 13.5, (BLUE, GREEN, WHEAT, RED)[i])
    return c


def image2():        # corner picture of the host panel: a whiteness scale and a wheat ear
    w, h = 209, 59
    c = Canvas(w, h)
    c.fill(lambda x, y: True, lambda x, y: (int(70 + 40 * x / w), int(90 + 40 * x / w), int(120 + 40 * x / w), 255))
    c.rect(0, 0, w, 1, (200, 210, 225, 255))
    for i in range(10):
        v = 90 + i * 18
        c.rect(64 + i * 13, 18, 74 + i * 13, 42, (v, v, min(255, v + 4), 255))
    c.rect(64, 46, 193, 47.5, (230, 230, 230, 255))
    c.line(30, 54, 30, 14, 2, WHEAT)
    for k in range(5):
        y = 18 + k * 7
        c.ellipse(25, y + 2, 3.2, 5, WHEAT)
        c.ellipse(35, y + 2, 3.2, 5, WHEAT)
    c.ellipse(30, 12, 3, 5, WHEAT)
    return c


def app_icon(size):  # the application's icon: a sample cup of white flour and a wheat ear
    c = Canvas(size, size)
    k = size / 64.0

    def rounded(x, y):
        x, y = x / k, y / k
        r = 10
        dx = max(r - x, 0, x - (64 - r))
        dy = max(r - y, 0, y - (64 - r))
        return 1 <= x <= 63 and 1 <= y <= 63 and (dx - 1) ** 2 + (dy - 1) ** 2 <= (r - 1) ** 2
    c.fill(rounded, lambda x, y: (int(44 + 30 * y / size), int(84 + 30 * y / size), int(140 + 30 * y / size), 255))
    c.ellipse(27 * k, 36 * k, 19 * k, 19 * k, (200, 205, 212, 255))
    c.ellipse(27 * k, 36 * k, 16 * k, 16 * k, (252, 252, 248, 255))
    c.ellipse(24 * k, 32 * k, 6 * k, 4 * k, (255, 255, 255, 255))
    c.line(50 * k, 58 * k, 50 * k, 14 * k, 2.2 * k, WHEAT)
    for n in range(4):
        y = 20 + n * 8
        c.ellipse(45.5 * k, (y + 2) * k, 3.4 * k, 5.2 * k, WHEAT)
        c.ellipse(54.5 * k, (y + 2) * k, 3.4 * k, 5.2 * k, WHEAT)
    c.ellipse(50 * k, 12 * k, 3.2 * k, 5.4 * k, WHEAT)
    return c


if __name__ == "__main__":
    # Tool bar pictures by their number in the tool bar's list.
    for n, make in ((1, pic1), (2, pic2), (4, pic4), (5, pic5), (7, pic7), (9, pic9), (12, pic12)):
        make().save("%d.png" % n)
    # Navigation tree pictures by their number in the tree's own list.
    for n, make in ((1, tree1), (2, tree2), (10, pic10), (11, pic11)):
        make().save("tree-%d.png" % n)
    image2().save("Image2.png")
    # The application's icon: the window's, and the desktop's (hicolor theme) in two sizes.
    for size in (48, 256):
        app_icon(size).save("verizoriviz-%d.png" % size)

#!/usr/bin/env python3
"""Draws the data module's shared image list (the tool bar pictures of the journal, the
reference books, the report window and the user editor) as PNG files named by their number.

Run from this folder; the PNGs are committed beside it so that the build needs no Python.
Uses the drawing helpers of the main window's picture script.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "resources"))
from make_pictures import Canvas, DARK, GREEN, RED, BLUE, STEEL, PAPER  # noqa: E402


def img0():          # add: a green plus
    c = Canvas(16, 16)
    c.rect(6.5, 2, 9.5, 14, GREEN)
    c.rect(2, 6.5, 14, 9.5, GREEN)
    return c


def img1():          # delete: a red cross
    c = Canvas(16, 16)
    c.line(3, 3, 13, 13, 2.6, RED)
    c.line(13, 3, 3, 13, 2.6, RED)
    return c


def img2():          # apply: a check mark
    c = Canvas(16, 16)
    c.line(2.5, 8.5, 6.5, 12.5, 2.6, BLUE)
    c.line(6.5, 12.5, 13.5, 3.5, 2.6, BLUE)
    return c


def img10():         # refresh: two arrows on a circle
    c = Canvas(16, 16)
    for start, end in ((200, 340), (20, 160)):
        steps = 24
        for k in range(steps):
            a0 = math.radians(start + (end - start) * k / steps)
            a1 = math.radians(start + (end - start) * (k + 1) / steps)
            c.line(8 + 5.2 * math.cos(a0), 8 + 5.2 * math.sin(a0), 8 + 5.2 * math.cos(a1), 8 + 5.2 * math.sin(a1), 1.8, GREEN)
    c.polygon([(13.2, 5.0), (15.5, 9.5), (10.5, 9.0)], GREEN)
    c.polygon([(2.8, 11.0), (0.5, 6.5), (5.5, 7.0)], GREEN)
    return c


def img12():         # print: a printer with a sheet
    c = Canvas(16, 16)
    c.rect(4, 1.5, 12, 7, PAPER)
    c.rect(4, 1.5, 12, 2.2, STEEL)
    c.rect(1.5, 6.5, 14.5, 12, STEEL)
    c.rect(4, 10, 12, 15, PAPER)
    c.line(5.5, 12, 10.5, 12, 0.8, DARK)
    c.line(5.5, 13.6, 9.5, 13.6, 0.8, DARK)
    c.ellipse(12.5, 8.3, 0.8, 0.8, GREEN)
    return c


if __name__ == "__main__":
    for n, make in ((0, img0), (1, img1), (2, img2), (10, img10), (12, img12)):
        make().save("%d.png" % n)

#!/usr/bin/env python3
"""The real main window at scale factors 1, 1.25, 1.5, 2 and 3: each
category picture is on the screen exactly as its image, every pixel a square
of the same whole number of screen pixels, centred in its object."""

import math
import os
import re

import xdriver
from xdriver import Failure, Program, TestRun

FACTORS = ["1", "1.25", "1.5", "2", "3"]
PICTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "forms", "main",
                        "pictures")
PAGE_GREY = (192, 192, 192)
# Category boxes (x, y of the box in twips) and the visible picture in each
# when the window opens: (name, x, y, size) in twips within the box.
BOXES = {
    "Table": ((142, 900), ("dTable", 45, 15, 450)),
    "Query": ((142, 1395), ("uQuery", 30, 15, 435)),
    "Form": ((142, 1890), ("uForm", 30, 15, 435)),
    "Report": ((142, 2385), ("uReport", 30, 15, 435)),
    "Macro": ((142, 2880), ("uMacro", 30, 15, 435)),
    "Module": ((142, 3375), ("uModule", 30, 15, 435)),
}


def xpm_pixels(name):
    """The picture's pixels as rows of RGB tuples, read from its XPM file."""
    with open(os.path.join(PICTURES, name + ".xpm")) as xpm:
        strings = re.findall(r'"([^"]*)"', xpm.read())
    width, height, count, per_pixel = map(int, strings[0].split()[:4])
    colours = {}
    for line in strings[1:1 + count]:
        key, value = line[:per_pixel], line[per_pixel:].split()[-1].lstrip("#")
        colours[key] = tuple(int(value[i:i + 2], 16) for i in (0, 2, 4))
    rows = strings[1 + count:1 + count + height]
    return [[colours[row[x:x + per_pixel]] for x in range(0, width * per_pixel, per_pixel)]
            for row in rows]


def shown_at(image, pixels, scale, left, top):
    """Whether the screen shows `pixels`, each a scale x scale square, from (left, top)."""
    for y, row in enumerate(pixels):
        for x, rgb in enumerate(row):
            for dy in range(scale):
                for dx in range(scale):
                    if image.pixel(left + x * scale + dx, top + y * scale + dy) != rgb:
                        return False
    return True


def check_factor(brimlow, work, artifacts, factor):
    program = Program(brimlow, work, os.path.join(artifacts, f"brimlow-{factor}.log"),
                      extra_env={"QT_SCALE_FACTOR": factor})
    try:
        window = program.wait_window("Vardeck")
        f = float(factor)
        xdriver.wait_until("the page to be painted", lambda: window.image().pixel(
            int(4 * f), int(50 * f)) == PAGE_GREY, timeout=10)
        shot = window.screenshot(os.path.join(artifacts, f"main-window-{factor}.png"))
        print(f"screenshot saved: {shot}")
        image = window.image()
        scale = math.floor(f + 0.01)
        for word, ((bx, by), (name, px, py, size)) in BOXES.items():
            pixels = xpm_pixels(name)
            drawn = len(pixels) * scale
            # Centred in the picture's object, within a pixel of rounding.
            centre_x = (bx + px + size / 2) / 15 * f
            centre_y = (by + py + size / 2) / 15 * f
            spots = [(round(centre_x - drawn / 2) + dx, round(centre_y - drawn / 2) + dy)
                     for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
            if not any(shown_at(image, pixels, scale, x, y) for x, y in spots):
                raise Failure(f"at scale {factor} the {word} picture is not its image at "
                              f"{scale} x {scale} screen pixels a pixel, centred: it is "
                              f"blurred or scaled unevenly")
    finally:
        program.stop()


def main():
    test = TestRun("scale")

    def body():
        for factor in FACTORS:
            print(f"step: scale factor {factor}")
            check_factor(test.args.brimlow, test.work, test.artifacts, factor)

    test.run(body)


if __name__ == "__main__":
    main()

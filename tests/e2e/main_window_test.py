#!/usr/bin/env python3
"""The real main window on an X server at 96 dpi: titled "Vardeck", its
client area exactly the page (248 x 273 pixels), and a screenshot saved."""

import os

import xdriver
from xdriver import Failure, TestRun

PAGE_WIDTH_PX, PAGE_HEIGHT_PX = 248, 273


def main():
    test = TestRun("main_window")

    def body():
        program = test.start()
        window = program.wait_window("Vardeck")
        _, _, width, height = window.geometry()
        if (width, height) != (PAGE_WIDTH_PX, PAGE_HEIGHT_PX):
            raise Failure(f"client area is {width} x {height}, "
                          f"not {PAGE_WIDTH_PX} x {PAGE_HEIGHT_PX}")
        xdriver.wait_until("the page to be painted light grey", lambda: painted(window),
                           timeout=10)
        shot = window.screenshot(os.path.join(test.artifacts, "main-window.png"))
        print(f"screenshot saved: {shot}")
        if not program.running():
            raise Failure("the program ended on its own")

    test.run(body)


def painted(window):
    """The page is RGB(192, 192, 192) at a point between the buttons and the list."""
    return window.image().pixel(5, 50) == (192, 192, 192)


if __name__ == "__main__":
    main()

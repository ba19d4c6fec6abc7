#!/usr/bin/env python3
"""Where the real program's windows open, with no window manager and then
under openbox: wherever the main window stands (corners, edges), the
project dialogs lie wholly on the screen, and the table windows open beside
the main window, each offset from the last, never over it, on the screen;
at a scale factor of 2, where the dialogs are wider than the screen, each
still lies wholly on it. Under openbox the main window offers no maximize,
and a first start's "Prepared" line stands at its edge."""

import os
import re
import shutil
import signal
import subprocess

import xdriver
from xdriver import Failure, TestRun


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


class WindowManager:
    """openbox on the test's display, stopped whatever happens."""

    def __init__(self):
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

        def running():
            # The root's mark can outlive an earlier window manager: the
            # window it names must exist and be openbox's.
            if self.process.poll() is not None:
                raise Failure("openbox ended as it started")
            out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                 capture_output=True, text=True, timeout=10).stdout
            match = re.search(r"window id # (0x[0-9a-fA-F]+)", out)
            if not match:
                return False
            name = subprocess.run(["xprop", "-id", match.group(1), "_NET_WM_NAME"],
                                  capture_output=True, text=True, timeout=10).stdout
            return "Openbox" in name

        xdriver.wait_until("openbox to manage the screen", running, timeout=15)

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=10)


class Placement:
    def __init__(self, program, artifacts, mode):
        self.program = program
        self.artifacts = artifacts
        self.mode = mode
        self.screen = xdriver.screen_size()

    def on_screen(self, window, what):
        x, y, w, h = window.geometry()
        sw, sh = self.screen
        if x < 0 or y < 0 or x + w > sw or y + h > sh:
            raise Failure(f"{self.mode}: {what} stands at {x},{y} {w}x{h}, off the "
                          f"{sw}x{sh} screen")

    def menu(self, *keys):
        self.program.menu(lambda: self.main.key("shift+F10"), *keys)

    def no_maximize(self):
        """The window manager is told the main window's size is fixed."""
        def allowed():
            out = subprocess.run(["xprop", "-id", str(self.main.wid), "_NET_WM_ALLOWED_ACTIONS"],
                                 capture_output=True, text=True, timeout=10).stdout
            return out if "_NET_WM_ACTION_MOVE" in out else None
        actions = xdriver.wait_until("openbox to say what the main window allows", allowed,
                                     timeout=10)
        if "MAXIMIZE" in actions or "_NET_WM_ACTION_RESIZE" in actions:
            raise Failure(f"openbox offers to resize the fixed-size main window: {actions}")

    def run(self):
        self.main = self.program.wait_window("Vardeck")
        if self.mode == "openbox":
            self.no_maximize()
        sw, sh = self.screen
        _, _, w, h = self.main.geometry()
        spots = {"top-left": (0, 0), "right edge": (sw - w, (sh - h) // 2),
                 "bottom-right": (sw - w, sh - h), "bottom edge": ((sw - w) // 2, sh - h),
                 "middle": ((sw - w) // 2, (sh - h) // 2)}
        for spot, (x, y) in spots.items():
            print(f"step: {self.mode}, the main window at the {spot}")
            xdriver.xdotool("windowmove", "--sync", self.main.wid, x, y, check=False)
            self.main.wait_settled("the main window")
            self.on_screen(self.main, "the main window")
            for keys, title in ((("Return",), "Project Builder"),
                                (("Down", "Return"), "Project Browser")):
                self.menu(*keys)
                dialog = self.program.wait_window(title)
                self.on_screen(dialog, f"{title} with the main window at the {spot}")
                dialog.key("Escape")
                self.program.wait_gone(dialog)
            self.open_tables(spot)

    def open_tables(self, spot):
        main = self.main.geometry()
        opened = []
        self.main.key("ctrl+1")
        # A click on the first name puts the focus in the list, where Enter
        # opens the current row's table.
        self.main.click_twips(840 + 631, 877 + 75, 2011, 246)
        for _ in range(3):
            known = self.program.windows()
            self.main.key("Return")
            window = self.program.wait_new_window(known, "a table window")
            title = xdriver.wait_until("the table window's title", window.name, timeout=5)
            if not title.startswith("Table"):
                raise Failure(f"{self.mode}: Enter in the list opened {title!r}, not a table")
            xdriver.wait_until("the table window to be mapped where it goes",
                               lambda: window.geometry()[2] > 100, timeout=10)
            window.wait_settled("the table window")
            where = window.geometry()
            self.on_screen(window, f"a table window with the main window at the {spot}")
            if overlap(where, main):
                raise Failure(f"{self.mode}: a table window at {where} covers the main window "
                              f"at {main}")
            if opened and where[:2] == opened[-1][1][:2]:
                raise Failure(f"{self.mode}: a table window opened exactly over the last one")
            opened.append((window, where))
            self.main.focus()
            self.main.key("Down")
        if spot == "middle":
            xdriver.Screen.shot(os.path.join(self.artifacts, f"tables-{self.mode}.png"))
        for window, _ in opened:
            window.key("ctrl+w")
            self.program.wait_gone(window)
        self.keyboard_goes_with_the_table_window()

    def keyboard_goes_with_the_table_window(self):
        """The keyboard alone, the focus never moved by the test: Enter in the
        list opens a table window that takes the keys, and closing it gives
        them back to the main window."""
        self.main.focus()
        known = self.program.windows()
        xdriver.xdotool("key", "Return")
        window = self.program.wait_new_window(known, "a table window by Enter")
        xdriver.wait_until("the table window to take the keyboard",
                           lambda: xdriver.focused() == window.wid, timeout=10)
        xdriver.xdotool("key", "ctrl+w")
        self.program.wait_gone(window, timeout=10)
        known = self.program.windows()
        xdriver.xdotool("key", "shift+F10")
        popup = self.program.wait_new_window(known, "the pop-up menu, back in the main window",
                                             timeout=10)
        xdriver.xdotool("key", "Escape")
        self.program.wait_gone(popup, timeout=10)


def table_from_the_command_line(test, mode):
    """`brimlow TABLE`: the table's window opens beside the main window, which
    a window manager places only as it maps it."""
    print(f"step: {mode}, brimlow given a table")
    program = test.start(f"brimlow-table-{mode}.log",
                         args=[os.path.join(test.work, "OBJTBL.DB")])
    main = program.wait_window("Vardeck")
    table = program.wait_window("Table: OBJTBL.DB")
    xdriver.wait_until("the table window to be mapped where it goes",
                       lambda: table.geometry()[2] > 100, timeout=10)
    table.wait_settled("the table window")
    if overlap(table.geometry(), main.geometry()):
        raise Failure(f"{mode}: the table given on the command line opened at "
                      f"{table.geometry()}, over the main window at {main.geometry()}")
    program.stop()


def prepared_line_beside_the_window(test, mode):
    """A first start in a directory of nothing: the "Prepared" line shows at
    the main window's edge, where the window manager put the window."""
    print(f"step: {mode}, a first start")
    fresh = xdriver.fresh_dir(os.path.join(test.artifacts, f"fresh-{mode}"))
    program = test.start(f"brimlow-fresh-{mode}.log", args=[fresh])
    main = program.wait_window("Vardeck")
    strip = program.wait_window("Vardeck status")

    def beside():
        mx, my, mw, mh = main.geometry()
        sx, sy, sw, sh = strip.geometry()
        return abs(sx - mx) <= 12 and (0 <= sy - (my + mh) <= 12 or 0 <= my - (sy + sh) <= 40)
    try:
        xdriver.wait_until("the Prepared line at the main window's edge", beside, timeout=10)
    except Failure:
        raise Failure(f"{mode}: the Prepared line stands at {strip.geometry()}, the main "
                      f"window at {main.geometry()}") from None
    program.stop()


def every_dialog_at_scale_two(test):
    """At a scale factor of 2 on the 1280x1024 screen the dialogs are wider
    than the screen: each still lies wholly on it, and so does a table window."""
    print("step: scale 2, every dialog and a table window")
    program = xdriver.Program(test.args.brimlow, test.work,
                              os.path.join(test.artifacts, "brimlow-scale-2.log"),
                              extra_env={"QT_SCALE_FACTOR": "2"})
    test.holder["program"] = program
    main = program.wait_window("Vardeck")
    placement = Placement(program, test.artifacts, "scale 2")
    placement.main = main
    for opener, keys, title in ((lambda: main.key("shift+F10"), ("Return",), "Project Builder"),
                                (lambda: main.key("shift+F10"), ("Down", "Return"),
                                 "Project Browser"),
                                (lambda: main.key("F2"), (), None)):
        known = program.windows()
        program.menu(opener, *keys) if keys else opener()
        dialog = (program.wait_window(title) if title else
                  program.wait_new_window(known, "the project editor"))
        xdriver.wait_until("the dialog to be mapped", lambda: dialog.geometry()[2] > 50)
        placement.on_screen(dialog, title or "the project editor")
        xdriver.Screen.shot(os.path.join(test.artifacts, f"scale-2-{title or 'editor'}.png"))
        dialog.key("Escape")
        program.wait_gone(dialog)
    known = program.windows()
    main.key("Return")
    table = program.wait_new_window(known, "a table window at scale 2")
    xdriver.wait_until("the table window to be mapped", lambda: table.geometry()[2] > 100)
    placement.on_screen(table, "a table window")
    program.stop()


def main():
    test = TestRun("placement", demo=True)

    def body():
        every_dialog_at_scale_two(test)
        for mode in ("no window manager", "openbox"):
            manager = None
            if mode == "openbox":
                if not shutil.which("openbox"):
                    print("openbox is not installed: placement under a window manager untried")
                    return
                manager = WindowManager()
            try:
                program = test.start(f"brimlow-{mode}.log")
                Placement(program, test.artifacts, mode).run()
                program.stop()
                table_from_the_command_line(test, mode)
                prepared_line_beside_the_window(test, mode)
            finally:
                if manager:
                    manager.stop()

    test.run(body)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The user's story by the keyboard alone, with no window manager: the
project menu by Shift+F10 and the Menu key, a build typed field by field
with Tab and confirmed with Enter, the browser walked with the arrow keys
and Enter, Escape in each dialog; then a table window of the demonstration
project: a block selected by Shift+arrows and copied, the Filter typed into
at once, a picture shown by Ctrl+Enter and closed by Escape. The project
and its objects carry &, %, quotes and non-ASCII letters. Every dialog must lie wholly on the screen
wherever the main window stands; the tables on disk are checked."""

import os
import shutil
import subprocess
import time

import xdriver
from xdriver import Failure, TestRun

PROJECT = "O'Brien \"Q\" 100% & Co ærø"
CREATOR = "Zoë & åsa"
DESCRIPTION = "50% off & more"
# Typed by xdotool, which types upper-case letters beyond ASCII in lower case.
OBJECTS = ["Ærø & Co 100%.DB", "PLAIN.DB", "Smörgås.FSL"]
# Longer than the 50 characters a catalogue name holds: skipped, and said so.
TOO_LONG = "A_TABLE_WHOSE_NAME_IS_LONGER_THAN_THE_CATALOGUE_HOLDS.DB"


def main():
    test = TestRun("keyboard_story")
    project_dir = os.path.join(test.artifacts, "project")
    os.makedirs(project_dir)
    for name in OBJECTS + [TOO_LONG]:
        with open(os.path.join(project_dir, name), "w") as made:
            made.write("made for the keyboard test\n")

    def body():
        KeyboardStory(test.start(), test.work, project_dir, test.artifacts).run()
        demo = os.path.join(test.artifacts, "demo")
        xdriver.run_setup(test.args.setup, demo, demo=True)
        TableWindowStory(test.start("brimlow-demo.log", args=[demo])).run()

    test.run(body)


def press(*keys):
    """Keys to whichever window has the keyboard: the test never moves the
    focus, so the program must give it to each window it opens and back."""
    for key in keys:
        xdriver.xdotool("key", "--clearmodifiers", key)
        time.sleep(0.15)


def typed(text):
    xdriver.xdotool("type", "--delay", 30, text, timeout=60)
    time.sleep(0.2)


class KeyboardStory:
    def __init__(self, program, work, project_dir, artifacts):
        self.program = program
        self.work = work
        self.directory = project_dir.rstrip("/") + "/"
        self.artifacts = artifacts

    def run(self):
        self.main = self.program.wait_window("Vardeck")
        self.screen = xdriver.screen_size()
        self.build_by_keyboard()
        self.change_by_keyboard()
        self.escape_every_dialog()
        self.dialogs_on_screen_wherever_the_main_window_stands()
        self.exit_by_keyboard()

    def tables(self, name):
        return xdriver.table_rows(self.work, name)

    def check_on_screen(self, window, what):
        x, y, w, h = window.geometry()
        sw, sh = self.screen
        if x < 0 or y < 0 or x + w > sw or y + h > sh:
            raise Failure(f"{what} stands at {x},{y} {w}x{h}, not wholly on the "
                          f"{sw}x{sh} screen")

    def menu(self, opener, *keys):
        """The project menu opened from the keyboard, then keys in it."""
        self.program.menu(lambda: press(opener), *keys)

    def build_by_keyboard(self):
        print("step: Shift+F10, Build Project")
        self.menu("shift+F10", "Return")
        builder = self.program.wait_window("Project Builder")
        self.check_on_screen(builder, "the builder")
        # The focus starts in Directory; Tab goes down the page.
        for text in (self.directory + "*.*", PROJECT, CREATOR, DESCRIPTION):
            typed(text)
            press("Tab")
        builder.screenshot(os.path.join(self.artifacts, "builder-by-keyboard.png"))
        # Tab has reached Build Project: Enter presses it.
        press("Return")
        warning = self.program.wait_window("Warning")
        warning.screenshot(os.path.join(self.artifacts, "skipped-names.png"))
        press("Return")
        question = self.program.wait_window("Build Complete!")
        projects = self.tables("PROJLIST.DB")
        wanted = {"project": PROJECT, "username": CREATOR, "projectdesc": DESCRIPTION,
                  "projdirectory": self.directory}
        if len(projects) != 1 or any(projects[0][k] != v for k, v in wanted.items()):
            raise Failure(f"PROJLIST.DB holds {projects}, wanted one row with {wanted}")
        catalogue = sorted(r["objname"] for r in self.tables("OBJTBL.DB")
                           if r["project"] == PROJECT)
        if catalogue != sorted(OBJECTS):
            raise Failure(f"OBJTBL.DB catalogues {catalogue}, not {sorted(OBJECTS)}")
        press("Return")

    def change_by_keyboard(self):
        browser = self.program.wait_window("Project Browser")
        self.check_on_screen(browser, "the browser")
        print("step: the register has the keyboard: End, Up, Down, Enter")
        press("End", "Up", "Down")
        browser.screenshot(os.path.join(self.artifacts, "browser-current-row.png"))
        press("Return")
        self.program.wait_gone(browser)

        def current():
            row = self.tables("PROINI.DB")[0]
            return row["currentproject"] == PROJECT and row["projdirectory"] == self.directory

        xdriver.wait_until("PROINI.DB to name the new project", current, timeout=30)
        print("step: Ctrl+3 shows the forms, Ctrl+1 the tables")
        press("ctrl+3")
        time.sleep(0.3)
        self.main.screenshot(os.path.join(self.artifacts, "main-forms.png"))
        press("ctrl+1")
        time.sleep(0.3)
        self.main.screenshot(os.path.join(self.artifacts, "main-tables.png"))

    def escape_every_dialog(self):
        print("step: Escape in the builder, the browser and the editor")
        for opener, keys, title in (("shift+F10", ("Return",), "Project Builder"),
                                    ("Menu", ("Down", "Return"), "Project Browser")):
            self.menu(opener, *keys)
            dialog = self.program.wait_window(title)
            self.check_on_screen(dialog, title)
            press("Escape")
            self.program.wait_gone(dialog)
        known = self.program.windows()
        press("F2")
        editor = self.program.wait_new_window(known, "the project editor")
        title = editor.name()
        if not title or title.lower() == "tweakel":
            raise Failure(f"the editor is titled {title!r}")
        self.check_on_screen(editor, "the editor")
        print("step: a blank name is refused")
        press("ctrl+a", "BackSpace", "space", "Return")
        refusal = self.program.wait_window("Error")
        press("Return")
        self.program.wait_gone(refusal)
        if self.tables("PROINI.DB")[0]["currentproject"] != PROJECT:
            raise Failure("the blank name was posted to PROINI.DB")
        if {r["project"] for r in self.tables("OBJTBL.DB")} != {PROJECT}:
            raise Failure("the blank name reached OBJTBL.DB")
        press("ctrl+a")
        typed("Left by Escape")
        press("Escape")
        self.program.wait_gone(editor)
        if self.tables("PROINI.DB")[0]["currentproject"] != PROJECT:
            raise Failure("Escape in the editor left another name in PROINI.DB")

    def dialogs_on_screen_wherever_the_main_window_stands(self):
        sw, sh = self.screen
        _, _, w, h = self.main.geometry()
        spots = {"top-left": (0, 0), "top-right": (sw - w, 0), "bottom-left": (0, sh - h),
                 "bottom-right": (sw - w, sh - h), "left edge": (0, (sh - h) // 2),
                 "right edge": (sw - w, (sh - h) // 2), "top edge": ((sw - w) // 2, 0),
                 "bottom edge": ((sw - w) // 2, sh - h)}
        for spot, (x, y) in spots.items():
            print(f"step: the main window at the {spot}")
            xdriver.xdotool("windowmove", "--sync", self.main.wid, x, y, check=False)
            xdriver.wait_until(f"the main window to stand at {x},{y}",
                               lambda: self.main.geometry()[:2] == (x, y), timeout=10)
            for keys, title in ((("Return",), "Project Builder"),
                                (("Down", "Return"), "Project Browser")):
                self.menu("shift+F10", *keys)
                dialog = self.program.wait_window(title)
                self.check_on_screen(dialog, f"{title} with the main window at the {spot}")
                if spot == "top-left":
                    xdriver.Screen.shot(os.path.join(self.artifacts, f"{title}-top-left.png"))
                press("Escape")
                self.program.wait_gone(dialog)

    def exit_by_keyboard(self):
        print("step: Shift+F10, Exit")
        self.menu("shift+F10", "Up", "Return")
        status = self.program.wait_exit(timeout=30)
        if status != 0:
            raise Failure(f"the program ended with status {status}")


def clipboard():
    """The text the program put on the clipboard; empty when there is none."""
    if not shutil.which("xclip"):
        raise Failure("xclip is not installed (scripts/packages.txt lists it)")
    read = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          text=True, timeout=10)
    return read.stdout if read.returncode == 0 else ""


class TableWindowStory:
    """A table window by the keyboard alone: opened by Enter from the list
    the main window starts in, a block selected by Shift+arrows and copied,
    the Filter typed into at once, a picture shown by Ctrl+Enter and closed
    by Escape."""

    def __init__(self, program):
        self.program = program

    def run(self):
        self.program.wait_window("Vardeck")
        print("step: Enter opens the list's current table")
        press("Return")
        customers = self.program.wait_window("Table: CUSTOMER.DB")
        print("step: Shift+Down, Shift+Right, Ctrl+C")
        press("shift+Down", "shift+Right", "ctrl+c")
        copied = xdriver.wait_until("the block on the clipboard",
                                    lambda: clipboard() or None, timeout=10)
        lines = copied.rstrip("\n").split("\n")
        if lines != ["Cust No\tName", "1001\tAlder & Finch", "1002\tBrook Hardware"]:
            raise Failure(f"Shift+arrows copied {lines}")
        print("step: View, Filter, typed at once")
        press("alt+v", "i")
        conditions = self.program.wait_window("Filter CUSTOMER.DB")
        typed("1004")
        press("Return")
        self.program.wait_gone(conditions)
        press("ctrl+Home", "ctrl+c")

        last = []

        def filtered():
            last[:] = clipboard().rstrip("\n").split("\n")
            return last == ["Cust No", "1004"]
        try:
            xdriver.wait_until("the filtered table's first cell copied", filtered, timeout=15)
        except Failure:
            raise Failure(f"the filtered table copied {last}, not its one record's 1004") from None
        press("ctrl+w")
        self.program.wait_gone(customers)
        print("step: Down, Enter, Ctrl+Enter on a picture, Escape")
        press("Down", "Return")
        notes = self.program.wait_window("Table: NOTES.DB")
        press("End")
        press("ctrl+Return")
        viewer = self.program.wait_window("NOTES.DB, record 1: Sketch")
        press("Escape")
        self.program.wait_gone(viewer)
        press("ctrl+w")
        self.program.wait_gone(notes)


if __name__ == "__main__":
    main()

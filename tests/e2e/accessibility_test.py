#!/usr/bin/env python3
"""What a screen reader reads of the real program, through AT-SPI: the
project menu line by line with its focused line, the status line's messages
as they are announced, the lists by what they show, the category boxes in
the order they are drawn as one group of radio buttons named by category with their
checked state, the object list as a table of the project's names with the
current row selected, entries named by their labels, buttons by their
captions, pictures by what they show, and the browser's cells.

Starts a D-Bus session and an accessibility bus of its own; skips, saying
why, when they cannot start or pyatspi is missing."""

import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import time

SYSTEM_PYTHON = "/usr/bin/python3"

try:
    import pyatspi
except ImportError:
    # Debian's python3-pyatspi is for Debian's own interpreter.
    if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and \
            os.path.exists(SYSTEM_PYTHON) and not os.environ.get("VARDECK_A11Y_REEXEC"):
        os.environ["VARDECK_A11Y_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON] + sys.argv)
    print("SKIP: python3-pyatspi is not installed (scripts/packages.txt lists it)")
    sys.exit(77)

import xdriver
from xdriver import Failure, TestRun

CATEGORIES = ["Tables", "Queries", "Forms", "Reports", "Macros", "Modules"]
# Names that a shortcut mark, a format or an encoding would spoil.
PROJECT = "O'Brien \"Q\" 100% & Co ærø"
ODD_OBJECT = "Ærø & Co 100%.DB"
AT_SPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def start_buses():
    """A private session bus and an accessibility bus on it; answers the
    processes to stop, or exits with SKIP saying why."""
    if not shutil.which("dbus-daemon") or not os.path.exists(AT_SPI_LAUNCHER):
        print("SKIP: dbus-daemon or at-spi-bus-launcher is missing (dbus-x11, at-spi2-core)")
        sys.exit(xdriver.SKIP)
    try:
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                  stdout=subprocess.PIPE, text=True, start_new_session=True)
        address = daemon.stdout.readline().strip()
    except OSError as error:
        print(f"SKIP: the D-Bus session could not start: {error}")
        sys.exit(xdriver.SKIP)
    if not address:
        daemon.kill()
        print("SKIP: the D-Bus session gave no address")
        sys.exit(xdriver.SKIP)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    launcher = subprocess.Popen([AT_SPI_LAUNCHER, "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        probe = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               capture_output=True, text=True, timeout=10)
        if probe.returncode == 0 and "unix:" in probe.stdout:
            return [launcher, daemon]
        time.sleep(0.2)
    stop(launcher, daemon)
    print("SKIP: the accessibility bus did not start")
    sys.exit(xdriver.SKIP)


def stop(*processes):
    for process in processes:
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            process.wait(timeout=10)


def walk(node, depth=0):
    yield node, depth
    if depth > 12:
        return
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child, depth + 1)


def states(node):
    return node.getState()


class Tree:
    def __init__(self, pid):
        self.pid = pid

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        return None

    def frame(self, title):
        app = self.application()
        if app is None:
            return None
        for index in range(app.childCount):
            window = app.getChildAtIndex(index)
            if window is not None and window.name == title:
                return window
        return None

    def wait_frame(self, title):
        return xdriver.wait_until(f'the accessible window "{title}"', lambda: self.frame(title),
                                  timeout=30, interval=0.3)


def check_main_window(tree, work):
    frame = tree.wait_frame("Vardeck")
    if frame.getRole() != pyatspi.ROLE_FRAME:
        raise Failure(f"the main window reads as a {frame.getRoleName()}, not a frame")
    nodes = [node for node, _ in walk(frame)]

    radios = [n for n in nodes if n.getRole() == pyatspi.ROLE_RADIO_BUTTON]
    names = [n.name for n in radios]
    if sorted(names) != sorted(CATEGORIES):
        raise Failure(f"the radio buttons are named {names}, not {CATEGORIES}")
    if names != CATEGORIES:
        raise Failure(f"the radio buttons are read {names}, not as drawn: {CATEGORIES}")
    for radio in radios:
        images = [radio.getChildAtIndex(i).name for i in range(radio.childCount)]
        if len(images) != 1:
            raise Failure(f"the {radio.name} box reads as the pictures {images}, not one")
    parents = {id(n.parent) for n in radios}
    groups = {n.parent.name for n in radios}
    if len(groups) != 1 or len(radios) != 6:
        raise Failure(f"the six radio buttons stand in the groups {groups}, not in one")
    checked = [n.name for n in radios if states(n).contains(pyatspi.STATE_CHECKED)]
    if checked != ["Tables"]:
        raise Failure(f"checked radio buttons: {checked}, not only Tables")
    del parents

    buttons = sorted(n.name for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    if buttons != ["Design", "New", "Open"]:
        raise Failure(f"the push buttons are named {buttons}")
    pictures = [n.name for n in nodes if n.getRole() in (pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON)]
    if not pictures or any(not name for name in pictures):
        raise Failure(f"the pictures are named {pictures}")
    if "Tables picture" not in pictures:
        raise Failure(f"no picture tells it shows Tables: {pictures}")

    tables = [n for n in nodes if n.getRole() == pyatspi.ROLE_TABLE]
    if len(tables) != 1:
        raise Failure(f"the main window has {len(tables)} tables, not the object list")
    if tables[0].name != f"Tables of {PROJECT}":
        raise Failure(f"the object list is named {tables[0].name!r}")
    interface = tables[0].queryTable()
    columns = [interface.getColumnDescription(c) for c in range(interface.nColumns)]
    if columns != ["Kind", "Name"]:
        raise Failure(f"the object list's columns are {columns}")
    listed = table_cells(tables[0])
    if {row[0][0] for row in listed} != {"Table"}:
        raise Failure(f"the list's picture cells read {[row[0][0] for row in listed]}")
    focused = [cell.name for cell in (interface.getAccessibleAt(r, c) for r in range(interface.nRows)
                                      for c in range(interface.nColumns))
               if states(cell).contains(pyatspi.STATE_FOCUSED)]
    if focused != ["Table"]:
        raise Failure(f"the focused cells at the start are {focused}, not the current row's first")
    current = xdriver.table_rows(work, "PROINI.DB")[0]["currentproject"]
    wanted = sorted(r["objname"] for r in xdriver.table_rows(work, "OBJTBL.DB")
                    if r["project"] == current and r["objtype"] == "Tables")[:12]
    names = [row[-1][0] for row in listed]
    if names != wanted:
        raise Failure(f"the object list reads {names}, not {wanted}")
    selected = [i for i, row in enumerate(listed) if all(cell[1] for cell in row)]
    if selected != [0]:
        raise Failure(f"the selected rows of the object list are {selected}, not the first")
    return frame


def table_cells(table):
    """[[(name, selected), ...] per row] of a table's cells."""
    interface = table.queryTable()
    rows = []
    for row in range(interface.nRows):
        cells = []
        for column in range(interface.nColumns):
            cell = interface.getAccessibleAt(row, column)
            cells.append((cell.name, states(cell).contains(pyatspi.STATE_SELECTED)))
        rows.append(cells)
    return rows


def check_category_change(tree, main_window):
    main_window.key("ctrl+3")

    def forms_checked():
        frame = tree.frame("Vardeck")
        radios = [n for n, _ in walk(frame) if n.getRole() == pyatspi.ROLE_RADIO_BUTTON]
        return [n.name for n in radios if states(n).contains(pyatspi.STATE_CHECKED)] == ["Forms"]

    xdriver.wait_until("Forms alone to read as checked after Ctrl+3", forms_checked, timeout=10)
    main_window.key("ctrl+1")


def open_menu(tree, main_window):
    """The project menu brought up by Shift+F10, as the main window's child:
    its lines by role and name, the fixed ones disabled, the first command
    focused."""
    main_window.key("shift+F10")

    def menu():
        frame = tree.frame("Vardeck")
        menus = [n for n, _ in walk(frame) if n.getRole() == pyatspi.ROLE_POPUP_MENU] if frame else []
        return menus[0] if menus and states(menus[0]).contains(pyatspi.STATE_SHOWING) else None

    found = xdriver.wait_until("the project menu in the accessibility tree", menu, timeout=15)
    lines = [found.getChildAtIndex(i) for i in range(found.childCount)]
    read = [(n.getRoleName(), n.name, states(n).contains(pyatspi.STATE_ENABLED)) for n in lines]
    wanted = [("menu item", PROJECT, False), ("menu item", None, False), ("separator", "", False),
              ("menu item", "Build Project", True), ("menu item", "Change Project", True),
              ("separator", "", False), ("menu item", "About", True), ("menu item", "Exit", True)]
    if len(read) != len(wanted) or any(
            role != w_role or (w_name is not None and name != w_name) or
            (role == "menu item" and enabled != w_enabled)
            for (role, name, enabled), (w_role, w_name, w_enabled) in zip(read, wanted)):
        raise Failure(f"the project menu reads {read}")
    if not (read[1][1].startswith("[") and read[1][1].endswith("..]")):
        raise Failure(f"the menu's second line reads {read[1][1]!r}")
    return found


def focused_line(menu):
    return [menu.getChildAtIndex(i).name for i in range(menu.childCount)
            if states(menu.getChildAtIndex(i)).contains(pyatspi.STATE_FOCUSED)]


class Announcements:
    """The names screen readers are told of as they change."""

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self.hear, "object:property-change:accessible-name")

    def hear(self, event):
        try:
            self.heard.append(event.source.name)
        except Exception:  # an object that went away meanwhile
            pass

    def wait_for(self, text):
        from gi.repository import GLib

        def heard():
            while GLib.MainContext.default().iteration(False):
                pass
            return text in self.heard
        xdriver.wait_until(f'"{text}" to be announced', heard, timeout=15)


def check_status_line(tree, announcements, text):
    """The status line reads `text` as its name, and it was announced."""
    def shown():
        app = tree.application()
        lines = [app.getChildAtIndex(i) for i in range(app.childCount)] if app else []
        return any(n is not None and n.name == text and n.description == "Status line" and
                   states(n).contains(pyatspi.STATE_SHOWING) for n in lines)
    xdriver.wait_until(f'the status line reading "{text}"', shown, timeout=15)
    announcements.wait_for(text)


def check_menu(tree, program, main_window, announcements):
    """The menu is heard line by line; cancelled commands are told on the
    status line."""
    menu = open_menu(tree, main_window)
    xdriver.wait_until("Build Project to be focused", lambda: focused_line(menu) == ["Build Project"])
    main_window.key("Return")
    builder = program.wait_window("Project Builder")
    builder.key("Escape")
    program.wait_gone(builder)
    check_status_line(tree, announcements, "New project not generated")


def check_browser(tree, program, main_window, announcements):
    menu = open_menu(tree, main_window)
    xdriver.xdotool("key", "Down")
    xdriver.wait_until("Change Project to be focused",
                       lambda: focused_line(menu) == ["Change Project"])
    xdriver.xdotool("key", "Return")
    browser = program.wait_window("Project Browser")
    frame = tree.wait_frame("Project Browser")
    if frame.getRole() != pyatspi.ROLE_DIALOG:
        raise Failure(f"the browser reads as a {frame.getRoleName()}, not a dialog")
    nodes = [node for node, _ in walk(frame)]
    entries = sorted(n.name for n in nodes if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY))
    if entries != ["Current Project:", "NEW Project:"]:
        raise Failure(f"the browser's entries are named {entries}")
    buttons = sorted(n.name for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON)
    if buttons != ["Cancel", "Change Project"]:
        raise Failure(f"the browser's buttons are named {buttons}")
    tables = [n for n in nodes if n.getRole() == pyatspi.ROLE_TABLE]
    if len(tables) != 1:
        raise Failure("the browser shows no table")
    if tables[0].name != "Registered projects":
        raise Failure(f"the register is named {tables[0].name!r}")
    interface = tables[0].queryTable()
    headers = [interface.getColumnDescription(c) for c in range(interface.nColumns)]
    if headers != ["Project", "Description", "Directory", "Creator", "Date", "Time"]:
        raise Failure(f"the register's columns are {headers}")
    rows = table_cells(tables[0])
    if not rows or rows[0][0][0] != PROJECT or not all(c[1] for c in rows[0]):
        raise Failure(f"the register reads {rows}")
    browser.key("Escape")
    program.wait_gone(browser)
    check_status_line(tree, announcements, "Project not changed...")


def give_odd_names(work):
    """The demo project renamed to PROJECT in every table, with one more
    catalogued table named ODD_OBJECT."""
    for table, field in (("PROINI.DB", "CurrentProject"), ("PROJLIST.DB", "Project"),
                         ("OBJTBL.DB", "Project")):
        with sqlite3.connect(xdriver.table_file(work, table)) as db:
            name = db.execute("SELECT name FROM sqlite_master WHERE type = 'table'").fetchone()[0]
            db.execute(f'UPDATE "{name}" SET "{field}" = ?', (PROJECT,))
            if table == "OBJTBL.DB":
                db.execute(f'INSERT INTO "{name}" (Project, ObjType, ObjName, ObjDesc, ObjPic) '
                           f'SELECT Project, ObjType, ?, ObjDesc, ObjPic FROM "{name}" '
                           f"WHERE ObjType = 'Tables' LIMIT 1", (ODD_OBJECT,))


def main():
    test = TestRun("accessibility", demo=True)
    give_odd_names(test.work)
    buses = start_buses()
    os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"

    def body():
        program = test.start()
        main_window = program.wait_window("Vardeck")
        tree = Tree(program.pid)
        announcements = Announcements()
        check_main_window(tree, test.work)
        check_category_change(tree, main_window)
        check_menu(tree, program, main_window, announcements)
        check_browser(tree, program, main_window, announcements)

    try:
        test.run(body)
    finally:
        stop(*buses)


if __name__ == "__main__":
    main()

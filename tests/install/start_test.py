#!/usr/bin/env python3
"""The installed program on an X server, started as a user would with a
fresh HOME: the first start from / prepares the user's directory, a second
keeps it, a directory given, half-prepared ones left alone, a table given,
and the launcher itself."""

import os
import re
import shutil
import sqlite3
import subprocess
import tempfile
import time

from installed import (APP_ID, DELIVERED, Failure, Install, bare_env, desktop_entry, digest, main,
                       run, tables)  # also puts the end-to-end driver on the path
import xdriver  # noqa: E402


class Started(xdriver.Program):
    """The installed brimlow with arguments, from a directory, in an environment."""

    def __init__(self, executable, arguments, cwd, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.process = subprocess.Popen([executable, *arguments], cwd=cwd, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)


STATUS_STRIP = "Vardeck status"


def status_line_shown(program):
    """The status strip: a window of its own beside the main window, with
    dark text on its light panel."""
    for window in program.windows():
        if window.name() == STATUS_STRIP:
            image = window.image()
            if image.count(2, 2, image.width - 2, image.height - 2,
                           lambda rgb: max(rgb) < 100) > 20:
                return True
    return False


class StartStory:
    def __init__(self, args, work):
        self.inst = Install(args.prefix)
        self.artifacts = args.artifacts
        self.fixtures = args.fixtures
        self.home = os.path.join(work, "home")
        os.makedirs(self.home)
        self.env = bare_env(self.home, DISPLAY=os.environ["DISPLAY"], QT_QPA_PLATFORM="xcb")
        self.user_dir = os.path.join(self.home, ".local", "share", "vardeck")
        self.work = work
        self.holder = {}
        self.count = 0

    def start(self, *arguments, cwd="/", painted=True, prepared=False):
        """Starts brimlow; `prepared`: its status line, shown for a few
        seconds only, says it prepared the working directory."""
        self.count += 1
        log = os.path.join(self.artifacts, f"brimlow-{self.count}.log")
        program = Started(self.inst.program("brimlow"), list(arguments), cwd, self.env, log)
        self.holder["program"] = program
        main = program.wait_window("Vardeck")
        if prepared:
            xdriver.wait_until("the status line to say the directory was prepared",
                               lambda: status_line_shown(program), timeout=3)
        # Without a window manager a table window given covers the main one.
        if painted:
            xdriver.wait_until("the main window to be painted",
                               lambda: main.image().pixel(5, 50) == (192, 192, 192),
                               timeout=10)
        return program, main

    def stop(self, program):
        program.stop()
        self.holder.pop("program", None)

    def expect_windows(self, program, titles, what):
        """After the start has settled, the program shows exactly `titles`."""
        time.sleep(1.5)
        shown = sorted(w.name() for w in program.windows() if w.name() != STATUS_STRIP)
        if shown != sorted(titles):
            raise Failure(f"{what}: the windows shown are {shown}, not {sorted(titles)}")

    def first_start(self):
        program, main = self.start(prepared=True)
        xdriver.Screen.shot(os.path.join(self.artifacts, "first-start.png"))
        # The desktop tells the launcher's windows by their class.
        wm_class = run(["xprop", "-id", str(main.wid), "WM_CLASS"]).stdout
        wanted = desktop_entry(os.path.join(self.inst.share, "applications",
                                            f"{APP_ID}.desktop")).get("StartupWMClass")
        if not wanted or f'"{wanted}"' not in wm_class:
            raise Failure(f"the main window's {wm_class.strip()} is not the launcher's {wanted!r}")
        self.expect_windows(program, ["Vardeck"], "first start from /")
        if tables(self.user_dir) != DELIVERED:
            raise Failure(f"{self.user_dir} holds {tables(self.user_dir)}")
        if len(xdriver.table_rows(self.user_dir, "PROINI.DB")) != 1:
            raise Failure("PROINI.DB was not delivered with its one row")
        self.stop(program)

    def second_start(self):
        # What the user did in between: a project made current.
        connection = sqlite3.connect(os.path.join(self.user_dir, "PROINI.DB"))
        table = connection.execute("SELECT name FROM sqlite_master WHERE type = 'table' "
                                   "AND name NOT LIKE 'sqlite_%'").fetchone()[0]
        connection.execute(f'UPDATE "{table}" SET CurrentProject = ?', ("Kept",))
        connection.commit()
        connection.close()
        before = digest(self.user_dir)
        program, main = self.start()
        time.sleep(1)
        if status_line_shown(program):
            main.screenshot(os.path.join(self.artifacts, "second-start.png"))
            raise Failure("the second start showed a status line: it prepared something")
        self.expect_windows(program, ["Vardeck"], "second start")
        self.stop(program)
        if digest(self.user_dir) != before:
            raise Failure("the second start changed the working directory")

    def directory_given(self):
        chosen = os.path.join(self.work, "chosen")
        os.makedirs(chosen)
        user_before = digest(self.user_dir)
        program, _ = self.start(chosen, prepared=True)
        self.expect_windows(program, ["Vardeck"], "brimlow DIR")
        self.stop(program)
        if tables(chosen) != DELIVERED:
            raise Failure(f"brimlow DIR left {tables(chosen)} in DIR")
        if digest(self.user_dir) != user_before:
            raise Failure("brimlow DIR changed the user's own working directory")

    def half_prepared_left_alone(self):
        cases = {"without PROINI.DB": ["PROJLIST.DB", "OBJTBL.DB"],
                 "with a damaged PROINI.DB": ["PROJLIST.DB", "OBJTBL.DB", "PICS.DB", "PROINI.DB"]}
        for case, names in cases.items():
            half = os.path.join(self.work, "half " + case)
            os.makedirs(half)
            for name in names:
                shutil.copyfile(os.path.join(self.user_dir, name), os.path.join(half, name))
            if "damaged" in case:
                with open(os.path.join(half, "PROINI.DB"), "wb") as out:
                    out.write(b"\xff" * 4096)
            before = digest(half)
            program, _ = self.start(half)
            self.expect_windows(program, ["Vardeck", "Warning"], f"a working directory {case}")
            self.stop(program)
            if digest(half) != before:
                raise Failure(f"the working directory {case} was changed")

    def table_given(self):
        tables = [(os.path.join(self.user_dir, "PICS.DB"), "Table: PICS.DB")]
        if self.fixtures:
            tables.append((os.path.join(self.fixtures, "paradox", "geog", "County.DB"),
                           "Table: County.DB"))
        else:
            print("SKIP part: brimlow FILE on a Paradox table (no fixtures beside the checkout)")
        before = digest(self.user_dir)
        for path, title in tables:
            program, _ = self.start(path, cwd=self.work, painted=False)
            program.wait_window(title)
            self.expect_windows(program, ["Vardeck", title], f"brimlow {path}")
            if path.endswith("County.DB"):
                program.wait_window(title).screenshot(os.path.join(self.artifacts, "table.png"))
            self.stop(program)
        if digest(self.user_dir) != before:
            raise Failure("brimlow FILE changed the working directory")


    def from_the_launcher(self):
        """The desktop entry itself, started as a menu or a file manager does."""
        if not shutil.which("gio"):
            raise Failure("gio is not installed (scripts/packages.txt names its package)")
        desktop = os.path.join(self.inst.share, "applications", f"{APP_ID}.desktop")
        env = dict(self.env, PATH=f"{self.inst.bin}:/usr/bin:/bin",
                   XDG_DATA_DIRS=f"{self.inst.share}:/usr/share")
        files, titles = [], ["Vardeck"]
        if self.fixtures:
            files.append(os.path.join(self.fixtures, "paradox", "geog", "County.DB"))
            titles.append("Table: County.DB")
        before = digest(self.user_dir)
        def windows(title):
            return xdriver.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(title)}$",
                                   check=False).split()

        # The program keeps what gio hands it as output: a file, not a pipe to wait on.
        with open(os.path.join(self.artifacts, "launcher.log"), "w") as log:
            status = subprocess.run(["gio", "launch", desktop, *files], env=env, cwd=self.work,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                    timeout=60).returncode
        pids = set()
        try:
            if status != 0:
                raise Failure(f"gio launch {desktop} failed with status {status}")
            for title in titles:
                found = xdriver.wait_until(f'the window "{title}" from the launcher',
                                           lambda: windows(title), timeout=30)
                pids |= {xdriver.xdotool("getwindowpid", wid).strip() for wid in found}
            if len(pids) != 1:
                raise Failure(f"the launcher's windows belong to the processes {pids}")
        finally:
            for title in titles:
                pids |= {xdriver.xdotool("getwindowpid", w, check=False).strip() for w in windows(title)}
            for pid in filter(None, pids):
                os.kill(int(pid), 9)
        if digest(self.user_dir) != before:
            raise Failure("the start from the launcher changed the working directory")


def start(args):
    xdriver.skip_unless_display()
    with tempfile.TemporaryDirectory(prefix="vardeck-start-") as work:
        story = StartStory(args, work)

        def body():
            story.first_start()
            story.second_start()
            story.directory_given()
            story.half_prepared_left_alone()
            story.table_given()
            story.from_the_launcher()

        xdriver.run_test(body, story.holder, args.artifacts)


if __name__ == "__main__":
    main(start)

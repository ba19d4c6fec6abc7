"""Drives the real program on an X server with real pointer and keyboard
input (xdotool), reads its tables from disk, and takes screenshots.

Every wait is bounded, and the program is always killed when a test ends."""

import argparse
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import time
import traceback

SKIP = 77
TWIPS_PER_PIXEL = 15


class Failure(Exception):
    pass


def skip_unless_display():
    if not os.environ.get("DISPLAY"):
        print("SKIP: no X server (DISPLAY is not set); test.sh starts one for the end-to-end tests")
        sys.exit(SKIP)
    for tool in ("xdotool", "import", "xwininfo"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            sys.exit(SKIP)


def screen_size():
    width, height = xdotool("getdisplaygeometry").split()
    return int(width), int(height)


def px(twips):
    return round(twips / TWIPS_PER_PIXEL)


def pointer():
    """Where the pointer is on the screen."""
    place = dict(line.split("=", 1) for line in
                 xdotool("getmouselocation", "--shell").split() if "=" in line)
    return int(place["X"]), int(place["Y"])


def xdotool(*args, timeout=15, check=True):
    try:
        done = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"xdotool {' '.join(map(str, args))} gave no answer in {timeout} s")
    if check and done.returncode != 0:
        raise Failure(f"xdotool {' '.join(map(str, args))} failed: {done.stderr.strip()}")
    return done.stdout


def focused():
    """The top-level window that has the keyboard, 0 for none."""
    out = xdotool("getwindowfocus", check=False).strip()
    return int(out) if out.isdigit() else 0


def wait_until(what, condition, timeout=15.0, interval=0.1):
    """Polls `condition` until it answers something true; fails naming `what`."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = condition()
        except (sqlite3.Error, OSError, Failure) as error:
            last = None
            reason = str(error)
        else:
            reason = ""
        if last:
            return last
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}"
                          + (f" ({reason})" if reason else ""))
        time.sleep(interval)


class Window:
    def __init__(self, wid):
        self.wid = int(wid)

    def name(self):
        return xdotool("getwindowname", self.wid, check=False).strip()

    def wait_settled(self, what, timeout=10.0):
        """Waits until the window has stopped moving: three reads of its
        geometry in a row agree."""
        seen = []

        def still():
            seen.append(self.geometry())
            return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]
        wait_until(f"{what} to stop moving", still, timeout, interval=0.05)

    def geometry(self):
        """(x, y, width, height) of the window's client area on the screen."""
        info = subprocess.run(["xwininfo", "-id", str(self.wid)], capture_output=True,
                              text=True, timeout=10).stdout
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("w", "Width"), ("h", "Height")):
            match = re.search(rf"{label}:\s+(-?\d+)", info)
            if not match:
                raise Failure(f"xwininfo gave no {label} for window {self.wid}")
            values[key] = int(match.group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def move_to(self, x, y):
        """Moves the pointer to (x, y) pixels of the client area and waits
        until it is there. Not with xdotool's --sync, which waits for ever
        when the pointer rests there already."""
        left, top, _, _ = self.geometry()
        target = (left + x, top + y)
        xdotool("mousemove", "--window", self.wid, x, y)
        deadline = time.monotonic() + 5
        while pointer() != target:
            if time.monotonic() > deadline:
                raise Failure(f"the pointer did not come to {target}, it rests at {pointer()}")
            time.sleep(0.02)

    def click_px(self, x, y, button=1, repeat=1):
        self.move_to(x, y)
        time.sleep(0.15)
        if repeat == 1:
            xdotool("click", button)
        else:
            xdotool("click", "--repeat", repeat, "--delay", 90, button)
        time.sleep(0.2)

    def click_twips(self, x, y, w, h, button=1, repeat=1):
        """Clicks the middle of a rectangle given in twips of the page."""
        self.click_px(px(x + w / 2), px(y + h / 2), button, repeat)

    def focus(self):
        xdotool("windowfocus", "--sync", self.wid, check=False)
        time.sleep(0.1)

    def key(self, *keys):
        self.focus()
        for key in keys:
            xdotool("key", "--clearmodifiers", key)
            time.sleep(0.15)

    def type(self, text):
        self.focus()
        xdotool("type", "--delay", 30, text, timeout=60)
        time.sleep(0.2)

    def screenshot(self, path):
        x, y, w, h = self.geometry()
        return Screen.shot(path, f"{w}x{h}+{x}+{y}")

    def image(self):
        x, y, w, h = self.geometry()
        return Image.grab(f"{w}x{h}+{x}+{y}")


class Screen:
    @staticmethod
    def shot(path, crop=None):
        command = ["import", "-window", "root"]
        if crop:
            command += ["-crop", crop, "+repage"]
        subprocess.run(command + [path], check=True, timeout=30, capture_output=True)
        return path


class Image:
    """An RGB screenshot held in memory (read through ImageMagick as PPM)."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @classmethod
    def grab(cls, crop):
        data = subprocess.run(["import", "-window", "root", "-crop", crop, "+repage",
                               "-depth", "8", "ppm:-"], check=True, timeout=30,
                              capture_output=True).stdout
        fields = []
        position = 0
        while len(fields) < 4:
            while data[position:position + 1].isspace():
                position += 1
            if data[position:position + 1] == b"#":
                position = data.index(b"\n", position)
                continue
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[position:end])
            position = end
        position += 1
        width, height = int(fields[1]), int(fields[2])
        return cls(width, height, data[position:position + width * height * 3])

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def count(self, x0, y0, x1, y1, predicate):
        """How many pixels of the rectangle [x0, x1) x [y0, y1) satisfy `predicate`."""
        return sum(1 for y in range(max(0, y0), min(self.height, y1))
                   for x in range(max(0, x0), min(self.width, x1))
                   if predicate(self.pixel(x, y)))


    def text_bands(self, dark=110, least=3):
        """How many runs of consecutive pixel rows hold at least `least` dark
        pixels: about one per line of text shown."""
        bands = 0
        inside = False
        for y in range(self.height):
            row = self.pixels[y * self.width * 3:(y + 1) * self.width * 3]
            count = sum(1 for x in range(0, len(row), 3)
                        if row[x] < dark and row[x + 1] < dark and row[x + 2] < dark)
            if count >= least and not inside:
                bands += 1
            inside = count >= least
        return bands


def not_white(rgb):
    return rgb != (255, 255, 255)


class Program:
    """The real brimlow in a working directory; killed on stop() whatever happens."""

    def __init__(self, executable, work_dir, log_path, extra_env=None, args=()):
        self.log_path = log_path
        self.log = open(log_path, "w")
        env = dict(os.environ)
        env["QT_QPA_PLATFORM"] = "xcb"
        for variable in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI",
                         "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"):
            env.pop(variable, None)
        env.update(extra_env or {})
        self.process = subprocess.Popen([executable, *args], cwd=work_dir, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, start_new_session=True)

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def windows(self):
        """The program's visible top-level windows."""
        out = xdotool("search", "--onlyvisible", "--pid", self.pid, ".", check=False)
        return [Window(line) for line in out.split()]

    def wait_window(self, title, timeout=30.0):
        """The visible window whose title is exactly `title`."""
        pattern = "^" + re.escape(title) + "$"

        def find():
            if not self.running():
                raise Failure(f"the program ended (status {self.process.returncode}) "
                              f"while waiting for the window \"{title}\"")
            out = xdotool("search", "--onlyvisible", "--name", pattern, check=False)
            ids = out.split()
            return Window(ids[0]) if ids else None

        return wait_until(f'the window "{title}"', find, timeout)

    def wait_new_window(self, known, what, timeout=30.0):
        """A visible window of the program that is not among `known`."""
        known_ids = {window.wid for window in known}

        def find():
            if not self.running():
                raise Failure(f"the program ended while waiting for {what}")
            fresh = [w for w in self.windows() if w.wid not in known_ids]
            return fresh[0] if fresh else None

        return wait_until(what, find, timeout)

    def menu(self, open_menu, *keys):
        """The pop-up menu that `open_menu()` brings up, once its first
        command is current (drawn highlighted), then `keys` pressed in it."""
        known = self.windows()
        open_menu()
        popup = self.wait_new_window(known, "the pop-up menu")

        def highlighted():
            shown = popup.image()
            return shown.count(0, 0, shown.width, shown.height,
                               lambda p: p[2] > 150 and p[2] > p[0] + 100) > 50
        wait_until("the pop-up menu's first command to be current", highlighted, timeout=15,
                   interval=0.05)
        if keys:
            xdotool("key", *keys)
        return popup

    def wait_gone(self, window, timeout=30.0):
        wait_until(f"window {window.wid} to close",
                   lambda: all(w.wid != window.wid for w in self.windows()), timeout)

    def wait_exit(self, timeout=15.0):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout:g} s")

    def stop(self):
        if self.running():
            try:
                os.killpg(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait(timeout=10)
        self.log.close()

    def output(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()


def read_table(path):
    """The rows of one of our tables (an SQLite file holding one table), as
    dicts with lower-case field names."""
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)
    try:
        names = [row[0] for row in connection.execute(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")]
        if len(names) != 1:
            raise Failure(f"{path} holds the tables {names}, not one")
        cursor = connection.execute(f'SELECT * FROM "{names[0]}"')
        fields = [d[0].lower() for d in cursor.description]
        return [dict(zip(fields, row)) for row in cursor]
    finally:
        connection.close()


def table_file(work_dir, name):
    """The file of table `name` in `work_dir`, matched without regard to case."""
    for entry in os.listdir(work_dir):
        if entry.lower() == name.lower():
            return os.path.join(work_dir, entry)
    raise Failure(f"{work_dir} has no table {name}")


def table_rows(work_dir, name):
    return read_table(table_file(work_dir, name))


def run_setup(setup, work_dir, demo=False):
    """Prepares `work_dir` with vardeck-setup, with its demo project if `demo`."""
    os.makedirs(work_dir, exist_ok=True)
    demo_option = ["--demo"] if demo else []
    done = subprocess.run([setup, *demo_option, work_dir], capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0:
        raise Failure(f"vardeck-setup {' '.join(demo_option + [work_dir])} failed: "
                      f"{done.stdout}{done.stderr}")


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def save_evidence(program, artifacts, tag):
    """Screenshots of the whole screen and of each of the program's windows."""
    saved = []
    try:
        saved.append(Screen.shot(os.path.join(artifacts, f"{tag}-screen.png")))
        for window in program.windows() if program and program.running() else []:
            name = re.sub(r"[^A-Za-z0-9]+", "_", window.name()) or "untitled"
            saved.append(window.screenshot(
                os.path.join(artifacts, f"{tag}-window-{window.wid}-{name}.png")))
    except (subprocess.SubprocessError, OSError, Failure) as error:
        print(f"could not save every screenshot: {error}")
    for path in saved:
        print(f"screenshot saved: {path}")


def run_test(body, program_holder, artifacts):
    """Runs body(); on failure saves screenshots and the program's output.
    The program is always killed. Exits with the test's status."""
    try:
        body()
    except Exception as failure:  # any fault of the test or the program fails the test
        if not isinstance(failure, Failure):
            traceback.print_exc()
        print(f"FAILED: {failure}")
        program = program_holder.get("program")
        save_evidence(program, artifacts, "failure")
        if program:
            print("--- program output ---")
            print(program.output())
        status = 1
    else:
        print("PASSED")
        status = 0
    finally:
        program = program_holder.get("program")
        if program:
            program.stop()
    sys.exit(status)


class TestRun:
    """What every end-to-end test begins with: its command line (--brimlow,
    --setup, --artifacts and any `options`, which default to ""), a skip
    without an X server, and a fresh artifacts directory named `name` holding
    a work directory that vardeck-setup prepared. run() runs the test's body,
    killing the program start() gave and saving evidence on failure."""

    def __init__(self, name, demo=False, options=()):
        parser = argparse.ArgumentParser()
        for option in ("--brimlow", "--setup", "--artifacts"):
            parser.add_argument(option, required=True)
        for option in options:
            parser.add_argument(option, default="")
        self.args = parser.parse_args()
        skip_unless_display()
        self.artifacts = fresh_dir(os.path.join(self.args.artifacts, name))
        self.work = os.path.join(self.artifacts, "work")
        run_setup(self.args.setup, self.work, demo)
        self.holder = {}

    def start(self, log="brimlow.log", args=()):
        """The real program in the work directory, its output in `log`."""
        program = Program(self.args.brimlow, self.work, os.path.join(self.artifacts, log),
                          args=args)
        self.holder["program"] = program
        return program

    def run(self, body):
        run_test(body, self.holder, self.artifacts)

#!/usr/bin/env python3
"""Vardeck installed into a prefix and run from there as a user would, with
a fresh HOME and no environment of the build.

  layout  the installed files, help and version without a display, the
          validators, the file types of Paradox and SQLite tables
  start   the program on an X server: first start, second start, a
          directory given, a half-prepared one, a table given
  deb     the Debian package: built, then installed and removed where root
          allows it"""

import argparse
import glob
import hashlib
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xdriver  # noqa: E402
from xdriver import Failure  # noqa: E402

SKIP = 77
APP_ID = "org.vardeck.Vardeck"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
DELIVERED = ["OBJTBL.DB", "PICS.DB", "PROINI.DB", "PROJLIST.DB"]
MIME = "{http://www.freedesktop.org/standards/shared-mime-info}"


def run(command, env=None, cwd=None, timeout=60):
    return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=timeout, stdin=subprocess.DEVNULL)


def need_tool(tool):
    if not shutil.which(tool):
        raise Failure(f"{tool} is not installed (scripts/packages.txt names its package)")


def bare_env(home, **extra):
    """What a login from a desktop launcher has: a HOME and a PATH, nothing of ours."""
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    env.update(extra)
    return env


def digest(directory):
    """Every file of `directory` with a hash of its bytes."""
    return {name: hashlib.sha256(open(os.path.join(directory, name), "rb").read()).hexdigest()
            for name in sorted(os.listdir(directory))}


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    entry = {}
    for line in open(path, encoding="utf-8"):
        if "=" in line and not line.startswith("#"):
            key, value = line.rstrip("\n").split("=", 1)
            entry[key] = value
    return entry


class Install:
    def __init__(self, prefix):
        self.prefix = prefix
        self.share = os.path.join(prefix, "share")
        self.bin = os.path.join(prefix, "bin")

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def program(self, name):
        return os.path.join(self.bin, name)


# ---------------------------------------------------------------- layout

def check_files(inst):
    for name in ("brimlow", "vardeck-setup", "vardeck"):
        if not os.access(inst.program(name), os.X_OK):
            raise Failure(f"{inst.program(name)} is not installed")
    hosts = glob.glob(inst.path("lib*", "**", "libvardeck_host.so"), recursive=True)
    forms = glob.glob(inst.path("lib*", "**", "forms", "lib*.so"), recursive=True)
    if len(hosts) != 1 or sorted(os.path.basename(f) for f in forms) != [
            "libkilnset.so", "libpickmere.so", "libtweakel.so"]:
        raise Failure(f"the host library and the three forms are not installed: {hosts} {forms}")
    for name in ("brimlow", "vardeck-setup", "vardeck"):
        dynamic = run(["readelf", "-d", inst.program(name)]).stdout
        paths = re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]", dynamic)
        if not paths or any(not p.startswith("$ORIGIN") for p in paths[0].split(":")):
            raise Failure(f"{name} finds its libraries by {paths}, not from its own folder")
    wanted = [os.path.join("applications", f"{APP_ID}.desktop"),
              os.path.join("metainfo", f"{APP_ID}.metainfo.xml"),
              os.path.join("mime", "packages", f"{APP_ID}.xml"),
              os.path.join("icons", "hicolor", "scalable", "apps", f"{APP_ID}.svg")]
    wanted += [os.path.join("man", "man1", f"{page}.1")
               for page in ("brimlow", "vardeck-setup", "vardeck")]
    for relative in wanted:
        if not os.path.isfile(os.path.join(inst.share, relative)):
            raise Failure(f"share/{relative} is not installed")
    for size in ICON_SIZES:
        png = os.path.join(inst.share, "icons", "hicolor", f"{size}x{size}", "apps", f"{APP_ID}.png")
        if not os.path.isfile(png) or png_size(png) != (size, size):
            raise Failure(f"no {size} x {size} icon at {png}")


def check_text_only(inst, home):
    """Help and version from the prefix: no display, no environment of ours."""
    env = bare_env(home)
    done = run([inst.program("brimlow"), "--version"], env=env)
    version = done.stdout.strip()
    if done.returncode != 0 or not re.fullmatch(r"brimlow \d+\.\d+(\.\d+)?", version):
        raise Failure(f"brimlow --version: status {done.returncode}, {done.stdout!r} {done.stderr!r}")
    done = run([inst.program("brimlow"), "--help"], env=env)
    if done.returncode != 0 or "Usage:" not in done.stdout or "DIR | TABLE" not in done.stdout:
        raise Failure(f"brimlow --help: status {done.returncode}, {done.stdout!r} {done.stderr!r}")
    done = run([inst.program("brimlow"), "--help-all"], env=env)
    if done.returncode != 0 or "--platform" not in done.stdout:
        raise Failure(f"brimlow --help-all does not list Qt's options: {done.stdout!r}")
    number = version.split()[1]
    done = run([inst.program("vardeck"), "--version"], env=env)
    if done.returncode != 0 or done.stdout.strip() != f"vardeck {number}":
        raise Failure(f"vardeck --version: status {done.returncode}, {done.stdout!r} {done.stderr!r}")
    return number


def check_refused_paths(inst, home, work):
    """A path that is neither a directory nor a table: a message and status 2."""
    notes = os.path.join(work, "notes.db")
    with open(notes, "w") as out:
        out.write("not a table\n")
    env = bare_env(home, QT_QPA_PLATFORM="offscreen")
    for arguments, said in (([notes], "neither a directory nor a table"),
                            ([os.path.join(work, "missing")], "does not exist"),
                            ([work, notes], "One directory or table at most")):
        done = run([inst.program("brimlow"), *arguments], env=env, cwd="/", timeout=30)
        if done.returncode != 2 or said not in done.stderr:
            raise Failure(f"brimlow {' '.join(arguments)}: status {done.returncode}, {done.stderr!r}")


def check_validators(inst, version):
    need_tool("desktop-file-validate")
    need_tool("appstreamcli")
    desktop = os.path.join(inst.share, "applications", f"{APP_ID}.desktop")
    metainfo = os.path.join(inst.share, "metainfo", f"{APP_ID}.metainfo.xml")
    for command in (["desktop-file-validate", desktop],
                    ["appstreamcli", "validate", "--no-net", metainfo]):
        done = run(command)
        if done.returncode != 0 or "error" in done.stdout.lower() + done.stderr.lower():
            raise Failure(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")
    entry = desktop_entry(desktop)
    if entry.get("Exec") != "brimlow %f" or entry.get("Categories") != "Office;Database;":
        raise Failure(f"the desktop entry starts {entry.get('Exec')!r} in {entry.get('Categories')!r}")
    defined = {t.get("type") for t in ET.parse(os.path.join(
        inst.share, "mime", "packages", f"{APP_ID}.xml")).getroot().iter(f"{MIME}mime-type")}
    claimed = [t for t in entry.get("MimeType", "").split(";") if t]
    if not claimed or not set(claimed) <= defined:
        raise Failure(f"the desktop entry claims {claimed}; the package defines {sorted(defined)}")
    releases = [r.get("version") for r in ET.parse(metainfo).getroot().iter("release")]
    if not releases or releases[0] != version:
        raise Failure(f"the metainfo's newest release is {releases[:1]}, the program is {version}")
    for page in glob.glob(os.path.join(inst.share, "man", "man1", "*.1")):
        done = run(["man", "--warnings", "-E", "UTF-8", "-l", page],
                   env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        if done.returncode != 0 or done.stderr.strip() or version not in done.stdout:
            raise Failure(f"man {page}: status {done.returncode}\n{done.stderr}")


def content_type(path, env):
    done = run(["gio", "info", "-a", "standard::content-type", path], env=env)
    match = re.search(r"standard::content-type: (\S+)", done.stdout)
    if done.returncode != 0 or not match:
        raise Failure(f"gio info {path}: {done.stdout}{done.stderr}")
    return match.group(1)


def check_file_types(inst, home, work, fixtures):
    """The types the installed package registered in the prefix, through gio,
    with nothing else of the user's: a Paradox .DB against an SQLite .DB."""
    need_tool("gio")
    # The launcher counts only when its program is on the PATH.
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "no-data-home"),
               XDG_DATA_DIRS=f"{inst.share}:/usr/share", PATH=f"{inst.bin}:/usr/bin:/bin")
    ours = os.path.join(work, "ours")
    os.makedirs(ours)
    done = run([inst.program("vardeck-setup"), ours], env=bare_env(home))
    if done.returncode != 0:
        raise Failure(f"vardeck-setup: {done.stdout}{done.stderr}")
    files = {os.path.join(ours, "PROINI.DB"): "application/vnd.sqlite3"}
    if fixtures:
        paradox = os.path.join(work, "paradox")
        os.makedirs(paradox)
        for source, name, wanted in (
                ("geog/County.DB", "County.DB", "application/x-paradox-table"),
                ("fields/long.db", "long.db", "application/x-paradox-table"),
                ("geog/County.DB", "county-without-a-name", "application/x-paradox-table"),
                ("geog/County.PX", "County.PX", "application/x-paradox-index"),
                ("db/CUSTOMER.X06", "CUSTOMER.X06", "application/x-paradox-index"),
                ("db/CUSTOMER.Y06", "CUSTOMER.Y06", "application/x-paradox-index"),
                ("db/CUSTOMER.MB", "CUSTOMER.MB", "application/x-paradox-blob"),
                ("mtdemo/CUSTOMER.VAL", "CUSTOMER.VAL", "application/x-paradox-validity")):
            shutil.copyfile(os.path.join(fixtures, "paradox", source), os.path.join(paradox, name))
            files[os.path.join(paradox, name)] = wanted
    else:
        print("SKIP part: the Paradox fixtures are not beside the checkout")
    for path, wanted in files.items():
        found = content_type(path, env)
        if found != wanted:
            raise Failure(f"{path} is taken for {found}, not {wanted}")
    done = run(["gio", "mime", "application/x-paradox-table"], env=env)
    if f"{APP_ID}.desktop" not in done.stdout:
        raise Failure(f"no launcher for Paradox tables is registered in the prefix: {done.stdout}")


def layout(args):
    inst = Install(args.prefix)
    with tempfile.TemporaryDirectory(prefix="vardeck-install-") as work:
        home = os.path.join(work, "home")
        os.makedirs(home)
        check_files(inst)
        version = check_text_only(inst, home)
        check_refused_paths(inst, home, work)
        check_validators(inst, version)
        if os.listdir(home):
            raise Failure(f"help, version and refusals wrote to HOME: {os.listdir(home)}")
        check_file_types(inst, home, work, args.fixtures)
    print("PASSED")
    return 0


# ---------------------------------------------------------------- start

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

    def start(self, *arguments, cwd="/", painted=True):
        self.count += 1
        log = os.path.join(self.artifacts, f"brimlow-{self.count}.log")
        program = Started(self.inst.program("brimlow"), list(arguments), cwd, self.env, log)
        self.holder["program"] = program
        main = program.wait_window("Vardeck")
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
        program, main = self.start()
        if not xdriver.wait_until("the status line to say the tables were delivered",
                                  lambda: status_line_shown(program), timeout=3):
            raise Failure("no status line after preparing the working directory")
        main.screenshot(os.path.join(self.artifacts, "first-start.png"))
        self.expect_windows(program, ["Vardeck"], "first start from /")
        if sorted(os.listdir(self.user_dir)) != DELIVERED:
            raise Failure(f"{self.user_dir} holds {os.listdir(self.user_dir)}")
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
        program, main = self.start(chosen)
        xdriver.wait_until("the status line", lambda: status_line_shown(program), timeout=3)
        self.expect_windows(program, ["Vardeck"], "brimlow DIR")
        self.stop(program)
        if sorted(os.listdir(chosen)) != DELIVERED:
            raise Failure(f"brimlow DIR left {os.listdir(chosen)} in DIR")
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
    os.makedirs(args.artifacts, exist_ok=True)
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


# ---------------------------------------------------------------- deb

# Runs detached from the test, so that a test killed half way cannot leave
# the package installed or dpkg in the middle of a change: whatever happens,
# the package is purged before the script ends. One at a time on a machine.
PACKAGE_ROUND = r"""
set -u
deb=$1 out=$2 fixture=$3
exec >"$out/log" 2>&1
exec 9>/run/lock/vardeck-package-test.lock
flock -w 300 9 || { echo busy >"$out/skip"; exit 0; }
finish() { echo done >"$out/done"; }
trap finish EXIT
if dpkg-query -W -f='${Status}' vardeck 2>/dev/null | grep -q installed; then
  echo "vardeck is installed on this machine already: it is not the test's to remove" >"$out/skip"
  exit 0
fi
if [ -n "$(dpkg --audit 2>&1)" ]; then
  echo "dpkg reports unfinished packages; the test does not touch them" >"$out/skip"
  exit 0
fi
apt="apt-get -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends"
# Quick, offline and touching nothing else: only when every dependency is
# installed already and no other package would change.
others=$($apt -s install "$deb" 2>&1 | grep -E '^(Inst|Remv|Purg) ' | grep -v '^Inst vardeck ')
if [ -n "$others" ]; then
  echo "installing the package would change others: $others" >"$out/skip"
  exit 0
fi
DEBIAN_FRONTEND=noninteractive $apt install "$deb" </dev/null
echo $? >"$out/installed"
dpkg-query -L vardeck >"$out/files" 2>/dev/null
env -i HOME=/nonexistent PATH=/usr/bin:/bin brimlow --version >"$out/version"
[ -n "$fixture" ] && gio info -a standard::content-type "$fixture" >"$out/type" 2>&1
xdg-mime query default application/x-paradox-table >"$out/default" 2>&1
DEBIAN_FRONTEND=noninteractive $apt purge vardeck </dev/null || dpkg --purge vardeck
echo $? >"$out/purged"
dpkg-query -W -f='${Status}' vardeck >"$out/status_after" 2>&1
dpkg --audit >"$out/audit" 2>&1
"""


def build_package(args, out):
    done = run(["cpack", "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"),
                "-B", out], timeout=240)
    debs = glob.glob(os.path.join(out, "vardeck_*.deb"))
    if done.returncode != 0 or len(debs) != 1:
        raise Failure(f"cpack -G DEB failed:\n{done.stdout}{done.stderr}")
    deb = debs[0]
    fields = {f: run(["dpkg-deb", "-f", deb, f]).stdout.strip()
              for f in ("Package", "Depends", "Maintainer")}
    for needed in ("libqt6widgets6", "libsqlite3-0", "qt6-qpa-plugins"):
        if needed not in fields["Depends"]:
            raise Failure(f"the package does not depend on {needed}: {fields['Depends']}")
    contents = run(["dpkg-deb", "-c", deb]).stdout
    for path in ("./usr/bin/brimlow", f"./usr/share/applications/{APP_ID}.desktop",
                 f"./usr/share/mime/packages/{APP_ID}.xml", "./usr/share/man/man1/brimlow.1"):
        if path not in contents:
            raise Failure(f"the package holds no {path}")
    # The caches belong to the system's own packages, rebuilt by their triggers.
    for cache in ("mime.cache", "mimeinfo.cache", "icon-theme.cache"):
        if cache in contents:
            raise Failure(f"the package holds a {cache}")
    return deb


def deb(args):
    os.makedirs(args.artifacts, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="vardeck-deb-") as out:
        package = build_package(args, out)
        print(f"built {os.path.basename(package)}")
        if os.geteuid() != 0 or not shutil.which("apt-get") or not shutil.which("flock"):
            print("SKIP: installing the package needs root and apt-get")
            return SKIP
        fixture = ""
        if args.fixtures:
            fixture = os.path.join(args.fixtures, "paradox", "geog", "County.DB")
        round_dir = tempfile.mkdtemp(prefix="vardeck-deb-round-")
        os.chmod(round_dir, 0o755)
        shutil.copy(package, round_dir)
        package = os.path.join(round_dir, os.path.basename(package))
        subprocess.Popen(["setsid", "sh", "-c", PACKAGE_ROUND, "sh", package, round_dir, fixture],
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)

        def result(name):
            path = os.path.join(round_dir, name)
            return open(path).read().strip() if os.path.exists(path) else None

        xdriver.wait_until("the package round to finish", lambda: result("done") or result("skip"),
                           timeout=500, interval=0.5)
        shutil.copy(os.path.join(round_dir, "log"), os.path.join(args.artifacts, "package.log"))
        if result("skip"):
            print(f"SKIP: {result('skip')}")
            return SKIP
        log = result("log")
        try:
            if result("installed") != "0":
                raise Failure(f"apt-get install failed:\n{log}")
            if not re.fullmatch(r"brimlow \d+\.\d+(\.\d+)?", result("version") or ""):
                raise Failure(f"the installed brimlow --version says {result('version')!r}")
            if fixture and "application/x-paradox-table" not in (result("type") or ""):
                raise Failure(f"the system takes a Paradox table for {result('type')!r}")
            if result("default") != f"{APP_ID}.desktop":
                raise Failure(f"Paradox tables open with {result('default')!r}")
            if result("purged") != "0" or "installed" in (result("status_after") or "").split():
                raise Failure(f"the package was not removed:\n{log}")
            if result("audit"):
                raise Failure(f"dpkg --audit after the removal: {result('audit')}")
            left = [f for f in (result("files") or "").split("\n")
                    if f.startswith("/usr/") and os.path.isfile(f)]
            if left:
                raise Failure(f"files left behind by the removal: {left}")
        finally:
            shutil.rmtree(round_dir, ignore_errors=True)
    print("PASSED")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=("layout", "start", "deb"))
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--fixtures", default="")
    args = parser.parse_args()
    if args.fixtures and not os.path.isdir(os.path.join(args.fixtures, "paradox")):
        args.fixtures = ""
    try:
        status = {"layout": layout, "start": start, "deb": deb}[args.mode](args)
    except Failure as failure:
        print(f"FAILED: {failure}")
        status = 1
    sys.exit(status)


if __name__ == "__main__":
    main()

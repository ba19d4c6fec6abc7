#!/usr/bin/env python3
"""The installed files: help and version from the prefix without a display,
paths refused, the validators on the launcher, metadata and manual pages, and
the file types the install registered, told apart by gio."""

import glob
import os
import re
import shutil
import struct
import tempfile
import xml.etree.ElementTree as ET

from installed import APP_ID, Failure, Install, bare_env, desktop_entry, main, need_tool, run

ICON_SIZES = (16, 32, 48, 64, 128, 256)


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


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
    wanted += [os.path.join("man", "man1", f"{page}.1.gz")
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
    done = run([inst.program("vardeck-setup"), "--help"], env=env)
    if done.returncode != 0 or "Usage: vardeck-setup" not in done.stdout:
        raise Failure(f"vardeck-setup --help: status {done.returncode}, {done.stdout!r}")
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
    # With no display at all too: the refusal must not wait for one.
    for env in (bare_env(home, QT_QPA_PLATFORM="offscreen"), bare_env(home)):
        for arguments, said in (([notes], "neither a directory nor a table"),
                                ([os.path.join(work, "missing")], "does not exist"),
                                ([work, notes], "One directory or table at most")):
            done = run([inst.program("brimlow"), *arguments], env=env, cwd="/", timeout=30)
            if done.returncode != 2 or said not in done.stderr:
                raise Failure(f"brimlow {' '.join(arguments)} ({env.get('QT_QPA_PLATFORM', 'no display')}): "
                              f"status {done.returncode}, {done.stderr!r}")


def check_validators(inst, version):
    need_tool("desktop-file-validate")
    need_tool("appstreamcli")
    desktop = os.path.join(inst.share, "applications", f"{APP_ID}.desktop")
    metainfo = os.path.join(inst.share, "metainfo", f"{APP_ID}.metainfo.xml")
    # validate-tree also checks that the metainfo's launcher is installed beside it.
    for command in (["desktop-file-validate", desktop],
                    ["appstreamcli", "validate", "--no-net", metainfo],
                    ["appstreamcli", "validate-tree", "--no-net", inst.prefix]):
        done = run(command)
        if done.returncode != 0 or "error" in done.stdout.lower() + done.stderr.lower():
            raise Failure(f"{' '.join(command)} failed:\n{done.stdout}{done.stderr}")
    entry = desktop_entry(desktop)
    if entry.get("Exec") != "brimlow %f" or entry.get("Categories") != "Office;Database;":
        raise Failure(f"the desktop entry starts {entry.get('Exec')!r} in {entry.get('Categories')!r}")
    if entry.get("Icon") != APP_ID:
        raise Failure(f"the desktop entry shows the icon {entry.get('Icon')!r}, not the installed one")
    if "application/x-paradox-table" not in entry.get("MimeType", "").split(";"):
        raise Failure(f"the desktop entry claims {entry.get('MimeType')}, not Paradox tables")
    releases = [r.get("version") for r in ET.parse(metainfo).getroot().iter("release")]
    if not releases or releases[0] != version:
        raise Failure(f"the metainfo's newest release is {releases[:1]}, the program is {version}")
    for page in glob.glob(os.path.join(inst.share, "man", "man1", "*.1.gz")):
        done = run(["man", "--warnings", "-E", "UTF-8", "-l", page],
                   env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        if done.returncode != 0 or done.stderr.strip() or version not in done.stdout:
            raise Failure(f"man {page}: status {done.returncode}\n{done.stderr}")
        # The About box sends the user to this section, which says what to do.
        if os.path.basename(page) == "brimlow.1.gz":
            for wanted in ("REPORTING PROBLEMS", "vardeck check TABLE", "F2", "Shift+F10",
                           "Press F9 to edit"):
                if wanted not in done.stdout:
                    raise Failure(f"man brimlow says nothing of {wanted!r}")


def check_workbook_export(inst, home, work):
    """XLSX export comes from a module the host loads when asked, so the
    programs start without libxlsxwriter: the installed module writes a
    workbook, and a copy of the programs without it says so and writes none,
    while the other formats still work."""
    hosts = glob.glob(inst.path("lib*", "**", "libvardeck_host.so"), recursive=True)
    lib_dir = os.path.dirname(hosts[0])
    module = os.path.join(lib_dir, "libvardeck_xlsx.so")
    if not os.path.isfile(module):
        raise Failure(f"the workbook module is not installed beside the host: {module}")
    needed = re.findall(r"\(NEEDED\).*\[(.*)\]", run(["readelf", "-d", hosts[0]]).stdout)
    if any(name.startswith("libxlsxwriter") for name in needed):
        raise Failure(f"the host library loads libxlsxwriter at start-up: {needed}")
    tables_dir = os.path.join(work, "export-from")
    os.makedirs(tables_dir)
    done = run([inst.program("vardeck-setup"), tables_dir], env=bare_env(home))
    if done.returncode != 0:
        raise Failure(f"vardeck-setup: {done.stdout}{done.stderr}")
    table = os.path.join(tables_dir, "PROINI.DB")

    def export(program, fmt):
        out = os.path.join(work, f"export-{len(os.listdir(work))}.{fmt}")
        done = run([program, "export", table, "--to", fmt, "-o", out], env=bare_env(home))
        return done, out if os.path.exists(out) else None

    done, out = export(inst.program("vardeck"), "xlsx")
    if done.returncode != 0 or not out or open(out, "rb").read(2) != b"PK":
        raise Failure(f"the installed vardeck exports no workbook: {done.returncode} {done.stderr!r}")
    # The same programs with the module gone: the other libraries linked, not copied.
    moved = os.path.join(work, "without-module")
    moved_lib = os.path.join(moved, os.path.relpath(lib_dir, inst.prefix))
    os.makedirs(moved_lib)
    os.makedirs(os.path.join(moved, "bin"))
    for library in glob.glob(os.path.join(lib_dir, "libvardeck_*.so")):
        if library != module:
            os.symlink(library, os.path.join(moved_lib, os.path.basename(library)))
    program = os.path.join(moved, "bin", "vardeck")
    shutil.copy(inst.program("vardeck"), program)
    done, out = export(program, "xlsx")
    if done.returncode == 0 or out or "XLSX export is not available" not in done.stderr \
            or "libvardeck_xlsx.so" not in done.stderr:
        raise Failure(f"without the module: status {done.returncode}, {done.stderr!r}, wrote {out}")
    done, out = export(program, "csv")
    if done.returncode != 0 or not out:
        raise Failure(f"without the workbook module CSV fails too: {done.stderr!r}")


def check_migration_module(inst, home, work):
    """The migration comes from a module beside the libraries, so that no
    other command loads libpq: the installed vardeck names no libpq, its
    migrate reaches libpq (a server that is not there is libpq's word), and
    a copy of the programs without the module says which file is missing."""
    program = inst.program("vardeck")
    needed = re.findall(r"\(NEEDED\).*\[(.*)\]", run(["readelf", "-d", program]).stdout)
    if any(name.startswith("libpq") for name in needed):
        raise Failure(f"vardeck loads libpq at start-up: {needed}")
    hosts = glob.glob(inst.path("lib*", "**", "libvardeck_host.so"), recursive=True)
    lib_dir = os.path.dirname(hosts[0])
    module = os.path.join(lib_dir, "libvardeck_migrate.so")
    tables = os.path.join(work, "migrate-from")
    os.makedirs(tables)
    nowhere = ["migrate", "--to", f"host={os.path.join(work, 'no-server')} dbname=x", tables]
    done = run([program] + nowhere, env=bare_env(home))
    if done.returncode != 2 or "Migration is not available" in done.stderr \
            or "no-server" not in done.stderr:
        raise Failure(f"the installed migrate: status {done.returncode}, {done.stderr!r}")
    moved = os.path.join(work, "without-migration")
    moved_lib = os.path.join(moved, os.path.relpath(lib_dir, inst.prefix))
    os.makedirs(moved_lib)
    os.makedirs(os.path.join(moved, "bin"))
    for library in glob.glob(os.path.join(lib_dir, "libvardeck_*.so")):
        if library != module:
            os.symlink(library, os.path.join(moved_lib, os.path.basename(library)))
    copy = os.path.join(moved, "bin", "vardeck")
    shutil.copy(program, copy)
    done = run([copy] + nowhere, env=bare_env(home))
    if done.returncode != 2 or "Migration is not available" not in done.stderr \
            or "libvardeck_migrate.so" not in done.stderr:
        raise Failure(f"without the module: status {done.returncode}, {done.stderr!r}")


def check_sqlite_extension(inst, home, work, fixtures):
    """The extension from the prefix, loaded as the README says, by the
    sqlite3 shell and by Python's sqlite3, with no environment of ours."""
    found = glob.glob(inst.path("lib*", "**", "vardeck", "vardeck_sqlite.so"), recursive=True)
    if len(found) != 1:
        raise Failure(f"the SQLite extension is not installed once: {found}")
    extension = os.path.splitext(found[0])[0]
    need_tool("sqlite3")
    folder = os.path.join(fixtures, "paradox", "db") if fixtures else work
    query = f"SELECT count(*) FROM paradox_tables('{folder}')"
    env = bare_env(home)
    done = run(["sqlite3", ":memory:", f".load {extension}", query], env=env)
    wanted = "2" if fixtures else "0"
    if done.returncode != 0 or done.stdout.strip() != wanted:
        raise Failure(f"the sqlite3 shell does not load {extension}: {done.stdout}{done.stderr}")
    script = ("import sqlite3, sys\n"
              "db = sqlite3.connect(':memory:')\n"
              "db.enable_load_extension(True)\n"
              "db.load_extension(sys.argv[1])\n"
              "print(db.execute(sys.argv[2]).fetchone()[0])\n")
    done = run(["/usr/bin/python3", "-c", script, extension, query], env=env)
    if done.returncode != 0 or done.stdout.strip() != wanted:
        raise Failure(f"Python's sqlite3 does not load {extension}: {done.stdout}{done.stderr}")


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
    claimed = [t for t in desktop_entry(os.path.join(
        inst.share, "applications", f"{APP_ID}.desktop")).get("MimeType", "").split(";") if t]
    for mime_type in claimed:
        done = run(["gio", "mime", mime_type], env=env)
        if f"{APP_ID}.desktop" not in done.stdout:
            raise Failure(f"the launcher is not registered for {mime_type} in the prefix: {done.stdout}")


def layout(args):
    inst = Install(args.prefix)
    with tempfile.TemporaryDirectory(prefix="vardeck-install-") as work:
        home = os.path.join(work, "home")
        os.makedirs(home)
        check_files(inst)
        version = check_text_only(inst, home)
        check_refused_paths(inst, home, work)
        check_validators(inst, version)
        check_workbook_export(inst, home, work)
        check_migration_module(inst, home, work)
        check_sqlite_extension(inst, home, work, args.fixtures)
        if os.listdir(home):
            raise Failure(f"help, version and refusals wrote to HOME: {os.listdir(home)}")
        check_file_types(inst, home, work, args.fixtures)
    print("PASSED")
    return 0


if __name__ == "__main__":
    main(layout)

"""What the robustness tests share: running vardeck_robot in a working
directory, reading what it showed, and reading the tables on disk."""

import argparse
import os
import random
import shutil
import sqlite3
import subprocess
import sys

SKIP = 77


class Failure(Exception):
    pass


class Outcome:
    """What one run of the robot printed."""

    def __init__(self, returncode, lines):
        self.returncode = returncode
        self.lines = lines

    def shown(self, kind=None):
        return [(f[2], f[3]) for f in self.fields("shown") if kind is None or f[1] == kind]

    def fields(self, tag):
        return [line.split("\t") for line in self.lines if line.split("\t")[0] == tag]

    def finished(self):
        return bool(self.lines) and self.lines[-1] == "done"

    def __str__(self):
        return f"status {self.returncode}:\n  " + "\n  ".join(self.lines)


def robot_env():
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


def argument_parser():
    """The command line every robustness test takes: the robot, vardeck-setup
    and the scratch directory it works in."""
    parser = argparse.ArgumentParser()
    for option in ("--robot", "--setup", "--scratch"):
        parser.add_argument(option, required=True)
    return parser


def run_robot(robot, work, *args, timeout=600):
    done = subprocess.run([robot, *args], cwd=work, env=robot_env(), capture_output=True,
                          timeout=timeout)
    lines = done.stdout.decode("utf-8", errors="replace").splitlines()
    if done.stderr.strip():
        sys.stderr.write(done.stderr.decode("utf-8", errors="replace"))
    return Outcome(done.returncode, lines)


def start_robot(robot, work, *args):
    return subprocess.Popen([robot, *args], cwd=work, env=robot_env(), stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def check_tables(robot, work):
    """Every table of the working directory opens and reads to its end, by
    our engine and by SQLite's own integrity check."""
    outcome = run_robot(robot, work, "check", timeout=300)
    damaged = outcome.fields("damaged")
    if outcome.returncode != 0 or damaged or not outcome.finished():
        raise Failure(f"a table no longer opens whole: {outcome}")
    for name in os.listdir(work):
        if not name.upper().endswith(".DB"):
            continue
        connection = sqlite3.connect(f"file:{os.path.join(work, name)}?mode=ro", uri=True,
                                     timeout=30)
        try:
            verdict = connection.execute("PRAGMA integrity_check").fetchone()[0]
        finally:
            connection.close()
        if verdict != "ok":
            raise Failure(f"{name} fails SQLite's integrity check: {verdict}")
    return {f[1]: int(f[2]) for f in outcome.fields("checked")}


def table_file(work, name):
    for entry in os.listdir(work):
        if entry.lower() == name.lower():
            return os.path.join(work, entry)
    raise Failure(f"{work} has no table {name}")


def _one_table(connection, table):
    names = [row[0] for row in connection.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")]
    if len(names) != 1:
        raise Failure(f"{table} holds the tables {names}, not one")
    return '"' + names[0].replace('"', '""') + '"'


def query(work, table, sql, params=()):
    """Runs `sql` on `table`'s file; "{t}" in the SQL stands for its one table."""
    connection = sqlite3.connect(f"file:{table_file(work, table)}?mode=ro", uri=True, timeout=30)
    try:
        return connection.execute(sql.format(t=_one_table(connection, table)), params).fetchall()
    finally:
        connection.close()


def rows(work, table):
    """Every row of `table` as a dict keyed by lower-case field names."""
    connection = sqlite3.connect(f"file:{table_file(work, table)}?mode=ro", uri=True, timeout=30)
    try:
        cursor = connection.execute(f"SELECT * FROM {_one_table(connection, table)}")
        fields = [d[0].lower() for d in cursor.description]
        return [dict(zip(fields, row)) for row in cursor]
    finally:
        connection.close()


def setup_work(setup, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    done = subprocess.run([setup, work], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise Failure(f"vardeck-setup failed: {done.stdout}{done.stderr}")


def prepare_scratch(scratch, name, setup, files):
    """Answers the directory `name` under `scratch` and its work and project
    directories: the work prepared by vardeck-setup, the project holding
    `files` fresh files for the builder."""
    base = os.path.join(scratch, name)
    work = os.path.join(base, "work")
    project = os.path.join(base, "project")
    setup_work(setup, work)
    shutil.rmtree(project, ignore_errors=True)
    make_files(project, files)
    return base, work, project


def seeded_chance(seed):
    """Random moments from `seed`, or from a fresh seed when it is None;
    the seed is printed so that a failing run can be repeated."""
    seed = seed if seed is not None else random.randrange(1 << 30)
    print(f"seed {seed} (--seed {seed} repeats this run)")
    return random.Random(seed)


def whole_build_or_none(robot, work, name, files):
    """Answers True when the register and the catalogue hold the whole build
    `name` of `files` files, False when they hold none of it; fails on
    anything between, and on any table that no longer reads whole."""
    check_tables(robot, work)
    registered = query(work, "PROJLIST.DB",
                       "SELECT COUNT(*) FROM {t} WHERE Project = ?", (name,))[0][0]
    catalogued = query(work, "OBJTBL.DB",
                       "SELECT COUNT(*) FROM {t} WHERE Project = ?", (name,))[0][0]
    if (registered, catalogued) == (1, files):
        return True
    if (registered, catalogued) == (0, 0):
        return False
    raise Failure(f"{name}: {registered} register rows and {catalogued} of {files} "
                  f"catalogue rows: a part of a build")


def make_files(directory, count, prefix="OBJ"):
    """`count` empty files that the builder catalogues, mostly tables with
    some of each other kind; answers their names."""
    os.makedirs(directory, exist_ok=True)
    endings = [".DB"] * 6 + [".FSL", ".RSL", ".QBE", ".DBF"]
    names = [f"{prefix}{i:06d}{endings[i % len(endings)]}" for i in range(count)]
    for name in names:
        open(os.path.join(directory, name), "wb").close()
    return names


def run_main(body):
    """Runs body(); prints PASSED or FAILED and exits with the status."""
    try:
        body()
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
    print("PASSED")
    sys.exit(0)

#!/usr/bin/env python3
"""A disk that fills up during a build: the user gets a stop box that says
so, and nothing half-written is left in the tables. The working directory
lies on a small tmpfs, filled with ballast to leave just so much room; that
needs root (or the right to mount), else the test skips saying why."""

import os
import shutil
import subprocess
import sys

import robotlib
from robotlib import Failure

TMPFS_SIZE = 64 * 1024 * 1024


def main():
    parser = robotlib.argument_parser()
    parser.add_argument("--files", type=int, default=20000)
    args = parser.parse_args()

    base = os.path.join(args.scratch, "disk_full")
    mount_point = os.path.join(base, "small_disk")
    project = os.path.join(base, "project")
    shutil.rmtree(project, ignore_errors=True)
    robotlib.make_files(project, args.files)
    unmount(mount_point)
    os.makedirs(mount_point, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={TMPFS_SIZE}", "tmpfs",
                              mount_point], capture_output=True, text=True)
    if mounted.returncode != 0:
        print(f"SKIP: cannot mount a small tmpfs here ({mounted.stderr.strip() or 'not root'})")
        sys.exit(robotlib.SKIP)

    def body():
        pattern = project + "/*.*"
        reference = os.path.join(base, "reference")
        room = room_needed(args.robot, args.setup, reference, pattern)
        print(f"a build of {args.files} files grows the tables by {room['build']} bytes; "
              f"the listing alone takes {room['listing']} bytes")

        work = os.path.join(mount_point, "work")
        catalogue = room["build"] - room["listing"]
        cases = [
            ("the disk fills up while the directory is listed", room["listing"] // 4),
            ("the disk fills up while the objects are catalogued",
             room["listing"] * 3 // 2 + catalogue // 4),
        ]
        for case, free in cases:
            print(f"case: {case} ({free} bytes free)")
            robotlib.setup_work(args.setup, work)
            before = snapshot(work)
            ballast = fill_leaving(mount_point, free)
            outcome = robotlib.run_robot(args.robot, work, "build", pattern, "Full disk",
                                         "Ann", "filled up")
            os.remove(ballast)
            check_refused_whole(args.robot, work, outcome, before)
            # The listing is written within the build's transaction: all of
            # it stays or none.
            listing = len(robotlib.rows(work, "FILES.DB")) if has_table(work, "FILES.DB") else 0
            if listing not in (0, args.files):
                raise Failure(f"FILES.DB holds a part of the listing: {listing} of "
                              f"{args.files} files")
            print(f"  stop box: {outcome.shown('stop')}")
            outcome = robotlib.run_robot(args.robot, work, "build", pattern, "With room",
                                         "Ann", "room again")
            if ("Build Complete!", "Do you wish to change projects?") not in \
                    outcome.shown("question"):
                raise Failure(f"with room again the build does not complete: {outcome}")

    try:
        robotlib.run_main(body)
    finally:
        unmount(mount_point)


def unmount(mount_point):
    if os.path.ismount(mount_point):
        subprocess.run(["umount", mount_point], check=False)


def room_needed(robot, setup, work, pattern):
    """Bytes the tables grow by for a listing alone and for a whole build, on
    an ordinary disk."""
    robotlib.setup_work(setup, work)
    empty = du(work)
    outcome = robotlib.run_robot(robot, work, "build", pattern, "Reference", "Ann", "")
    if ("Build Complete!", "Do you wish to change projects?") not in outcome.shown("question"):
        raise Failure(f"the reference build did not complete: {outcome}")
    listing = os.path.getsize(robotlib.table_file(work, "FILES.DB"))
    return {"listing": listing, "build": du(work) - empty}


def has_table(work, name):
    return any(entry.lower() == name.lower() for entry in os.listdir(work))


def du(directory):
    return sum(os.path.getsize(os.path.join(directory, name)) for name in os.listdir(directory))


def fill_leaving(mount_point, free):
    """Writes a ballast file so that about `free` bytes are left."""
    path = os.path.join(mount_point, "ballast")
    stat = os.statvfs(mount_point)
    size = max(0, stat.f_bavail * stat.f_frsize - free)
    with open(path, "wb") as ballast:
        chunk = b"\0" * (1 << 20)
        while size > 0:
            ballast.write(chunk[:min(size, len(chunk))])
            size -= min(size, len(chunk))
    return path


def snapshot(work):
    return {table: robotlib.rows(work, table)
            for table in ("PROINI.DB", "PROJLIST.DB", "OBJTBL.DB", "PICS.DB")}


def check_refused_whole(robot, work, outcome, before):
    if not outcome.finished():
        raise Failure(f"the program did not come through the full disk: {outcome}")
    stops = outcome.shown("stop")
    if not stops:
        raise Failure(f"no stop box for the full disk: {outcome}")
    if not any(word in text.lower() for _, text in stops for word in ("full", "space")):
        raise Failure(f"the stop box does not say the disk is full: {stops}")
    if any(title == "Build Complete!" for title, _ in outcome.shown("question")):
        raise Failure("the build was reported complete on a full disk")
    robotlib.check_tables(robot, work)
    after = snapshot(work)
    for table, rows in before.items():
        if after[table] != rows:
            raise Failure(f"{table} changed although the build failed")


if __name__ == "__main__":
    main()

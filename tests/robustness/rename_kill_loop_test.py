#!/usr/bin/env python3
"""SIGKILL at random moments during F2 renames of a large project: afterwards
PROINI.DB, the catalogue and the register all hold the old name or all the
new one, and the project's every row is there under it."""

import signal
import time

import robotlib
from robotlib import Failure


def main():
    parser = robotlib.argument_parser()
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--kills", type=int, default=20)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    chance = robotlib.seeded_chance(args.seed)
    _, work, project = robotlib.prepare_scratch(args.scratch, "rename_kill_loop", args.setup,
                                                args.files)

    def body():
        first = "Renamed 0"
        outcome = robotlib.run_robot(args.robot, work, "build", project + "/*.*", first, "u", "")
        if ("Build Complete!", "Do you wish to change projects?") not in outcome.shown("question"):
            raise Failure(f"the build did not complete: {outcome}")
        outcome = robotlib.run_robot(args.robot, work, "change", first)
        if current_project(work) != first:
            raise Failure(f"the change to {first} did not happen: {outcome}")
        seconds, finished = rename_and_kill(args.robot, work, "Renamed 1", None)
        if not finished:
            raise Failure("the uninterrupted rename did not end")
        check_one_name(work, "Renamed 1", first, args.files)
        print(f"an uninterrupted rename of {args.files} objects takes {seconds:.2f} s "
              f"from the press of the confirm button")
        kept = moved = 0
        for kill in range(args.kills):
            old = current_project(work)
            new = f"Renamed {kill + 2}"
            delay = chance.uniform(0.0, seconds * 1.2)
            _, finished = rename_and_kill(args.robot, work, new, delay)
            robotlib.check_tables(args.robot, work)
            now = current_project(work)
            if now not in (old, new):
                raise Failure(f"PROINI.DB names {now!r}, neither {old!r} nor {new!r}")
            check_one_name(work, now, new if now == old else old, args.files)
            moved += now == new
            kept += now == old
            print(f"kill {kill}: after {delay:.2f} s, "
                  f"{'the rename had ended' if finished else 'killed'}; "
                  f"the project is named {now!r}")
        print(f"{args.kills} kills: {moved} renames landed whole, {kept} left the old name")
        if kept == 0:
            raise Failure("no kill interrupted a rename: the kill loop tested nothing")

    robotlib.run_main(body)


def current_project(work):
    return robotlib.query(work, "PROINI.DB", "SELECT CurrentProject FROM {t}")[0][0]


def rename_and_kill(robot, work, new, delay):
    """Renames the current project to `new`; kills the robot `delay` seconds
    after the confirm button is pressed (never, for None). Answers the
    seconds from the press to the end and whether it had ended."""
    child = robotlib.start_robot(robot, work, "rename", new)
    try:
        started = None
        for line in child.stdout:
            if line.decode("utf-8", errors="replace").strip() == "renaming":
                started = time.monotonic()
                break
        if started is None:
            raise Failure(f"the robot ended before confirming (status {child.wait()})")
        if delay is None:
            child.stdout.read()
            child.wait(timeout=600)
            return time.monotonic() - started, True
        time.sleep(delay)
        finished = child.poll() is not None
        if not finished:
            child.send_signal(signal.SIGKILL)
        child.wait(timeout=30)
        return time.monotonic() - started, finished
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        child.stdout.close()


def check_one_name(work, name, other, files):
    """The project is whole under `name`, in the register and the catalogue,
    and nothing is left under `other`."""
    counts = {}
    for project in (name, other):
        counts[project] = (
            robotlib.query(work, "PROJLIST.DB", "SELECT COUNT(*) FROM {t} WHERE Project = ?",
                           (project,))[0][0],
            robotlib.query(work, "OBJTBL.DB", "SELECT COUNT(*) FROM {t} WHERE Project = ?",
                           (project,))[0][0])
    if counts[name] != (1, files) or counts[other] != (0, 0):
        raise Failure(f"PROINI.DB names {name!r}; register and catalogue rows: "
                      f"{name!r} {counts[name]}, {other!r} {counts[other]}, not (1, {files}) "
                      f"and none")


if __name__ == "__main__":
    main()

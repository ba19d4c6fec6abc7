#!/usr/bin/env python3
"""SIGKILL at random moments during builds of a large directory: afterwards
every table opens and reads whole, and the register and the catalogue hold
either the whole build or none of it."""

import os
import signal
import time

import robotlib
from robotlib import Failure

DELIVERED = {"PROINI.DB", "PROJLIST.DB", "OBJTBL.DB", "PICS.DB", "FILES.DB"}


def main():
    parser = robotlib.argument_parser()
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--kills", type=int, default=25)
    parser.add_argument("--seed", type=int, default=None)
    args = parser.parse_args()
    chance = robotlib.seeded_chance(args.seed)
    _, work, project = robotlib.prepare_scratch(args.scratch, "kill_loop", args.setup, args.files)
    pattern = project + "/*.*"

    def body():
        seconds = whole_build(args.robot, work, pattern, "Whole build", args.files)
        print(f"an uninterrupted build of {args.files} files takes {seconds:.2f} s "
              f"from the press of Build Project")
        landed = absent = 0
        for kill in range(args.kills):
            name = f"Killed build {kill}"
            delay = chance.uniform(0.0, seconds * 1.2)
            finished = build_and_kill(args.robot, work, pattern, name, delay)
            whole = robotlib.whole_build_or_none(args.robot, work, name, args.files)
            landed += whole
            absent += not whole
            print(f"kill {kill}: after {delay:.2f} s, "
                  f"{'the build had ended' if finished else 'killed'}; "
                  f"the build {'landed whole' if whole else 'left nothing'}")
        print(f"{args.kills} kills: {landed} builds landed whole, {absent} left nothing")
        if absent == 0:
            raise Failure("no kill interrupted a build: the kill loop tested nothing")
        leftovers = sorted(n for n in os.listdir(work) if n.upper() not in DELIVERED)
        whole_build(args.robot, work, pattern, "Build after the kills", args.files)
        if leftovers:
            print(f"{len(leftovers)} files left beside the tables by the kills: {leftovers}")

    robotlib.run_main(body)


def whole_build(robot, work, pattern, name, files):
    """Runs a build to its end; answers the seconds from the press of Build
    Project to the program's end."""
    child = robotlib.start_robot(robot, work, "build", pattern, name, "Kill loop", "")
    try:
        lines = []
        started = None
        for raw in child.stdout:
            line = raw.decode("utf-8", errors="replace").rstrip("\n")
            lines.append(line)
            if line == "building":
                started = time.monotonic()
        status = child.wait(timeout=600)
        seconds = time.monotonic() - (started or time.monotonic())
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        child.stdout.close()
    outcome = robotlib.Outcome(status, lines)
    if ("Build Complete!", "Do you wish to change projects?") not in outcome.shown("question"):
        raise Failure(f"the build of {name} did not complete: {outcome}")
    if not robotlib.whole_build_or_none(robot, work, name, files):
        raise Failure(f"the completed build of {name} left nothing")
    return seconds


def build_and_kill(robot, work, pattern, name, delay):
    """Starts a build and kills it `delay` seconds after the build button is
    pressed; answers whether it had ended by then."""
    child = robotlib.start_robot(robot, work, "build", pattern, name, "Kill loop", "")
    try:
        for line in child.stdout:
            if line.decode("utf-8", errors="replace").strip() == "building":
                break
        else:
            raise Failure(f"the robot ended before pressing Build Project (status {child.wait()})")
        time.sleep(delay)
        finished = child.poll() is not None
        if not finished:
            child.send_signal(signal.SIGKILL)
        child.wait(timeout=30)
        return finished
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        child.stdout.close()


if __name__ == "__main__":
    main()

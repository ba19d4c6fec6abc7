#!/usr/bin/env python3
"""A build killed at each of its fsyncs in turn, then what a reboot removes
(the temporary directory's contents) removed: afterwards the register and
the catalogue hold the whole build or none of it."""

import os
import shutil
import subprocess

import robotlib
from robotlib import Failure


def main():
    parser = robotlib.argument_parser()
    parser.add_argument("--shim", required=True)
    parser.add_argument("--files", type=int, default=200)
    args = parser.parse_args()

    base, work, project = robotlib.prepare_scratch(args.scratch, "power_loss", args.setup,
                                                   args.files)
    temporary = os.path.join(base, "tmp")
    pattern = project + "/*.*"

    def build(name, kill_at):
        env = robotlib.robot_env()
        env.update(TMPDIR=temporary, LD_PRELOAD=args.shim, VARDECK_KILL_AT_SYNC=str(kill_at))
        done = subprocess.run([args.robot, "build", pattern, name, "u", ""], cwd=work, env=env,
                              capture_output=True, timeout=300)
        return done.returncode

    def reboot():
        shutil.rmtree(temporary, ignore_errors=True)
        os.makedirs(temporary)

    def body():
        reboot()
        if build("Warm-up", 0) != 0:
            raise Failure("a build without a kill failed")
        landed = absent = 0
        kill_at = 1
        while True:
            name = f"Build {kill_at}"
            killed = build(name, kill_at) < 0
            reboot()
            whole = robotlib.whole_build_or_none(args.robot, work, name, args.files)
            landed += whole
            absent += not whole
            if not killed:
                break
            print(f"killed at sync {kill_at}: the build {'landed whole' if whole else 'left nothing'}")
            kill_at += 1
        print(f"{kill_at - 1} kills, one at each sync of a build: "
              f"{landed - 1} builds landed whole, {absent} left nothing")
        if absent == 0 or kill_at < 3:
            raise Failure("no kill interrupted a build: the shim did not take")
        leftovers = [n for n in os.listdir(work) if n.endswith(".main")]
        if len(leftovers) > 1:
            raise Failure(f"stale engine files stay beside the tables: {leftovers}")
        # A start after the kills clears what they left, and a clean exit
        # leaves only the tables.
        outcome = robotlib.run_robot(args.robot, work, "open")
        if outcome.returncode != 0:
            raise Failure(f"a start after the kills failed: {outcome.lines}")
        left = sorted(n for n in os.listdir(work)
                      if n.endswith("-journal") or "-mj" in n or n.endswith(".main"))
        if left:
            raise Failure(f"a start after the kills and a clean exit leave {left}")

    robotlib.run_main(body)


if __name__ == "__main__":
    main()

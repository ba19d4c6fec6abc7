#!/usr/bin/env python3
"""Two processes on one working directory, each building, changing to and
renaming its own projects at the same time: every write of both lands,
nothing is lost or duplicated, neither sees a damaged table, and neither
renames the other's project."""

import argparse
import os
import shutil
import threading
from collections import Counter

import robotlib
from robotlib import Failure


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--robot", required=True)
    parser.add_argument("--setup", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--files", type=int, default=3000)
    parser.add_argument("--rounds", type=int, default=6)
    args = parser.parse_args()

    base = os.path.join(args.scratch, "two_processes")
    work = os.path.join(base, "work")
    robotlib.setup_work(args.setup, work)
    users = {}
    for user in ("A", "B"):
        directory = os.path.join(base, f"project{user}")
        shutil.rmtree(directory, ignore_errors=True)
        robotlib.make_files(directory, args.files, prefix=f"{user}_")
        users[user] = directory

    def body():
        problems = []
        threads = [threading.Thread(target=work_as, args=(args.robot, work, user, directory,
                                                          args.rounds, problems))
                   for user, directory in users.items()]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        if problems:
            raise Failure("\n".join(problems))
        check_nothing_lost(args.robot, work, users, args.files, args.rounds)
        print(f"{len(REFUSALS)} renames refused because the other process had changed "
              f"the current project")

    robotlib.run_main(body)


def project_names(user, round_):
    built = f"{user} project {round_}"
    return built, f"{built} renamed"


def work_as(robot, work, user, directory, rounds, problems):
    """One user's rounds of build, then change and rename; what went wrong
    goes into `problems`. Both processes share one current project, so the
    other may change it between this one's change and its rename: the
    rename then refuses, saying so, or is not tried when the change itself
    was overtaken; either way it is tried again."""
    for round_ in range(rounds):
        built, renamed = project_names(user, round_)
        command = ("build", directory + "/*.*", built, user, f"round {round_}")
        outcome = robotlib.run_robot(robot, work, *command)
        if not ended_well(outcome) or ("Build Complete!", "Do you wish to change projects?") \
                not in outcome.shown("question"):
            problems.append(f"{user}: build {built}: {outcome}")
            return
        for _ in range(TRIES):
            outcome = robotlib.run_robot(robot, work, "change-rename", built, renamed)
            refused = [text for _, text in outcome.shown("stop") if REFUSED in text]
            REFUSALS.extend(refused)
            if not ended_well(outcome, len(refused)) or outcome.fields("missing") or \
                    ("", "Project not changed...") in outcome.shown("status"):
                problems.append(f"{user}: change to {built} and rename: {outcome}")
                return
            if ("", "Project name was changed!") in outcome.shown("status"):
                break
            if not refused and not outcome.fields("changed-away"):
                problems.append(f"{user}: rename of {built} neither done nor refused: {outcome}")
                return
        else:
            problems.append(f"{user}: {built} was refused its rename {TRIES} times")
            return


TRIES = 50
REFUSALS = []
REFUSED = "another process made"


def ended_well(outcome, refusals=0):
    """The robot ran to its end and showed no stop box beyond `refusals`."""
    trouble = len([f for f in outcome.fields("shown") if f[1] == "stop"]) - refusals
    trouble += len(outcome.fields("damaged"))
    return outcome.returncode == 0 and outcome.finished() and trouble == 0


def check_nothing_lost(robot, work, users, files, rounds):
    """Each build is one register row and `files` catalogue rows, all under
    the name its own rename gave it."""
    robotlib.check_tables(robot, work)
    register = Counter(row["project"] for row in robotlib.rows(work, "PROJLIST.DB"))
    wanted = Counter(project_names(user, r)[1] for user in users for r in range(rounds))
    if register != wanted:
        raise Failure(f"the register holds {dict(register)}, not one row for each of "
                      f"{sorted(wanted)}")
    catalogue = robotlib.rows(work, "OBJTBL.DB")
    keys = [(row["project"], row["objtype"], row["objname"]) for row in catalogue]
    if len(keys) != len(set(keys)):
        raise Failure("the catalogue holds a row twice")
    groups = Counter((row["project"], row["objname"].split("_")[0]) for row in catalogue)
    whole = Counter({(project_names(user, r)[1], user): files
                     for user in users for r in range(rounds)})
    if groups != whole:
        wrong = {key: count for key, count in groups.items() if whole.get(key) != count}
        missing = sorted(set(whole) - set(groups))
        raise Failure(f"catalogue rows not where their builds and renames put them: {wrong}; "
                      f"builds with no rows: {missing}")
    print(f"{sum(register.values())} builds and {len(catalogue)} catalogue rows, none lost")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Names with quotes, percent signs, underscores, spaces, non-ASCII letters
and the full 50 characters, in every field and in the directory and file
names, come back exactly as typed through build, change, rename and open."""

import os
import shutil

import robotlib
from robotlib import Failure


def exactly(text, length):
    """`text` cut or padded with letters to exactly `length` characters."""
    text = text[:length]
    return text + "ž" * (length - len(text))


PROJECT = exactly("Ünïcødé \"Quoted\" 'Apos' 100% _Ready_ ÆØÅ ñ ß Ωμέγα", 50)
RENAMED = exactly("50% off_ 'it''s' \"dq\"\" Кириллица; DROP TABLE x;--", 50)
CREATOR = exactly("O'Brien \"Ünï\" 100%_", 50)
DESCRIPTION = exactly("A description with 'single' and \"double\" quotes, 100% and "
                      "_under_ — çà et là, Grüße", 100)
DIRECTORY = "Dir 'q' \"dq\" 100%_ Ünï"
TABLES = [
    "Ärger 'q' \"dq\" 100%_ t.DB",
    exactly("Long name 'q' \"dq\" 100% Ünïcødé ", 47) + ".DB",
]
OTHERS = {"Fórm 'x' 50%.FSL": "Forms", "Répört \"y\".RSL": "Reports"}


def main():
    parser = robotlib.argument_parser()
    args = parser.parse_args()

    base = os.path.join(args.scratch, "names")
    work = os.path.join(base, "work")
    project = os.path.join(base, DIRECTORY)
    robotlib.setup_work(args.setup, work)
    shutil.rmtree(project, ignore_errors=True)
    os.makedirs(project)
    directory = project + "/"
    if len(directory) > 255:
        raise SystemExit(f"the scratch path is too long for a project directory: {directory}")

    def body():
        for table in TABLES:
            made = robotlib.run_robot(args.robot, work, "make-table",
                                      os.path.join(project, table))
            if made.returncode != 0:
                raise Failure(f"could not make {table}: {made}")
        for name in OTHERS:
            open(os.path.join(project, name), "w").close()
        expected = {(kind, name) for name, kind in OTHERS.items()}
        expected |= {("Tables", name) for name in TABLES}

        step(args.robot, work, "build", directory + "*.*", PROJECT, CREATOR, DESCRIPTION)
        registered = robotlib.rows(work, "PROJLIST.DB")
        want = {"project": PROJECT, "projectdesc": DESCRIPTION, "projdirectory": directory,
                "username": CREATOR}
        got = {field: registered[0].get(field) for field in want} if registered else {}
        if len(registered) != 1 or got != want:
            raise Failure(f"the register holds {registered}, not {want}")
        if catalogue(work, PROJECT) != expected:
            raise Failure(f"the catalogue holds {catalogue(work, PROJECT)}, not {expected}")

        step(args.robot, work, "change", PROJECT)
        ini = robotlib.rows(work, "PROINI.DB")[0]
        if (ini["currentproject"], ini["projectdesc"], ini["projdirectory"]) != \
                (PROJECT, DESCRIPTION, directory):
            raise Failure(f"PROINI.DB holds {ini}")

        step(args.robot, work, "rename", RENAMED)
        if robotlib.rows(work, "PROINI.DB")[0]["currentproject"] != RENAMED:
            raise Failure(f"PROINI.DB holds {robotlib.rows(work, 'PROINI.DB')[0]}")
        if catalogue(work, RENAMED) != expected or catalogue(work, PROJECT):
            raise Failure(f"after the rename the catalogue holds {robotlib.rows(work, 'OBJTBL.DB')}")

        opened = step(args.robot, work, "open").fields("opened")
        if [f[1] for f in opened] not in [[directory + table] for table in TABLES]:
            raise Failure(f"Open opened {opened}, not one of the project's tables")
        robotlib.check_tables(args.robot, work)

    robotlib.run_main(body)


def step(robot, work, *command):
    outcome = robotlib.run_robot(robot, work, *command)
    stops = outcome.shown("stop")
    if outcome.returncode != 0 or not outcome.finished() or stops or \
            outcome.fields("damaged") or outcome.fields("missing"):
        raise Failure(f"{command[0]}: {outcome}")
    print(f"{command[0]}: {outcome.shown()}")
    return outcome


def catalogue(work, project):
    return {(row["objtype"], row["objname"]) for row in robotlib.rows(work, "OBJTBL.DB")
            if row["project"] == project}


if __name__ == "__main__":
    main()

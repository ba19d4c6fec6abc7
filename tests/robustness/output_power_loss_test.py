#!/usr/bin/env python3
"""Every output of `vardeck` killed at each of its fsyncs in turn, where a
power loss would stop it (the LD_PRELOAD shim): each output is made durable
before it takes its name, so after any kill it is there whole or not at all,
and the folder is synced after the rename."""

import argparse
import csv
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import zipfile

FAILURES = []


def fail(message):
    print("FAIL: " + message)
    FAILURES.append(message)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardeck", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--fixtures", required=True)
    args = parser.parse_args()
    source = os.path.join(args.fixtures, "paradox", "db")
    if not os.path.isdir(source):
        print("the shared Paradox fixtures are absent")
        return 77

    work = tempfile.mkdtemp(prefix="vardeck-output-power-loss-")
    try:
        shop = os.path.join(work, "shop")
        os.mkdir(shop)
        for name in ("CUSTOMER.DB", "CUSTOMER.MB", "CUSTOMER.PX"):
            shutil.copy(os.path.join(source, name), shop)
        # A workbook's cell holds less than CUSTOMER's longest memo.
        shutil.copy(os.path.join(args.fixtures, "paradox", "geog", "County.DB"), shop)
        table = os.path.join(shop, "CUSTOMER.DB")
        query = os.path.join(shop, "aptos.qbe")
        with open(query, "wb") as f:
            f.write(b"Query\r\n\r\ncustomer.db | CustNo | City |\r\n"
                    b"            | Check | Aptos |\r\n\r\nEndQuery\r\n")
        out = os.path.join(work, "out")

        def text_rows(path):
            with open(path, "rb") as f:
                return f.read().count(b"\n")

        def csv_rows(path):
            with open(path, newline="", encoding="utf-8") as f:
                return len(list(csv.reader(f)))

        def sqlite_rows(path):
            return sqlite3.connect(path).execute("SELECT count(*) FROM CUSTOMER").fetchone()[0]

        def xlsx_whole(path):
            with zipfile.ZipFile(path) as book:
                return book.testzip() is None and "xl/workbook.xml" in book.namelist()

        def repaired_rows(path):
            done = subprocess.run([args.vardeck, "check", path], capture_output=True, text=True)
            return done.returncode == 0 and "20 records" in done.stdout

        cases = [
            ("csv export", ["export", table, "--to", "csv", "-o", "{out}/c.csv"], "c.csv",
             lambda p: csv_rows(p) == 21),
            ("json export", ["export", table, "--to", "json", "-o", "{out}/c.jsonl"], "c.jsonl",
             lambda p: text_rows(p) == 20),
            ("sqlite export", ["export", table, "--to", "sqlite", "-o", "{out}/c.sqlite"],
             "c.sqlite", lambda p: sqlite_rows(p) == 20),
            ("xlsx export", ["export", os.path.join(shop, "County.DB"), "--to", "xlsx", "-o",
                            "{out}/c.xlsx"], "c.xlsx",
             xlsx_whole),
            ("query answer", ["query", query, "-o", "{out}/a.csv"], "a.csv",
             lambda p: csv_rows(p) == 4),
            ("repair", ["repair", table, "-o", "{out}/FIXED.DB"], "FIXED.DB", repaired_rows),
        ]
        for label, command, name, whole in cases:
            kill_at = 1
            syncs_before_name = 0
            while True:
                shutil.rmtree(out, ignore_errors=True)
                os.mkdir(out)
                env = dict(os.environ, LD_PRELOAD=args.shim, VARDECK_KILL_AT_SYNC=str(kill_at))
                done = subprocess.run([args.vardeck, *[c.format(out=out) for c in command]],
                                      env=env, capture_output=True, timeout=120)
                path = os.path.join(out, name)
                killed = done.returncode < 0
                if not killed:
                    if done.returncode != 0:
                        fail(f"{label}: {done.stderr.decode(errors='replace')}")
                    break
                if os.path.exists(path):
                    if not whole(path):
                        fail(f"{label}: killed at sync {kill_at}, {name} is there but not whole")
                else:
                    syncs_before_name += 1
                kill_at += 1
            syncs = kill_at - 1
            print(f"{label}: {syncs} syncs; killed at each, {name} was absent "
                  f"{syncs_before_name} times and whole otherwise")
            if syncs_before_name == 0:
                fail(f"{label}: nothing is synced before the output takes its name")
            if syncs_before_name == syncs:
                fail(f"{label}: the folder is not synced after the output takes its name")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

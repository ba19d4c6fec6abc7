#!/usr/bin/env python3
"""Every output of `vardeck` onto a disk too small for it (a small tmpfs;
that needs root, else the test skips saying why): the message gives the
reason the system gave and names the file that could not be written, never
a source, the exit status says it failed, and nothing is left on the disk."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
TMPFS_SIZE = 32 * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardeck", required=True)
    parser.add_argument("--fixtures", required=True)
    args = parser.parse_args()
    county = os.path.join(args.fixtures, "paradox", "geog")
    if not os.path.isdir(county):
        print("the shared Paradox fixtures are absent")
        return SKIP
    work = tempfile.mkdtemp(prefix="vardeck-output-disk-full-")
    small = os.path.join(work, "small")
    os.mkdir(small)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={TMPFS_SIZE}", "tmpfs", small],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        shutil.rmtree(work)
        print(f"SKIP: cannot mount a small tmpfs here ({mounted.stderr.strip() or 'not root'})")
        return SKIP
    failures = []
    try:
        source = os.path.join(work, "geog")
        shutil.copytree(county, source)
        for name in os.listdir(source):
            os.chmod(os.path.join(source, name), 0o644)
        # A second table, so that a refusal said once is not said per table.
        for suffix in ("DB", "PX"):
            shutil.copy(os.path.join(source, "County." + suffix),
                        os.path.join(source, "Second." + suffix))
        table = os.path.join(source, "County.DB")
        query = os.path.join(source, "all.qbe")
        with open(query, "wb") as f:
            f.write(b"Query\r\n\r\nCounty.db | COUNTY |\r\n"
                    b"          | CheckPlus |\r\n\r\nEndQuery\r\n")
        cases = [
            ("csv export", ["export", table, "--to", "csv", "-o"], "c.csv"),
            ("json export", ["export", table, "--to", "json", "-o"], "c.jsonl"),
            ("sqlite export", ["export", table, "--to", "sqlite", "-o"], "c.sqlite"),
            ("xlsx export", ["export", table, "--to", "xlsx", "-o"], "c.xlsx"),
            ("folder of csv", ["export", source, "--to", "csv", "-o"], "csvs"),
            ("query answer", ["query", query, "--to", "json", "-o"], "a.jsonl"),
            ("repair", ["repair", table, "-o"], "FIXED.DB"),
        ]
        for label, command, name in cases:
            out = os.path.join(small, name)
            done = subprocess.run([args.vardeck, *command, out], capture_output=True, text=True,
                                  timeout=120)
            said = done.stderr + done.stdout
            print(f"{label}: exit {done.returncode}: {done.stderr.strip()}")
            if done.returncode == 0:
                failures.append(f"{label}: a full disk is reported as success")
            if not any(small in line and "No space left on device" in line
                       for line in said.splitlines()):
                failures.append(f"{label}: no message names the file that could not be "
                                "written with the system's reason")
            if "damaged" in said or "Unknown error" in said:
                failures.append(f"{label}: the message blames a source or says nothing")
            left = [os.path.join(root, n) for root, dirs, files in os.walk(small)
                    for n in files]
            if left:
                failures.append(f"{label}: left on the full disk: {left}")
            shutil.rmtree(out, ignore_errors=True)
        # A folder that cannot be written: said once, with the system's reason.
        readonly = os.path.join(work, "readonly")
        os.mkdir(readonly)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", readonly],
                          capture_output=True).returncode == 0:
            try:
                done = subprocess.run([args.vardeck, "export", source, "--to", "csv", "-o",
                                       os.path.join(readonly, "csvs")],
                                      capture_output=True, text=True, timeout=120)
                print(f"read-only folder: exit {done.returncode}: {done.stderr.strip()}")
                lines = done.stderr.strip().splitlines()
                if done.returncode == 0 or len(lines) != 1 or \
                        "Read-only file system" not in lines[0]:
                    failures.append("read-only folder: not said once with the system's reason")
            finally:
                subprocess.run(["umount", readonly])
    finally:
        subprocess.run(["umount", small])
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""What `vardeck` writes never harms what it reads: an output that is one of
its inputs or a file of an input's table (by any case of the name, through
symbolic and hard links) is refused and the sources stay byte for byte as
they were; an existing table or database is replaced only with --force; what
a killed run left is removed by the next one, which says so."""

import argparse
import hashlib
import os
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import tempfile
import unittest

ARGS = None
FORMATS = ("csv", "sqlite", "xlsx", "json")


def fixture(relative):
    return os.path.join(ARGS.fixtures, "paradox", relative)


def vardeck(*arguments, cwd=None):
    return subprocess.run([ARGS.vardeck, *arguments], cwd=cwd, capture_output=True, text=True,
                          timeout=120)


def digests(folder):
    """Every file of the folder by name, with its bytes' digest."""
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                found[name] = hashlib.sha256(f.read()).hexdigest()
    return found


class OutputSafetyTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.shop = os.path.join(self.dir.name, "shop")
        os.mkdir(self.shop)
        for name in ("CUSTOMER.DB", "CUSTOMER.MB", "CUSTOMER.PX", "CUSTOMER.X06", "CUSTOMER.Y06"):
            shutil.copy(fixture("db/" + name), self.shop)
        self.table = os.path.join(self.shop, "CUSTOMER.DB")

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.shop, name)

    def test_an_output_onto_an_input_or_its_companion_is_refused(self):
        os.symlink("CUSTOMER.MB", self.path("memo-link.csv"))
        os.link(self.path("CUSTOMER.PX"), self.path("index-link.jsonl"))
        os.symlink(self.shop, os.path.join(self.dir.name, "same"))
        outputs = ["CUSTOMER.DB", "customer.db", "CUSTOMER.MB", "customer.Mb", "CUSTOMER.PX",
                   "Customer.x06", "CUSTOMER.Y06", "CUSTOMER.VAL", "customer.xg0",
                   "memo-link.csv", "index-link.jsonl",
                   os.path.join(self.dir.name, "same", "customer.mb")]
        before = digests(self.shop)
        for fmt in FORMATS:
            for out in outputs:
                with self.subTest(fmt=fmt, out=out):
                    done = vardeck("export", self.table, "--to", fmt, "-o",
                                   out if os.path.isabs(out) else self.path(out), "--force")
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn("never written", done.stderr)
                    self.assertEqual(digests(self.shop), before)

    def test_a_folder_export_beside_its_tables_and_a_query_onto_its_table_are_refused(self):
        before = digests(self.shop)
        done = vardeck("export", self.shop, "--to", "sqlite", "-o", self.path("customer.px"))
        self.assertEqual(done.returncode, 2, done.stderr)
        query = self.path("aptos.qbe")
        with open(query, "wb") as f:
            f.write(b"Query\r\n\r\ncustomer.db | CustNo | City |\r\n"
                    b"            | Check | Aptos |\r\n\r\nEndQuery\r\n")
        before["aptos.qbe"] = digests(self.shop)["aptos.qbe"]
        for out in ("CUSTOMER.MB", "customer.db", "aptos.QBE"):
            with self.subTest(out=out):
                done = vardeck("query", query, "-o", self.path(out), "--force")
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(digests(self.shop), before)
        done = vardeck("query", query, "-o", self.path("answer.csv"))
        self.assertEqual(done.returncode, 0, done.stderr)
        before = digests(self.shop)
        for out in ("customer.MB", "CUSTOMER.db"):
            with self.subTest(sql=out):
                done = vardeck("sql", self.shop, "SELECT CustNo FROM CUSTOMER", "-o",
                               self.path(out), "--force")
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(digests(self.shop), before)

    def test_a_pipe_is_never_replaced_by_an_output(self):
        pipe = os.path.join(self.dir.name, "pipe.csv")
        os.mkfifo(pipe)
        os.symlink(pipe, os.path.join(self.dir.name, "pipe-link.csv"))
        for out in ("pipe.csv", "pipe-link.csv"):
            for fmt in FORMATS:
                with self.subTest(out=out, fmt=fmt):
                    done = vardeck("export", self.table, "--to", fmt, "-o",
                                   os.path.join(self.dir.name, out), "--force")
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn("a device, a pipe or a socket", done.stderr)
                    self.assertTrue(stat.S_ISFIFO(os.lstat(pipe).st_mode))
                    self.assertTrue(os.path.islink(os.path.join(self.dir.name, "pipe-link.csv")))

    def test_an_existing_table_or_database_is_replaced_only_when_told(self):
        other = os.path.join(self.dir.name, "other")
        os.mkdir(other)
        shutil.copy(fixture("fields/long.db"), os.path.join(other, "LONG.DB"))
        foreign = os.path.join(other, "notes.sqlite")
        db = sqlite3.connect(foreign)
        db.execute("CREATE TABLE notes (a)")
        db.commit()
        db.close()
        for target in ("LONG.DB", "notes.sqlite"):
            for fmt in FORMATS:
                with self.subTest(target=target, fmt=fmt):
                    path = os.path.join(other, target)
                    with open(path, "rb") as f:
                        kept = f.read()
                    done = vardeck("export", self.table, "--to", fmt, "-o", path)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn("--force", done.stderr)
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), kept)
        done = vardeck("export", self.table, "--to", "csv", "-o", foreign, "--force")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(foreign, "rb") as f:
            self.assertTrue(f.read().startswith(b"CustNo,"))
        # An earlier export's database is replaced without being told.
        mine = os.path.join(other, "mine.sqlite")
        for _ in range(2):
            done = vardeck("export", self.table, "--to", "sqlite", "-o", mine)
            self.assertEqual(done.returncode, 0, done.stderr)

    def test_what_a_killed_export_left_is_removed_by_the_next_run(self):
        out = os.path.join(self.dir.name, "out")
        os.mkdir(out)
        # Left by a process that is gone: a child that has been waited for.
        gone = subprocess.Popen(["true"])
        gone.wait()
        left = [os.path.join(out, ".vardeck-part-%d-shop.sqlite.Ab12Cd" % gone.pid),
                os.path.join(out, ".vardeck-part-%d-repair-Xy34Zw" % gone.pid)]
        with open(left[0], "wb") as f:
            f.write(b"\0" * 4096)
        os.mkdir(left[1])
        with open(os.path.join(left[1], "CUSTOMER.DB"), "wb") as f:
            f.write(b"\0" * 2048)
        # A running process's own temporary file stays.
        alive = os.path.join(out, ".vardeck-part-%d-x.csv.Qw12Er" % os.getpid())
        open(alive, "wb").close()
        done = vardeck("export", self.shop, "--to", "sqlite", "-o", os.path.join(out, "shop.sqlite"))
        self.assertEqual(done.returncode, 0, done.stderr)
        for path in left:
            self.assertIn("removed " + path, done.stderr)
        self.assertEqual(sorted(os.listdir(out)), sorted([os.path.basename(alive), "shop.sqlite"]))

    def test_killed_exports_and_repairs_leave_nothing_after_a_clean_run(self):
        big = os.path.join(self.dir.name, "big")
        os.mkdir(big)
        for n in range(40):
            for suffix in ("DB", "MB", "PX"):
                shutil.copy(fixture("db/CUSTOMER." + suffix), os.path.join(big, "T%02d.%s" % (n, suffix)))
        out = os.path.join(self.dir.name, "out")
        os.mkdir(out)
        commands = [
            ["export", big, "--to", "sqlite", "-o", os.path.join(out, "big.sqlite")],
            ["export", big, "--to", "csv", "-o", os.path.join(out, "csvs")],
            ["repair", os.path.join(big, "T00.DB"), "-o", os.path.join(out, "FIXED.DB")],
        ]
        for command in commands:
            with self.subTest(command=command[0:3:2]):
                # Killed as soon as it has made its temporary file, or when it is done.
                for _ in range(3):
                    child = subprocess.Popen([ARGS.vardeck, *command], stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)
                    folder = command[-1] if command[2] == "csv" else out
                    self.wait_for_leftover(child, folder)
                    child.send_signal(signal.SIGKILL)
                    child.wait()
                for name in ("FIXED.DB", "FIXED.PX", "FIXED.MB"):
                    if os.path.exists(os.path.join(out, name)):
                        os.remove(os.path.join(out, name))
                done = vardeck(*command)
                self.assertIn(done.returncode, (0, 1), done.stderr)
                finished = {"big.sqlite", "csvs", "FIXED.DB", "FIXED.PX", "FIXED.MB"}
                finished |= {"T%02d.csv" % n for n in range(40)}
                for root, dirs, files in os.walk(out):
                    self.assertEqual(set(dirs + files) - finished, set(), root)

    def wait_for_leftover(self, child, folder):
        """Until the child has a temporary file in `folder`, or has ended."""
        mark = ".vardeck-part-%d-" % child.pid
        while child.poll() is None:
            try:
                if any(n.startswith(mark) for n in os.listdir(folder)):
                    return
            except FileNotFoundError:
                pass
            os.sched_yield()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardeck", required=True)
    parser.add_argument("--fixtures", required=True)
    ARGS, rest = parser.parse_known_args()
    if not os.path.isdir(os.path.join(ARGS.fixtures, "paradox")):
        print("the shared Paradox fixtures are absent")
        sys.exit(77)
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)

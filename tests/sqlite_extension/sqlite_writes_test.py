#!/usr/bin/env python3
"""Writes through the extension on copies of the fixtures, by the sqlite3
shell and Python: .VAL rules and keys refusing a statement with the table
left byte for byte as it was, a statement refused part way put back whole,
tables that must stay read-only saying why, and every change read back by
`vardeck check`."""

import argparse
import hashlib
import os
import shutil
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None


def fixture(relative):
    return os.path.join(ARGS.fixtures, "paradox", relative)


def literal(text):
    return "'" + text.replace("'", "''") + "'"


def connect():
    db = sqlite3.connect(":memory:", isolation_level=None)
    db.enable_load_extension(True)
    db.load_extension(ARGS.extension)
    db.enable_load_extension(False)
    return db


class WriteTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.dir.name, "tables")
        shutil.copytree(fixture("mtdemo"), self.folder)
        for name in os.listdir(self.folder):
            os.chmod(os.path.join(self.folder, name), 0o644)
        self.table = os.path.join(self.folder, "CUSTOMER.DB")
        self.db = connect()
        self.db.execute("CREATE VIRTUAL TABLE c USING paradox(%s)" % literal(self.table))

    def tearDown(self):
        self.db.close()
        self.dir.cleanup()

    def digest(self):
        digests = {}
        for name in sorted(os.listdir(self.folder)):
            if not name.startswith("."):
                with open(os.path.join(self.folder, name), "rb") as f:
                    digests[name] = hashlib.sha256(f.read()).hexdigest()
        return digests

    def checked(self):
        done = subprocess.run([ARGS.vardeck, "check", self.table], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def rows(self, sql, *parameters):
        return self.db.execute(sql, parameters).fetchall()

    def test_update_insert_and_delete_are_posted_and_the_table_stays_sound(self):
        before = self.rows("SELECT count(*) FROM c")[0][0]
        self.db.execute("UPDATE c SET \"Last Name\" = 'smith' WHERE \"Customer #\" = '1015'")
        self.db.execute("INSERT INTO c (\"Customer #\", \"Last Name\", Zip)"
                        " VALUES ('1016', 'newman', '12345')")
        self.db.execute("DELETE FROM c WHERE \"Customer #\" IN ('1020', '1030')")
        self.checked()
        # A fresh connection reads what the files now hold; the picture !*@
        # capitalised the names as Paradox would have.
        db = connect()
        db.execute("CREATE VIRTUAL TABLE c USING paradox(%s)" % literal(self.table))
        self.assertEqual(db.execute("SELECT \"Customer #\", \"Last Name\" FROM c"
                                    " WHERE \"Customer #\" < '1040'").fetchall(),
                         [("1015", "Smith"), ("1016", "Newman")])
        self.assertEqual(db.execute("SELECT count(*) FROM c").fetchone()[0], before - 1)

    def test_a_refused_row_fails_the_statement_and_leaves_the_table_as_it_was(self):
        cases = [
            ("UPDATE c SET Zip = CASE WHEN \"Customer #\" = '1030' THEN 'abc' ELSE '12345' END"
             " WHERE \"Customer #\" < '1040'", 'Zip: "abc" does not fit the picture'),
            ("INSERT INTO c (\"Customer #\", \"Last Name\") VALUES ('1015', 'twice')",
             "already holds a row with this key"),
            ("UPDATE c SET \"Open Balance\" = 'lots' WHERE \"Customer #\" = '1015'",
             "Open Balance: \"lots\" is not a number"),
            ("UPDATE c SET rowid = 5 WHERE \"Customer #\" = '1015'", "rowid"),
        ]
        for sql, said in cases:
            with self.subTest(said):
                before = self.digest()
                with self.assertRaisesRegex(sqlite3.Error, said):
                    self.db.execute(sql)
                self.assertEqual(self.digest(), before)
                self.checked()

    def test_a_statement_refused_part_way_puts_back_the_rows_it_had_posted(self):
        # The opposite posts give back every row; a rewrite on the way may
        # lay out the files anew, so the rows are compared, not the bytes.
        rows = self.rows("SELECT * FROM c")
        for sql in ("INSERT INTO c (\"Customer #\", \"Last Name\") VALUES ('1001', 'first'),"
                    " ('1002', 'second'), ('1015', 'third')",
                    "UPDATE c SET Zip = CASE WHEN \"Customer #\" = '1342' THEN 'abc'"
                    " ELSE '12345' END"):
            with self.subTest(sql):
                with self.assertRaises(sqlite3.Error):
                    self.db.execute(sql)
                self.assertEqual(self.rows("SELECT * FROM c"), rows)
                self.checked()

    def test_a_transaction_is_put_back_whole_on_rollback(self):
        rows = self.rows("SELECT * FROM c")
        self.db.execute("BEGIN")
        self.db.execute("UPDATE c SET Zip = '11111' WHERE \"Customer #\" = '1015'")
        self.db.execute("DELETE FROM c WHERE \"Customer #\" > '5000'")
        self.db.execute("INSERT INTO c (\"Customer #\", \"Last Name\") VALUES ('0001', 'x')")
        self.assertEqual(self.rows("SELECT Zip FROM c WHERE \"Customer #\" = '1015'"),
                         [("11111",)])
        self.db.execute("ROLLBACK")
        self.assertEqual(self.rows("SELECT * FROM c"), rows)
        self.checked()

    def age(self):
        an_hour_ago = time.time() - 3600
        for name in os.listdir(self.folder):
            os.utime(os.path.join(self.folder, name), (an_hour_ago, an_hour_ago))

    def test_each_statement_reads_the_files_as_they_are_when_it_starts(self):
        # Files written a while ago let the table one statement opened serve
        # the next; whatever changes them must be seen by the statement after.
        name = "SELECT \"Last Name\" FROM c WHERE \"Customer #\" = '1015'"
        self.age()
        with open(self.table, "rb") as f:
            before = f.read()
        self.assertEqual(self.rows(name), [("Elkins",)])
        other = connect()
        other.execute("CREATE VIRTUAL TABLE c USING paradox(%s)" % literal(self.table))
        other.execute("UPDATE c SET \"Last Name\" = 'Smith' WHERE \"Customer #\" = '1015'")
        other.close()
        self.assertEqual(self.rows(name), [("Smith",)])
        # The old bytes written back in place with the old time put back:
        # the same file, size and time of change; only the inode's change
        # time tells.
        self.age()
        self.assertEqual(self.rows(name), [("Smith",)])
        self.assertEqual(os.path.getsize(self.table), len(before))
        mtime = os.stat(self.table).st_mtime_ns
        with open(self.table, "r+b") as f:
            f.write(before)
        os.utime(self.table, ns=(mtime, mtime))
        self.assertEqual(self.rows(name), [("Elkins",)])
        self.assertEqual(self.rows("SELECT count(*) FROM c WHERE \"Last Name\" = 'Smith'"), [(0,)])

    def test_tables_that_must_stay_read_only_say_why(self):
        lock = os.path.join(self.folder, "PARADOX.LCK")
        with open(lock, "wb") as f:
            f.write(b"\0")
        with self.assertRaisesRegex(sqlite3.Error, "PARADOX.LCK"):
            self.db.execute("DELETE FROM c")
        os.remove(lock)
        os.chmod(self.table, stat.S_IRUSR)
        with self.assertRaisesRegex(sqlite3.Error, "CUSTOMER.DB is read-only"):
            self.db.execute("DELETE FROM c")
        os.chmod(self.table, 0o644)
        # TypSammlung's key of text sorts under ANSIINTL.
        shutil.copy(fixture("rparadox/TypSammlung.DB"), self.folder)
        shutil.copy(fixture("rparadox/TypSammlung.MB"), self.folder)
        for name in ("TypSammlung.DB", "TypSammlung.MB"):
            os.chmod(os.path.join(self.folder, name), 0o644)
        self.db.execute("CREATE VIRTUAL TABLE t USING paradox(%s)"
                        % literal(os.path.join(self.folder, "TypSammlung.DB")))
        with self.assertRaisesRegex(sqlite3.Error, "ANSIINTL"):
            self.db.execute("DELETE FROM t")
        self.assertEqual(self.rows("SELECT count(*) FROM t"), [(5,)])

    def test_the_shell_writes_too(self):
        script = (".load %s\nCREATE VIRTUAL TABLE c USING paradox(%s);\n"
                  "UPDATE c SET City = 'Kapaa' WHERE \"Customer #\" = '1015';\n"
                  "SELECT City FROM c WHERE \"Customer #\" = '1015';\n"
                  % (ARGS.extension, literal(self.table)))
        done = subprocess.run([ARGS.sqlite3, "-bail", ":memory:"], input=script,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual((done.returncode, done.stdout), (0, "Kapaa\n"), done.stderr)
        self.checked()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--extension", required=True)
    parser.add_argument("--sqlite3", required=True)
    parser.add_argument("--vardeck", required=True)
    parser.add_argument("--fixtures", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.extension = os.path.splitext(ARGS.extension)[0]
    if not os.path.isdir(os.path.join(ARGS.fixtures, "paradox")):
        print("the shared Paradox fixtures are absent")
        sys.exit(77)
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)

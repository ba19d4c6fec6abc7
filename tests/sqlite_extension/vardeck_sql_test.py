#!/usr/bin/env python3
"""`vardeck sql` over the fixtures' folders: names as saved Paradox SQL
writes them, .SQL files with an answer line, what SQLite lacks refused by
its line, an aligned table on a terminal, CSV otherwise and the export's
writers with --to."""

import argparse
import csv
import io
import os
import pty
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def fixture(relative):
    return os.path.join(ARGS.fixtures, "paradox", relative)


def vardeck(*arguments, cwd=None):
    return subprocess.run([ARGS.vardeck, "sql", *arguments], cwd=cwd, capture_output=True,
                          text=True, timeout=120)


class SqlCommandTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_table_names_resolve_however_they_are_written(self):
        expected = "CustNo,LastName\r\n1,Justice\r\n2,Mallory\r\n"
        for name in ("CUSTOMER", "customer", '"CUSTOMER.DB"', ":WORK:CUSTOMER",
                     ':DATA:"CUSTOMER.DB"'):
            with self.subTest(name):
                done = vardeck(fixture("db"),
                               "SELECT CustNo, LastName FROM %s WHERE CustNo < 3" % name)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.replace("\n", "\r\n").replace("\r\r", "\r"),
                                 expected)

    def test_a_saved_sql_file_runs_and_what_sqlite_lacks_is_refused_by_line(self):
        saved = self.write("ANSWERS.SQL", "ANSWER: :PRIV:CITIES.DB\n"
                           "SELECT City, count(*) AS n\nFROM \"CUSTOMER.DB\"\n"
                           "GROUP BY City ORDER BY n DESC, City LIMIT 1;\n")
        out = os.path.join(self.dir.name, "cities.sqlite")
        done = vardeck(fixture("db"), "-f", saved, "--to", "sqlite", "-o", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        db = sqlite3.connect(out)
        self.assertEqual(db.execute("SELECT typeof(City), typeof(n) FROM CITIES").fetchone(),
                         ("text", "integer"))
        cases = [
            ("SELECT\n  EXTRACT(YEAR FROM DateEntered)\nFROM CUSTOMER", "line 3: EXTRACT"),
            ("SELECT SUBSTRING(LastName FROM 1 FOR 2) FROM CUSTOMER", "line 2: SUBSTRING"),
            ("SELECT CAST(DateEntered AS DATE) FROM CUSTOMER", "line 2: CAST ... AS DATE"),
            ("SELECT 'EXTRACT(' FROM CUSTOMER\n;CREATE INDEX i ON CUSTOMER (City)",
             "line 3: CREATE INDEX"),
        ]
        for statement, said in cases:
            with self.subTest(said):
                path = self.write("Q.SQL", "ANSWER: A.DB\n" + statement)
                done = vardeck(fixture("db"), "-f", path)
                self.assertEqual(done.returncode, 2)
                self.assertIn(said, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_answers_go_through_the_exports_writers(self):
        statement = 'SELECT CustNo, Comments, DateEntered FROM CUSTOMER ORDER BY CustNo'
        done = vardeck(fixture("db"), statement)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = list(csv.reader(io.StringIO(done.stdout, newline="")))
        self.assertEqual(rows[0], ["CustNo", "Comments", "DateEntered"])
        self.assertEqual(len(rows), 21)
        self.assertIn("\n", rows[2][1], "a memo keeps its line breaks, quoted")
        out = os.path.join(self.dir.name, "answer.jsonl")
        done = vardeck(fixture("db"), statement, "--to", "json", "-o", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(out, encoding="utf-8") as f:
            self.assertEqual(sum(1 for _ in f), 20)
        done = vardeck(fixture("db"), statement, "--to", "sqlite")
        self.assertEqual(done.returncode, 2)
        self.assertIn("needs -o", done.stderr)

    def test_a_terminal_gets_an_aligned_table(self):
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(ARGS.vardeck, [ARGS.vardeck, "sql", fixture("db"),
                                    "SELECT CustNo, LastName FROM CUSTOMER WHERE CustNo IN (1, 12)"])
        output = b""
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.waitpid(pid, 0)
        lines = output.decode().splitlines()
        self.assertEqual(lines[0].split(), ["CustNo", "LastName"])
        self.assertEqual(set(lines[1]), {"-", " "})
        self.assertEqual(lines[2].index("Justice"), lines[3].index(lines[3].split()[1]))
        self.assertTrue(lines[2].startswith("     1"), lines[2])

    def test_a_projects_catalogued_tables_are_attached(self):
        work = os.path.join(self.dir.name, "work")
        os.mkdir(work)
        setup = os.path.join(os.path.dirname(ARGS.vardeck), "vardeck-setup")
        subprocess.run([setup, work], check=True, capture_output=True)
        projects = sqlite3.connect(os.path.join(work, "PROJLIST.DB"))
        projects.execute("INSERT INTO PROJLIST VALUES ('Shop', 'd', ?, 'me', '2026-12-22', '10:00')",
                         (fixture("db") + "/",))
        projects.commit()
        objects = sqlite3.connect(os.path.join(work, "OBJTBL.DB"))
        for kind, name in (("Tables", "CUSTOMER.DB"), ("Tables", "HERCULES.DB"),
                           ("Tables", "GONE.DB")):
            objects.execute("INSERT INTO OBJTBL VALUES ('Shop', ?, ?, '', NULL)", (kind, name))
        objects.commit()
        done = vardeck("--project", "Shop",
                       "SELECT (SELECT count(*) FROM CUSTOMER) + (SELECT count(*) FROM HERCULES)",
                       cwd=work)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.split()[-1], "40")
        self.assertIn("GONE.DB", done.stderr)
        done = vardeck("--project", "Nobody", "SELECT 1", cwd=work)
        self.assertEqual(done.returncode, 2)
        self.assertIn("Nobody", done.stderr)

    def test_a_table_that_cannot_be_read_is_named_and_the_rest_answer(self):
        folder = os.path.join(self.dir.name, "tables")
        os.mkdir(folder)
        shutil.copy(fixture("db/HERCULES.DB"), folder)
        shutil.copy(fixture("db/HERCULES.MB"), folder)
        with open(os.path.join(folder, "BROKEN.DB"), "wb") as f:
            f.write(b"\x00" * 100)
        done = vardeck(folder, "SELECT count(*) FROM HERCULES")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout.split(), ["count(*)", "20"])
        self.assertIn("BROKEN.DB", done.stderr)
        done = vardeck(folder, "SELECT * FROM NOSUCH")
        self.assertEqual(done.returncode, 1)
        self.assertIn("no such table: NOSUCH", done.stderr)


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

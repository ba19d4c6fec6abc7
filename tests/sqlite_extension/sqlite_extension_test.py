#!/usr/bin/env python3
"""The SQLite extension loaded by the real `sqlite3` shell and by Python's
sqlite3 module, its rows held against `vardeck export --to sqlite` of the
same tables (the fixtures' every field type), its key bounds against a full
scan, and damaged tables giving errors, never a crash."""

import argparse
import glob
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def fixture(relative):
    return os.path.join(ARGS.fixtures, "paradox", relative)


def literal(text):
    return "'" + text.replace("'", "''") + "'"


def shell(*statements, cwd=None):
    """The sqlite3 shell on an in-memory database with the extension loaded."""
    script = ".load %s\n%s\n" % (ARGS.extension, "\n".join(statements))
    return subprocess.run([ARGS.sqlite3, "-bail", "-batch", ":memory:"], input=script, cwd=cwd,
                          capture_output=True, text=True, timeout=120)


def connect():
    db = sqlite3.connect(":memory:")
    db.enable_load_extension(True)
    db.load_extension(ARGS.extension)
    db.enable_load_extension(False)
    return db


def fixture_tables():
    """Every readable, unprotected Paradox table of the fixtures."""
    paths = sorted(glob.glob(fixture("*/*.[dD][bB]")))
    return [p for p in paths if "encrypt" not in p]


class ReadTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def exported(self, path):
        out = os.path.join(self.dir.name, os.path.basename(path) + ".sqlite")
        done = subprocess.run([ARGS.vardeck, "export", path, "--to", "sqlite", "-o", out],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        db = sqlite3.connect(out)
        table = db.execute("SELECT name FROM sqlite_master WHERE type='table'").fetchone()[0]
        return db, '"%s"' % table

    def test_every_fixture_reads_as_the_export_writes_it(self):
        db = connect()
        for number, path in enumerate(fixture_tables()):
            with self.subTest(os.path.relpath(path, ARGS.fixtures)):
                exported, table = self.exported(path)
                name = "t%d" % number
                db.execute("CREATE VIRTUAL TABLE %s USING paradox(%s)" % (name, literal(path)))
                ours = db.execute("PRAGMA table_info(%s)" % name).fetchall()
                theirs = exported.execute("PRAGMA table_info(%s)" % table).fetchall()
                self.assertEqual([(c[1], c[2]) for c in ours], [(c[1], c[2]) for c in theirs])
                columns = ", ".join('"%s", typeof("%s")' % (c[1], c[1]) for c in ours)
                # The export's table is keyed: its rows come in key order, as
                # a keyed Paradox table keeps them.
                self.assertEqual(db.execute("SELECT %s FROM %s" % (columns, name)).fetchall(),
                                 exported.execute("SELECT %s FROM %s ORDER BY rowid"
                                                  % (columns, table)).fetchall()
                                 if "PRIMARY KEY" not in self.schema(exported) else
                                 exported.execute("SELECT %s FROM %s" % (columns, table))
                                 .fetchall())

    @staticmethod
    def schema(db):
        return db.execute("SELECT sql FROM sqlite_master WHERE type='table'").fetchone()[0]

    def test_the_shell_loads_it_and_joins_two_tables(self):
        done = shell(
            "CREATE VIRTUAL TABLE customer USING paradox(%s);" % literal(fixture("db/CUSTOMER.DB")),
            "CREATE VIRTUAL TABLE biolife USING paradox(%s);"
            % literal(fixture("rparadox/biolife.db")),
            "SELECT c.CustNo, b.\"Species No\" FROM customer c JOIN biolife b"
            " ON b.\"Species No\" - 90000 = c.CustNo ORDER BY 1;")
        self.assertEqual(done.returncode, 0, done.stderr)
        db = connect()
        db.execute("CREATE VIRTUAL TABLE customer USING paradox(?)".replace(
            "?", literal(fixture("db/CUSTOMER.DB"))))
        db.execute("CREATE VIRTUAL TABLE biolife USING paradox(%s)"
                   % literal(fixture("rparadox/biolife.db")))
        customers = {r[0] for r in db.execute("SELECT CustNo FROM customer")}
        species = {r[0] for r in db.execute('SELECT "Species No" FROM biolife')}
        expected = sorted((c, c + 90000) for c in customers if c + 90000 in species)
        got = [tuple(int(float(v)) for v in line.split("|")) for line in done.stdout.split()]
        self.assertEqual(got, expected)
        self.assertTrue(expected, "the join should find rows")

    def test_types_nulls_and_values_of_every_kind(self):
        db = connect()
        db.execute("CREATE VIRTUAL TABLE t USING paradox(%s)"
                   % literal(fixture("rparadox/TypSammlung.DB")))
        row = db.execute('SELECT "Numerisch", "Integer kurz", "BCD", "Datum", "Zeit",'
                         ' "Datum/Zeit", "Logisch", typeof("Zähler") FROM t'
                         " WHERE Alpha = 'Zweite Zeile'").fetchone()
        self.assertEqual(row, (-40.0, -40, "-40.000000", "1999-09-09", "11:11:11",
                               "2003-06-10T11:11:11", 1, "integer"))
        self.assertEqual(db.execute("SELECT \"Logisch\", \"Datum\" FROM t"
                                    " WHERE Alpha = 'Erste Zeile'").fetchone(), (0, None))
        db.execute("CREATE VIRTUAL TABLE m USING paradox(%s)" % literal(fixture("fields/memo.db")))
        self.assertGreater(db.execute("SELECT max(length(Memo)) FROM m").fetchone()[0], 240,
                           "a memo from the .MB should come whole")
        db.execute("CREATE VIRTUAL TABLE b USING paradox(%s)"
                   % literal(fixture("rparadox/biolife.db")))
        graphic = db.execute("SELECT Graphic FROM b LIMIT 1").fetchone()[0]
        self.assertIsInstance(graphic, bytes)
        db.execute("CREATE VIRTUAL TABLE cy USING paradox(%s, encoding=866)"
                   % literal(fixture("rparadox/of.db")))
        db.execute("CREATE VIRTUAL TABLE cy2 USING paradox(%s)"
                   % literal(fixture("rparadox/of_cp866.db")))
        self.assertEqual(db.execute("SELECT * FROM cy LIMIT 5").fetchall(),
                         db.execute("SELECT * FROM cy2 LIMIT 5").fetchall())

    def test_folder_listing(self):
        db = connect()
        rows = db.execute("SELECT name, rows, fields, key_fields, level, code_page, encrypted,"
                          " problem IS NOT NULL FROM paradox_tables(?)",
                          (fixture("db"),)).fetchall()
        self.assertEqual(rows, [("CUSTOMER.DB", 20, 10, 1, "7.x", 1252, 0, 0),
                                ("HERCULES.DB", 20, 2, 1, "7.x", 1252, 0, 0)])
        protected = db.execute("SELECT name, encrypted, problem FROM paradox_tables(?)",
                               (fixture("encrypt"),)).fetchall()
        self.assertEqual([(r[0], r[1]) for r in protected],
                         [("encrypted.db", 1), ("encrypted35.db", 1)])
        self.assertIn("password", protected[0][2])
        with self.assertRaisesRegex(sqlite3.OperationalError, "needs a folder"):
            db.execute("SELECT * FROM paradox_tables")
        with self.assertRaisesRegex(sqlite3.OperationalError, "no folder"):
            db.execute("SELECT * FROM paradox_tables(?)", (os.path.join(self.dir.name, "no"),))


class KeyTest(unittest.TestCase):
    """Bounds on a key's leading fields go down the key; the rows are those
    a full scan gives."""

    def setUp(self):
        self.db = connect()
        self.db.execute("CREATE VIRTUAL TABLE c USING paradox(%s)"
                        % literal(fixture("db/CUSTOMER.DB")))
        self.db.execute("CREATE VIRTUAL TABLE t USING paradox(%s)"
                        % literal(fixture("rparadox/TypSammlung.DB")))
        # The same rows in an ordinary table, its columns of the same affinity.
        self.db.execute("CREATE TEMP TABLE copy AS SELECT * FROM c")

    def plan(self, sql, *parameters):
        return " ".join(r[3] for r in self.db.execute("EXPLAIN QUERY PLAN " + sql, parameters))

    def test_equality_and_ranges_use_the_key_and_find_the_scans_rows(self):
        cases = [
            ("CustNo = ?", (3,), "INDEX 1:primary key (CustNo = ?)"),
            ("CustNo = ?", (3.5,), "INDEX 1:"),
            ("CustNo > ? AND CustNo <= ?", (3, 7), "primary key (CustNo > ? AND CustNo <= ?)"),
            ("CustNo >= ?", (18,), "primary key (CustNo >= ?)"),
            ("CustNo < ?", (1,), "primary key (CustNo < ?)"),
            ("CustNo < ?", ("5",), "primary key (CustNo < ?)"),
            ("CustNo IN (1, 7, 99)", (), "primary key (CustNo = ?)"),
            ("CustNo = ?", ("x",), "primary key (CustNo = ?)"),
            ("CustNo > ? AND CustNo < ?", (9, 2), "primary key"),
        ]
        for where, parameters, plan in cases:
            with self.subTest(where, parameters=parameters):
                sql = "SELECT CustNo FROM c WHERE " + where
                self.assertIn(plan, self.plan(sql, *parameters))
                scanned = self.db.execute("SELECT CustNo FROM copy WHERE " + where, parameters)
                self.assertEqual(self.db.execute(sql, parameters).fetchall(), scanned.fetchall())

    def test_other_fields_and_collations_scan_the_table(self):
        for sql in ("SELECT * FROM c WHERE City = 'Santa Cruz'",
                    "SELECT * FROM c WHERE CustNo + 0 = 3"):
            with self.subTest(sql):
                self.assertIn("INDEX 0:", self.plan(sql))

    def test_alpha_keys_under_an_international_order_scan_the_table(self):
        # TypSammlung is keyed on Alpha and Numerisch under ANSIINTL, whose
        # order its bytes do not follow.
        sql = "SELECT \"Integer lang\" FROM t WHERE Alpha = 'Zweite Zeile' AND Numerisch = -40"
        self.assertIn("INDEX 0:", self.plan(sql))
        self.assertEqual(self.db.execute(sql).fetchall(), [(-40,)])


class DamageTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def copy(self, relative, change):
        path = os.path.join(self.dir.name, os.path.basename(relative))
        shutil.copy(fixture(relative), path)
        with open(path, "r+b") as f:
            data = bytearray(f.read())
            change(data)
            f.seek(0)
            f.truncate()
            f.write(data)
        return path

    def test_damaged_tables_give_the_engines_message_not_a_crash(self):
        def cut(data):
            del data[len(data) // 2:]

        def wild_chain(data):
            size = data[0] | data[1] << 8
            block = data[4] * 1024 if data[4] else 2048
            for i in range(size, len(data), block):
                data[i:i + 6] = b"\xff\xff\xfe\xff\xff\xff"

        def no_fields(data):
            data[0x21] = 0

        for name, change in (("cut", cut), ("wild chain", wild_chain), ("no fields", no_fields)):
            with self.subTest(name):
                path = self.copy("db/CUSTOMER.DB", change)
                done = shell("CREATE VIRTUAL TABLE d USING paradox(%s);" % literal(path),
                             "SELECT count(*), max(length(Comments)) FROM d;")
                self.assertGreaterEqual(done.returncode, 0, "the shell died: " + done.stderr)
                if done.returncode:
                    self.assertIn("CUSTOMER.DB", done.stderr)

    def test_usage_mistakes_are_named(self):
        cases = [
            ("paradox()", "name the table"),
            ("paradox(%s)" % literal(os.path.join(self.dir.name, "NONE.DB")), "does not exist"),
            ("paradox(%s, colour=red)" % literal(fixture("db/CUSTOMER.DB")), "colour=red"),
            ("paradox(%s, encoding=klingon)" % literal(fixture("db/CUSTOMER.DB")),
             "no code page"),
            ("paradox(%s)" % literal(fixture("encrypt/encrypted.db")), "password_file"),
        ]
        db = connect()
        for using, said in cases:
            with self.subTest(using):
                with self.assertRaisesRegex(sqlite3.OperationalError, said):
                    db.execute("CREATE VIRTUAL TABLE x USING " + using)

    def test_a_schema_from_a_file_cannot_read_tables_through_a_view(self):
        path = os.path.join(self.dir.name, "sent.sqlite")
        db = connect()
        db.execute("ATTACH ? AS sent", (path,))
        db.execute("CREATE VIRTUAL TABLE sent.c USING paradox(%s)"
                   % literal(fixture("db/CUSTOMER.DB")))
        db.execute("CREATE VIEW sent.v AS SELECT * FROM c")
        with self.assertRaisesRegex(sqlite3.OperationalError, "unsafe use"):
            db.execute("SELECT * FROM sent.v")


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

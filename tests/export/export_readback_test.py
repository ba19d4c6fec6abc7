#!/usr/bin/env python3
"""`vardeck export` read back by independent readers: Python's csv, sqlite3
and json modules and openpyxl, against the values the shared fixtures are
known to hold (NULLs, BCD, timestamps, memos, graphics, Cyrillic text)."""

import argparse
import base64
import csv
import datetime
import io
import json
import os
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    import openpyxl
except ImportError:  # the test then skips
    openpyxl = None

ARGS = None
FORMATS = ("csv", "sqlite", "xlsx", "json")


def fixture(relative):
    return os.path.join(ARGS.fixtures, "paradox", relative)


def vardeck(*arguments, cwd=None):
    return subprocess.run([ARGS.vardeck, *arguments], cwd=cwd, capture_output=True, text=True,
                          timeout=120)


def plain(value):
    """A value from any reader as comparable text; None stays None."""
    if value is None:
        return None
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, datetime.datetime):
        if value.hour or value.minute or value.second:
            return value.isoformat()
        return value.date().isoformat()
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    if isinstance(value, bytes):
        return base64.b64encode(value).decode()
    return str(value)


def read_back(fmt, path, table):
    """Field names and rows (lists of values) of `table` in the export at `path`."""
    if fmt == "csv":
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        # RFC 4180 has no NULL: an empty field is one, "" is empty text.
        with open(path, newline="", encoding="utf-8") as f:
            raw = f.read()
        return rows[0], [[v if v != "" else None for v in row] for row in rows[1:]], raw
    if fmt == "sqlite":
        db = sqlite3.connect(path)
        cursor = db.execute('SELECT * FROM "%s"' % table)
        names = [d[0] for d in cursor.description]
        return names, [list(r) for r in cursor], db
    if fmt == "xlsx":
        book = openpyxl.load_workbook(path)
        rows = [list(r) for r in book[table].iter_rows(values_only=True)]
        return list(rows[0]), rows[1:], book[table]
    with open(path, encoding="utf-8") as f:
        objects = [json.loads(line) for line in f]
    names = list(objects[0].keys()) if objects else []
    return names, [list(o.values()) for o in objects], objects


class ExportTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def export(self, source, fmt, *options, name=None):
        out = os.path.join(self.dir.name, (name or os.path.basename(source)) + "." + fmt)
        done = vardeck("export", source, "--to", fmt, "-o", out, *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        return out

    def table_in_every_format(self, relative, *options):
        for fmt in FORMATS:
            if fmt == "xlsx" and openpyxl is None:
                continue
            table = os.path.splitext(os.path.basename(relative))[0]
            out = self.export(fixture(relative), fmt, *options)
            yield fmt, read_back(fmt, out, table)

    def test_every_type_of_typsammlung_keeps_its_value_and_its_nulls(self):
        expected = {
            "Zweite Zeile": {"Numerisch": "-40", "Währung": "-40", "Integer kurz": "-40",
                             "Integer lang": "-40", "BCD": "-40.000000", "Datum": "1999-09-09",
                             "Zeit": "11:11:11", "Datum/Zeit": "2003-06-10T11:11:11",
                             "Logisch": "true", "Zähler": "2"},
            "Erste Zeile": {"Numerisch": "23", "Währung": None, "Integer lang": None,
                            "Datum": None, "Datum/Zeit": None, "Logisch": "false", "BCD": "0"},
            "Fünfter Datensatz": {"Numerisch": "1.34", "Währung": "13.002",
                                  "BCD": "13.123457", "Zeit": "01:10:12",
                                  "Memo": "Dies ist eine Memo im 'Fünften Datensat'"},
        }
        for fmt, (names, rows, _) in self.table_in_every_format("rparadox/TypSammlung.DB"):
            with self.subTest(fmt):
                self.assertEqual(names[:3], ["Alpha", "Numerisch", "Währung"])
                by_alpha = {row[0]: dict(zip(names, row)) for row in rows}
                self.assertEqual(len(rows), 5)
                for alpha, fields in expected.items():
                    for field, value in fields.items():
                        if fmt == "sqlite" and field == "Logisch":  # SQLite keeps 1 and 0
                            value = {"true": "1", "false": "0"}[value]
                        self.assertEqual(plain(by_alpha[alpha][field]), value,
                                         "%s %s" % (alpha, field))

    def test_sqlite_columns_are_typed_and_keyed(self):
        out = self.export(fixture("db/CUSTOMER.DB"), "sqlite")
        db = sqlite3.connect(out)
        columns = {r[1]: (r[2], r[5]) for r in db.execute('PRAGMA table_info("CUSTOMER")')}
        self.assertEqual(columns["CustNo"], ("INTEGER", 1))
        self.assertEqual(columns["Comments"], ("TEXT", 0))
        indexes = [r[1] for r in db.execute('PRAGMA index_list("CUSTOMER")')]
        indexed = {db.execute('PRAGMA index_info("%s")' % i).fetchone()[2] for i in indexes}
        self.assertIn("City", indexed)
        self.assertEqual(db.execute('SELECT typeof("DateEntered") FROM CUSTOMER').fetchone()[0],
                         "text")
        out = self.export(fixture("rparadox/TypSammlung.DB"), "sqlite")
        db = sqlite3.connect(out)
        types = dict(db.execute('SELECT "Alpha", typeof("Währung") FROM TypSammlung'))
        self.assertEqual(types, {"AAA Irgendein Text": "real", "Erste Zeile": "null",
                                 "Fünfter Datensatz": "real", "Null-Werte": "real",
                                 "Zweite Zeile": "real"})

    def test_bcd_and_long_keep_every_digit_and_their_nulls(self):
        for fmt, (names, rows, _) in self.table_in_every_format("fields/bcd.db"):
            with self.subTest(fmt):
                self.assertEqual([[plain(v) for v in r] for r in rows],
                                 [["1.23", "1", "0.123"], ["-1.23", "-1", "-0.123"],
                                  ["0.00", None, "0.9999"]])
        for fmt, (names, rows, _) in self.table_in_every_format("fields/long.db"):
            with self.subTest(fmt):
                self.assertEqual([plain(r[-1]) for r in rows], ["1", "2", None])

    def test_memos_come_whole_with_their_line_breaks(self):
        for fmt, (names, rows, _) in self.table_in_every_format("fields/memo.db"):
            with self.subTest(fmt):
                self.assertEqual([len(r[1]) for r in rows], [555, 12])
        texts = {}
        for fmt in ("csv", "sqlite", "json"):
            names, rows, _ = read_back(fmt, self.export(fixture("db/CUSTOMER.DB"), fmt), "CUSTOMER")
            texts[fmt] = [r[names.index("Comments")] for r in rows]
        # A memo longer than a workbook's cell is refused, never cut.
        out = os.path.join(self.dir.name, "customer.xlsx")
        done = vardeck("export", fixture("db/CUSTOMER.DB"), "--to", "xlsx", "-o", out)
        self.assertEqual(done.returncode, 1)
        self.assertIn("Comments", done.stderr)
        self.assertFalse(os.path.exists(out))
        self.assertTrue(any("\r\n" in t for t in texts["csv"] if t))
        for fmt in texts:
            self.assertEqual(texts[fmt], texts["sqlite"], fmt)

    def test_graphics_are_whole_images(self):
        sqlite_out = self.export(fixture("rparadox/biolife.db"), "sqlite")
        blobs = [r[0] for r in sqlite3.connect(sqlite_out).execute('SELECT "Graphic" FROM biolife')]
        self.assertEqual(len(blobs), 28)
        self.assertTrue(all(b.startswith(b"BM") and len(b) > 10000 for b in blobs))
        for fmt in ("csv", "json"):
            names, rows, _ = read_back(fmt, self.export(fixture("rparadox/biolife.db"), fmt),
                                       "biolife")
            self.assertEqual([base64.b64decode(r[names.index("Graphic")]) for r in rows], blobs)
        if openpyxl is not None:
            _, _, sheet = read_back("xlsx", self.export(fixture("rparadox/biolife.db"), "xlsx"),
                                    "biolife")
            self.assertEqual(len(sheet._images), 28)

    def test_cyrillic_text_and_names_from_the_code_page(self):
        for fmt, (names, rows, _) in self.table_in_every_format("rparadox/of_cp866.db"):
            with self.subTest(fmt):
                self.assertEqual(names[0], "Инвентарный номер")
                self.assertEqual(rows[0][3], "АП-Т УЗТ-ПЕРЕНОСНОЙ")
                self.assertEqual(len(rows), 2197)
        told = self.export(fixture("rparadox/of.db"), "csv", "--encoding", "866")
        stored = self.export(fixture("rparadox/of_cp866.db"), "csv")
        with open(told, "rb") as a, open(stored, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_the_language_driver_names_the_code_page_a_header_leaves_out(self):
        # of.db names no code page; its driver's code (0xc0, "cyrr") says CP866.
        stored = self.export(fixture("rparadox/of_cp866.db"), "csv")
        with open(stored, "rb") as f:
            expected = f.read()
        for name in ("866", "cp866", "CP866", "ibm866", "IBM-866", "cyrr", None):
            with self.subTest(name):
                extra = ("--encoding", name) if name else ()
                out = self.export(fixture("rparadox/of.db"), "csv", *extra)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), expected)
        for name in ("windows-1251", "cp1251", "Win1251", "latin1", "ISO-8859-5", "850",
                     "roman8", "HP-Roman8", "koi8-r"):
            with self.subTest(name):
                done = vardeck("info", "--encoding", name, fixture("rparadox/of.db"))
                self.assertEqual(done.returncode, 0, done.stderr)
        done = vardeck("info", "--encoding", "cp-klingon", fixture("rparadox/of.db"))
        self.assertEqual(done.returncode, 2)
        self.assertIn('no code page "cp-klingon"', done.stderr)
        for form in ("ibm866", "windows-1251", "latin1", "roman8", "hp-roman8"):
            self.assertIn(form, done.stderr)
        done = vardeck("export", fixture("rparadox/of.db"), "--to", "csv", "-o", "-",
                       "--encoding", "9999")
        self.assertEqual(done.returncode, 2)
        self.assertIn("cp866", done.stderr)

    def test_info_names_each_table_s_language_driver(self):
        cases = {
            "rparadox/of.db": ("none named; text read as CP866", "Paradox Cyrr 866 (cyrr"),
            "zakazky/zakazky.db": ("1252", "'ascii' ANSI (DBWINUS0"),
            "rparadox/TypSammlung.DB": ("1252", "Pdox ANSI Intl (ANSIINTL"),
            "db/CUSTOMER.DB": ("1252", "Pdox ANSI Intl850 (ANSII850"),
            "geog/County.DB": ("437", "Paradox 'ascii' (ascii"),
            "mtdemo/CUSTOMER.DB": ("none named; text read as CP437", "code 0x00"),
        }
        for table, (page, driver) in cases.items():
            with self.subTest(table):
                done = vardeck("info", fixture(table))
                self.assertEqual(done.returncode, 0, done.stderr)
                lines = dict(line.split(": ", 1) for line in done.stdout.splitlines()
                             if not line.startswith("Field"))
                self.assertEqual(lines["Code page"], page)
                self.assertIn(driver, lines["Language driver"])

    def test_csv_options_bom_code_page_delimiter_and_quote(self):
        out = self.export(fixture("rparadox/of_cp866.db"), "csv", "--csv-encoding", "utf-8-bom")
        with open(out, "rb") as f:
            self.assertTrue(f.read().startswith(b"\xef\xbb\xbf\xd0\x98"))
        out = self.export(fixture("rparadox/of_cp866.db"), "csv", "--csv-encoding", "cp866",
                          "--delimiter", ";", "--quote", "'")
        with open(out, newline="", encoding="cp866") as f:
            rows = list(csv.reader(f, delimiter=";", quotechar="'"))
        self.assertEqual(rows[1][3], "АП-Т УЗТ-ПЕРЕНОСНОЙ")
        self.assertEqual(len(rows[0]), 19)
        # A character the code page lacks is refused, never turned into '?'.
        done = vardeck("export", fixture("rparadox/of_cp866.db"), "--to", "csv",
                       "--csv-encoding", "1252", "-o", os.path.join(self.dir.name, "x.csv"))
        self.assertEqual(done.returncode, 1)
        self.assertIn("1252", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "x.csv")))

    def test_a_folder_with_a_damaged_table_exports_the_rest_and_names_it(self):
        folder = os.path.join(self.dir.name, "mixed")
        os.mkdir(folder)
        os.symlink(fixture("fields/long.db"), os.path.join(folder, "long.db"))
        os.symlink(fixture("fields/bcd.db"), os.path.join(folder, "bcd.db"))
        with open(os.path.join(folder, "broken.db"), "wb") as f:
            f.write(b"\x10\x00\x00\x08\x02" + b"\xff" * 300)
        for fmt in FORMATS:
            if fmt == "xlsx" and openpyxl is None:
                continue
            with self.subTest(fmt):
                out = os.path.join(self.dir.name, "mixed-out." + fmt)
                done = vardeck("export", folder, "--to", fmt, "-o", out)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("broken.db", done.stderr)
                self.assertNotIn("long.db", done.stderr)
                if fmt in ("csv", "json"):
                    ext = "csv" if fmt == "csv" else "jsonl"
                    self.assertEqual(sorted(os.listdir(out)), ["bcd." + ext, "long." + ext])
                elif fmt == "sqlite":
                    names = [r[0] for r in sqlite3.connect(out).execute(
                        "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")]
                    self.assertEqual(names, ["bcd", "long"])
                else:
                    self.assertEqual(openpyxl.load_workbook(out).sheetnames, ["bcd", "long"])

    def test_a_table_that_cannot_be_read_leaves_no_file(self):
        bad = os.path.join(self.dir.name, "bad.db")
        with open(bad, "wb") as f:
            f.write(b"not a table at all" * 40)
        for fmt in FORMATS:
            with self.subTest(fmt):
                out = os.path.join(self.dir.name, "out." + fmt)
                done = vardeck("export", bad, "--to", fmt, "-o", out)
                self.assertEqual(done.returncode, 2)
                self.assertIn("bad.db", done.stderr)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["bad.db"])

    def test_a_project_is_exported_whole_from_the_working_directory(self):
        work = os.path.join(self.dir.name, "work")
        os.mkdir(work)
        setup = os.path.join(os.path.dirname(ARGS.vardeck), "vardeck-setup")
        subprocess.run([setup, work], check=True, capture_output=True)
        directory = fixture("db") + "/"
        projects = sqlite3.connect(os.path.join(work, "PROJLIST.DB"))
        projects.execute("INSERT INTO PROJLIST VALUES ('Shop', 'd', ?, 'me', '2026-12-22', '10:00')",
                         (directory,))
        projects.commit()
        objects = sqlite3.connect(os.path.join(work, "OBJTBL.DB"))
        for kind, name in (("Tables", "CUSTOMER.DB"), ("Tables", "HERCULES.DB"),
                           ("Forms", "CUSTOMER.FSL"), ("Tables", "GONE.DB")):
            objects.execute("INSERT INTO OBJTBL VALUES ('Shop', ?, ?, '', NULL)", (kind, name))
        objects.execute("INSERT INTO OBJTBL VALUES ('Other', 'Tables', 'X.DB', '', NULL)")
        objects.commit()
        done = vardeck("export", "--project", "Shop", "--to", "sqlite", cwd=work)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("GONE.DB", done.stderr)
        db = sqlite3.connect(os.path.join(work, "Shop.sqlite"))
        self.assertEqual(db.execute("SELECT count(*) FROM CUSTOMER").fetchone()[0], 20)
        self.assertEqual(db.execute("SELECT count(*) FROM HERCULES").fetchone()[0], 20)
        done = vardeck("export", "--project", "Nobody", "--to", "csv", cwd=work)
        self.assertEqual(done.returncode, 2)

    def test_a_saved_query_writes_its_answer(self):
        folder = os.path.join(self.dir.name, "shop")
        os.mkdir(folder)
        for name in ("CUSTOMER.DB", "CUSTOMER.MB"):
            os.symlink(fixture("db/" + name), os.path.join(folder, name))
        query = os.path.join(folder, "aptos.qbe")
        with open(query, "wb") as f:
            f.write(b"Query\r\nANSWER: :PRIV:ANSWER.DB\r\n\r\n"
                    b"customer.db | CustNo | City |\r\n"
                    b"            | CheckDescending | Aptos |\r\n\r\nEndQuery\r\n")
        done = vardeck("query", query, "-o", "-")
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = list(csv.reader(io.StringIO(done.stdout)))
        self.assertEqual(rows, [["CustNo"], ["14"], ["13"], ["12"]])
        private = os.path.join(self.dir.name, "priv")
        os.mkdir(private)
        done = vardeck("query", query, "--priv", private)
        self.assertEqual((done.returncode, done.stdout), (0, ""), done.stderr)
        self.assertEqual(os.listdir(private), ["ANSWER.DB"])
        done = vardeck("export", os.path.join(private, "ANSWER.DB"), "--to", "csv", "-o", "-")
        self.assertEqual(list(csv.reader(io.StringIO(done.stdout))),
                         [["CustNo"], ["14"], ["13"], ["12"]])
        out = os.path.join(self.dir.name, "answer.sqlite")
        done = vardeck("query", query, "--to", "sqlite", "-o", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([r[0] for r in sqlite3.connect(out).execute("SELECT CustNo FROM ANSWER")],
                         [14, 13, 12])
        with open(query, "wb") as f:
            f.write(b"Query\r\n\r\ncustomer.db | CustNo | City |\r\n"
                    b"            | CheckDescending | ~town |\r\n\r\nEndQuery\r\n")
        done = vardeck("query", query, "--set", "town=Aptos")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(list(csv.reader(io.StringIO(done.stdout))),
                         [["CustNo"], ["14"], ["13"], ["12"]])
        done = vardeck("query", query)
        self.assertEqual(done.returncode, 2)
        self.assertIn("~town", done.stderr)
        with open(query, "wb") as f:
            f.write(b"Query\r\n\r\ncustomer.db | City |\r\n"
                    b"            | Aptos, changeto Capitola |\r\n\r\nEndQuery\r\n")
        # The tables here are the fixtures' own: only a dry run, which writes nothing.
        before = sorted(os.listdir(folder))
        done = vardeck("query", query, "--dry-run", "--priv", private)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "CUSTOMER.DB: 0 inserted, 0 deleted, 3 changed, "
                                      "0 key violations (not written)\n")
        self.assertEqual(sorted(os.listdir(folder)), before)
        self.assertEqual(os.listdir(private), ["ANSWER.DB"])

    def impossible_values_copy(self):
        """TypSammlung.DB with record 1's date, time and logical made impossible."""
        folder = os.path.join(self.dir.name, "mutant")
        os.mkdir(folder)
        for name in ("TypSammlung.DB", "TypSammlung.MB"):
            shutil.copy(fixture("rparadox/" + name), folder)
        path = os.path.join(folder, "TypSammlung.DB")
        with open(path, "r+b") as f:
            head = f.read(0x78 + 2 * 64)
            header_size = struct.unpack_from("<H", head, 2)[0]
            count = head[0x21]
            types = [head[0x78 + 2 * i] for i in range(count)]
            # A BCD field's entry holds its decimals; its value takes 17 bytes.
            sizes = [17 if types[i] == 0x17 else head[0x78 + 2 * i + 1] for i in range(count)]
            record = header_size + 6
            bad = {0x02: b"\x80\x3d\x09\x00",  # Date: day 4,000,000
                   0x14: b"\x85\x5d\x4a\x80",  # Time: 90,000,000 ms
                   0x09: b"\xff"}                # Logical: neither true nor false
            for i, kind in enumerate(types):
                if kind in bad:
                    f.seek(record + sum(sizes[:i]))
                    f.write(bad[kind])
        return path

    def test_unreadable_values_are_null_counted_and_named(self):
        cases = [
            ("a table without its .MB", fixture("rparadox/biolife.db"), "biolife",
             ["Notes", "Graphic"], 28, 56),
            ("impossible dates, times and logicals", self.impossible_values_copy(), "TypSammlung",
             ["Datum", "Zeit", "Logisch"], 1, 3),
        ]
        for label, source, table, fields, rows, count in cases:
            folder = os.path.join(self.dir.name, table + "-only")
            os.makedirs(folder, exist_ok=True)
            copy = os.path.join(folder, os.path.basename(source))
            shutil.copy(source, copy)  # without its .MB when the source has one beside it
            if table == "TypSammlung":
                shutil.copy(os.path.join(os.path.dirname(source), "TypSammlung.MB"), folder)
            for fmt in FORMATS:
                if fmt == "xlsx" and openpyxl is None:
                    continue
                with self.subTest(label, fmt=fmt):
                    out = os.path.join(self.dir.name, "%s.%s" % (table, fmt))
                    done = vardeck("export", copy, "--to", fmt, "-o", out)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn("%d values could not be read and are written as NULL" % count,
                                  done.stderr)
                    for field in fields:
                        self.assertIn("field %s, record 1: " % field, done.stderr)
                    names, values, _ = read_back(fmt, out, table)
                    for field in fields:
                        column = [row[names.index(field)] for row in values]
                        self.assertEqual(column[:rows], [None] * rows, field)
                    if fmt == "csv":
                        with open(out, encoding="utf-8") as f:
                            self.assertNotIn('""', f.read())

    def test_usage_errors_answer_two(self):
        for arguments in (("export",), ("export", fixture("fields/long.db")),
                          ("export", fixture("fields/long.db"), "--to", "dbf"),
                          ("export", fixture("fields/long.db"), "--to", "csv", "--delimiter", ";;"),
                          ("info",), ("nothing",)):
            with self.subTest(arguments):
                self.assertEqual(vardeck(*arguments).returncode, 2)
        self.assertEqual(vardeck("--help").returncode, 0)
        self.assertEqual(vardeck("export", "--help").returncode, 0)

    def test_check_and_info_name_another_applications_database_alike(self):
        path = os.path.join(self.dir.name, "NOTES.DB")
        db = sqlite3.connect(path)
        db.execute("PRAGMA application_id=1234")
        db.execute("CREATE TABLE NOTES (a)")
        db.commit()
        db.close()
        said = "NOTES.DB is an SQLite database but no table of this system: " \
               "it carries another application's id"
        for command in (("check", path), ("info", path), ("check", self.dir.name)):
            with self.subTest(command=command[0]):
                done = vardeck(*command)
                self.assertIn(said, done.stdout + done.stderr)
                self.assertNotIn("Vardeck's own", done.stdout + done.stderr)
                if command[1] == path:
                    self.assertEqual(done.returncode, 2)

    def test_info_shows_key_indexes_and_counts(self):
        done = vardeck("info", fixture("db/CUSTOMER.DB"))
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = dict(line.split(": ", 1) for line in done.stdout.splitlines()
                     if not line.startswith("Field"))
        self.assertEqual(lines["Records"], "20")
        self.assertEqual(lines["Key"], "CustNo")
        self.assertEqual(lines["Secondary indexes"], "City")
        self.assertEqual(lines["Code page"], "1252")
        self.assertEqual(lines["Format"], "Paradox 7.x")
        done = vardeck("info", fixture("areacodes/AREACODES.DB"))
        self.assertIn("Secondary indexes: State", done.stdout)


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

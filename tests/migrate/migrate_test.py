#!/usr/bin/env python3
"""`vardeck migrate` against a real PostgreSQL server, read back through
psql: the shared fixtures against their exported values, keys, indexes and
validity rules in the catalog, a run killed at random moments and resumed,
a changed table replaced, a damaged table refused, and servers that refuse."""

import argparse
import base64
import datetime
import decimal
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

ARGS = None
CONNINFO = None
# Folders of the shared fixtures that the read-back moves, with options.
FIXTURE_FOLDERS = {"fields": (), "rparadox": (), "db": (), "zakazky": (), "geog": ()}


def fixture(relative):
    return os.path.join(ARGS.fixtures, "paradox", relative)


def conninfo_of(database):
    """The server's conninfo, with `database` as the database."""
    if CONNINFO.startswith(("postgresql://", "postgres://")):
        parts = urllib.parse.urlsplit(CONNINFO)
        return urllib.parse.urlunsplit(parts._replace(path="/" + database))
    return "%s dbname=%s" % (CONNINFO, database)


def psql(database, sql, *, check=True, env=None):
    """The rows of `sql`, each a list of text values (None for NULL); with
    `check` false, psql's own outcome."""
    done = subprocess.run(
        [ARGS.psql, "-X", "-q", "-A", "-t", "-F", "\x1f", "-R", "\x1e", "-P", "null=\x1d",
         "-v", "ON_ERROR_STOP=1", "-d", conninfo_of(database), "-c", sql],
        capture_output=True, text=True, timeout=120, env=env)
    if not check:
        return done
    if done.returncode != 0:
        raise AssertionError("psql: %s\n%s" % (sql, done.stderr))
    rows = [r for r in done.stdout.rstrip("\n").split("\x1e") if r]
    return [[None if v == "\x1d" else v for v in r.split("\x1f")] for r in rows]


def vardeck(*arguments, env=None, timeout=240):
    return subprocess.run([ARGS.vardeck, *arguments], capture_output=True, text=True,
                          timeout=timeout, env=env)


def quoted(name):
    return '"%s"' % name.replace('"', '""')


def make_tables(folder, tables, rows, first=0):
    subprocess.run([ARGS.maker, "tables", folder, str(tables), str(rows), str(first)],
                   check=True, timeout=120)


class ServerTest(unittest.TestCase):
    """Each test has a database of its own on the server, and a folder."""

    def setUp(self):
        self.database = "t_%s_%d" % (self._testMethodName[5:40].lower(), os.getpid())
        psql("postgres", "DROP DATABASE IF EXISTS %s" % self.database)
        psql("postgres", "CREATE DATABASE %s" % self.database)
        self.work = tempfile.mkdtemp(prefix="vardeck-migrate-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)
        psql("postgres", "DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.database)

    def target(self):
        return conninfo_of(self.database)

    def migrate(self, *arguments, **options):
        return vardeck("migrate", *arguments, "--to", self.target(), **options)

    def rows(self, sql):
        return psql(self.database, sql)

    def count(self, schema, table):
        return int(self.rows("SELECT count(*) FROM %s.%s" % (quoted(schema), quoted(table)))[0][0])

    def tables_of(self, schema):
        return sorted(r[0] for r in self.rows(
            "SELECT tablename FROM pg_tables WHERE schemaname = '%s' "
            "AND tablename <> 'vardeck_manifest'" % schema))

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        return path

    def column_types(self, schema, table):
        return self.rows("SELECT column_name, data_type FROM information_schema.columns "
                         "WHERE table_schema = '%s' AND table_name = '%s' "
                         "ORDER BY ordinal_position" % (schema, table.replace("'", "''")))

    def server_rows(self, schema, table):
        lines = self.rows("SELECT row_to_json(t)::text FROM %s.%s t"
                          % (quoted(schema), quoted(table)))
        return [json.loads(line[0]) for line in lines]

    def exported_rows(self, path, *options):
        done = vardeck("export", path, "--to", "json", "-o", "-", *options)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [json.loads(line) for line in done.stdout.splitlines()]

    def assert_same_rows(self, schema, path, *options):
        table = os.path.splitext(os.path.basename(path))[0]
        types = self.column_types(schema, table)
        exported = self.exported_rows(path, *options)
        self.assertTrue(types, table)
        self.assertEqual([name for name, _ in types], list(exported[0]) if exported else
                         [name for name, _ in types])

        def key(row):
            return repr([comparable(row[name], kind) for name, kind in types])
        self.assertEqual(sorted(map(key, self.server_rows(schema, table))),
                         sorted(map(key, exported)), table)


def comparable(value, data_type):
    """A value read back from the server (row_to_json) or from an export
    (JSON lines) as one comparable thing; None stays None."""
    if value is None:
        return None
    if data_type == "bytea":
        if isinstance(value, str) and value.startswith("\\x"):
            return bytes.fromhex(value[2:])
        return base64.b64decode(value)
    if data_type in ("numeric", "double precision", "integer", "smallint", "bigint"):
        return decimal.Decimal(str(value)).normalize()
    if data_type.startswith("timestamp"):
        return datetime.datetime.fromisoformat(value)
    if data_type.startswith("time"):
        return datetime.time.fromisoformat(value)
    return value


class FixturesReadBackTest(ServerTest):
    """Every table of the fixture folders, read back through psql, holds
    exactly what `vardeck export` gives for it."""

    def setUp(self):
        super().setUp()
        for name, options in FIXTURE_FOLDERS.items():
            done = self.migrate(fixture(name), *options)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        done = self.migrate(fixture("rparadox"), "--schema", "of866", "--encoding", "866")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_every_fixture_table_holds_its_exported_values(self):
        for name in FIXTURE_FOLDERS:
            folder = fixture(name)
            for file in sorted(os.listdir(folder)):
                if file.lower().endswith(".db"):
                    with self.subTest(file):
                        self.assert_same_rows(name, os.path.join(folder, file))
        with self.subTest("of.db in CP866"):
            self.assert_same_rows("of866", fixture("rparadox/of.db"), "--encoding", "866")

    def test_columns_have_real_types(self):
        self.assertEqual(self.column_types("rparadox", "TypSammlung"), [
            ["Alpha", "text"], ["Numerisch", "double precision"], ["Währung", "numeric"],
            ["Integer kurz", "smallint"], ["Integer lang", "integer"], ["BCD", "numeric"],
            ["Datum", "date"], ["Zeit", "time without time zone"],
            ["Datum/Zeit", "timestamp without time zone"], ["Memo", "text"],
            ["Logisch", "boolean"], ["Zähler", "integer"], ["Binär", "bytea"],
            ["Bytes", "bytea"]])
        # The autoincrement goes on after the highest number held.
        self.assertEqual(self.rows(
            "SELECT is_identity FROM information_schema.columns WHERE table_schema = "
            "'rparadox' AND table_name = 'TypSammlung' AND column_name = 'Zähler'"), [["YES"]])
        self.rows('INSERT INTO rparadox."TypSammlung" ("Alpha", "Numerisch") VALUES (\'x\', 1)')
        highest = self.rows('SELECT max("Zähler") FROM rparadox."TypSammlung" '
                            'WHERE "Alpha" <> \'x\'')[0][0]
        given = self.rows('SELECT "Zähler" FROM rparadox."TypSammlung" WHERE "Alpha" = \'x\'')
        self.assertGreater(int(given[0][0]), int(highest))

    def test_bcd_keeps_its_scale_and_nulls(self):
        self.assertEqual(self.rows(
            "SELECT numeric_precision, numeric_scale FROM information_schema.columns "
            "WHERE table_schema = 'fields' AND table_name = 'bcd' ORDER BY ordinal_position"),
            [["32", "2"], ["32", "0"], ["32", "32"]])
        values = sorted(self.rows('SELECT * FROM fields.bcd'), key=lambda r: r[0])
        self.assertEqual(values[0][:2], ["-1.23", "-1"])
        self.assertEqual(values[1], ["0.00", None, "0." + "9999".ljust(32, "0")])

    def test_graphics_are_their_picture_bytes_and_memos_come_whole(self):
        graphics = self.rows('SELECT encode(substr("Graphic", 1, 2), \'escape\'), '
                             'octet_length("Graphic") FROM rparadox.biolife '
                             'WHERE "Graphic" IS NOT NULL')
        self.assertEqual(len(graphics), 28)
        self.assertEqual({g[0] for g in graphics}, {"BM"})
        self.assertIn("38878", [g[1] for g in graphics])
        exported = self.exported_rows(fixture("db/HERCULES.DB"))
        longest = max(len(r[k] or "") for r in exported for k in r if isinstance(r[k], str))
        on_server = self.rows("SELECT max(length(t::text)) FROM db.\"HERCULES\" t")[0][0]
        self.assertGreaterEqual(int(on_server), longest)

    def test_cyrillic_names_and_text_from_the_code_page(self):
        columns = [name for name, _ in self.column_types("rparadox", "of_cp866")]
        self.assertTrue(any("\u0400" <= c <= "\u04ff" for c in "".join(columns)), columns)
        text = self.rows("SELECT string_agg(t::text, '') FROM rparadox.of_cp866 t")[0][0]
        self.assertGreater(sum("\u0400" <= c <= "\u04ff" for c in text), 1000)

    def test_keys_and_secondary_indexes_are_in_the_catalog(self):
        def indexes(schema, table):
            return sorted(r[0] for r in self.rows(
                "SELECT indexdef FROM pg_indexes WHERE schemaname = '%s' AND tablename = '%s'"
                % (schema, table)))
        self.assertEqual(indexes("db", "CUSTOMER"), [
            'CREATE INDEX "CUSTOMER_City_idx" ON db."CUSTOMER" USING btree ("City")',
            'CREATE UNIQUE INDEX "CUSTOMER_pkey" ON db."CUSTOMER" USING btree ("CustNo")'])
        # The composite index that holds its text in capitals is blind to case.
        folded = indexes("zakazky", "zakazky")
        self.assertEqual(len(folded), 2)
        self.assertIn('upper("TYPL")', folded[0] + folded[1])
        self.assertEqual(self.rows(
            "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = "
            "'rparadox.\"TypSammlung\"'::regclass AND contype = 'p'"),
            [['PRIMARY KEY ("Alpha", "Numerisch")']])


class RulesTest(ServerTest):
    def test_validity_rules_become_constraints_and_pictures_are_listed(self):
        folder = self.folder("stock")
        subprocess.run([ARGS.maker, "rules", folder], check=True)
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("not kept: Name picture !*@", done.stdout)
        self.assertEqual(self.rows(
            "SELECT column_name, is_nullable, column_default FROM information_schema.columns "
            "WHERE table_schema = 'stock' AND table_name = 'STOCK' ORDER BY ordinal_position"),
            [["Id", "NO", None], ["Name", "NO", None], ["Qty", "YES", "1"],
             ["State", "YES", None]])
        self.assertEqual(sorted(r[0] for r in self.rows(
            "SELECT pg_get_constraintdef(oid) FROM pg_constraint "
            "WHERE conrelid = 'stock.\"STOCK\"'::regclass AND contype IN ('c', 'f')")), [
            'CHECK (("Qty" <= 99))', 'CHECK (("Qty" >= 1))',
            'FOREIGN KEY ("State") REFERENCES stock."STATES"("Code")'])
        # The rules hold on the server.
        for bad in ("(3, 'Pin', 0, 'CA')", "(3, NULL, 5, 'CA')", "(3, 'Pin', 5, 'ZZ')"):
            with self.subTest(bad):
                refused = psql(self.database, 'INSERT INTO stock."STOCK" VALUES %s' % bad,
                               check=False)
                self.assertNotEqual(refused.returncode, 0)
                self.assertEqual(self.count("stock", "STOCK"), 2)
        # The lookup table replaced takes its foreign key with it; the run
        # puts it back.
        os.utime(os.path.join(folder, "STATES.DB"), (1, 1))
        again = self.migrate(folder)
        self.assertIn("1 moved, 1 skipped as unchanged", again.stdout)
        self.assertEqual(self.rows(
            "SELECT count(*) FROM pg_constraint WHERE conrelid = 'stock.\"STOCK\"'::regclass "
            "AND contype = 'f'"), [["1"]])
        # Moved alone, the lookup is listed as not kept.
        os.remove(os.path.join(folder, "STATES.DB"))
        os.remove(os.path.join(folder, "STATES.PX"))
        done = self.migrate(folder, "--schema", "alone")
        self.assertIn("State lookup STATES.DB: ", done.stdout)


class ResumeTest(ServerTest):
    def check_every_table_whole(self, schema, tables, rows):
        self.assertEqual(self.tables_of(schema), ["T%04d" % t for t in range(1, tables + 1)])
        recorded = dict((r[0], r[1:]) for r in self.rows(
            "SELECT table_name, rows, checksum FROM %s.vardeck_manifest" % schema))
        for t in range(1, tables + 1):
            name = "T%04d" % t
            counts = self.rows('SELECT count(*), count(DISTINCT "No"), min("No"), max("No") '
                               'FROM %s.%s' % (schema, quoted(name)))
            self.assertEqual(counts, [[str(rows), str(rows), "1", str(rows)]], name)
            self.assertEqual(recorded[name][0], str(rows))

    def test_a_run_killed_at_random_moments_resumes_without_duplicates(self):
        folder = self.folder("estate")
        make_tables(folder, 24, 4000)
        rng = random.Random(os.getpid())
        killed = 0
        for goal in sorted(rng.sample(range(1, 24), 4)):
            run = subprocess.Popen([ARGS.vardeck, "migrate", folder, "--to", self.target(),
                                    "--jobs", "3"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            # Killed once `goal` tables are in, a moment later: tables in
            # the middle of their COPY, their checksum or their commit.
            while run.poll() is None and self.loaded("estate") < goal:
                pass
            time.sleep(rng.uniform(0, 0.03))
            if run.poll() is None:
                run.send_signal(signal.SIGKILL)
                killed += 1
            run.wait()
        self.assertGreater(killed, 0)
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.check_every_table_whole("estate", 24, 4000)
        for line in done.stdout.splitlines()[1:]:
            self.assertRegex(line, r"^  (moved|skipped): T\d{4}\.DB")

    def loaded(self, schema):
        rows = psql(self.database, "SELECT count(*) FROM %s.vardeck_manifest" % schema,
                    check=False)
        return int(rows.stdout.strip() or 0) if rows.returncode == 0 else 0

    def test_written_tables_read_back_as_exported(self):
        folder = self.folder("estate")
        make_tables(folder, 1, 3000)
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assert_same_rows("estate", os.path.join(folder, "T0001.DB"))
        self.assertEqual(self.rows('SELECT min("Amount"), max("Amount"), max("Seen") '
                                   'FROM estate."T0001"'),
                         [["-29.9900", "29.9800", "1958-03-19 00:00:02.999"]])

    def test_a_second_run_skips_the_unchanged_and_replaces_the_changed(self):
        folder = self.folder("estate")
        make_tables(folder, 5, 300)
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        again = self.migrate(folder)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertIn("0 moved, 5 skipped as unchanged", again.stdout)
        # T0001 and T0002 written anew with other values and fewer rows.
        make_tables(folder, 2, 120, first=5000)
        third = self.migrate(folder)
        self.assertEqual(third.returncode, 0, third.stdout + third.stderr)
        self.assertIn("2 moved, 3 skipped as unchanged", third.stdout)
        self.assertEqual(self.count("estate", "T0002"), 120)
        self.assertEqual(self.count("estate", "T0003"), 300)
        self.assertEqual(self.rows('SELECT "Name" FROM estate."T0002" WHERE "No" = 1'),
                         [["Grüße Nr. 5000"]])

    def test_a_table_read_in_another_code_page_is_loaded_again(self):
        folder = self.folder("russian")
        shutil.copy(fixture("rparadox/of.db"), folder)
        self.assertEqual(self.migrate(folder).returncode, 0)
        again = self.migrate(folder, "--encoding", "866")
        self.assertIn("1 moved, 0 skipped", again.stdout)
        text = self.rows("SELECT string_agg(t::text, '') FROM russian.of t")[0][0]
        self.assertGreater(sum("\u0400" <= c <= "\u04ff" for c in text), 1000)
        self.assertIn("0 moved, 1 skipped",
                      self.migrate(folder, "--encoding", "866").stdout)

    def test_a_damaged_table_is_refused_in_checks_words_and_the_rest_loaded(self):
        folder = self.folder("estate")
        make_tables(folder, 3, 500)
        damaged = os.path.join(folder, "T0002.DB")
        with open(damaged, "r+b") as f:
            header = f.read(4)
            header_size = int.from_bytes(header[2:4], "little")
            f.seek(header_size)  # the first data block's link to the next
            f.write(b"\x77\x77")
        checked = vardeck("check", damaged)
        self.assertEqual(checked.returncode, 1, checked.stdout)
        first_finding = checked.stdout.splitlines()[0]
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("refused: T0002.DB: damaged: " + first_finding, done.stdout)
        self.assertEqual(self.tables_of("estate"), ["T0001", "T0003"])
        self.assertEqual(self.count("estate", "T0003"), 500)

    def test_a_protected_table_without_a_password_file_is_refused(self):
        folder = self.folder("locked")
        shutil.copy(fixture("encrypt/encrypted.db"), folder)
        make_tables(folder, 1, 10)
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 1)
        self.assertIn("refused: encrypted.db: protected; give its password with "
                      "--password-file", done.stdout)
        self.assertEqual(self.tables_of("locked"), ["T0001"])

    def test_tables_named_alone_go_into_their_folders_schema(self):
        folder = self.folder("estate")
        make_tables(folder, 3, 20)
        done = self.migrate(os.path.join(folder, "T0001.DB"), os.path.join(folder, "T0003.DB"))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.tables_of("estate"), ["T0001", "T0003"])

    def test_a_project_goes_into_its_schema_and_a_missing_table_is_named(self):
        work = self.folder("work")
        setup = os.path.join(os.path.dirname(ARGS.vardeck), "vardeck-setup")
        subprocess.run([setup, work], check=True, capture_output=True)
        projects = sqlite3.connect(os.path.join(work, "PROJLIST.DB"))
        projects.execute("INSERT INTO PROJLIST VALUES ('Shop', 'd', ?, 'me', '2026-12-22', "
                         "'10:00')", (fixture("db") + "/",))
        projects.commit()
        objects = sqlite3.connect(os.path.join(work, "OBJTBL.DB"))
        for kind, name in (("Tables", "CUSTOMER.DB"), ("Forms", "CUSTOMER.FSL"),
                           ("Tables", "GONE.DB")):
            objects.execute("INSERT INTO OBJTBL VALUES ('Shop', ?, ?, '', NULL)", (kind, name))
        objects.commit()
        done = subprocess.run([ARGS.vardeck, "migrate", "--project", "Shop", "--to",
                               self.target()], cwd=work, capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("missing: %s: no such file" % os.path.join(fixture("db"), "GONE.DB"),
                      done.stdout)
        self.assertEqual(self.tables_of("Shop"), ["CUSTOMER"])
        nobody = subprocess.run([ARGS.vardeck, "migrate", "--project", "Nobody", "--to",
                                 self.target()], cwd=work, capture_output=True, text=True)
        self.assertEqual(nobody.returncode, 2)

    def test_a_tree_goes_into_a_schema_per_folder(self):
        root = self.folder("estate")
        for sub in ("sales", "hr/payroll"):
            os.makedirs(os.path.join(root, sub))
            make_tables(os.path.join(root, sub), 2, 20)
        with open(os.path.join(root, "sales", "notes.txt"), "w") as f:
            f.write("not a table")
        done = self.migrate("-r", root)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.tables_of("sales"), ["T0001", "T0002"])
        self.assertEqual(self.tables_of("hr/payroll"), ["T0001", "T0002"])
        self.assertIn("-> schema hr/payroll: 2 moved", done.stdout)


class RefusingServerTest(ServerTest):
    def test_a_wrong_password_and_a_missing_database_are_named(self):
        role = "mover_%d" % os.getpid()
        psql("postgres", "DROP ROLE IF EXISTS %s" % role)
        psql("postgres", "CREATE ROLE %s LOGIN PASSWORD 'right'" % role)
        try:
            folder = self.folder("estate")
            make_tables(folder, 1, 10)
            passfile = os.path.join(self.work, "pgpass")
            with open(passfile, "w") as f:
                f.write("*:*:*:%s:wrong\n" % role)
            os.chmod(passfile, 0o600)
            env = dict(os.environ, PGPASSFILE=passfile)
            env.pop("PGPASSWORD", None)
            done = vardeck("migrate", folder, "--to", self.target() + " user=" + role, env=env)
            if "password authentication failed" not in done.stderr:
                self.skipTest("the server does not ask this role for a password: "
                              + done.stderr)
            self.assertEqual(done.returncode, 2)
            missing = vardeck("migrate", folder, "--to", conninfo_of("no_such_database_here"))
            self.assertEqual(missing.returncode, 2)
            self.assertIn('database "no_such_database_here" does not exist', missing.stderr)
            given = vardeck("migrate", folder, "--to", self.target() + " password=right")
            self.assertEqual(given.returncode, 2)
            self.assertIn("carries a password", given.stderr)
        finally:
            psql("postgres", "DROP ROLE IF EXISTS %s" % role)

    def test_a_dropped_connection_leaves_no_half_table(self):
        folder = self.folder("estate")
        make_tables(folder, 1, 300000)
        run = subprocess.Popen([ARGS.vardeck, "migrate", folder, "--to", self.target()],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        killed = []
        deadline = time.monotonic() + 60
        while not killed and run.poll() is None and time.monotonic() < deadline:
            killed = psql(self.database,
                          "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                          "application_name = 'vardeck migrate' AND query LIKE 'COPY%'")
        out, err = run.communicate(timeout=120)
        if not killed:
            self.skipTest("the load ended before its connection could be dropped")
        self.assertEqual(run.returncode, 1, out + err)
        self.assertRegex(out, r"failed: T0001\.DB: the connection to the server was lost "
                              r"\(.*terminat.*\); nothing of it was kept")
        self.assertEqual(self.tables_of("estate"), [])
        self.assertEqual(self.rows("SELECT count(*) FROM estate.vardeck_manifest"), [["0"]])
        # The next run moves it whole.
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(self.count("estate", "T0001"), 300000)

    def test_a_full_disk_fails_the_table_with_its_reason_and_keeps_the_rest(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        data = self.rows("SHOW data_directory")[0][0]
        if not os.path.isdir(data):
            self.skipTest("the server is not on this machine")
        owner = os.stat(data).st_uid
        disk = tempfile.mkdtemp(prefix="vardeck-full-")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m,uid=%d" % owner,
                                  "tmpfs", disk], capture_output=True, text=True)
        if mounted.returncode != 0:
            os.rmdir(disk)
            self.skipTest("no tmpfs: " + mounted.stderr)
        space = "small_%d" % os.getpid()
        try:
            psql("postgres", "CREATE TABLESPACE %s LOCATION '%s'" % (space, disk))
            folder = self.folder("estate")
            make_tables(folder, 2, 200)
            subprocess.run([ARGS.maker, "tables", self.folder("big"), "1", "60000"], check=True)
            shutil.move(os.path.join(self.work, "big", "T0001.DB"),
                        os.path.join(folder, "T0003.DB"))
            shutil.move(os.path.join(self.work, "big", "T0001.MB"),
                        os.path.join(folder, "T0003.MB"))
            shutil.move(os.path.join(self.work, "big", "T0001.PX"),
                        os.path.join(folder, "T0003.PX"))
            self.rows("ALTER DATABASE %s SET default_tablespace = %s" % (self.database, space))
            done = self.migrate(folder, "--jobs", "1")
            self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
            self.assertRegex(done.stdout, r"failed: T0003\.DB: .*No space left on device.*; "
                                          r"nothing of it was kept")
            self.assertEqual(self.tables_of("estate"), ["T0001", "T0002"])
        finally:
            psql("postgres", "DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.database)
            psql("postgres", "DROP TABLESPACE IF EXISTS %s" % space, check=False)
            subprocess.run(["umount", disk])
            os.rmdir(disk)

    def test_rows_the_server_changes_fail_the_checksum_and_are_rolled_back(self):
        # A trigger, added to each new table by an event trigger, changes
        # every hundredth row as it arrives: the counts agree, the sums not.
        self.rows("""
            CREATE FUNCTION meddle() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN
              IF NEW."No" = 100 THEN NEW."Name" := 'changed'; END IF;
              RETURN NEW;
            END $$;
            CREATE FUNCTION arm() RETURNS event_trigger LANGUAGE plpgsql AS $$
            DECLARE made record;
            BEGIN
              FOR made IN SELECT * FROM pg_event_trigger_ddl_commands()
                  WHERE command_tag = 'CREATE TABLE' AND object_identity LIKE '%T0002%' LOOP
                EXECUTE format('CREATE TRIGGER meddle BEFORE INSERT ON %s FOR EACH ROW '
                               'EXECUTE FUNCTION public.meddle()', made.object_identity);
              END LOOP;
            END $$;
            CREATE EVENT TRIGGER arm ON ddl_command_end EXECUTE FUNCTION arm();""")
        folder = self.folder("estate")
        make_tables(folder, 3, 200)
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"refused: T0002\.DB: the server holds 200 rows with "
                                      r"checksum \d+ where 200 rows with checksum \d+ were sent; "
                                      r"nothing of it was kept")
        self.assertEqual(self.tables_of("estate"), ["T0001", "T0003"])
        self.assertEqual(self.rows("SELECT table_name FROM estate.vardeck_manifest "
                                   "ORDER BY 1"), [["T0001"], ["T0003"]])

    def test_a_table_of_that_name_not_made_by_migrate_is_left_alone(self):
        folder = self.folder("estate")
        make_tables(folder, 2, 10)
        self.rows('CREATE SCHEMA estate; CREATE TABLE estate."T0001" (mine text); '
                  'INSERT INTO estate."T0001" VALUES (\'kept\')')
        done = self.migrate(folder)
        self.assertEqual(done.returncode, 1)
        self.assertIn("refused: T0001.DB: the schema holds a table of that name", done.stdout)
        self.assertEqual(self.rows('SELECT * FROM estate."T0001"'), [["kept"]])
        self.assertEqual(self.count("estate", "T0002"), 10)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardeck", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--psql", required=True)
    parser.add_argument("--conninfo-file", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.vardeck = os.path.abspath(ARGS.vardeck)
    if not os.path.isdir(os.path.join(ARGS.fixtures, "paradox")):
        print("the shared Paradox fixtures are absent")
        sys.exit(77)
    with open(ARGS.conninfo_file) as f:
        CONNINFO = f.read().strip()
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)

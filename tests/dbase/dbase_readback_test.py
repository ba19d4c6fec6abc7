#!/usr/bin/env python3
"""dBASE and FoxPro tables made by Debian's python3-dbf (an independent
writer and reader) and read back through `vardeck export`: every field type
each version has, memos in .DBT and .FPT files, deleted records hidden and
shown, code pages from the language driver, a missing memo file and a table
cut short; damaged copies through `vardeck check` and `vardeck repair`, the
repaired tables read back by python3-dbf."""

import argparse
import base64
import datetime
import decimal
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    import dbf
except ImportError:  # the test then skips
    dbf = None

ARGS = None

COMMON = "name C(20); qty N(6,0); price N(10,2); born D; ok L; note M"
VISUAL = "; whole I; cash Y; stamp T; dbl B; flt F(10,3); pic P; gen G"

ALICE = ("Алиса", 3, decimal.Decimal("12.50"), datetime.date(1999, 12, 31), True,
         "first memo\nline two")
BOB = ("Bob", -4, decimal.Decimal("0.50"), None, False, "x" * 3000)
GONE = ("Deleted Guy", 1, decimal.Decimal("1"), datetime.date(2000, 1, 1), None, "gone")
VISUAL_VALUES = [
    (7, decimal.Decimal("1.2345"), datetime.datetime(2020, 1, 2, 3, 4, 5), 2.5, 3.25,
     b"\x89PNG\r\n\x1a\n", b"OLE bytes"),
    (-2147483647, decimal.Decimal("-0.01"), datetime.datetime(1900, 3, 1, 23, 59, 59), -1e300,
     -0.125, b"BM", b"\x00\x01"),
    (0, decimal.Decimal("0"), datetime.datetime(2000, 1, 1), 0.0, 0.0, b"", b""),
]


def vardeck(*arguments):
    return subprocess.run([ARGS.vardeck, *arguments], capture_output=True, timeout=120)


def make_table(folder, kind, codepage="cp1251", first_name=ALICE[0], nullable=False):
    """A table of `kind` ("db3", "clp", "fp", "vfp") with three records, the
    last marked deleted; its path. `nullable` lets every field be NULL."""
    path = os.path.join(folder, "t_%s.dbf" % kind)
    fields = COMMON + (VISUAL if kind == "vfp" else "")
    if nullable:
        fields = "; ".join(field + " null" for field in fields.split("; "))
    table = dbf.Table(path, fields, dbf_type=kind, codepage=codepage)
    table.open(dbf.READ_WRITE)
    for number, row in enumerate(((first_name,) + ALICE[1:], BOB, GONE)):
        table.append(row + (VISUAL_VALUES[number] if kind == "vfp" else ()))
    dbf.delete(table[2])
    table.close()
    return path


def records_of(path):
    """python3-dbf's own reading: (field names, [(deleted, values)])."""
    table = dbf.Table(path)
    table.open(dbf.READ_ONLY)
    try:
        kinds = [table.field_info(name)[0] for name in table.field_names]
        rows = [(dbf.is_deleted(record), list(record)) for record in table]
        return [name.upper() for name in table.field_names], kinds, rows
    finally:
        table.close()


def exported(path, *options):
    done = vardeck("export", path, "--to", "json", "-o", "-", *options)
    return done, [json.loads(line) for line in done.stdout.decode("utf-8").splitlines()]


def same(kind, ours, theirs):
    """Whether our exported value stands for python3-dbf's."""
    code = chr(kind) if isinstance(kind, int) else str(kind)
    if isinstance(theirs, str):
        theirs = theirs.rstrip()
        if code == "C":
            return ours == (theirs or None)
        return (ours or "") == theirs
    if theirs is None:
        return ours is None
    if isinstance(theirs, bool):
        return ours is theirs
    if isinstance(theirs, datetime.datetime):
        return ours == theirs.isoformat()
    if isinstance(theirs, datetime.date):
        return ours == theirs.isoformat()
    if isinstance(theirs, bytes):
        return base64.b64decode(ours or "") == theirs
    if isinstance(theirs, (int, float, decimal.Decimal)):
        return decimal.Decimal(str(ours)) == decimal.Decimal(str(theirs))
    return False


class ReadBack(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_every_version_reads_as_its_own_reader_reads_it(self):
        for kind in ("db3", "clp", "fp", "vfp"):
            with self.subTest(kind=kind):
                path = make_table(self.folder, kind)
                names, kinds, rows = records_of(path)
                done, ours = exported(path)
                self.assertEqual(done.returncode, 0, done.stderr)
                live = [values for deleted, values in rows if not deleted]
                self.assertEqual(len(ours), len(live))
                for mine, theirs in zip(ours, live):
                    self.assertEqual(list(mine), names)
                    for name, code, value in zip(names, kinds, theirs):
                        self.assertTrue(same(code, mine[name], value),
                                        "%s %s: ours %r, python3-dbf's %r"
                                        % (kind, name, mine[name], value))

    def test_deleted_records_are_hidden_unless_asked_for(self):
        path = make_table(self.folder, "fp")
        _, hidden = exported(path)
        self.assertEqual([row["NAME"] for row in hidden], ["Алиса", "Bob"])
        done, shown = exported(path, "--deleted")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([(row["NAME"], row["Deleted"]) for row in shown],
                         [("Алиса", False), ("Bob", False), ("Deleted Guy", True)])
        self.assertEqual(shown[2]["NOTE"], "gone")

    def test_the_language_driver_names_the_code_page(self):
        for codepage, driver, name in (("cp1251", 0xC9, "Алиса"), ("cp866", 0x26, "Алиса"),
                                       ("cp850", 0x02, "Müßig Åse")):
            with self.subTest(codepage=codepage):
                path = make_table(self.folder, "db3", codepage, name)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(30)[29], driver)
                _, ours = exported(path)
                self.assertEqual(ours[0]["NAME"], name)
                os.remove(path)

    def test_text_in_utf8_is_read_so_when_nothing_names_a_code_page(self):
        path = make_table(self.folder, "db3", "cp1251", "Bob")
        with open(path, "r+b") as f:
            data = bytearray(f.read())
            data[29] = 0  # no language driver
            header_size = struct.unpack_from("<H", data, 8)[0]
            at, length = field_offset(data, b"NAME")
            data[header_size + at:header_size + at + length] = \
                "Алиса".encode("utf-8").ljust(length)
            f.seek(0)
            f.write(bytes(data))
        done, ours = exported(path)
        self.assertEqual(ours[0]["NAME"], "Алиса")
        self.assertIn(b"Text read as UTF-8: the header names none.", done.stderr)

    def test_a_dos_code_page_is_told_by_its_text_when_nothing_names_one(self):
        path = make_table(self.folder, "db3", "cp866", "Алиса Петровна")
        with open(path, "r+b") as f:
            f.seek(29)
            f.write(b"\0")  # no language driver
        done, ours = exported(path)
        self.assertEqual(ours[0]["NAME"], "Алиса Петровна")
        self.assertIn(b"Text read as CP866: the header names none.", done.stderr)

    def test_a_missing_memo_file_marks_only_memo_values(self):
        path = make_table(self.folder, "db3")
        os.remove(path[:-4] + ".dbt")
        done, ours = exported(path)
        self.assertEqual([row["NAME"] for row in ours], ["Алиса", "Bob"])
        self.assertEqual(ours[0]["PRICE"], "12.50")
        self.assertNotIn("first memo", ours[0]["NOTE"] or "")
        self.assertIn(b"memo file", done.stderr)

    def test_a_table_cut_short_reads_its_whole_records_and_says_so(self):
        path = make_table(self.folder, "db3")
        with open(path, "rb") as f:
            data = f.read()
        header_size, record_size = struct.unpack_from("<HH", data, 8)
        # The second record cut in half: only the first is whole.
        with open(path, "wb") as f:
            f.write(data[:header_size + record_size + record_size // 2])
        done, ours = exported(path)
        self.assertEqual([row["NAME"] for row in ours], ["Алиса"])
        self.assertIn(b"whole records for 1 of the 3", done.stderr)

    def test_a_dbase4_memo_file_gives_each_value_its_length(self):
        path = make_table(self.folder, "db3")
        with open(path, "r+b") as f:
            f.write(b"\x8b")  # dBASE IV with a memo file
        memo_path = path[:-4] + ".dbt"
        # The same memos laid out as dBASE IV keeps them: a head of FF FF 08
        # 00 and the length counting it, the block size at byte 20.
        texts = {1: ALICE[5].encode("cp1251"), 3: b"x" * 3000, 10: b"gone"}
        blocks = bytearray(512 * 12)
        struct.pack_into("<I", blocks, 0, 12)
        struct.pack_into("<H", blocks, 20, 512)
        for block, text in texts.items():
            struct.pack_into("<4sI", blocks, block * 512, b"\xff\xff\x08\x00", len(text) + 8)
            blocks[block * 512 + 8:block * 512 + 8 + len(text)] = text
        with open(memo_path, "wb") as f:
            f.write(bytes(blocks))
        _, rows = records_of_blocks(path)
        with open(path, "r+b") as f:
            for record, block in zip(rows, (1, 3, 10)):
                f.seek(record)
                f.write(b"%10d" % block)
        done, ours = exported(path, "--deleted")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([row["NOTE"] for row in ours], [ALICE[5], "x" * 3000, "gone"])

    def test_visual_foxpro_null_flags_mark_nulls(self):
        path = make_table(self.folder, "vfp", nullable=True)
        # Every field of the first record said NULL through _NullFlags, as
        # Visual FoxPro keeps it: one bit a nullable field, in field order.
        with open(path, "r+b") as f:
            data = bytearray(f.read())
        header_size, record_size = struct.unpack_from("<HH", data, 8)
        offset, flags_at, flags_size, fields = 1, None, 0, 0
        for at in range(32, header_size, 32):
            if data[at] == 0x0D:
                break
            length = data[at + 16]
            if data[at:at + 10] == b"_NULLFLAGS":
                flags_at, flags_size = offset, length
            else:
                data[at + 18] |= 0x02
                fields += 1
            offset += length
        if flags_at is None:
            self.skipTest("python3-dbf wrote no _NullFlags field")
        self.assertLessEqual(fields, flags_size * 8)
        bits = (1 << fields) - 1
        data[header_size + flags_at:header_size + flags_at + flags_size] = \
            bits.to_bytes(flags_size, "little")
        with open(path, "wb") as f:
            f.write(bytes(data))
        _, ours = exported(path)
        nulls = list(ours[0].values())[:fields]
        self.assertEqual(nulls, [None] * fields)
        self.assertEqual(ours[1]["NAME"], "Bob")


def field_offset(data, name):
    """Where the field `name` lies in a record, and its length."""
    header_size = struct.unpack_from("<H", data, 8)[0]
    offset = 1
    for at in range(32, header_size, 32):
        if data[at] == 0x0D:
            break
        if data[at:at + 11].rstrip(b"\0") == name:
            return offset, data[at + 16]
        offset += data[at + 16]
    raise KeyError(name)


def damage(path, how):
    """Damages the db3 table at `path` as `how` says, for real."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    header_size, record_size = struct.unpack_from("<HH", data, 8)
    if how == "cut":
        del data[header_size + record_size + 5:]
    elif how == "date":
        at, _ = field_offset(data, b"BORN")
        data[header_size + at:header_size + at + 8] = b"20241345"
    elif how == "memo block":
        at, _ = field_offset(data, b"NOTE")
        data[header_size + record_size + at:header_size + record_size + at + 10] = b"    999999"
    elif how == "mark":
        data[header_size] = ord("X")
    elif how == "memo file":
        os.remove(path[:-4] + ".dbt")
    elif how == "descriptors":
        data[header_size - 1] = 0x20
        data[32:header_size] = b"\x01" * (header_size - 32)
    with open(path, "wb") as f:
        f.write(bytes(data))


class Check(unittest.TestCase):
    CASES = [
        # how, exit status, what the report says
        (None, 0, b"3 records, 2 files checked: sound"),
        ("cut", 1, b"its header claims 3 records, but the file holds 1 whole"),
        ("date", 1, b'record 1, field BORN: "20241345" is no date'),
        ("memo block", 1, b"record 2, field NOTE: its memo block 999999 lies beyond"),
        ("mark", 1, b"record 1 is marked neither live nor deleted (0x58)"),
        ("memo file", 1, b"its memo file (.DBT) is missing"),
        ("descriptors", 2, b"not readable"),
    ]

    def test_check_reports_what_is_damaged_and_changes_nothing(self):
        for how, status, said in self.CASES:
            with self.subTest(how=how):
                folder = tempfile.mkdtemp()
                try:
                    path = make_table(folder, "db3")
                    if how:
                        damage(path, how)
                    before = {name: open(os.path.join(folder, name), "rb").read()
                              for name in os.listdir(folder)}
                    done = vardeck("check", path)
                    self.assertEqual(done.returncode, status, done.stdout)
                    self.assertIn(said, done.stdout)
                    after = {name: open(os.path.join(folder, name), "rb").read()
                             for name in os.listdir(folder)}
                    self.assertEqual(before, after)
                finally:
                    shutil.rmtree(folder)


class Repair(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    CASES = [
        # how, exit status, what the report says, NAME of each repaired record
        (None, 0, b"records 1 to 3: recovered whole", [ALICE[0], "Bob", "Deleted Guy"]),
        ("cut", 1, b"records 2 to 3: lost, cut off the end of the file", [ALICE[0]]),
        ("date", 1, b"record 1: recovered, left blank: BORN", [ALICE[0], "Bob", "Deleted Guy"]),
        ("memo file", 1, b"left blank: NOTE (its memo file (.DBT) is missing)", [ALICE[0], "Bob", "Deleted Guy"]),
    ]

    def test_repair_writes_a_sound_copy_that_its_own_reader_reads(self):
        for how, status, said, names in self.CASES:
            with self.subTest(how=how):
                folder = tempfile.mkdtemp()
                try:
                    path = make_table(folder, "db3")
                    if how:
                        damage(path, how)
                    before = {name: open(os.path.join(folder, name), "rb").read()
                              for name in os.listdir(folder)}
                    done = vardeck("repair", path)
                    self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                    self.assertIn(said, done.stdout)
                    for name, data in before.items():
                        with open(os.path.join(folder, name), "rb") as f:
                            self.assertEqual(f.read(), data, name)
                    repaired = os.path.join(folder, "t_db3_REPAIRED.dbf")
                    self.assertEqual(vardeck("check", repaired).returncode, 0)
                    _, _, rows = records_of(repaired)
                    self.assertEqual([values[0].rstrip() for _, values in rows], names)
                    self.assertEqual([deleted for deleted, _ in rows],
                                     [False, False, True][:len(names)])
                    if how == "date":
                        self.assertIsNone(rows[0][1][3])
                        self.assertEqual(rows[0][1][5], ALICE[5])
                    if how == "memo file":
                        self.assertEqual(rows[0][1][5], "")
                finally:
                    shutil.rmtree(folder)

    def test_repair_never_writes_over_a_file(self):
        path = make_table(self.folder, "fp")
        taken = path[:-4] + "_REPAIRED.fpt"
        with open(taken, "wb") as f:
            f.write(b"mine")
        done = vardeck("repair", path)
        self.assertEqual(done.returncode, 2)
        with open(taken, "rb") as f:
            self.assertEqual(f.read(), b"mine")
        self.assertFalse(os.path.exists(path[:-4] + "_REPAIRED.dbf"))


def records_of_blocks(path):
    """The file offsets of each record's NOTE field and the records' count."""
    with open(path, "rb") as f:
        data = f.read()
    header_size, record_size = struct.unpack_from("<HH", data, 8)
    count = struct.unpack_from("<I", data, 4)[0]
    offset = 1
    for at in range(32, header_size, 32):
        if data[at] == 0x0D:
            break
        if data[at:at + 4] == b"NOTE":
            break
        offset += data[at + 16]
    return count, [header_size + n * record_size + offset for n in range(count)]


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vardeck", required=True)
    ARGS, rest = parser.parse_known_args()
    if dbf is None:
        print("python3-dbf is not installed: the dBASE read-back test skips")
        return 77
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())

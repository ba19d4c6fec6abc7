#!/usr/bin/env python3
"""A user's whole story with the real program, by pointer and keyboard:
build a project from a directory of real files, change to it, browse its
tables and forms, open a table, rename the project, exit. The tables on disk
are checked after each step."""

import os
import shutil
import time

import xdriver
from xdriver import Failure, TestRun, px

# Twips rectangles (x, y, w, h) of the objects the story touches.
MAIN_BUT_OPEN = (1305, 120, 1080, 420)
MAIN_BUT_TABLE = (142, 900, 510, 495)
MAIN_BUT_FORM = (142, 1890, 510, 495)
MAIN_TEXT_CURRENT = (1020, 585, 1350, 255)
LIST_X, LIST_FIRST_ROW_Y, LIST_ROW_HEIGHT, LIST_ROWS = 840, 877 + 75, 246, 12
LIST_PIC_X, LIST_PIC_W = 105, 421
LIST_NAME_X, LIST_NAME_W = 631, 2011

BUILDER_FIELDS = {
    "fDirectory": (1710, 180, 2700, 270),
    "fProjectName": (1710, 630, 2700, 270),
    "fCreator": (1710, 1080, 2700, 270),
    "fProjectDesc": (1710, 1530, 2700, 540),
}
BUILDER_BUILD = (900, 2340, 1605, 360)

BROWSER_FIRST_ROW_Y, BROWSER_ROW_HEIGHT = 1830, 241
BROWSER_PROJECT_COLUMN = (90 + 195, 1890)

EDITOR_PROJECT_NAME = (1980, 630, 2700, 270)
EDITOR_CONFIRM = (540, 1170, 1605, 360)

FIXTURE_FILES = [
    "db/CUSTOMER.DB", "db/CUSTOMER.MB", "db/CUSTOMER.PX",
    "db/HERCULES.DB", "db/HERCULES.MB",
    "geog/County.DB", "geog/County.PX",
]
# Rows of the fixture tables, as their sources say.
FIXTURE_ROWS = {"CUSTOMER.DB": 20, "HERCULES.DB": 20, "County.DB": 3218}
# Files made for the story: what the builder catalogues and what it skips.
MADE_FILES = {
    "ORDERS.FSL": "Forms",
    "SALES.RSL": "Reports",
    "LATE.QBE": "Queries",
    "STOCK.DBF": "D-Tables",
    "notes.txt": None,
    "lower.db": None,
    "AB": None,
}

PROJECT = "Rental Shop"
NEW_NAME = "Rental Shop 2"
CREATOR = "Ann Example"
DESCRIPTION = "Video rental sample"


def main():
    test = TestRun("user_story", options=["--fixtures"])
    project_dir = os.path.join(test.artifacts, "project")
    expected = make_project_dir(project_dir, test.args.fixtures, test.args.setup)

    def body():
        story = Story(test.start(), test.work, project_dir, expected, test.artifacts)
        story.run()

    test.run(body)


def make_project_dir(project_dir, fixtures, setup):
    """Fills the project directory; answers {file name: kind} of what the
    builder must catalogue."""
    os.makedirs(project_dir)
    expected = {}
    paradox = os.path.join(fixtures, "paradox") if fixtures else ""
    if paradox and os.path.isdir(paradox):
        for relative in FIXTURE_FILES:
            source = os.path.join(paradox, relative)
            if os.path.exists(source):
                shutil.copyfile(source, os.path.join(project_dir, os.path.basename(relative)))
                name = os.path.basename(relative)
                if name.endswith(".DB"):
                    expected[name] = "Tables"
    else:
        print("the Paradox fixtures are absent: the project's tables are our own")
    if not expected:
        xdriver.run_setup(setup, project_dir)
        for name in os.listdir(project_dir):
            if name.endswith(".DB"):
                expected[name] = "Tables"
    for name, kind in MADE_FILES.items():
        with open(os.path.join(project_dir, name), "w") as made:
            made.write("made for the end-to-end test\n")
        if kind:
            expected[name] = kind
    return expected


class Story:
    def __init__(self, program, work, project_dir, expected, artifacts):
        self.expected_rows = FIXTURE_ROWS
        self.program = program
        self.work = work
        self.project_dir = project_dir
        self.expected = expected
        self.artifacts = artifacts
        self.directory = project_dir.rstrip("/") + "/"

    def run(self):
        self.main = self.program.wait_window("Vardeck")
        self.wait_list_rows(0, "the empty list of a fresh working directory")
        xdriver.wait_until("the empty list to say how to build the first project",
                           lambda: self.hint_pixels() > 100, timeout=30)
        self.build_project()
        self.change_to_new_project()
        self.browse_forms_and_back()
        self.open_first_table()
        self.rename_project()
        self.exit()

    def step(self, text):
        print(f"step: {text}")

    def tables(self, name):
        return xdriver.table_rows(self.work, name)

    def catalogue(self, project):
        return {(row["objtype"], row["objname"]) for row in self.tables("OBJTBL.DB")
                if row["project"] == project}

    def expected_catalogue(self):
        return {(kind, name) for name, kind in self.expected.items()}

    def names_of(self, kind):
        return sorted(name for name, k in self.expected.items() if k == kind)

    def menu(self, *keys):
        """Right press on the main window, then keys in the pop-up menu."""
        return self.program.menu(lambda: self.main.click_twips(*MAIN_TEXT_CURRENT, button=3),
                                 *keys)

    def build_project(self):
        self.step("right press, Build Project")
        self.menu("Return")
        builder = self.program.wait_window("Project Builder")
        _, _, width, height = builder.geometry()
        if (width, height) != (px(5130), px(2970)):
            raise Failure(f"the builder's client area is {width} x {height}")
        values = {
            "fDirectory": self.directory + "*.*",
            "fProjectName": PROJECT,
            "fCreator": CREATOR,
            "fProjectDesc": DESCRIPTION,
        }
        for field, text in values.items():
            builder.click_twips(*BUILDER_FIELDS[field])
            builder.type(text)
        builder.screenshot(os.path.join(self.artifacts, "builder-filled.png"))
        builder.click_twips(*BUILDER_BUILD)

        question = self.program.wait_window("Build Complete!")
        self.check_build_on_disk()
        self.step("answer Yes to \"Do you wish to change projects?\"")
        question.key("Return")

    def check_build_on_disk(self):
        projects = self.tables("PROJLIST.DB")
        if len(projects) != 1:
            raise Failure(f"PROJLIST.DB holds {len(projects)} rows after one build")
        row = projects[0]
        wanted = {"project": PROJECT, "projectdesc": DESCRIPTION,
                  "projdirectory": self.directory, "username": CREATOR}
        for field, value in wanted.items():
            if row.get(field) != value:
                raise Failure(f"PROJLIST.DB {field} is {row.get(field)!r}, not {value!r}")
        if not row.get("date") or not row.get("time"):
            raise Failure(f"PROJLIST.DB has no date or time: {row}")
        listed = {r["name"] for r in self.tables("FILES.DB")}
        if listed != set(os.listdir(self.project_dir)):
            raise Failure(f"FILES.DB lists {sorted(listed)}, "
                          f"the directory holds {sorted(os.listdir(self.project_dir))}")
        catalogue = self.catalogue(PROJECT)
        if catalogue != self.expected_catalogue():
            raise Failure(f"OBJTBL.DB catalogues {sorted(catalogue)}, "
                          f"expected {sorted(self.expected_catalogue())}")
        for row in self.tables("OBJTBL.DB"):
            if not row.get("objpic"):
                raise Failure(f"OBJTBL.DB row {row['objname']} has no picture")
        if self.tables("PROINI.DB")[0]["currentproject"]:
            raise Failure("the build alone made the new project current")

    def change_to_new_project(self):
        browser = self.program.wait_window("Project Browser")
        self.step("double-click the new project in the browser")
        x, _ = BROWSER_PROJECT_COLUMN
        browser.click_px(px(x + 300), px(BROWSER_FIRST_ROW_Y + BROWSER_ROW_HEIGHT / 2),
                         repeat=2)
        self.program.wait_gone(browser)

        def current():
            row = self.tables("PROINI.DB")[0]
            return (row["currentproject"] == PROJECT
                    and row["projdirectory"] == self.directory
                    and row["projectdesc"] == DESCRIPTION)

        xdriver.wait_until("PROINI.DB to hold the new project", current, timeout=30)
        self.step("the list shows the new project's tables")
        self.wait_list_rows(len(self.names_of("Tables")), "the new project's tables")
        self.main.screenshot(os.path.join(self.artifacts, "main-tables.png"))

    def browse_forms_and_back(self):
        self.step("click Forms")
        self.main.click_twips(*MAIN_BUT_FORM)
        self.wait_list_rows(len(self.names_of("Forms")), "the project's forms")
        self.main.screenshot(os.path.join(self.artifacts, "main-forms.png"))
        self.step("click Tables")
        self.main.click_twips(*MAIN_BUT_TABLE)
        self.wait_list_rows(len(self.names_of("Tables")), "the project's tables again")

    def open_first_table(self):
        first = self.names_of("Tables")[0]
        self.step(f"Open the first table, {first}")
        self.main.click_px(*list_name_cell(0))
        known = self.program.windows()
        self.main.click_twips(*MAIN_BUT_OPEN)
        window = self.program.wait_new_window(known, f"a table window for {first}")
        title = xdriver.wait_until("the table window's title", window.name, timeout=5)
        if first.lower() not in title.lower():
            raise Failure(f"the table window is titled {title!r}, not after {first}")
        rows = self.expected_rows.get(first)
        if rows:
            # A band of text for each row shown, besides the menu, header and status lines.
            wanted = min(rows, 8) + 2
            xdriver.wait_until(f"the table window to show {first}'s rows",
                               lambda: window.image().text_bands() >= wanted, timeout=30)
        window.screenshot(os.path.join(self.artifacts, "table-window.png"))
        window.key("ctrl+w")
        self.program.wait_gone(window)
        self.main.focus()

    def rename_project(self):
        before = self.catalogue(PROJECT)
        self.step("F2 and rename the project")
        known = self.program.windows()
        self.main.click_twips(*MAIN_TEXT_CURRENT)
        self.main.key("F2")
        editor = self.program.wait_new_window(known, "the project editor")
        _, _, width, height = editor.geometry()
        if (width, height) != (px(5130), px(1800)):
            raise Failure(f"the editor's client area is {width} x {height}")
        editor.click_twips(*EDITOR_PROJECT_NAME)
        editor.key("ctrl+a")
        editor.type(NEW_NAME)
        editor.screenshot(os.path.join(self.artifacts, "editor-filled.png"))
        editor.click_twips(*EDITOR_CONFIRM)
        self.program.wait_gone(editor)
        # The main window is titled "Vardeck", never after the project, so the
        # rename says it found no form titled with the old name and goes on
        # once the box is answered.
        hey = self.program.wait_window("Hey!")
        hey.key("Return")
        self.program.wait_gone(hey)

        def renamed():
            return (self.tables("PROINI.DB")[0]["currentproject"] == NEW_NAME
                    and not self.catalogue(PROJECT)
                    and self.catalogue(NEW_NAME) == before)

        xdriver.wait_until("PROINI.DB and OBJTBL.DB to hold the new name", renamed, timeout=30)
        # The register follows the name too, so the browser never offers a
        # name that no catalogue row holds any more.
        register = [row["project"] for row in self.tables("PROJLIST.DB")]
        if register != [NEW_NAME]:
            raise Failure(f"after the rename the register holds {register}")
        self.wait_list_rows(len(self.names_of("Tables")), "the tables under the new name")

    def exit(self):
        self.step("right press, Exit")
        self.menu("Up", "Return")
        status = self.program.wait_exit(timeout=30)
        if status != 0:
            raise Failure(f"the program ended with status {status}")
        if self.tables("PROINI.DB")[0]["currentproject"] != NEW_NAME:
            raise Failure("closing the program changed the current project")

    def list_rows_shown(self):
        """How many rows of the object list show a picture and a name."""
        image = self.main.image()
        shown = 0
        for row in range(LIST_ROWS):
            top = px(LIST_FIRST_ROW_Y + row * LIST_ROW_HEIGHT) + 1
            bottom = px(LIST_FIRST_ROW_Y + (row + 1) * LIST_ROW_HEIGHT) - 1
            picture = image.count(px(LIST_X + LIST_PIC_X), top,
                                  px(LIST_X + LIST_PIC_X + LIST_PIC_W), bottom, inked)
            name = image.count(px(LIST_X + LIST_NAME_X) + 2, top,
                               px(LIST_X + LIST_NAME_X + LIST_NAME_W) - 2, bottom, inked)
            if picture > 10 and name > 5:
                shown += 1
        return shown

    def hint_pixels(self):
        """How many pixels of the list's rows are in the light grey of a hint."""
        image = self.main.image()
        return image.count(px(LIST_X), px(LIST_FIRST_ROW_Y), px(LIST_X + LIST_NAME_X + LIST_NAME_W),
                           px(LIST_FIRST_ROW_Y + LIST_ROWS * LIST_ROW_HEIGHT),
                           lambda p: xdriver.not_white(p) and not inked(p))

    def wait_list_rows(self, count, what):
        count = min(count, LIST_ROWS)
        xdriver.wait_until(f"the list to show {count} rows: {what}",
                           lambda: self.list_rows_shown() == count, timeout=30)


def inked(rgb):
    """Ink of a row's picture or name: dark or coloured, not a hint's light grey."""
    return min(rgb) < 150 or max(rgb) - min(rgb) > 60


def list_name_cell(row):
    return (px(LIST_X + LIST_NAME_X + 400),
            px(LIST_FIRST_ROW_Y + row * LIST_ROW_HEIGHT + LIST_ROW_HEIGHT / 2))


if __name__ == "__main__":
    main()

// brimlow's command line: what each path stands for. Help and version end
// the process and are tried on the installed program.
#include "forms/main/start/command_line.h"

#include <gtest/gtest.h>

#include <QDir>

#include "paradox/foreign_table.h"

#include "tests/support/file_bytes.h"
#include "tests/support/work_dir.h"

namespace {

using mainform::StartRequest;
using Kind = StartRequest::Kind;

// Puts a program name in front, since the parser expects the whole argument list. The tables below
// can then list only what a user types.
host::Result<StartRequest> read(const QStringList& arguments) {
  return mainform::readCommandLine(QStringList{"brimlow"} + arguments);
}

TEST(CommandLine, TellsDirectoriesAndTablesByWhatTheyAre) {
  TempWorkDir work;  // the delivered tables, our own SQLite files
  // The file has a table's suffix but not its contents, so the refusal of NOTES.DB below shows
  // that the name alone does not make a table.
  writeFile(work.file("NOTES.DB"), "a .DB that is not a table");
  writeFile(work.file("Orders.QBE"), "Query\r\nEndQuery\r\n");
  QDir(work.path()).mkdir("sub");
  // Relative arguments are expected back as the path inside the work directory: "sub" gives
  // work.file("sub"). The "--" separator is dropped, leaving PROINI.DB as the one path, and no
  // arguments at all give Default with an empty path.
  const struct {
    QStringList arguments;
    Kind kind;
    QString path;
  } accepted[] = {
      {{}, Kind::Default, ""},
      {{"sub"}, Kind::Directory, work.file("sub")},
      {{work.path()}, Kind::Directory, work.path()},
      {{"PICS.DB"}, Kind::Table, work.file("PICS.DB")},
      {{"--", "PROINI.DB"}, Kind::Table, work.file("PROINI.DB")},
      {{"Orders.QBE"}, Kind::Query, work.file("Orders.QBE")},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const auto request = read(c.arguments);
    // A refused request has no value to read, so this stops the whole test, later rows included,
    // before value() is called.
    ASSERT_TRUE(request) << request.status().message().toStdString();
    EXPECT_EQ(request.value().kind, c.kind);
    EXPECT_EQ(request.value().path, c.path);
    // The early check must agree with the full parse here, or a valid start would be turned away
    // before its display opens.
    EXPECT_TRUE(mainform::refusalBeforeDisplay(QStringList{"brimlow"} + c.arguments));
  }
  // Paths alone are refused before a display is opened; options only after.
  const struct {
    QStringList arguments;
    const char* said;
    bool beforeDisplay;
  } refused[] = {
      {{"NOTES.DB"}, "is neither a directory nor a table", true},
      {{"MISSING.DB"}, "does not exist", true},
      {{"sub", "PICS.DB"}, "One directory or table at most", true},
      {{"--frobnicate"}, "frobnicate", false},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const auto request = read(c.arguments);
    ASSERT_FALSE(request);
    EXPECT_TRUE(request.status().message().contains(QString::fromUtf8(c.said)))
        << request.status().message().toStdString();
    const host::Status early = mainform::refusalBeforeDisplay(QStringList{"brimlow"} + c.arguments);
    // A Status is false when it refuses, so !early means "refused early". For MISSING.DB both
    // sides are true; for --frobnicate both are false, although read() has already refused it.
    EXPECT_EQ(!early, c.beforeDisplay);
    if (!early) {
      // Both routes must give the same words, so the user reads one message whichever check
      // catches the mistake.
      EXPECT_EQ(early.message(), request.status().message());
    }
  }
}

TEST(CommandLine, TakesParadoxTablesProtectedOrNot) {
  if (fixturesDir().isEmpty()) GTEST_SKIP() << "the Paradox fixtures are not beside the checkout";
  // One table is plain and one encrypted; both must be recognised as tables with no password
  // given.
  for (const char* table : {"geog/County.DB", "encrypt/encrypted.db"}) {
    const QString path = fixturesDir() + "/paradox/" + table;
    const auto request = read({path});
    ASSERT_TRUE(request) << table << ": " << request.status().message().toStdString();
    EXPECT_EQ(request.value().kind, Kind::Table);
  }
  // The index beside a table is not one.
  EXPECT_FALSE(read({fixturesDir() + "/paradox/geog/County.PX"}));
}

// A table too damaged to open is still a table: its window offers to verify
// and repair it, where a refusal would leave the user nothing to do.
TEST(CommandLine, TakesDamagedParadoxTablesForTables) {
  if (fixturesDir().isEmpty()) GTEST_SKIP() << "the Paradox fixtures are not beside the checkout";
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QByteArray whole = readFile(fixturesDir() + "/paradox/geog/County.DB");
  const struct {
    const char* name;
    int at;
    char value;
  } damage[] = {
      {"BLOCKSIZE.DB", 0x05, 0},    // bad block size
      {"BLOCKS.DB", 0x0C, 1},       // bad block numbers
      {"RECORD.DB", 0x00, 0},       // bad record size
      {"FIELDS.DB", 0x21, 0},       // bad field count
  };
  for (const auto& d : damage) {
    SCOPED_TRACE(d.name);
    QByteArray bytes = whole;
    bytes[d.at] = d.value;
    if (d.at == 0x00) bytes[0x01] = 0;
    writeFile(work.file(d.name), bytes);
    ASSERT_FALSE(host::ForeignTable::open(work.file(d.name)));
    const auto request = read({work.file(d.name)});
    ASSERT_TRUE(request) << request.status().message().toStdString();
    EXPECT_EQ(request.value().kind, Kind::Table);
  }
}

TEST(CommandLine, OnlyHelpAndVersionAskForTextOnly) {
  using mainform::TextOnly;
  // An option counts after a path too, as in "DIR -v", but only as a whole word, so "--helpful"
  // does not. With both help options present, --help-all decides.
  const struct {
    std::vector<const char*> argv;
    TextOnly asks;
  } cases[] = {
      {{"brimlow", "--help"}, TextOnly::Ours},
      {{"brimlow", "DIR", "-v"}, TextOnly::Ours},
      {{"brimlow", "--version"}, TextOnly::Ours},
      {{"brimlow", "--help", "--help-all"}, TextOnly::WithQtOptions},
      {{"brimlow"}, TextOnly::No},
      {{"brimlow", "DIR"}, TextOnly::No},
      {{"brimlow", "--helpful"}, TextOnly::No},
      {{"brimlow", "--", "--help"}, TextOnly::No},  // a file of that name
  };
  for (const auto& c : cases) {
    // The vector holds no closing null pointer, unlike main's argv, so the callee has to stop at
    // the count passed here.
    EXPECT_EQ(mainform::asksForTextOnly(int(c.argv.size()), c.argv.data()), c.asks)
        << c.argv.back();
  }
}

}  // namespace

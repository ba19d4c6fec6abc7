// What the user reads when the engine is refused: the reason in plain words
// before SQLite's own, each condition made for real.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "host/tables/cursor.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/read_only.h"
#include "tests/support/short_busy_timeout.h"
#include "tests/support/work_dir.h"

using host::Status;
using host::TableCursor;

namespace {

// Null when this process cannot make `path` refuse writes.
std::shared_ptr<void> readOnly(const QString& path) {
  auto made = std::make_shared<ReadOnlyPath>(path);
  return made->held() ? made : nullptr;
}

Status openTable(const QString& name) {
  TableCursor cursor;
  return cursor.open(name);
}

Status postTo(const QString& name) {
  TableCursor list;
  if (Status opened = list.open(name); !opened) return opened;
  list.edit();
  list.end();
  list.insertAfterRecord();
  list.setField(QStringLiteral("Project"), QStringLiteral("New"));
  return list.endEdit();
}

struct Case {
  const char* name;
  // The condition, held while the answer lives; null when it cannot be made.
  std::function<std::shared_ptr<void>(const TempWorkDir&)> make;
  std::function<Status()> act;
  const char* table;
  Status::Code code;
  const char* plain;
};

const Case kCases[] = {
    {"LockedByAnotherProcess",
     [](const TempWorkDir& dir) {
       return anotherProcess(dir.path(), {QStringLiteral("lock"), QStringLiteral("PROINI.DB")});
     },
     [] { return openTable(QStringLiteral("PROINI.DB")); }, "PROINI.DB", Status::Code::Busy,
     "another process has it locked (database is locked)"},
    {"WrittenByAnotherProcess",
     [](const TempWorkDir& dir) { return anotherProcess(dir.path(), {QStringLiteral("hold")}); },
     [] { return postTo(QStringLiteral("PROJLIST.DB")); }, "PROJLIST.DB", Status::Code::Busy,
     "another process has it locked (database is locked)"},
    {"ReadOnlyFile",
     [](const TempWorkDir& dir) { return readOnly(dir.file(QStringLiteral("PROJLIST.DB"))); },
     [] { return postTo(QStringLiteral("PROJLIST.DB")); }, "PROJLIST.DB", Status::Code::IoError,
     "it cannot be written ("},
    {"ReadOnlyDirectory", [](const TempWorkDir& dir) { return readOnly(dir.path()); },
     [] { return postTo(QStringLiteral("PROJLIST.DB")); }, "PROJLIST.DB", Status::Code::IoError,
     "it cannot be written ("},
    {"NotADatabase",
     [](const TempWorkDir& dir) -> std::shared_ptr<void> {
       writeFile(dir.file(QStringLiteral("PICS.DB")), QByteArray(8192, '\x5a'));
       return std::make_shared<bool>(true);  // nothing to undo
     },
     [] { return openTable(QStringLiteral("PICS.DB")); }, "PICS.DB", Status::Code::Damaged,
     "it is damaged (file is not a database)"},
};

class PlainReasonsTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlainReasonsTest, TheRefusalSaysWhyInPlainWordsFirst) {
  const Case& c = GetParam();
  const ShortBusyTimeout shortWaits;
  TempWorkDir dir;
  const QString path = dir.file(QString::fromLatin1(c.table));
  std::shared_ptr<void> condition = c.make(dir);
  if (!condition) GTEST_SKIP() << "this process cannot make a path refuse writes";
  const QByteArray before = readFile(path);
  const Status answer = c.act();
  const std::string said = answer.message().toStdString();
  EXPECT_EQ(answer.code(), c.code) << said;
  EXPECT_TRUE(answer.message().contains(QString::fromLatin1(c.table))) << said;
  EXPECT_TRUE(answer.message().contains(QString::fromLatin1(c.plain))) << said;
  condition.reset();
  EXPECT_EQ(readFile(path), before) << "a refused table is as it was";
}

INSTANTIATE_TEST_SUITE_P(Engine, PlainReasonsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

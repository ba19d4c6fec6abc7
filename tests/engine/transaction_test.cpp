#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <thread>

#include "host/tables/cursor.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/work_dir.h"

using host::Status;
using host::TableCursor;
using host::Transaction;

namespace {

void appendProject(TableCursor& list, const QString& name) {
  list.edit();
  list.end();
  list.insertAfterRecord();
  list.setField(QStringLiteral("Project"), name);
  ASSERT_TRUE(list.endEdit());
}

TEST(Transaction, RollsBackEveryTableUnlessCommitted) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    TempWorkDir dir;
    TableCursor list;
    TableCursor objects;
    ASSERT_TRUE(list.open(QStringLiteral("PROJLIST.DB")));
    ASSERT_TRUE(objects.open(QStringLiteral("OBJTBL.DB")));
    {
      Transaction transaction;
      ASSERT_TRUE(transaction.status());
      appendProject(list, QStringLiteral("Whole"));
      objects.edit();
      for (const char* name : {"A.DB", "B.FSL"}) {
        ASSERT_TRUE(appendObject(objects, QStringLiteral("Whole"), QStringLiteral("Tables"),
                                 QString::fromLatin1(name)));
      }
      ASSERT_TRUE(objects.endEdit());
      EXPECT_EQ(objects.rangeCount().value(), 2) << "the transaction sees its own rows";
      if (commit) {
        ASSERT_TRUE(transaction.commit());
      }
    }
    const int expected = commit ? 1 : 0;
    EXPECT_EQ(list.rangeCount().value(), expected);
    EXPECT_EQ(objects.rangeCount().value(), 2 * expected);
    // The cursors go on working afterwards, on what the tables hold.
    EXPECT_EQ(objects.eot(), !commit);
    EXPECT_EQ(tableColumn(QStringLiteral("PROJLIST.DB"), QStringLiteral("Project")).size(),
              expected);
  }
}

TEST(Transaction, NestedOnesRollBackOnlyTheirOwnPart) {
  TempWorkDir dir;
  TableCursor list;
  ASSERT_TRUE(list.open(QStringLiteral("PROJLIST.DB")));
  Transaction outer;
  appendProject(list, QStringLiteral("Outer"));
  {
    Transaction inner;
    ASSERT_TRUE(inner.status());
    appendProject(list, QStringLiteral("Inner"));
  }
  ASSERT_TRUE(outer.commit());
  EXPECT_EQ(tableColumn(QStringLiteral("PROJLIST.DB"), QStringLiteral("Project")),
            QStringList({"Outer"}));
}

TEST(Transaction, ATableCannotBeOpenedForTheFirstTimeInsideOne) {
  TempWorkDir dir;
  Transaction transaction;
  TableCursor late;
  const Status opened = late.open(QStringLiteral("PICS.DB"));
  EXPECT_EQ(opened.code(), Status::Code::Invalid);
  EXPECT_TRUE(opened.message().contains(QStringLiteral("PICS.DB")));
}

TEST(Transaction, AProcessKilledInTheMiddleLeavesNoPartOfIt) {
  TempWorkDir dir;
  QProcess child;
  child.start(QStringLiteral(ENGINE_CHILD), {dir.path(), QStringLiteral("hold")});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
  ASSERT_EQ(child.readAllStandardOutput().trimmed(), QByteArray("ready"));
  child.kill();
  ASSERT_TRUE(child.waitForFinished());

  for (const char* table : {"PROJLIST.DB", "OBJTBL.DB"}) {
    SCOPED_TRACE(table);
    TableCursor cursor;
    ASSERT_TRUE(cursor.open(QString::fromLatin1(table)));
    EXPECT_EQ(cursor.rangeCount().value(), 0);
    EXPECT_FALSE(cursor.locate(QStringLiteral("Project"), QStringLiteral("Partial")));
  }
  // And both take new rows.
  TableCursor list;
  ASSERT_TRUE(list.open(QStringLiteral("PROJLIST.DB")));
  appendProject(list, QStringLiteral("After"));
  EXPECT_EQ(list.rangeCount().value(), 1);
}

// While another process holds the tables, the wait shows the busy cursor,
// and the cursor comes back once events flow again.
TEST(Transaction, AWaitForAnotherProcessShowsTheBusyCursor) {
  TempWorkDir dir;
  TableCursor list;
  ASSERT_TRUE(list.open(QStringLiteral("PROJLIST.DB")));
  QProcess child;
  child.start(QStringLiteral(ENGINE_CHILD), {dir.path(), QStringLiteral("hold")});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(child.waitForReadyRead(20000)) << child.readAllStandardError().toStdString();
  const qint64 pid = child.processId();
  std::thread killer([pid] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid_t(pid), SIGKILL);
  });
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    Transaction transaction;
    EXPECT_TRUE(transaction.status()) << transaction.status().message().toStdString();
  }
  killer.join();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  QCoreApplication::processEvents();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  (void)child.waitForFinished();  // false when it was seen to end already
  EXPECT_EQ(child.state(), QProcess::NotRunning);
}

TEST(Transaction, TwoProcessesWritingOneTableBothLand) {
  TempWorkDir dir;
  constexpr int kRows = 150;
  QProcess first, second;
  first.start(QStringLiteral(ENGINE_CHILD), {dir.path(), "append", QString::number(kRows), "a"});
  second.start(QStringLiteral(ENGINE_CHILD), {dir.path(), "append", QString::number(kRows), "b"});
  // This process writes too, while they do.
  TableCursor list;
  ASSERT_TRUE(list.open(QStringLiteral("PROJLIST.DB")));
  for (int i = 0; i < kRows; ++i) {
    Transaction transaction;
    ASSERT_TRUE(transaction.status()) << transaction.status().message().toStdString();
    appendProject(list, QStringLiteral("c%1").arg(i));
    ASSERT_TRUE(transaction.commit());
  }
  for (QProcess* child : {&first, &second}) {
    ASSERT_TRUE(child->waitForFinished(120000));
    EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
  }
  const QStringList names = tableColumn(QStringLiteral("PROJLIST.DB"), QStringLiteral("Project"));
  EXPECT_EQ(names.size(), 3 * kRows);
  for (const char* tag : {"a", "b", "c"}) {
    for (int i = 0; i < kRows; ++i) {
      EXPECT_EQ(names.count(QString::fromLatin1(tag) + QString::number(i)), 1) << tag << i;
    }
  }
}

}  // namespace

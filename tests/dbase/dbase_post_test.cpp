// Posts to dBASE and FoxPro tables made by Debian's python3-dbf and read
// back by it: every change lands as its own reader reads it, the rest of
// the file keeps its bytes, a refused or interrupted post changes nothing.
#include "host/tables/dbase/dbase_post.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "host/tables/dbase/dbase_table.h"
#include "host/windows/table_pack.h"
#include "paradox/block_journal.h"
#include "paradox/paradox_post.h"
#include "tests/support/file_bytes.h"

namespace {

namespace px = host::paradox;
using Kind = px::RowChange::Kind;

const char kPython[] = "/usr/bin/python3";

// Runs `script` with python3-dbf; its standard output, or nothing (and the
// test skips) when python3-dbf is not there.
std::optional<QByteArray> python(const QString& script, const QStringList& arguments = {}) {
  QProcess process;
  process.start(QString::fromLatin1(kPython),
                QStringList{QStringLiteral("-c"), script} + arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) {
    ADD_FAILURE() << process.readAllStandardError().toStdString();
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

bool hasPythonDbf() {
  QProcess process;
  process.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QStringLiteral("import dbf")});
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// Three records, the last marked deleted, of a table of `kind`.
QString makeTable(const QString& dir, const QString& kind) {
  const QString path = QDir(dir).filePath(QStringLiteral("people_%1.dbf").arg(kind));
  const auto made = python(QStringLiteral(R"(
import dbf, datetime, sys
t = dbf.Table(sys.argv[1], "name C(12); qty N(6,0); price N(10,2); born D; ok L; note M",
              dbf_type=sys.argv[2], codepage="cp1251")
t.open(dbf.READ_WRITE)
t.append(("Алиса", 3, 12.5, datetime.date(1999, 12, 31), True, "first memo"))
t.append(("Bob", -4, 0.5, None, False, "second"))
t.append(("Gone", 1, 1, None, None, "gone"))
dbf.delete(t[2])
t.close()
)"),
                           {path, kind});
  return made ? path : QString();
}

// What python3-dbf reads: each record as [deleted, name, qty, price, born, ok, note].
QJsonArray readBack(const QString& path) {
  const auto out = python(QStringLiteral(R"(
import dbf, json, sys
t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)
rows = []
for r in t:
    v = list(r)
    rows.append([dbf.is_deleted(r), v[0].rstrip(), int(v[1]), str(v[2]),
                 v[3].isoformat() if v[3] else None, v[4] if v[4] in (True, False) else None,
                 v[5]])
print(json.dumps(rows))
)"),
                          {path});
  return out ? QJsonDocument::fromJson(*out).array() : QJsonArray();
}

QVariantList row(const QString& name, int qty, const QString& price, QDate born, QVariant ok,
                 const QString& note) {
  return {name, qty, price, born.isValid() ? QVariant(born) : QVariant(), ok, note};
}

QMap<QString, QByteArray> files(const QString& dir) {
  QMap<QString, QByteArray> bytes;
  for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
    if (!name.startsWith(QLatin1Char('.'))) bytes[name] = readFile(QDir(dir).filePath(name));
  return bytes;
}

class DbasePost : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!hasPythonDbf()) GTEST_SKIP() << "python3-dbf is not installed";
    path = makeTable(dir.path(), QString::fromLatin1(GetParam()));
    ASSERT_FALSE(path.isEmpty());
  }
  QVariantList current(qint64 index) {
    auto table = host::openDbaseTable(path);
    EXPECT_TRUE(table) << table.status().message().toStdString();
    return table ? (*table)->row(index).value() : QVariantList();
  }
  QTemporaryDir dir;
  QString path;
};

TEST_P(DbasePost, AnUpdateLandsAsItsOwnReaderReadsIt) {
  const QVariantList before = current(0);
  px::RowChange change{
      Kind::Update, 0,
      row(QString::fromUtf8("Борис"), 42, QStringLiteral("7.25"), QDate(2024, 2, 29), false,
          QStringLiteral("a new memo, longer than the first one was")),
      before};
  const host::Status posted = host::dbase::postChange(path, {}, change);
  ASSERT_TRUE(posted) << posted.message().toStdString();
  const QJsonArray rows = readBack(path);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(
      QJsonDocument(rows[0].toArray()).toJson(QJsonDocument::Compact),
      QByteArray(
          R"([false,"Борис",42,"7.25","2024-02-29",false,"a new memo, longer than the first one was"])"));
  EXPECT_EQ(rows[1].toArray()[1].toString(), "Bob");
  EXPECT_EQ(rows[1].toArray()[6].toString(), "second");
  EXPECT_TRUE(rows[2].toArray()[0].toBool()) << "the deleted record stays deleted";
}

TEST_P(DbasePost, AnInsertIsCountedAndADeleteMarksTheRecord) {
  const host::Status inserted =
      host::dbase::postChange(path, {},
                              {Kind::Insert,
                               -1,
                               row(QStringLiteral("Carol"), 5, QStringLiteral("1.5"),
                                   QDate(2001, 1, 2), true, QStringLiteral("third")),
                               {}});
  ASSERT_TRUE(inserted) << inserted.message().toStdString();
  const QVariantList bob = current(1);
  const host::Status deleted = host::dbase::postChange(path, {}, {Kind::Delete, 1, {}, bob});
  ASSERT_TRUE(deleted) << deleted.message().toStdString();
  const QJsonArray rows = readBack(path);
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows[1].toArray()[0].toBool()) << "Bob is marked deleted";
  EXPECT_EQ(QJsonDocument(rows[3].toArray()).toJson(QJsonDocument::Compact),
            QByteArray(R"([false,"Carol",5,"1.5","2001-01-02",true,"third"])"));
  auto table = host::openDbaseTable(path);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->rowCount(), 2) << "deleted records are not shown";
}

TEST_P(DbasePost, ARefusedPostChangesNothing) {
  const QVariantList alice = current(0);
  const struct {
    const char* name;
    px::RowChange change;
    const char* said;
  } cases[] = {
      {"text longer than its field",
       {Kind::Update, 0, row(QStringLiteral("far too long a name"), 3, "12.5", {}, true, "m"),
        alice},
       "longer than its 12 characters"},
      {"more digits than the field has",
       {Kind::Update, 0, row(QStringLiteral("A"), 1234567, "12.5", {}, true, "m"), alice},
       "does not fit"},
      {"decimals the field cannot hold",
       {Kind::Update, 0, row(QStringLiteral("A"), 1, "12.505", {}, true, "m"), alice},
       "no number with 2 decimals"},
      {"a character the code page lacks",
       {Kind::Update, 0, row(QString::fromUtf8("日本"), 1, "1", {}, true, "m"), alice},
       "code page 1251 has no"},
      {"a row changed since it was read",
       {Kind::Update, 0, row(QStringLiteral("A"), 1, "1", {}, true, "m"), current(1)},
       "changed by another user"},
  };
  const QMap<QString, QByteArray> before = files(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const host::Status posted = host::dbase::postChange(path, {}, c.change);
    ASSERT_FALSE(posted);
    EXPECT_TRUE(posted.message().contains(QLatin1String(c.said))) << posted.message().toStdString();
    EXPECT_EQ(files(dir.path()), before);
  }
}

TEST_P(DbasePost, AnIndexFileBesideTheTableKeepsItFromPosts) {
  writeFile(QFileInfo(path).path() + "/" + QFileInfo(path).completeBaseName() + ".CDX", "index");
  const QMap<QString, QByteArray> before = files(dir.path());
  const host::Status posted = host::dbase::postChange(path, {}, {Kind::Delete, 0, {}, {}});
  ASSERT_FALSE(posted);
  EXPECT_TRUE(posted.message().contains("index file")) << posted.message().toStdString();
  EXPECT_EQ(files(dir.path()), before);
}

TEST_P(DbasePost, APostInterruptedAtAnyStepIsUndoneByTheNextOpening) {
  using Step = px::WriteStep;
  for (const Step step : {Step::JournalHalfWritten, Step::JournalMade, Step::FirstRangeHalfWritten,
                          Step::RangesWritten}) {
    SCOPED_TRACE(int(step));
    const QMap<QString, QByteArray> before = files(dir.path());
    px::setWriteStepHook(
        [&](Step at) { return at == step ? px::StepAnswer::Stop : px::StepAnswer::GoOn; });
    const host::Status posted = host::dbase::postChange(
        path, {},
        {Kind::Update, 0, row(QStringLiteral("Half"), 9, "9", {}, true, "a memo never kept"),
         current(0)});
    px::setWriteStepHook({});
    ASSERT_FALSE(posted);
    auto recovered = px::recoverInterruptedPost(path);
    ASSERT_TRUE(recovered) << recovered.status().message().toStdString();
    EXPECT_EQ(files(dir.path()), before);
  }
}

TEST_P(DbasePost, PackingRemovesTheDeletedRecordsAndKeepsTheTableAsItWas) {
  const QMap<QString, QByteArray> before = files(dir.path());
  auto backup = host::packDbaseTable(path, {});
  ASSERT_TRUE(backup) << backup.status().message().toStdString();
  EXPECT_EQ(files(*backup), before) << "the backup holds the table as it was";
  const QJsonArray rows = readBack(path);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].toArray()[1].toString(), QString::fromUtf8("Алиса"));
  EXPECT_EQ(rows[0].toArray()[6].toString(), "first memo");
  EXPECT_EQ(rows[1].toArray()[6].toString(), "second");
  EXPECT_FALSE(rows[1].toArray()[0].toBool());
  EXPECT_LT(files(dir.path()).value(QFileInfo(path).fileName()).size(),
            before.value(QFileInfo(path).fileName()).size());
}

INSTANTIATE_TEST_SUITE_P(Versions, DbasePost, testing::Values("db3", "fp", "vfp"));

}  // namespace

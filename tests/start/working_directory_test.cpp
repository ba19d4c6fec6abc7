// Which directory brimlow works in, and how a new one is prepared.
#include "forms/main/start/working_directory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>

#include "data/project_tables.h"
#include "host/tables/cursor.h"
#include "tests/support/file_bytes.h"
#include "tests/support/work_dir.h"

namespace {

using mainform::Preparation;

const QStringList kDelivered{"PROINI.DB", "PROJLIST.DB", "OBJTBL.DB", "PICS.DB"};

QStringList entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Sets an environment variable for one test, or unsets it with an empty value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)) {
    m_had = qEnvironmentVariableIsSet(name);
    value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
  }
  ~ScopedEnv() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

 private:
  const char* m_name;
  QByteArray m_old;
  bool m_had = false;
};

TEST(PrepareWorkingDirectory, FillsAnEmptyDirectoryWithTheDeliveredTables) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  writeFile(work.file("NOTES.TXT"), "kept");
  const auto prepared = mainform::prepareWorkingDirectory(work.path());
  ASSERT_TRUE(prepared) << prepared.status().message().toStdString();
  EXPECT_EQ(prepared.value(), Preparation::Prepared);
  EXPECT_EQ(entries(work.path()),
            QStringList({"NOTES.TXT", "OBJTBL.DB", "PICS.DB", "PROINI.DB", "PROJLIST.DB"}));
  EXPECT_EQ(readFile(work.file("NOTES.TXT")), "kept");
  host::TableCursor ini;
  ASSERT_TRUE(ini.open(work.file("PROINI.DB")));
  EXPECT_EQ(ini.field("CurrentProject").toString(), "");

  // Prepared once: a second start finds it prepared and changes nothing.
  const QByteArray iniBytes = readFile(work.file("PROINI.DB"));
  ini.close();
  const auto again = mainform::prepareWorkingDirectory(work.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.value(), Preparation::AlreadyThere);
  EXPECT_EQ(readFile(work.file("PROINI.DB")), iniBytes);
}

// A directory holding any of the five tables, whole, damaged or in another
// case, is never written to.
TEST(PrepareWorkingDirectory, LeavesADirectoryWithAnyOfTheTablesAlone) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"proini.db", "not a table at all"},
      {"FILES.DB", ""},
      {"OBJTBL.DB", QByteArray(4096, '\xff')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempWorkDir work(TempWorkDir::Contents::Empty);
    writeFile(work.file(c.name), c.bytes);
    const auto prepared = mainform::prepareWorkingDirectory(work.path());
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared.value(), Preparation::AlreadyThere);
    EXPECT_EQ(entries(work.path()), QStringList({c.name}));
    EXPECT_EQ(readFile(work.file(c.name)), c.bytes);
  }
}

// Limits the size of any file this process writes, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  bool ok() const { return m_ok; }

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
  bool m_ok = false;
};

// All or nothing: a preparation that fails half way takes its tables away,
// so the next start tries again instead of finding a partial directory.
TEST(PrepareWorkingDirectory, AFailureHalfWayLeavesNoTableBehind) {
  // Room for PROINI.DB and PROJLIST.DB, the first two, not for OBJTBL.DB.
  TempWorkDir sizes(TempWorkDir::Contents::Delivered);
  const qint64 room = QFileInfo(sizes.file("OBJTBL.DB")).size() - 1;
  ASSERT_LE(QFileInfo(sizes.file("PROINI.DB")).size(), room);
  ASSERT_LE(QFileInfo(sizes.file("PROJLIST.DB")).size(), room);
  TempWorkDir work(TempWorkDir::Contents::Empty);
  writeFile(work.file("NOTES.TXT"), "kept");
  {
    FileSizeLimit limit{rlim_t(room)};
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(mainform::prepareWorkingDirectory(work.path()));
  }
  EXPECT_EQ(entries(work.path()), QStringList({"NOTES.TXT"}));
  // With room again the next start prepares it.
  const auto prepared = mainform::prepareWorkingDirectory(work.path());
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared.value(), Preparation::Prepared);
}

TEST(DefaultWorkingDirectory, IsTheCurrentDirectoryWhenItHoldsProini) {
  TempWorkDir work;  // made current, with the delivered tables
  QTemporaryDir data;
  ScopedEnv xdg("XDG_DATA_HOME", data.path().toUtf8());
  const auto chosen = mainform::defaultWorkingDirectory();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen.value(), QDir(work.path()).absolutePath());
  EXPECT_FALSE(QFileInfo::exists(data.filePath("vardeck")));
}

TEST(DefaultWorkingDirectory, IsTheUsersOwnOtherwiseMadeWhenMissing) {
  TempWorkDir elsewhere(TempWorkDir::Contents::Empty);
  writeFile(elsewhere.file("OBJTBL.DB"), "");  // without PROINI.DB it is not a working directory
  QTemporaryDir home;
  ScopedEnv homeVariable("HOME", home.path().toUtf8());
  {
    QTemporaryDir data;
    ScopedEnv xdg("XDG_DATA_HOME", data.path().toUtf8());
    const auto chosen = mainform::defaultWorkingDirectory();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen.value(), data.filePath("vardeck"));
    EXPECT_TRUE(QFileInfo(data.filePath("vardeck")).isDir());
  }
  ScopedEnv noXdg("XDG_DATA_HOME", {});
  const auto chosen = mainform::defaultWorkingDirectory();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen.value(), home.filePath(".local/share/vardeck"));
  EXPECT_TRUE(QFileInfo(chosen.value()).isDir());
}

}  // namespace

namespace {

TEST(PreparedMessage, ShowsTheHomeDirectoryAsATilde) {
  ScopedEnv home("HOME", "/home/ann");
  EXPECT_EQ(mainform::preparedMessage("/home/ann/.local/share/vardeck"),
            "Prepared ~/.local/share/vardeck");
  EXPECT_EQ(mainform::preparedMessage("/home/annex/work"), "Prepared /home/annex/work");
  EXPECT_EQ(mainform::preparedMessage("/srv/tables/"), "Prepared /srv/tables");
}

}  // namespace

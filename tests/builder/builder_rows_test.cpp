#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTime>

#include "host/tables/cursor.h"
#include "tests/builder/builder_session.h"

namespace {

QByteArray pictureOf(const QString& kind) {
  for (const TableRow& row : readRows("PICS.DB")) {
    if (at(row, "Extension").toString() == kind) return at(row, "Picture").toByteArray();
  }
  return {};
}

// ObjName -> ObjType of the catalogue's rows.
QMap<QString, QString> catalogue() {
  QMap<QString, QString> kinds;
  for (const TableRow& row : readRows("OBJTBL.DB"))
    kinds.insert(at(row, "ObjName").toString(), at(row, "ObjType").toString());
  return kinds;
}

TEST_F(BuilderTest, KindComesFromTheLastThreeCharactersExactly) {
  const struct {
    const char* name;
    const char* kind;  // "" when the file is not catalogued
  } files[] = {
      {"A.DB", "Tables"},    {"a.db", ""},         {"M.Db", ""},
      {"F.FSL", "Forms"},    {"XFSL", "Forms"},    {"FSL", "Forms"},
      {"f.fsl", ""},         {"R.RSL", "Reports"}, {"Q.QBE", "Queries"},
      {"B.DBF", "D-Tables"}, {"C.ADB", ""},        {"D.TX", ""},
      {"E.PX", ""},          {"DB", ""},           {"X", ""},
      {"NOTES.TXT", ""},     {"B.DB", "Tables"},
  };
  QStringList names;
  for (const auto& file : files) names << file.name;
  makeFiles(projectPath(), names);

  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  session.build({everyFile(), "Stock", "Ann", "Goods"});
  ASSERT_EQ(session.result(), "Complete") << shownBoxes(m_messages).join('\n').toStdString();

  const QMap<QString, QString> kinds = catalogue();
  int catalogued = 0;
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(kinds.value(file.name), QString(file.kind));
    if (*file.kind) ++catalogued;
  }
  EXPECT_EQ(kinds.size(), catalogued);
  for (const TableRow& row : readRows("OBJTBL.DB")) {
    SCOPED_TRACE(at(row, "ObjName").toString().toStdString());
    EXPECT_EQ(at(row, "Project").toString(), "Stock");
    EXPECT_EQ(at(row, "ObjDesc").toString(), "");
    const QByteArray picture = at(row, "ObjPic").toByteArray();
    EXPECT_FALSE(picture.isEmpty());
    EXPECT_EQ(picture, pictureOf(at(row, "ObjType").toString()));
  }
}

TEST_F(BuilderTest, DirectoryIsThePatternWithoutItsLastThreeCharacters) {
  ASSERT_TRUE(QDir(projectPath()).mkdir("st*ck"));
  makeFiles(projectPath(), {"A.DB"});
  makeFiles(projectPath() + "/st*ck", {"A.DB"});
  const struct {
    const char* name;
    QString pattern;
    QString stored;
  } cases[] = {
      {"directory and *.*", everyFile(), projectPath() + "/"},
      {"directory and *.DB", projectPath() + "/*.DB", projectPath() + "/*"},
      {"exactly *.*", "*.*", ""},
      {"* alone", "*", ""},
      {"a star only in a directory name", projectPath() + "/st*ck/A.DB",
       projectPath() + "/st*ck/A"},
  };
  int built = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    BuilderSession session;
    ASSERT_TRUE(session.isOpen());
    session.build({row.pattern, QString("Stock %1").arg(++built), "", ""});
    EXPECT_EQ(session.result(), "Complete") << shownBoxes(m_messages).join('\n').toStdString();
    const QList<TableRow> projects = readRows("PROJLIST.DB");
    ASSERT_EQ(projects.size(), built);
    EXPECT_EQ(at(projects.last(), "ProjDirectory").toString(), row.stored);
  }
}

TEST_F(BuilderTest, RegistersTheProjectAsTyped) {
  makeFiles(projectPath(), {"A.DB", "B.FSL"});
  const QString name = "Stock control for the north and south warehouses 1";
  ASSERT_EQ(name.size(), 50);
  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  session.type("fDirectory", everyFile());
  session.type("fProjectName", name);
  session.type("fProjectDesc", "Goods in and out");
  const QDate before = QDate::currentDate();
  session.press("butBuild");
  const QDate after = QDate::currentDate();
  ASSERT_EQ(session.result(), "Complete") << shownBoxes(m_messages).join('\n').toStdString();

  const QList<TableRow> projects = readRows("PROJLIST.DB");
  ASSERT_EQ(projects.size(), 1);
  const TableRow& project = projects.first();
  EXPECT_EQ(at(project, "Project").toString(), name);
  EXPECT_EQ(at(project, "ProjectDesc").toString(), "Goods in and out");
  EXPECT_EQ(at(project, "ProjDirectory").toString(), projectPath() + "/");
  EXPECT_EQ(at(project, "UserName").toString(), "");
  const QDate date = at(project, "Date").toDate();
  EXPECT_TRUE(date == before || date == after) << date.toString().toStdString();
  const QString time = at(project, "Time").toString();
  EXPECT_FALSE(time.isEmpty());
  EXPECT_LE(time.size(), 25);
  const QLocale locale;
  EXPECT_TRUE(locale.toTime(time, QLocale::ShortFormat).isValid() ||
              locale.toTime(time, QLocale::LongFormat).isValid())
      << time.toStdString();

  const QList<TableRow> objects = readRows("OBJTBL.DB");
  ASSERT_EQ(objects.size(), 2);
  for (const TableRow& object : objects) EXPECT_EQ(at(object, "Project").toString(), name);
}

TEST_F(BuilderTest, BuildingTwiceAddsAProjectRowAndNoCatalogueRow) {
  makeFiles(projectPath(), {"A.DB", "B.FSL", "C.RSL", "NOTES.TXT"});
  for (int build = 1; build <= 2; ++build) {
    SCOPED_TRACE(build);
    BuilderSession session;
    ASSERT_TRUE(session.isOpen());
    session.build({everyFile(), "Stock", "Ann", "Goods"});
    EXPECT_EQ(session.result(), "Complete");
    EXPECT_EQ(shownBoxes(m_messages), QStringList{});
    EXPECT_EQ(readRows("PROJLIST.DB").size(), build);
    EXPECT_EQ(catalogue().keys(), QStringList({"A.DB", "B.FSL", "C.RSL"}));
  }
}

TEST_F(BuilderTest, ARefusedDuplicateIsSkippedAndTheBuildGoesOn) {
  makeFiles(projectPath(), {"B.DB"});
  {
    BuilderSession session;
    session.build({everyFile(), "Stock", "", ""});
    ASSERT_EQ(session.result(), "Complete");
  }
  makeFiles(projectPath(), {"A.DB", "C.DB"});
  BuilderSession session;
  session.build({everyFile(), "Stock", "", ""});
  EXPECT_EQ(session.result(), "Complete");
  EXPECT_EQ(shownBoxes(m_messages), QStringList{});
  EXPECT_EQ(catalogue().keys(), QStringList({"A.DB", "B.DB", "C.DB"}));
}

TEST_F(BuilderTest, ANameLongerThanTheCatalogueHoldsIsSkippedAndTheRestBuiltWhole) {
  const QString fits = QString(46, 'F') + ".DB";     // 49 characters
  const QString longest = QString(47, 'L') + ".DB";  // 50: the most ObjName holds
  const QString tooLong = QString(48, 'T') + ".DB";  // 51
  const QString farTooLong = QString(200, 'X') + ".FSL";
  makeFiles(projectPath(), {fits, longest, tooLong, farTooLong, "A.RSL"});
  BuilderSession session;
  session.build({everyFile(), "Stock", "", ""});
  EXPECT_EQ(session.result(), "Complete");
  EXPECT_EQ(catalogue().keys(), QStringList({"A.RSL", fits, longest}));
  EXPECT_EQ(readRows("PROJLIST.DB").size(), 1);
  // Told once, at the end, which names and why.
  const QStringList boxes = shownBoxes(m_messages);
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_TRUE(boxes[0].startsWith("information Warning: ")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains("longer than the 50 characters")) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(tooLong));
  EXPECT_TRUE(boxes[0].contains(farTooLong));
  EXPECT_FALSE(boxes[0].contains(longest));
}

// Names whose bytes are no text (Latin-1 bytes on a UTF-8 system) would
// come out as one and the same name that opens no file: they are skipped,
// and the user is told which, with their odd bytes shown.
TEST_F(BuilderTest, NamesThatAreNoTextAreSkippedAndTold) {
  makeFiles(projectPath(), {"GOOD.DB"});
  for (const char* name : {"BAD\xff.DB", "BAD\xfe.DB", "CAF\xc9.FSL"}) {
    const QByteArray path = QFile::encodeName(projectPath()) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  BuilderSession session;
  session.build({everyFile(), "Stock", "", ""});
  EXPECT_EQ(session.result(), "Complete");
  EXPECT_EQ(catalogue().keys(), QStringList({"GOOD.DB"}));
  const QStringList boxes = shownBoxes(m_messages);
  ASSERT_EQ(boxes.size(), 1) << boxes.join("\n").toStdString();
  EXPECT_TRUE(boxes[0].startsWith("information Warning: ")) << boxes[0].toStdString();
  for (const char* shown : {"BAD\\xFF.DB", "BAD\\xFE.DB", "CAF\\xC9.FSL"})
    EXPECT_TRUE(boxes[0].contains(QLatin1String(shown))) << boxes[0].toStdString();
}

TEST_F(BuilderTest, AnEmptyListingRegistersTheProjectAlone) {
  BuilderSession session;
  ASSERT_TRUE(session.isOpen());
  session.build({everyFile(), "Stock", "", ""});
  EXPECT_EQ(session.result(), "Complete");
  EXPECT_EQ(readRows("PROJLIST.DB").size(), 1);
  EXPECT_TRUE(readRows("OBJTBL.DB").isEmpty());
}

TEST_F(BuilderTest, PicturesAreCopiedByValue) {
  makeFiles(projectPath(), {"A.DB"});
  const QByteArray delivered = pictureOf("Tables");
  ASSERT_FALSE(delivered.isEmpty());
  BuilderSession session;
  session.build({everyFile(), "Stock", "", ""});
  ASSERT_EQ(session.result(), "Complete");

  host::TableCursor pics;
  ASSERT_TRUE(pics.open("PICS.DB"));
  ASSERT_TRUE(pics.locate("Extension", "Tables"));
  ASSERT_TRUE(pics.edit());
  ASSERT_TRUE(pics.setField("Picture", QByteArray("not the delivered picture")));
  ASSERT_TRUE(pics.endEdit());
  ASSERT_TRUE(pics.close());

  const QList<TableRow> objects = readRows("OBJTBL.DB");
  ASSERT_EQ(objects.size(), 1);
  EXPECT_EQ(at(objects.first(), "ObjPic").toByteArray(), delivered);
}

// Takes the Queries row out of PICS.DB; `first` gets the picture of the
// row the table then starts with.
void removeQueriesPicture(QByteArray& first) {
  host::TableCursor pics;
  ASSERT_TRUE(pics.open("PICS.DB"));
  ASSERT_TRUE(pics.locate("Extension", "Queries"));
  ASSERT_TRUE(pics.edit());
  ASSERT_TRUE(pics.deleteRecord());
  ASSERT_TRUE(pics.endEdit());
  ASSERT_TRUE(pics.home());
  first = pics.field("Picture").toByteArray();
  ASSERT_TRUE(pics.close());
}

TEST_F(BuilderTest, AKindWithoutAPictureTakesTheRowTheSearchLeftStanding) {
  QByteArray first;
  ASSERT_NO_FATAL_FAILURE(removeQueriesPicture(first));
  makeFiles(projectPath(), {"Q.QBE"});
  BuilderSession session;
  session.build({everyFile(), "Stock", "", ""});
  ASSERT_EQ(session.result(), "Complete");
  const QList<TableRow> objects = readRows("OBJTBL.DB");
  ASSERT_EQ(objects.size(), 1);
  EXPECT_EQ(at(objects.first(), "ObjType").toString(), "Queries");
  EXPECT_EQ(at(objects.first(), "ObjPic").toByteArray(), first);
}

// With one kind's picture gone, each of its objects takes the picture of the
// last object before it, in listing order, whose kind has one: what the
// search leaves, however often each kind comes.
TEST_F(BuilderTest, AKindWithoutAPictureFollowsTheListingOrder) {
  QByteArray standing;
  ASSERT_NO_FATAL_FAILURE(removeQueriesPicture(standing));
  makeFiles(projectPath(), {"A.DB", "B.QBE", "C.FSL", "D.QBE", "E.DB", "F.QBE", "G.RSL", "H.QBE",
                            "I.FSL", "J.QBE"});
  BuilderSession session;
  session.build({everyFile(), "Stock", "", ""});
  ASSERT_EQ(session.result(), "Complete");
  QMap<QString, QByteArray> pictures;
  QMap<QString, QString> kinds;
  for (const TableRow& row : readRows("OBJTBL.DB")) {
    pictures.insert(at(row, "ObjName").toString(), at(row, "ObjPic").toByteArray());
    kinds.insert(at(row, "ObjName").toString(), at(row, "ObjType").toString());
  }
  ASSERT_EQ(pictures.size(), 10);
  for (const TableRow& listed : readRows("FILES.DB")) {
    const QString name = at(listed, "Name").toString();
    SCOPED_TRACE(name.toStdString());
    if (kinds.value(name) != "Queries") standing = pictureOf(kinds.value(name));
    EXPECT_EQ(pictures.value(name), standing);
  }
}

}  // namespace

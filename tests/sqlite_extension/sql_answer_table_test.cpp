// A saved SQL file's answer line: `vardeck sql -f` writes the answer as a
// Paradox table where the line names it, read back by pxlib, the fields a
// column reads from a table keeping that field's type and values.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <paradox.h>

#include "paradox/paradox_writer.h"
#include "tests/paradox/pxlib_oracle.h"

namespace {

class SqlAnswerTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("priv"));
    host::TableDef def;
    def.fields = {{"Id", host::FieldType::Long, 0},
                  {"Item", host::FieldType::Alpha, 12},
                  {"Price", host::FieldType::Money, 0},
                  {"Since", host::FieldType::Date, 0},
                  {"Sold", host::FieldType::Logical, 0}};
    def.keyFields = 1;
    QList<QVariantList> rows;
    for (int i = 1; i <= 30; ++i)
      rows << QVariantList{i, QStringLiteral("item %1").arg(i), i * 1.25,
                           QDate(2020, 1, 1).addDays(i), i % 2 == 0};
    ASSERT_TRUE(host::paradox::writeTable(m_dir.filePath("STOCK.DB"), def, rows));
  }

  // Runs `vardeck sql -f` on a file of `text` in the folder, with `more`
  // after; the exit status, and the error output in `err`.
  int run(const QString& text, const QStringList& more = {}, QString* err = nullptr,
          QByteArray* out = nullptr) {
    const QString path = m_dir.filePath("Q.SQL");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    QProcess sql;
    sql.setStandardInputFile(QProcess::nullDevice());
    sql.start(QStringLiteral(VARDECK_PROGRAM),
              QStringList{"sql", "-f", path, "--priv", m_dir.filePath("priv")} + more);
    EXPECT_TRUE(sql.waitForFinished(60000));
    if (err) *err = QString::fromUtf8(sql.readAllStandardError());
    if (out) *out = sql.readAllStandardOutput();
    return sql.exitCode();
  }

  QByteArray digest(const QString& name) const {
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
               : QByteArray();
  }

  QTemporaryDir m_dir;
};

TEST_F(SqlAnswerTable, TheAnswerLineWritesAParadoxTableWhereItSays) {
  QString err;
  QByteArray out;
  ASSERT_EQ(run("ANSWER: :PRIV:ANSWER.DB\n"
                "SELECT Id, Item, Price, Since, Sold, Price * 2 AS Twice, Item || '!' AS Shout,\n"
                "  Id * 10 AS Tens FROM STOCK WHERE Id <= 3 ORDER BY Id DESC\n",
                {}, &err, &out),
            0)
      << err.toStdString();
  EXPECT_TRUE(out.isEmpty()) << "nothing is printed: the answer went where the file says";
  auto px = PxTable::open(m_dir.filePath("priv/ANSWER.DB"));
  ASSERT_NE(px, nullptr);
  ASSERT_EQ(px->records(), 3);
  struct Field {
    const char* name;
    int type;
    int length;
  } const fields[] = {{"Id", pxfLong, 4},      {"Item", pxfAlpha, 12},  {"Price", pxfCurrency, 8},
                      {"Since", pxfDate, 4},   {"Sold", pxfLogical, 1}, {"Twice", pxfNumber, 8},
                      {"Shout", pxfAlpha, 255}, {"Tens", pxfLong, 4}};
  ASSERT_EQ(px->fields().size(), int(std::size(fields)));
  for (int f = 0; f < px->fields().size(); ++f) {
    SCOPED_TRACE(fields[f].name);
    EXPECT_EQ(px->fields()[f].name, fields[f].name);
    EXPECT_EQ(px->fields()[f].type, fields[f].type);
    EXPECT_EQ(px->fields()[f].length, fields[f].length);
  }
  for (int r = 0; r < 3; ++r) {
    const int id = 3 - r;
    SCOPED_TRACE(id);
    EXPECT_EQ(px->value(r, 0).toInt(), id);
    EXPECT_EQ(px->value(r, 1).toByteArray(), QStringLiteral("item %1").arg(id).toLatin1());
    EXPECT_DOUBLE_EQ(px->value(r, 2).toDouble(), id * 1.25);
    // pxlib gives a date as its day number from 1 January of year 1.
    EXPECT_EQ(px->value(r, 3).toInt(), QDate(1, 1, 1).daysTo(QDate(2020, 1, 1).addDays(id)) + 1);
    EXPECT_EQ(px->value(r, 4).toBool(), id % 2 == 0);
    EXPECT_DOUBLE_EQ(px->value(r, 5).toDouble(), id * 2.5);
    EXPECT_EQ(px->value(r, 6).toByteArray(), QStringLiteral("item %1!").arg(id).toLatin1());
    EXPECT_EQ(px->value(r, 7).toInt(), id * 10);
  }

  // A name alone goes into the tables' folder; a second run replaces it.
  for (const char* where : {"1", "5"}) {
    ASSERT_EQ(run(QStringLiteral("ANSWER: few\nSELECT Id FROM STOCK WHERE Id <= %1").arg(where),
                  {}, &err),
              0)
        << err.toStdString();
    px = PxTable::open(m_dir.filePath("few.DB"));
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->records(), QByteArray(where).toInt());
  }
  // -o still writes elsewhere, and no table.
  ASSERT_EQ(run("ANSWER: OTHER.DB\nSELECT Id FROM STOCK WHERE Id = 2", {"-o", "-"}, &err, &out), 0)
      << err.toStdString();
  EXPECT_EQ(out, "Id\r\n2\r\n");
  EXPECT_FALSE(QFile::exists(m_dir.filePath("OTHER.DB")));
}

TEST_F(SqlAnswerTable, AnAnswerThatCannotBeWrittenLeavesEveryFileAsItWas) {
  const QByteArray stock = digest("STOCK.DB");
  struct Case {
    const char* text;
    const char* says;
  } const cases[] = {
      {"ANSWER: STOCK.DB\nSELECT Id FROM STOCK", "the query reads that table"},
      {"ANSWER: :PRIV:A.DB\nSELECT printf('%300s', Item) AS Wide FROM STOCK",
       "Row 1, column Wide: a text of 300 characters, longer than an Alpha field holds"},
      {"ANSWER: :PRIV:A.DB\nSELECT 4000000000 AS Big FROM STOCK", "past what a Long field holds"},
      {"ANSWER: :PRIV:A.DB\nSELECT Id FROM STOCK;\nSELECT Item FROM STOCK", "only one answer"},
      {"ANSWER: :NOWHERE:A.DB\nSELECT Id FROM STOCK", "Line 1"},
      {"ANSWER: ../A.DB\nSELECT Id FROM STOCK", "is not a table's name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString err;
    EXPECT_NE(run(c.text, {}, &err), 0);
    EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
    EXPECT_EQ(digest("STOCK.DB"), stock);
    EXPECT_TRUE(QDir(m_dir.filePath("priv")).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(m_dir.filePath("priv")).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"Q.SQL", "STOCK.DB", "STOCK.PX"}));
  }
}

}  // namespace

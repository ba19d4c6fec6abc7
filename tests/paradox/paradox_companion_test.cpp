#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"

using host::FieldType;
using host::Status;
using host::TableDef;
namespace px = host::paradox;

namespace {

// A table with a memo too long for its record, so the value needs the .MB.
void writeNotes(const QString& path) {
  const TableDef def{"notes.db", {{"Id", FieldType::Long, 0}, {"Text", FieldType::Memo, 10}}, 0};
  const QList<QVariantList> rows = {{1, QString("kept in the blob file ").repeated(20)}};
  ASSERT_TRUE(px::writeTable(path, def, rows).isOk());
}

QString onlyBlobFile(const QDir& dir) {
  const QStringList blobs = dir.entryList({"*.mb"}, QDir::Files);
  return blobs.size() == 1 ? dir.filePath(blobs.first()) : QString();
}

}  // namespace

TEST(ParadoxCompanionFile, TheBlobFileIsFoundUnderEachCaseOfItsName) {
  struct Case {
    const char* table;
    const char* blobs;
  };
  const Case cases[] = {
      {"notes.db", "notes.mb"}, {"notes.db", "notes.MB"}, {"notes.db", "notes.Mb"},
      {"notes.db", "notes.mB"}, {"notes.db", "NOTES.MB"}, {"NOTES.DB", "notes.mb"},
      {"Notes.db", "NOTES.mb"}, {"Notes.DB", "notes.MB"}, {"NOTES.DB", "NOTES.MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " beside " + c.blobs);
    QTemporaryDir dir;
    const QString table = dir.filePath(c.table);
    writeNotes(table);
    const QString written = onlyBlobFile(QDir(dir.path()));
    ASSERT_FALSE(written.isEmpty());
    const QString blobs = dir.filePath(c.blobs);
    if (written != blobs) {
      ASSERT_TRUE(QFile::rename(written, blobs));
    }
    EXPECT_EQ(px::blobFilePath(table), blobs);
    auto opened = px::ParadoxTable::open(table);
    ASSERT_TRUE(opened) << opened.status().message().toStdString();
    auto row = (*opened)->row(0);
    ASSERT_TRUE(row) << row.status().message().toStdString();
    EXPECT_TRUE(row->at(1).toString().startsWith("kept in the blob file"));
  }
}

TEST(ParadoxCompanionFile, NoBlobFileIsFoundWhenNoneIsThere) {
  QTemporaryDir dir;
  const QString table = dir.filePath("notes.db");
  writeNotes(table);
  ASSERT_TRUE(QFile::remove(onlyBlobFile(QDir(dir.path()))));
  // Names that only look alike, and a folder with the very name, are not it.
  for (const char* decoy : {"notes.mb.bak", "notes2.mb", "otes.mb", "notes.db.mb"}) {
    QFile file(dir.filePath(decoy));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir("notes.MB"));
  EXPECT_EQ(px::blobFilePath(table), QString());
  auto opened = px::ParadoxTable::open(table);
  ASSERT_TRUE(opened) << "a missing blob file fails only the values that need it";
  auto row = (*opened)->row(0);
  ASSERT_TRUE(row) << row.status().message().toStdString();
  ASSERT_TRUE(host::isUnreadable(row->at(1)));
  const QString reason = row->at(1).value<host::UnreadableValue>().reason;
  EXPECT_TRUE(reason.contains("notes.MB) is missing")) << reason.toStdString();
  EXPECT_TRUE((*opened)->info().notice.contains("notes.MB) is missing"));
}

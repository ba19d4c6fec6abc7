#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

#include "paradox/paradox_format.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/work_dir.h"

// What tests of posts share: which file a post left in place, the change
// asked for, and what the verify found.
inline ino_t inodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

inline host::paradox::RowChange change(host::paradox::RowChange::Kind kind, qint64 row,
                                       const QVariantList& values = {}) {
  host::paradox::RowChange c;
  c.kind = kind;
  c.row = row;
  c.values = values;
  return c;
}

inline QVariantList with(QVariantList row, int field, const QVariant& value) {
  row[field] = value;
  return row;
}

// WIDE.DB in `dir`: 40,000 rows keyed on 250-byte codes, so that its index
// has five levels of 7 entries to a 2 KB block and the root's first entry
// has more rows below it than its count can say.
inline const host::TableDef kWide{
    "WIDE.DB", {{"Code", host::FieldType::Alpha, 250}, {"Id", host::FieldType::Long, 0}}, 1};

inline QList<QVariantList> writeWide(const QString& dir) {
  QList<QVariantList> rows;
  for (int i = 0; i < 40000; ++i)
    rows << QVariantList{QStringLiteral("%1").arg(i, 6, 10, QChar('0')), i};
  EXPECT_TRUE(host::paradox::writeTable(dir + QStringLiteral("/WIDE.DB"), kWide, rows));
  return rows;
}

inline std::string findingsOf(const host::paradox::VerifyReport& report) {
  QStringList texts{report.summary()};
  for (const host::paradox::Finding& f : report.findings.kept()) texts << f.text();
  return texts.join("; ").toStdString();
}

// Copies the fixture table `relative` and every file of its family.
inline QString copyFamily(const QString& relative, const QString& dir) {
  const QFileInfo table(fixturesDir() + "/paradox/" + relative);
  for (const QFileInfo& file : table.absoluteDir().entryInfoList(QDir::Files)) {
    if (file.completeBaseName() == table.completeBaseName()) {
      EXPECT_TRUE(QFile::copy(file.absoluteFilePath(), dir + "/" + file.fileName()));
    }
  }
  return dir + "/" + table.fileName();
}

inline QString baseOf(const host::TableDef& table) {
  return QFileInfo(table.name).completeBaseName();
}

// A secondary index on `fields` of `table` (keyed by its first field, with
// `perBlock` rows to a block), laid out as Paradox lays one out: the fields,
// the key and the table block of each row (rows in key order), and its
// tree. `suffix` names it ("02", "G0"); `key` encrypts it when not 0.
inline void writeIndex(const QString& dir, const host::TableDef& table, int perBlock,
                       const QList<QVariantList>& rows, const QList<int>& fields,
                       const QString& suffix, quint32 key = 0) {
  const QString base = dir + "/" + baseOf(table);
  host::TableDef def{baseOf(table) + ".X" + suffix, {}, 0};
  QList<int> numbers;
  for (int f : fields) {
    def.fields << table.fields[f];
    numbers << f + 1;
  }
  def.fields << table.fields[0] << host::FieldDef{"Blk Num", host::FieldType::Short, 0};
  numbers << 1 << int(def.fields.size());
  def.keyFields = int(def.fields.size()) - 1;
  QList<QVariantList> records;
  for (int r = 0; r < rows.size(); ++r) {
    QVariantList record;
    for (int f : fields) record << rows[r][f];
    records << (record << rows[r][0] << r / perBlock + 1);
  }
  QTemporaryDir scratch;
  host::paradox::WriteOptions options;
  options.encryptionKey = key;
  ASSERT_TRUE(host::paradox::writeTable(scratch.filePath("T.DB"), def, {}, options));
  options.headerTemplate = readFile(scratch.filePath("T.DB"));
  options.indexHeaderTemplate = readFile(scratch.filePath("T.PX"));
  const bool composite = suffix.startsWith('G');
  options.headerTemplate[0x04] = char(composite ? host::paradox::kIncrementingCompositeData
                                                : host::paradox::kIncrementingSecondaryData);
  options.indexHeaderTemplate[0x04] =
      char(composite ? host::paradox::kCompositeIndex : host::paradox::kSecondaryIndex);
  options.indexPath = base + ".Y" + suffix;
  options.fieldNumbers = numbers;
  ASSERT_TRUE(host::paradox::writeTable(base + ".X" + suffix, def, records, options));
}

#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <string>

#include "host/tables/paradox/paradox_rewrite.h"
#include "host/tables/paradox/paradox_verify.h"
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

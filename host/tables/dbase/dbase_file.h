#pragma once

#include <QFile>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "host/tables/dbase/dbase_header.h"
#include "host/tables/dbase/dbase_memo.h"
#include "host/tables/dbase/dbase_values.h"
#include "paradox/code_page.h"
#include "paradox/foreign_table.h"

namespace host::dbase {

// A dBASE or FoxPro table opened for reading, with what a writer of it
// needs beside its rows: the header, which record holds a row, the
// records' bytes and their decoding.
class DbaseFile : public ForeignTable {
 public:
  // Opens the table at `path` read-only, its text in `options.codePage`,
  // else the one its language driver, a .CPG file or its text names.
  static Result<std::unique_ptr<DbaseFile>> open(const QString& path,
                                                 const ForeignOpenOptions& options = {});

  const TableDef& definition() const override { return m_definition; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_info.rows; }
  Result<QVariantList> row(qint64 index) override;

  const Header& header() const { return m_header; }
  const paradox::CodePage& codePage() const { return m_codePage; }
  const RecordDecoder& decoder() const { return *m_decoder; }
  MemoFile* memo() const { return m_memo.get(); }
  // Why memo values cannot be read; empty when they can (or there are none).
  const QString& memoMissing() const { return m_memoMissing; }
  // The record that holds row `row`: itself when deleted records are shown,
  // else `row` plus the deleted records before it.
  qint64 recordOfRow(qint64 row) const;
  // The stored bytes of record `record` (0-based), valid until the next call.
  Result<const char*> recordBytes(qint64 record);

 private:
  DbaseFile(const QString& path, Header header, int codePage, bool withDeleted);
  Status load();
  Status findDeleted();

  QString m_name;
  QFile m_file;
  Header m_header;
  paradox::CodePage m_codePage;
  bool m_withDeleted;
  std::unique_ptr<MemoFile> m_memo;
  QString m_memoMissing;
  std::optional<RecordDecoder> m_decoder;
  std::vector<qint64> m_deleted;  // record numbers, ascending
  TableDef m_definition;
  ForeignTableInfo m_info;
  QByteArray m_chunk;
  qint64 m_chunkFirst = 0;
  qint64 m_chunkRecords = 0;
};

}  // namespace host::dbase

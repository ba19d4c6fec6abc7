#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryFile>
#include <QVariantList>
#include <memory>

#include "paradox/foreign_table.h"

namespace host::query {

// Rows appended one after another and read back by their numbers: held in
// memory up to a budget of bytes, then written on to a temporary file (named
// as the program's temporary files are, and removed with the rows), so that
// a join's combinations or an answer cost bounded memory whatever their
// count. Reads come after the last append and finish().
class SpilledRows : public ForeignTable {
 public:
  SpilledRows(TableDef def, ForeignTableInfo info, qint64 memoryBudget);

  Status append(const QVariantList& row) { return append(QVariantList(row)); }
  Status append(QVariantList&& row);
  // Writes out what the file still waits for; the rows are then read.
  Status finish();
  // The fields, once the rows tell what they are.
  void setDefinition(TableDef def) { m_def = std::move(def); }
  // Whether the rows went on to the file.
  bool spilled() const { return m_file != nullptr; }

  const TableDef& definition() const override { return m_def; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_count; }
  Result<QVariantList> row(qint64 index) override;
  // The rows held in memory, taken out, when they did not spill.
  QList<QVariantList> takeHeld() { return std::exchange(m_held, {}); }

 private:
  Status spill();
  Status writePending();
  // Makes the window hold `count` bytes from `at`.
  Status readAt(qint64 at, qint64 count, bool inOrder);

  TableDef m_def;
  ForeignTableInfo m_info;
  qint64 m_budget;
  qint64 m_buffer;  // the bytes written or read at once
  qint64 m_count = 0;
  QList<QVariantList> m_held;  // while within the budget
  qint64 m_heldBytes = 0;
  std::unique_ptr<QTemporaryFile> m_file;
  QList<qint64> m_marks;  // the places of rows 0, kRowsApart, 2 kRowsApart ... in the file
  QByteArray m_pending;   // written rows not yet in the file
  qint64 m_written = 0;   // the bytes in the file
  // The part of the file read last, for reads in order, and the row that
  // follows the one read last, with its place.
  QByteArray m_window;
  qint64 m_windowAt = -1;
  qint64 m_next = 0;
  qint64 m_nextAt = 0;
};

// About how many bytes of memory `row` takes.
qint64 bytesOf(const QVariantList& row);

}  // namespace host::query

#pragma once

#include <QFile>
#include <QTemporaryFile>
#include <memory>

#include "paradox/status.h"

namespace host {

// Which rows of a table a view shows, in its order: a list of row numbers
// kept in a temporary file mapped into memory, so a view of millions of rows
// costs the process no more than the pages it reads.
class RowMap {
 public:
  // Collects row numbers, then finish() maps them.
  class Writer {
   public:
    Writer();
    Status add(qint64 row);
    Result<std::shared_ptr<const RowMap>> finish();

   private:
    Status flush();
    std::unique_ptr<QTemporaryFile> m_file;
    QList<qint64> m_buffer;
    qint64 m_count = 0;
    Status m_status;
  };

  qint64 size() const { return m_count; }
  qint64 at(qint64 index) const { return m_rows[index]; }

 private:
  RowMap() = default;
  std::unique_ptr<QTemporaryFile> m_file;
  const qint64* m_rows = nullptr;
  qint64 m_count = 0;
};

}  // namespace host

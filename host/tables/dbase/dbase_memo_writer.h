#pragma once

#include <QFile>
#include <QString>

#include "host/tables/dbase/dbase_memo.h"
#include "paradox/status.h"

namespace host::dbase {

// Writes a new memo file value by value, straight to disk, in the layout
// and block size asked for; finish() writes its header.
class MemoWriter {
 public:
  MemoWriter(const QString& path, MemoLayout layout, int blockSize);

  Status open();
  // Appends `value` of a field of `fieldType` ('M', 'G', 'P', 'B'); answers
  // the block it starts at.
  Result<quint32> add(const QByteArray& value, char fieldType);
  // Writes the header with the next free block and makes the file durable.
  Status finish();

 private:
  Status failed() const;

  QFile m_file;
  MemoLayout m_layout;
  int m_blockSize;
  quint32 m_next = 1;
};

}  // namespace host::dbase

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

#include "host/tables/dbase/dbase_header.h"
#include "paradox/status.h"

namespace host::dbase {

// How a memo file lays out its values: ended by 0x1A (dBASE III), with a
// head giving their length (dBASE IV and 7), or typed with their length
// (FoxPro's .FPT, big-endian).
enum class MemoLayout { Terminated, LengthPrefixed, Typed };

// The layout a table's memo file has by the table's version.
MemoLayout memoLayoutOf(const Header& header);

// The memo file beside a table: a dBASE III .DBT (values ended by 0x1A), a
// dBASE IV or 7 .DBT (blocks that give their length) or a FoxPro .FPT
// (typed blocks of a size its header gives). A value never reads past the
// file's end, whatever its block or length claims.
class MemoFile {
 public:
  // The memo file of the table at `tablePath`; NotFound when there is none.
  static Result<std::unique_ptr<MemoFile>> open(const QString& tablePath, const Header& header);

  const QString& path() const { return m_path; }
  MemoLayout layout() const { return m_layout; }
  int blockSize() const { return m_blockSize; }
  // The block a new value goes into: the header's next free one, or the
  // first past the file's end when the header points into values.
  quint32 nextFree() const;
  // The value that starts at `block`, Damaged with the reason when it
  // cannot be read whole.
  Result<QByteArray> read(quint32 block);

 private:
  MemoFile(const QString& path, MemoLayout layout, int blockSize, qint64 size, quint32 next);
  Result<QByteArray> readTerminated(qint64 at);

  QString m_path;
  QFile m_file;
  MemoLayout m_layout;
  int m_blockSize;
  qint64 m_size;
  quint32 m_next;
};

// A value as `layout` stores it from the start of a block, padded to whole
// blocks of `blockSize`: ended by 0x1A, or after a head giving its length
// (and, in an .FPT, the type of `fieldType`'s values).
QByteArray memoBlocks(MemoLayout layout, int blockSize, const QByteArray& value, char fieldType);

}  // namespace host::dbase

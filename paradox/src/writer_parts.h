// The parts of the writer its files share: the levels' constants, each
// field's layout in the record, the header's pieces and the encoding of
// values. Not for use beyond the writer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "paradox/code_page.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_writer.h"
#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host::paradox {

namespace writer {

constexpr quint8 kVersion7 = 12;
constexpr quint8 kVersion4 = 5;   // the first with the data header and the newer field types
constexpr quint8 kVersion5 = 10;  // the first with Long, Time, Logical, BCD ...
constexpr int kHeaderUnit = 0x800;

struct Layout {
  quint8 code;
  int size;
  int decimals;
  int offset;
  FieldType type;
};

// Header layout (header_layout.cpp).
int tableNameLength(quint8 version);
bool hasDataHeader(quint8 version);
// The level that first had `type`: 3.0 for A N $ D S, 4.x for the blobs,
// 5.x for the rest.
quint8 firstVersionOf(FieldType type);
// The smallest block of `first` KB or more that holds a record, as a
// template's block size is kept when the rows still fit.
int blockKbFor(int recordSize, int first);
int largestBlockKb(quint8 version);
// The bytes of a header that a fresh file starts from: the version and
// sort order; the rest of it the writer sets.
QByteArray freshHeader(int size, quint8 fileType, quint8 version);
// A template grown or cut to `size` bytes.
QByteArray fromTemplate(const QByteArray& templateBytes, int size);
bool templateEncrypted(const QByteArray& header);
// The counts (0x00..0x57) that tables and indexes share.
void putCommonHeader(char* h, const Header& s, int fieldCount, int keyFields);
// What follows a template's field numbers: the sort order's name and, for
// a named secondary index, its name. Empty for a header that has none.
QByteArray templateTail(const QByteArray& h);
// The table name a template holds (the name the file was made with).
QByteArray templateTableName(const QByteArray& h, bool indexFile);

// Value encoding (value_encoding.cpp).
quint8 codeOf(FieldType type);
Result<int> sizeOf(const FieldDef& f);
Status lacks(const CodePage& codePage, const QString& name, QChar missing);
// A value of a field that lives in the record, never NULL.
Status encodeScalar(const Layout& l, const QVariant& v, char* p, const CodePage& codePage,
                    const QString& name, qint32& autoValue);
// A graphic as the .MB keeps it: after a tag and the image's length.
QByteArray taggedGraphic(const QByteArray& image);
// A blob value's bytes: a memo given as text in the code page.
Result<QByteArray> blobValueBytes(FieldType type, const QVariant& v, const CodePage& codePage,
                                  const QString& name);
// Puts the start of a blob's bytes and their length in its field; true when
// that is the whole value, which then needs nothing in the .MB.
bool putBlobLeader(const Layout& l, const QByteArray& bytes, char* field);

}  // namespace writer

struct TableWriter::Impl {
  QString path;
  QString blobPath;
  QString indexPath;
  TableDef def;
  WriteOptions options;
  quint8 version = writer::kVersion7;
  quint8 fileType = kUnkeyedTable;
  std::unique_ptr<CodePage> codePage;
  std::vector<writer::Layout> layout;
  Header stats;
  int keySize = 0;
  int perBlock = 0;
  QFile table;
  QFile blobs;
  bool hasBlobs = false;
  int blobBlocks = 0;
  // Blocks gathered to be written in one call: the full ones not yet
  // written, then the one being filled. The last full one stays until the
  // next is full, so that it can point to it.
  QByteArray run;
  int runBlocks = 0;  // how many the run holds
  int runFull = 0;    // full blocks in it
  int rowsInBlock = 0;
  struct Span {
    int offset;
    int size;
  };
  std::vector<Span> alphaSpans;    // fields whose bytes past the text are zeroed
  std::vector<int> autoIncFields;  // layout entries that number the rows
  QByteArray lastKey;
  struct IndexEntry {
    QByteArray key;
    int block;
    int rows;
  };
  std::vector<IndexEntry> leaves;
  QStringList leftOut;  // of the row encoded last
  bool finished = false;

  // The files are opened unbuffered (the writer gathers whole blocks), so
  // the call that failed was the system's, and its errno says why ("No space
  // left on device"), where Qt's own text says "Unknown error".
  Status ioError(const QFile& file) const {
    const int why = errno;
    return Status::error(
        Status::Code::IoError,
        QStringLiteral("%1 cannot be written: %2.")
            .arg(file.fileName(),
                 why != 0 ? QString::fromLocal8Bit(std::strerror(why)) : file.errorString()));
  }

  // Whether the next row would need a block past the last one the file's
  // header can count, or, in a keyed table, its index entry can name (in
  // 16 signed bits).
  bool full() const {
    return rowsInBlock == 0 && stats.fileBlocks >= (def.keyFields > 0 ? 0x7FFF : 0xFFFF - 1);
  }
  int neededHeaderSize() const;
  QByteArray tableHeader() const;
  char* filling() { return run.data() + qsizetype(runFull) * stats.blockSize; }
  Status writeBlock();
  // Writes the first `count` full blocks of the run.
  Status writeRun(int count);
  Result<QByteArray> encode(const QVariantList& row);
  // Puts an encoded record into the block being filled, after the key
  // before it.
  Status put(const char* record);
  // Whether a stored record copied into the block may stay there: its
  // AutoInc numbered (counted on from), its key after `before`'s (the
  // record before it in the block, or null for the last one put).
  Status storedFits(const char* record, const char* before);
  Status keyAfter(const char* record, const char* before) const;
  Status putBlob(const writer::Layout& l, const QByteArray& bytes, char* field,
                 const QString& name);
  Status writeIndex();
  void removeFiles() {
    table.close();
    blobs.close();
    QFile::remove(path);
    if (hasBlobs) QFile::remove(blobPath);
    if (def.keyFields > 0) QFile::remove(indexPath);
  }
};

}  // namespace host::paradox

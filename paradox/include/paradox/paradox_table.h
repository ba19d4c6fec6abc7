#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "paradox/block_chain.h"
#include "paradox/byte_source.h"
#include "paradox/code_page.h"
#include "paradox/foreign_table.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

class BlobFile;
class ChainMap;
class IndexJump;

// A Paradox table (.DB, versions 3.0 to 7.x) read on demand: the header when
// it opens, then only the blocks that hold the rows asked for (a few kept),
// and for a memo or graphic the one .MB block its value lives in. Every
// offset and count read from the files is checked before it is used, so a
// damaged file gives Damaged, never a crash.
class ParadoxTable : public ForeignTable {
 public:
  // Opens the table at `path` and, when it has blob fields, the .MB beside it
  // (any case of the extension). An encrypted table opens only with its
  // password (Refused otherwise). A missing .MB fails only the rows whose
  // values need it.
  static Result<std::unique_ptr<ParadoxTable>> open(const QString& path,
                                                    const ForeignOpenOptions& options = {});
  // The same from bytes in hand; `blobs` may be null.
  static Result<std::unique_ptr<ParadoxTable>> open(std::unique_ptr<ByteSource> table,
                                                    std::unique_ptr<ByteSource> blobs,
                                                    const QString& fileName,
                                                    const ForeignOpenOptions& options = {});
  ~ParadoxTable() override;

  const TableDef& definition() const override { return m_definition; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_header.records; }
  Result<QVariantList> row(qint64 index) override;
  // A table opened by its path with a long chain and no index that adds up
  // maps its chain on a thread of its own; until the map is made, far rows
  // are walked to.
  void prepareFarJumps() override;
  // Whether the map asked for is made (or could not be).
  bool farJumpsPrepared() const;

  // The record's bytes as stored (decrypted), for byte-level comparisons.
  Result<QByteArray> record(qint64 index);
  // The same where the table keeps them, without a copy: valid until the
  // table reads another block.
  Result<const char*> recordData(qint64 index) { return recordBytes(index); }
  // Field `field`'s value in `record` (one of this table's records), as
  // row() gives it.
  QVariant valueIn(const char* record, int field) {
    return value(field, record + m_offsets[field], false);
  }
  const CodePage& codePage() const { return *m_codePage; }
  // The row as row() gives it, but with Alpha and Memo values as their
  // stored bytes (QByteArray, in the table's code page) and every other
  // value kept in the record as StoredBytes, for a copy that must keep
  // them exactly.
  Result<QVariantList> storedRow(qint64 index);
  // The row a record's bytes (as record() gives them) hold, as row() reads it.
  Result<QVariantList> rowOf(const QByteArray& record);
  // Field `field`'s value from its bytes in one of the table's records (as
  // recordsAt() gives them), as row() reads it.
  QVariant valueOf(int field, const char* bytes) { return value(field, bytes, false); }
  // The block that holds row `index`, with the block's first row.
  Result<BlockChain::Span> locate(qint64 index);
  // The records of the block that holds row `index` as stored (decrypted),
  // with the block's rows: a scan reads each block once, as one read, and
  // takes the bytes it needs in place. Valid until the table reads again.
  struct Records {
    BlockChain::Span span;
    const char* bytes = nullptr;  // the span's first record
  };
  Result<Records> recordsAt(qint64 index);
  const Header& header() const { return m_header; }
  // The code page the table's text is read in.
  int textCodePage() const { return m_codePage->number(); }

 private:
  struct CachedBlock {
    int number;
    QByteArray bytes;
  };

  ParadoxTable() = default;
  Result<BlockChain::Head> blockHead(int number, bool nearRow);
  // Where block `number`'s head lies in the read-ahead, reading it when it
  // does not: a walk along blocks that follow one another in the file reads
  // their heads in ever longer runs of whole blocks, one read for many; a
  // walk that jumps about reads each head alone.
  Result<const char*> passedHead(int number);
  // Far jumps go down the primary index beside `path` where it agrees
  // with the table, else to the block the chain map places the row in.
  void jumpFar(const QString& path);
  std::optional<BlockChain::Span> fromChainMap(qint64 row);
  // The field names, and the first block's Alpha values and the starts of
  // its memos, as stored; the names alone when the header names a code page
  // and they are of ASCII.
  QByteArray sampleText();
  // With no code page asked for: reads the text in another when the one
  // chosen does not read as text and another clearly does, and says in the
  // notice which it is read in when the header names none or another.
  void settleCodePage();
  void attachBlobs(std::unique_ptr<ByteSource> blobs);
  // Says in the table's notice that its blob values cannot be read.
  void noteMissingBlobFile();
  // The block when the cache holds it (it becomes the most recent), else null.
  const QByteArray* cachedBlock(int number);
  Result<const QByteArray*> block(int number);
  // Block `number` where the read-ahead holds it whole, else null.
  const char* wholeInAhead(int number) const;
  // Reads a run of whole blocks from `number` into the read-ahead, longer
  // each time a walk goes on from the last.
  void readRunFrom(int number);
  Result<QVariantList> values(qint64 index, bool stored);
  // Every field's value in `record`, one of this table's records.
  QVariantList valuesOf(const char* record, bool stored);
  // Where record `index` lies in the block cache: valid until the next block read.
  Result<const char*> recordBytes(qint64 index);
  // A value that cannot be read (a blob the .MB lacks) is an UnreadableValue.
  QVariant value(int field, const char* bytes, bool stored);
  Result<QVariant> blobValue(const RawField& f, const char* p, bool stored);
  Status damaged(const QString& why) const;

  std::unique_ptr<ByteSource> m_source;
  std::unique_ptr<BlobFile> m_blobs;
  // The last value read from the .MB, by its record part: rows that point at
  // one blob share one copy of it, read once.
  struct LastBlob {
    QByteArray pointer;
    QVariant value;
  } m_lastBlob;
  QString m_fileName;
  Header m_header;
  TableDef m_definition;
  ForeignTableInfo m_info;
  std::unique_ptr<CodePage> m_codePage;
  QList<int> m_offsets;

  QString m_path;  // empty when opened from bytes in hand
  std::unique_ptr<IndexJump> m_index;
  std::unique_ptr<ChainMap> m_map;
  BlockChain m_chain;
  std::vector<CachedBlock> m_cache;  // the most recent first
  QByteArray m_head;                 // the head of a block a walk passes
  struct ReadAhead {
    int first = 0;  // the first block read, 0 for none
    int blocks = 0;
    QByteArray bytes;  // from the first block's start, to the last block's end or its head
  } m_ahead;
  int m_lastRead = -1;  // the block block() read last
};

// The blob file beside `tablePath` (same base name, .MB in any case), or an
// empty string when there is none.
QString blobFilePath(const QString& tablePath);

}  // namespace host::paradox

/*
 * Reads a Paradox table block by block and turns its records into rows of values. A row index goes
 * through locate and the block chain to a span of rows; block() then fetches that block, and
 * valuesOf cuts the record up by field offsets, turning to the .MB for blobs kept there. The chain
 * finds its way by calling back into blockHead, which shares with block() a small cache of
 * decrypted blocks and one read-ahead buffer of raw bytes. Pointers handed out lead into these
 * buffers, so they hold only until later reads reuse them.
 */
#include "paradox/paradox_table.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "paradox/code_page_names.h"
#include "paradox/companion_file.h"
#include "paradox/language_driver.h"
#include "paradox/paradox_crypt.h"
#include "paradox/src/blob_file.h"
#include "paradox/src/chain_map.h"
#include "paradox/code_page_guess.h"
#include "paradox/src/index_jump.h"
#include "paradox/paradox_values.h"
#include "paradox/src/record_check.h"

namespace host::paradox {

namespace {

constexpr int kCachedBlocks = 4;
constexpr int kGraphicHeader = 8;  // before the image: a tag and the image's length
// Upper bound of one read-ahead run: 64 blocks of 4096 bytes. The code that divides by the block
// size keeps at least one block.
constexpr qint64 kReadAheadBytes = 256 * 1024;

}  // namespace

QString blobFilePath(const QString& tablePath) {
  return companionFile(tablePath, QStringLiteral("MB"));
}

// Defined here, where IndexJump, ChainMap and BlobFile are complete types, as their owning
// pointers need in order to destroy them.
ParadoxTable::~ParadoxTable() = default;

Status ParadoxTable::damaged(const QString& why) const {
  return Status::error(Status::Code::Damaged,
                       QStringLiteral("%1 is damaged: %2.").arg(m_fileName, why));
}

Result<std::unique_ptr<ParadoxTable>> ParadoxTable::open(const QString& path,
                                                         const ForeignOpenOptions& options) {
  auto source = openFileSource(path);
  if (!source) return source.status();
  // No blob source is passed yet: whether the table has blob fields is known only once its header
  // has been read.
  auto table = open(std::move(source.value()), nullptr, QFileInfo(path).fileName(), options);
  if (table) (*table)->jumpFar(path);
  // Only a table with blob fields looks for its blob file.
  if (!table || !hasBlobFields((*table)->m_header)) return table;
  // A blob file that is not found or cannot be opened does not fail the open. m_blobs then stays
  // null, the notice says so, and only the values kept there are unreadable.
  if (const QString blobPath = blobFilePath(path); !blobPath.isEmpty()) {
    if (auto blobs = openFileSource(blobPath)) (*table)->attachBlobs(std::move(blobs.value()));
  }
  if (!(*table)->m_blobs) (*table)->noteMissingBlobFile();
  return table;
}

// Sets up the ways to reach a distant row without walking the chain. Only a table opened by path
// gets here, as the index and the chain map both work from the path. The callbacks keep a plain
// pointer to this table, so it must stay at its address while they live.
void ParadoxTable::jumpFar(const QString& path) {
  m_path = path;
  if (m_header.fileType == kKeyedTable) {
    m_index = std::make_unique<IndexJump>(
        path, m_header, [this](int number, bool nearRow) { return blockHead(number, nearRow); },
        [this](int number, int size) -> std::optional<QByteArray> {
          auto bytes = block(number);
          if (!bytes || kBlockHeaderSize + size > (*bytes)->size()) return std::nullopt;
          // A copy, so the index can go on reading blocks while the cache reuses this one's
          // buffer.
          return (*bytes)->mid(kBlockHeaderSize, size);
        });
  }
  // The index is asked first and the chain map second; an empty answer means neither has a
  // shortcut for the row.
  m_chain.setShortcut([this](qint64 row) -> std::optional<BlockChain::Span> {
    if (m_index) {
      if (auto span = m_index->find(row)) return span;
    }
    return fromChainMap(row);
  });
}

void ParadoxTable::prepareFarJumps() {
  // A short chain is walked in a moment; an index that adds up leads there.
  constexpr int kShortChain = 64;
  if (m_path.isEmpty() || m_map || m_header.fileBlocks <= kShortChain ||
      (m_index && m_index->trusted()))
    return;
  // The map gets a source of its own, apart from m_source. If the file cannot be opened again,
  // there is simply no map and rows are still found without it.
  if (auto source = openFileSource(m_path))
    m_map = std::make_unique<ChainMap>(std::move(source.value()), m_header);
}

// Also true when there is no map at all, whether none was asked for, none was needed or it was
// dropped: there is nothing to wait for.
bool ParadoxTable::farJumpsPrepared() const { return !m_map || m_map->ready(); }

std::optional<BlockChain::Span> ParadoxTable::fromChainMap(qint64 row) {
  auto place = m_map ? m_map->find(row) : std::nullopt;
  if (!place) return std::nullopt;
  // The file may have changed since the map was made: the block must still
  // hold those rows between those neighbours.
  auto head = blockHead(place->span.number, true);
  if (!head || head->rows != place->span.rows || head->previous != place->previous ||
      head->next != place->next) {
    // One mismatch discards the whole map, since its other places may be out of date too. With
    // m_map empty, a later prepareFarJumps can build a new one.
    m_map.reset();
    return std::nullopt;
  }
  return place->span;
}

void ParadoxTable::noteMissingBlobFile() {
  QString& notice = m_info.notice;
  if (!notice.isEmpty()) notice += QLatin1Char(' ');
  // completeBaseName drops only the last suffix: "orders.old.db" gives "orders.old.MB".
  notice += QStringLiteral(
                "Its blob file (%1.MB) is missing: memo, graphic and other blob "
                "values kept there cannot be read.")
                .arg(QFileInfo(m_fileName).completeBaseName());
}

void ParadoxTable::attachBlobs(std::unique_ptr<ByteSource> blobs) {
  const QString blobName = QFileInfo(m_fileName).completeBaseName() + QStringLiteral(".MB");
  m_blobs = std::make_unique<BlobFile>(std::move(blobs), blobName, m_header.encryption);
}

Result<std::unique_ptr<ParadoxTable>> ParadoxTable::open(std::unique_ptr<ByteSource> source,
                                                         std::unique_ptr<ByteSource> blobs,
                                                         const QString& fileName,
                                                         const ForeignOpenOptions& options) {
  std::unique_ptr<ParadoxTable> t(new ParadoxTable);
  t->m_fileName = fileName;
  auto header = readHeader(*source, fileName);
  if (!header) return header.status();
  t->m_header = std::move(header.value());
  const Header& h = t->m_header;
  if (isIndexLike(h.fileType))
    return Status::error(Status::Code::Unsupported,
                         QStringLiteral("%1 is the index of a table, not a table.").arg(fileName));

  // A code page given by the caller wins over the header's. It must be set before the password
  // check, which encodes the password in it.
  const int codePage = options.codePage != 0 ? options.codePage : defaultCodePage(h);
  t->m_codePage = std::make_unique<CodePage>(codePage);

  if (h.encryption != 0) {
    if (options.password.isEmpty())
      return Status::error(
          Status::Code::Refused,
          QStringLiteral("%1 is protected by a password. Enter its password to open it.")
              .arg(fileName));
    // The header's nonzero encryption value is the checksum the password must give. The same value
    // is later handed to the decryption of blocks and of the blob file.
    if (passwordChecksum(t->m_codePage->encode(options.password)) != h.encryption)
      return Status::error(Status::Code::Refused,
                           QStringLiteral("The password for %1 is not right.").arg(fileName));
  }

  t->m_definition = definitionOf(h, *t->m_codePage, fileName);
  int offset = 0;
  // Each field begins where the one before it ends: sizes 10, 4 and 8 give offsets 0, 10 and 14.
  for (const RawField& f : h.fields) {
    t->m_offsets.append(offset);
    offset += f.size;
  }
  if (blobs && hasBlobFields(h)) t->attachBlobs(std::move(blobs));
  t->m_info.format = QStringLiteral("Paradox");
  t->m_info.version = versionName(h.versionId);
  t->m_info.codePage = h.codePage;
  t->m_info.textCodePage = codePage;
  t->m_info.encrypted = h.encryption != 0;
  t->m_info.rows = h.records;
  QStringList notices;
  if (h.missingBytes > 0)
    notices << QStringLiteral(
                   "The file is %1 bytes shorter than its header says; every record "
                   "that lies wholly inside it is read.")
                   .arg(h.missingBytes);
  t->m_info.notice = notices.join(QLatin1Char(' '));
  t->m_source = std::move(source);
  // The chain calls blockHead through a raw pointer to the table, which stays valid because the
  // table lives on the heap and owns the chain. The division rounds down to the whole records that
  // fit in a block after its header.
  t->m_chain = BlockChain(
      [table = t.get()](int number, bool nearRow) { return table->blockHead(number, nearRow); },
      h.fileBlocks, h.firstBlock, h.lastBlock, h.records,
      (h.blockSize - kBlockHeaderSize) / h.recordSize, fileName);
  // Must come last: sampling text may read a block, which needs m_source and m_offsets, and a
  // change of code page rewrites m_definition and m_info. A code page chosen by the caller is left
  // alone.
  if (options.codePage == 0) t->settleCodePage();
  return t;
}

// Gathers undecoded bytes to judge the code page by: the field names, and where those leave doubt,
// the text in the first block. A block that cannot be read is no error here; the names alone are
// returned.
QByteArray ParadoxTable::sampleText() {
  QByteArray text;
  for (const RawField& f : m_header.fields) text += f.name + ' ';
  // A header that names its code page over field names of ASCII alone is
  // taken at its word: reading a block to doubt it would cost every open.
  const bool pastAscii =
      std::any_of(text.begin(), text.end(), [](char c) { return quint8(c) >= 0x80; });
  if (m_header.codePage != 0 && !pastAscii) return text;
  if (m_header.records == 0 || m_header.firstBlock <= 0) return text;
  auto bytes = block(m_header.firstBlock);
  if (!bytes) return text;
  const int size = m_header.recordSize;
  // A bad block head gives a negative row count, which becomes 0 here, so such a block adds
  // nothing to the sample.
  const int rows = qMin<qint64>(
      qMax(0, BlockChain::parseHead((*bytes)->constData(), size, m_header.blockSize).rows),
      m_header.records);
  for (int r = 0; r < rows && kBlockHeaderSize + (r + 1) * size <= (*bytes)->size(); ++r) {
    const char* record = (*bytes)->constData() + kBlockHeaderSize + r * size;
    for (int i = 0; i < m_header.fields.size(); ++i) {
      // A memo's start is kept in the record, before its place in the .MB.
      const RawField& f = m_header.fields[i];
      const int kept = f.type == kAlpha  ? f.size
                       : f.type == kMemo ? f.size - kBlobPointerSize
                                         : 0;
      if (kept <= 0) continue;
      const QByteArray value(record + m_offsets[i], kept);
      // Text shorter than its field ends at the first zero byte; what follows it is not part of
      // the value.
      const qsizetype end = value.indexOf('\0');
      text += (end < 0 ? value : value.left(end)) + ' ';
    }
  }
  return text;
}

void ParadoxTable::settleCodePage() {
  const QByteArray text = sampleText();
  const bool pastAscii =
      std::any_of(text.begin(), text.end(), [](char c) { return quint8(c) >= 0x80; });
  // With nothing past ASCII there is no evidence for or against a code page, so the page chosen at
  // opening stays and no notice is given.
  if (!pastAscii) return;
  const int named = m_header.codePage;
  const std::optional<int> better = betterCodePage(text, m_codePage->number());
  if (better) {
    m_codePage = std::make_unique<CodePage>(*better);
    // The names were decoded with the earlier code page, so they are decoded again from the
    // header's raw bytes. Cached blocks need no change, as they hold undecoded bytes.
    for (int i = 0; i < m_header.fields.size(); ++i)
      m_definition.fields[i].name = m_codePage->decode(m_header.fields[i].name);
    m_info.textCodePage = *better;
  }
  QString said;
  if (named == 0) {
    said = QStringLiteral("Text read as %1: the header names none.")
               .arg(codePageLabel(m_info.textCodePage));
  } else if (better) {
    said =
        QStringLiteral("Text read as %1: the header names %2, in which it does not read as text.")
            .arg(codePageLabel(*better), codePageLabel(named));
  }
  if (said.isEmpty()) return;
  // Added after what is already there, so that the notice about a shortened file is not lost.
  m_info.notice = m_info.notice.isEmpty() ? said : m_info.notice + QLatin1Char(' ') + said;
}

// A block that may hold the row asked for is read whole, as its rows are
// read next (and a scan reads every block it walks): one read a block, not
// two. The blocks a far jump only passes give their heads alone.
Result<BlockChain::Head> ParadoxTable::blockHead(int number, bool nearRow) {
  const Header& h = m_header;
  // Blocks are numbered from 1 and follow the header. With a header of 2048 bytes and blocks of
  // 4096, block 3 begins at 2048 + 2 * 4096 = 10240.
  const qint64 at = qint64(h.headerSize) + qint64(number - 1) * h.blockSize;
  const char* head = nullptr;
  if (nearRow || cachedBlock(number)) {
    auto bytes = block(number);
    if (!bytes) return bytes.status();
    head = (*bytes)->constData();
  } else {
    auto passed = passedHead(number);
    if (!passed) return passed.status();
    head = *passed;
  }
  const BlockChain::Head parsed = BlockChain::parseHead(head, h.recordSize, h.blockSize);
  if (parsed.rows < 0)
    return damaged((parsed.used % h.recordSize != 0
                        ? QStringLiteral("block %1 has a bad size")
                        : QStringLiteral("block %1 claims more rows than it holds"))
                       .arg(number));
  // The last block may be cut inside its unused part; its rows must be
  // there. An encrypted block decrypts in whole 256-byte chunks.
  const qint64 usedEnd = kBlockHeaderSize + qint64(parsed.rows) * h.recordSize;
  // Rounds up to a whole chunk: rows ending at byte 300 need (300 + 255) / 256 * 256 = 512 bytes
  // in the file. Without this check, rows cut off would be read from the zeros block() pads with.
  const qint64 needed = h.encryption != 0 ? (usedEnd + 255) / 256 * 256 : usedEnd;
  if (at + needed > m_source->size())
    return damaged(QStringLiteral("block %1 is cut short").arg(number));
  return parsed;
}

// Gives the head of a block without putting the block in the cache. The pointer leads into m_ahead
// or m_head, so it must be used before the next call that refills either.
Result<const char*> ParadoxTable::passedHead(int number) {
  const Header& h = m_header;
  // An encrypted head decrypts with the 256-byte chunk it begins.
  const qint64 headSize = h.encryption != 0 ? qMin<qint64>(256, h.blockSize) : kBlockHeaderSize;
  // m_ahead.first is the number of the first block held, and 0 means the buffer holds nothing. The
  // size check matters because a cut file can leave fewer bytes than the block count promises.
  const auto inAhead = [&](int n) -> const char* {
    const qint64 at = qint64(n - m_ahead.first) * h.blockSize;
    if (m_ahead.first == 0 || n < m_ahead.first || n >= m_ahead.first + m_ahead.blocks ||
        at + headSize > m_ahead.bytes.size())
      return nullptr;
    return m_ahead.bytes.constData() + at;
  };
  const char* head = inAhead(number);
  if (!head) {
    const bool onward = m_ahead.first != 0 && number == m_ahead.first + m_ahead.blocks;
    const bool back = m_ahead.first != 0 && number == m_ahead.first - 1;
    const int most = int(qMax<qint64>(1, kReadAheadBytes / h.blockSize));
    // A lone jump reads one head only. Walking on from either end of the run doubles it: 1, 2, 4
    // and so on up to the limit. Going back to block 10 after a run of 4 that began at 11 reads 8
    // blocks, 3 to 10.
    const int blocks = onward || back ? qMin(most, m_ahead.blocks * 2) : 1;
    const int first = back ? qMax(1, number - blocks + 1) : number;
    const int last = back ? number : qMin(number + blocks - 1, qMax(h.fileBlocks, number));
    const qint64 at = qint64(h.headerSize) + qint64(first - 1) * h.blockSize;
    // Only what the file holds: a cut block's head is found missing below.
    const qint64 length =
        qMin(qint64(last - first) * h.blockSize + headSize, m_source->size() - at);
    // Marked empty before the read, so a failed read cannot leave old block numbers over changed
    // bytes.
    m_ahead.first = 0;
    if (length <= 0 || !m_source->readInto(at, length, m_ahead.bytes))
      return damaged(QStringLiteral("block %1 is cut short").arg(number));
    m_ahead.first = first;
    m_ahead.blocks = last - first + 1;
    head = inAhead(number);
    if (!head) return damaged(QStringLiteral("block %1 is cut short").arg(number));
  }
  if (h.encryption == 0) return head;
  // Decrypted in a copy: m_ahead must keep the bytes as they are in the file, because block() may
  // take the same block from there and decrypt it itself.
  m_head = QByteArray(head, headSize);
  decryptTableBlock(m_head.data(), int(headSize), h.encryption, number);
  return m_head.constData();
}

const QByteArray* ParadoxTable::cachedBlock(int number) {
  for (size_t i = 0; i < m_cache.size(); ++i) {
    if (m_cache[i].number == number) {
      // Moves the block found to the front and shifts those before it back by one, so a, b, c, d
      // with a hit on c becomes c, a, b, d. The order runs from most to least recently used.
      std::rotate(m_cache.begin(), m_cache.begin() + qsizetype(i),
                  m_cache.begin() + qsizetype(i) + 1);
      return &m_cache.front().bytes;
    }
  }
  return nullptr;
}

const char* ParadoxTable::wholeInAhead(int number) const {
  const qint64 at = qint64(number - m_ahead.first) * m_header.blockSize;
  if (m_ahead.first == 0 || number < m_ahead.first || number >= m_ahead.first + m_ahead.blocks ||
      at + m_header.blockSize > m_ahead.bytes.size())
    return nullptr;
  return m_ahead.bytes.constData() + at;
}

// Fills m_ahead with whole blocks from this one onward. Runs that continue one another double:
// blocks 5 and 6, then 7 to 10, then 11 to 18, up to the limit or the last block of the file.
void ParadoxTable::readRunFrom(int number) {
  const Header& h = m_header;
  const bool onward = m_ahead.first != 0 && number == m_ahead.first + m_ahead.blocks;
  const int most = int(qMax<qint64>(1, kReadAheadBytes / h.blockSize));
  const int blocks = onward ? qMin(most, qMax(2, m_ahead.blocks * 2)) : 2;
  const int last = qMin(number + blocks - 1, qMax(h.fileBlocks, number));
  const qint64 at = qint64(h.headerSize) + qint64(number - 1) * h.blockSize;
  const qint64 length = qMin(qint64(last - number + 1) * h.blockSize, m_source->size() - at);
  m_ahead.first = 0;
  // A run that cannot be read leaves the block to be read alone, which
  // tells what is wrong with it.
  if (length <= 0 || !m_source->readInto(at, length, m_ahead.bytes)) return;
  m_ahead.first = number;
  m_ahead.blocks = last - number + 1;
}

// Gives the whole block, decrypted and filled up to the full block size. The result points at the
// front cache slot, whose content changes with the next call, so it must not be kept across
// another block lookup.
Result<const QByteArray*> ParadoxTable::block(int number) {
  if (const QByteArray* cached = cachedBlock(number)) return cached;
  const Header& h = m_header;
  const qint64 at = qint64(h.headerSize) + qint64(number - 1) * h.blockSize;
  // The last block may be cut inside its unused part: blockHead checks that
  // its rows are there.
  const qint64 present = qMin<qint64>(h.blockSize, m_source->size() - at);
  if (present < kBlockHeaderSize)
    return damaged(QStringLiteral("block %1 is cut short").arg(number));
  // The least recent block's buffer takes the new one, so a walk through
  // many blocks allocates none.
  if (m_cache.size() < kCachedBlocks) m_cache.push_back({0, QByteArray()});
  std::rotate(m_cache.begin(), m_cache.end() - 1, m_cache.end());
  CachedBlock& taken = m_cache.front();
  // Number 0 marks the slot as empty until the block is complete. If the read below fails, no
  // later lookup can take the half-filled buffer for the block it held before.
  taken.number = 0;
  QByteArray& bytes = taken.bytes;
  // A walk along blocks that follow one another in the file (a scan) reads
  // them in ever longer runs: one read for many blocks, not one each.
  const char* ahead = wholeInAhead(number);
  // Only a block that follows the last one read starts a run, so scattered lookups do not pay for
  // blocks nobody asked for.
  if (!ahead && number == m_lastRead + 1) {
    readRunFrom(number);
    ahead = wholeInAhead(number);
  }
  m_lastRead = number;
  if (ahead) {
    bytes.resize(h.blockSize);
    std::memcpy(bytes.data(), ahead, size_t(h.blockSize));
  } else if (!m_source->readInto(at, present, bytes)) {
    return damaged(QStringLiteral("block %1 is cut short").arg(number));
  }
  // Decryption works on the whole block size, and readers rely on that length, so a block cut at
  // the end of the file is filled up with zeros.
  if (present < h.blockSize) bytes.append(QByteArray(h.blockSize - present, '\0'));
  if (h.encryption != 0) decryptTableBlock(bytes.data(), h.blockSize, h.encryption, number);
  taken.number = number;
  return &bytes;
}

// Rows count from 0 here but from 1 in the message, so index 0 is reported as row 1.
Result<BlockChain::Span> ParadoxTable::locate(qint64 index) {
  if (index < 0 || index >= m_header.records)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 has no row %2.").arg(m_fileName).arg(index + 1));
  return m_chain.locate(index);
}

// Gives all the rows of the block that holds this one, for callers that read many in a row. The
// records are not copied: they lie in the block cache and must be used before other reads reuse
// that buffer.
Result<ParadoxTable::Records> ParadoxTable::recordsAt(qint64 index) {
  auto span = locate(index);
  if (!span) return span.status();
  auto bytes = block(span->number);
  if (!bytes) return bytes.status();
  // Rows past the header's count are none of the table's.
  span->rows = int(qMin<qint64>(span->rows, m_header.records - span->firstRow));
  return Records{*span, (*bytes)->constData() + kBlockHeaderSize};
}

Result<const char*> ParadoxTable::recordBytes(qint64 index) {
  auto span = locate(index);
  if (!span) return span.status();
  auto bytes = block(span->number);
  if (!bytes) return bytes.status();
  // Row 23 in a block whose first row is 20, with records of 50 bytes, lies 3 * 50 = 150 bytes
  // past the block's header.
  const qint64 at = kBlockHeaderSize + (index - span->firstRow) * m_header.recordSize;
  return (*bytes)->constData() + at;
}

// Returns a copy that outlives the block cache; rowOf can turn it into values later.
Result<QByteArray> ParadoxTable::record(qint64 index) {
  auto bytes = recordBytes(index);
  if (!bytes) return bytes.status();
  return QByteArray(*bytes, m_header.recordSize);
}

// Turns one field into a value. With stored set, fixed fields come back as their raw bytes and
// text as undecoded bytes. A value that cannot be read becomes an UnreadableValue, so one bad
// field does not cost the rest of the row.
QVariant ParadoxTable::value(int field, const char* p, bool stored) {
  const RawField& f = m_header.fields[field];
  if (stored && f.type != kAlpha && !isBlobCode(f.type))
    return QVariant::fromValue(StoredBytes{QByteArray(p, f.size)});
  if (stored && f.type == kAlpha)
    return p[0] == 0 ? QVariant() : QVariant(QByteArray(p, std::find(p, p + f.size, '\0') - p));
  // The header's field list holds known types only.
  if (!isBlobCode(f.type)) {
    // A value no calendar or type has is said so, not shown as blank or as nonsense.
    if (QString why = impossibleValue(f, p); !why.isEmpty())
      return QVariant::fromValue(UnreadableValue{std::move(why)});
    return fixedValue(f, p, *m_codePage);
  }
  auto blob = blobValue(f, p, stored);
  if (!blob) return QVariant::fromValue(UnreadableValue{blob.status().message()});
  return std::move(blob.value());
}

namespace {

// A blob in the .MB is named by the pointer at the end of its field.
QByteArray blobKey(const RawField& f, const char* p, bool stored) {
  // The type and the stored flag belong to the key because the same pointer gives different
  // values: a memo is decoded text in one case and plain bytes in the other.
  return QByteArray(p + f.size - 10, 10) + char(f.type) + char(stored);
}

}  // namespace

// Memo, formatted memo, binary, OLE, graphic.
Result<QVariant> ParadoxTable::blobValue(const RawField& f, const char* p, bool stored) {
  InlineBlob in = inlineBlob(p, f.size);
  if (in.null) return QVariant();
  QByteArray bytes = in.bytes;
  if (!in.inRecord) {
    if (!m_blobs) {
      return Status::error(Status::Code::Damaged,
                           QStringLiteral("The blob file of %1 (%2.MB) is missing.")
                               .arg(m_fileName, QFileInfo(m_fileName).completeBaseName()));
    }
    // Only the last blob read from the .MB is remembered, which spares a second read when the same
    // value is asked for again. A failed read is not remembered and is tried anew.
    if (blobKey(f, p, stored) == m_lastBlob.pointer) return m_lastBlob.value;
    auto read = m_blobs->read(p, f.size);
    if (!read) return read.status();
    bytes = std::move(read.value());
    // The header is removed only if its length field fits exactly: 108 bytes with 100 at offset 4
    // leave an image of 100 bytes. Anything else is passed on untouched.
    if (f.type == kGraphic && bytes.size() >= kGraphicHeader &&
        le32(bytes.constData() + 4) == quint32(bytes.size() - kGraphicHeader))
      bytes.remove(0, kGraphicHeader);
  }
  QVariant value =
      f.type == kMemo && !stored ? QVariant(m_codePage->decode(bytes)) : QVariant(bytes);
  if (!in.inRecord) {
    m_lastBlob = {blobKey(f, p, stored), value};
  }
  return value;
}

Result<QVariantList> ParadoxTable::values(qint64 index, bool stored) {
  auto bytes = recordBytes(index);
  if (!bytes) return bytes.status();
  // The record stays in the block cache while its values are read: blob
  // values come from the .MB, which reads through a source of its own.
  return valuesOf(*bytes, stored);
}

// Expects a full record of recordSize bytes, as the offsets are applied without a length check;
// rowOf checks the size before it calls this.
QVariantList ParadoxTable::valuesOf(const char* record, bool stored) {
  QVariantList values;
  values.reserve(m_header.fields.size());
  for (int i = 0; i < m_header.fields.size(); ++i)
    values.append(value(i, record + m_offsets[i], stored));
  return values;
}

Result<QVariantList> ParadoxTable::row(qint64 index) { return values(index, false); }

// Reads a record the caller holds, without looking up its block. Blobs outside the record are
// still fetched through its pointers from the table's blob file.
Result<QVariantList> ParadoxTable::rowOf(const QByteArray& record) {
  if (record.size() != m_header.recordSize)
    return Status::error(Status::Code::Invalid, QStringLiteral("A record of another size."));
  return valuesOf(record.constData(), false);
}

Result<QVariantList> ParadoxTable::storedRow(qint64 index) { return values(index, true); }

}  // namespace host::paradox

#include "paradox/table_scan.h"

#include "paradox/block_chain.h"
#include "paradox/code_page.h"
#include "paradox/language_driver.h"
#include "paradox/paradox_crypt.h"
#include "paradox/plural.h"

namespace host::paradox {

namespace {

constexpr int kKeptFindings = 2000;

}  // namespace

QString Finding::text() const {
  QString where = file;
  if (block > 0) where += QStringLiteral(", block %1").arg(block);
  if (record > 0) where += QStringLiteral(", record %1").arg(record);
  if (!field.isEmpty()) where += QStringLiteral(", field %1").arg(field);
  return where + QStringLiteral(": ") + what;
}

void Findings::add(Finding finding) {
  ++m_count;
  if (m_kept.size() < kKeptFindings) m_kept.append(std::move(finding));
}

void Findings::merge(const Findings& other) {
  for (const Finding& finding : other.m_kept) add(finding);
  m_count += other.m_count - other.m_kept.size();
}

void TableScan::add(int block, const QString& what) {
  m_findings.add({m_fileName, block, 0, {}, what});
}

Result<std::unique_ptr<TableScan>> TableScan::open(ByteSource& source, const QString& fileName,
                                                   const Options& options) {
  std::unique_ptr<TableScan> scan(new TableScan(source));
  scan->m_fileName = fileName;
  if (Status read = scan->readHeader(options); !read) return read;
  scan->m_headsOnly =
      options.headsOnly && scan->m_header.encryption == 0 && source.readsInParallel();
  if (!options.walkLater) scan->walkChain({});
  return scan;
}

void TableScan::walk(const BlockVisitor& visit) { walkChain(visit); }

Status TableScan::readHeader(const Options& options) {
  const qint64 size = m_source.size();
  auto bytes = readHeaderBytes(m_source, m_fileName);
  if (!bytes) return bytes.status();
  const int headerSize = le16(bytes->constData() + 2);

  // The parser refuses counts that the file cannot bear out; here they are
  // findings, so it is handed a header without them and they come back after.
  QByteArray trusted = *bytes;
  char* t = trusted.data();
  if (options.indexTable) t[4] = char(kUnkeyedTable);
  putLe32(t + 0x06, 0);
  putLe16(t + 0x0C, 0);
  putLe16(t + 0x0E, 0);
  putLe16(t + 0x10, 0);
  if (headerSize > trusted.size()) putLe16(t + 0x02, quint16(trusted.size()));
  auto parsed = parseHeader(trusted, size, m_fileName);
  if (!parsed) return parsed.status();
  m_header = std::move(parsed.value());
  m_header.bytes = *bytes;
  const char* o = m_header.bytes.constData();
  m_header.fileType = quint8(o[4]);
  m_header.headerSize = headerSize;
  m_header.records = le32(o + 0x06);
  m_header.fileBlocks = le16(o + 0x0C);
  m_header.firstBlock = le16(o + 0x0E);
  m_header.lastBlock = le16(o + 0x10);
  const Header& h = m_header;
  if (h.fileType == kPrimaryIndex && !options.indexTable)
    return Status::error(
        Status::Code::Unsupported,
        QStringLiteral("%1 is the index of a table, not a table.").arg(m_fileName));

  if (h.encryption != 0) {
    const CodePage codePage(defaultCodePage(h));
    if (options.password.isEmpty())
      return Status::error(
          Status::Code::Refused,
          QStringLiteral("%1 is protected by a password, which is needed to read it.")
              .arg(m_fileName));
    if (passwordChecksum(codePage.encode(options.password)) != h.encryption)
      return Status::error(Status::Code::Refused,
                           QStringLiteral("The password for %1 is not right.").arg(m_fileName));
  }

  if (headerSize > size) {
    add(0, QStringLiteral("the file ends inside its header, after %1 of its %2 bytes")
               .arg(size)
               .arg(headerSize));
  }
  const qint64 data = qMax<qint64>(0, size - headerSize);
  m_blocksInFile = int(qMin<qint64>((data + h.blockSize - 1) / h.blockSize, 0xFFFF));
  if (qint64(headerSize) + qint64(h.fileBlocks) * h.blockSize > size) {
    add(0, QStringLiteral("the header counts %1 blocks, but the file ends after %2 whole blocks")
               .arg(h.fileBlocks)
               .arg(data / h.blockSize));
  }
  if (h.firstBlock > m_blocksInFile || (h.firstBlock == 0 && h.records > 0))
    add(0, QStringLiteral("the header's first block, %1, is not in the file").arg(h.firstBlock));
  if (h.lastBlock > m_blocksInFile || (h.lastBlock == 0 && h.firstBlock != 0))
    add(0, QStringLiteral("the header's last block, %1, is not in the file").arg(h.lastBlock));
  // What the readers refuse the table for is a finding too.
  if (h.firstBlock > h.fileBlocks || h.lastBlock > h.fileBlocks)
    add(0, QStringLiteral("the header's first and last blocks, %1 and %2, are not among the %3 "
                          "blocks it counts")
               .arg(h.firstBlock)
               .arg(h.lastBlock)
               .arg(h.fileBlocks));
  const qint64 perBlock = (h.blockSize - kBlockHeaderSize) / h.recordSize;
  if (!options.indexTable && h.records > qint64(h.fileBlocks) * perBlock)
    add(0, QStringLiteral("the header counts %1 records, more than its %2 blocks can hold")
               .arg(h.records)
               .arg(h.fileBlocks));
  return Status::ok();
}

bool TableScan::visit(int number, int from, bool forwards, std::vector<bool>& seen,
                      std::vector<ScannedBlock>& into, int& next) {
  const Header& h = m_header;
  seen[size_t(number)] = true;
  const qint64 at = qint64(h.headerSize) + qint64(number - 1) * h.blockSize;
  const qint64 available = qMin<qint64>(m_source.size() - at, h.blockSize);
  if (available < kBlockHeaderSize) {
    add(number, QStringLiteral("the file ends before this block's header"));
    return false;
  }
  const bool read = m_headsOnly ? m_source.readInto(at, kBlockHeaderSize, m_block)
                                : readBlockInto(number, m_block);
  if (!read) {
    add(number, QStringLiteral("block %1 cannot be read").arg(number));
    return false;
  }
  const BlockChain::Head head =
      BlockChain::parseHead(m_block.constData(), h.recordSize, h.blockSize);
  const int following = head.next, previous = head.previous, used = head.used;
  if (forwards && previous != from) {
    add(number, QStringLiteral("it names block %1 as the one before it, but the chain came from "
                               "block %2")
                    .arg(previous)
                    .arg(from));
  } else if (!forwards && following != from) {
    add(number, QStringLiteral("it names block %1 as the one after it, but block %2 comes after it")
                    .arg(following)
                    .arg(from));
  }
  int claimed = head.rows;
  const bool badCount = head.rows < 0;
  if (badCount) {
    add(number, QStringLiteral("its header says it uses %1 bytes, which is no whole number of "
                               "records it can hold: its records cannot be read")
                    .arg(used + h.recordSize));
    claimed = 0;
  }
  const int whole = int(qMin<qint64>(claimed, (available - kBlockHeaderSize) / h.recordSize));
  if (whole < claimed) {
    add(number, QStringLiteral("the file ends inside this block: %1 of its %2 %3 cut off")
                    .arg(claimed - whole)
                    .arg(counted(claimed, QStringLiteral("record"), QStringLiteral("records")),
                         byCount(claimed - whole, QStringLiteral("is"), QStringLiteral("are"))));
  }
  into.push_back({number, whole, claimed, badCount, 0});
  next = forwards ? following : previous;
  return true;
}

void TableScan::walkChain(const BlockVisitor& visitor) {
  const Header& h = m_header;
  const int limit = m_blocksInFile;
  std::vector<bool> seen(size_t(limit) + 1, false);
  QByteArray none;  // what a visitor is handed when the walk reads heads only
  auto bytesFor = [&]() -> QByteArray& {
    if (!m_headsOnly) return m_block;
    none.clear();
    return none;
  };
  auto walk = [&](int number, bool forwards, std::vector<ScannedBlock>& into) {
    int from = 0;
    while (number != 0) {
      if (number > limit) {
        add(from,
            from == 0
                ? QStringLiteral("the chain starts at block %1, past the end of the file")
                      .arg(number)
                : QStringLiteral("it points to block %1, past the end of the file").arg(number));
        return false;
      }
      if (seen[size_t(number)]) {
        // Walking back into what the forward walk reached closes the gap.
        if (!forwards) return true;
        add(from, QStringLiteral("it points back to block %1, which the chain reached before "
                                 "(a loop)")
                      .arg(number));
        return false;
      }
      int next = 0;
      if (!visit(number, from, forwards, seen, into, next)) return false;
      if (forwards) {
        ScannedBlock& block = into.back();
        block.firstRecord = m_recordsFound;
        m_recordsFound += block.rows;
        if (visitor && block.rows > 0) visitor(block, bytesFor());
      }
      from = number;
      number = next;
    }
    if (forwards && from != h.lastBlock && from != 0) {
      add(from, QStringLiteral("the chain ends here, but the header says it ends at block %1")
                    .arg(h.lastBlock));
    }
    return true;
  };

  // A first block of 0 with a last block named is a chain cut at its start.
  const bool whole = walk(h.firstBlock, true, m_blocks) && (h.firstBlock != 0 || h.lastBlock == 0);
  if (!whole && h.lastBlock >= 1 && h.lastBlock <= limit) {
    std::vector<ScannedBlock> tail;
    walk(h.lastBlock, false, tail);
    const size_t forwards = m_blocks.size();
    m_blocks.insert(m_blocks.end(), tail.rbegin(), tail.rend());
    for (size_t i = forwards; i < m_blocks.size(); ++i) {
      ScannedBlock& block = m_blocks[i];
      block.firstRecord = m_recordsFound;
      m_recordsFound += block.rows;
      if (visitor && block.rows > 0 && (m_headsOnly || readBlockInto(block.number, m_block)))
        visitor(block, bytesFor());
    }
  }
  if (!whole) {
    // Blocks neither walk reached that look like data blocks hold records
    // the chain has lost.
    for (int number = 1; number <= qMin(limit, qMax(h.fileBlocks, 1)); ++number) {
      if (seen[size_t(number)]) continue;
      auto bytes = readBlock(number);
      if (!bytes) continue;
      const int lost = BlockChain::parseHead(bytes->constData(), h.recordSize, h.blockSize).rows;
      if (lost < 1) continue;
      m_lostBlocks.append(number);
      add(number, QStringLiteral("neither end of the chain reaches this block: its %1 %2 lost")
                      .arg(counted(lost, QStringLiteral("record"), QStringLiteral("records")),
                           byCount(lost, QStringLiteral("is"), QStringLiteral("are"))));
    }
  }
  if (m_recordsFound != h.records) {
    add(0, QStringLiteral("the header says it holds %1, but its blocks hold %2")
               .arg(counted(h.records, QStringLiteral("record"), QStringLiteral("records")))
               .arg(m_recordsFound));
  }
}

Result<QByteArray> TableScan::readBlock(int number) {
  QByteArray bytes;
  if (!readBlockInto(number, bytes))
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("block %1 cannot be read").arg(number));
  return bytes;
}

bool TableScan::readBlockInto(int number, QByteArray& bytes) const {
  const Header& h = m_header;
  const qint64 at = qint64(h.headerSize) + qint64(number - 1) * h.blockSize;
  const qint64 available = qMin<qint64>(m_source.size() - at, h.blockSize);
  if (number < 1 || available <= 0 || !m_source.readInto(at, available, bytes)) return false;
  if (available < h.blockSize) bytes.append(QByteArray(h.blockSize - available, '\0'));
  if (h.encryption != 0) decryptTableBlock(bytes.data(), h.blockSize, h.encryption, number);
  return true;
}

}  // namespace host::paradox

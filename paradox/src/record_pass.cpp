#include "paradox/src/record_pass.h"

#include <algorithm>
#include <cstring>

#include "paradox/src/in_order_work.h"
#include "paradox/src/key_order.h"
#include "paradox/src/record_check.h"

namespace host::paradox {

namespace {

enum Kind : quint8 { kUnsound, kRepeated, kOutOfOrder, kUnreadable };

// What `key` after `previous` is a finding of, if anything.
int keyFinding(const KeyOrder& order, const QByteArray& previous, const QByteArray& key) {
  if (std::memcmp(key.constData(), previous.constData(), size_t(key.size())) == 0) return kRepeated;
  if (order.surelyAfter(previous, key)) return kOutOfOrder;
  return -1;
}

}  // namespace

struct RecordPass::Checked {
  struct Event {
    Kind kind;
    int block;
    qint64 number;
    int index;   // of the block in the batch
    int offset;  // of the record in the block
  };
  Batch batch;
  std::vector<Event> events;  // in record order
  std::vector<QByteArray> firstKeys;
  QByteArray firstKey;
  QByteArray lastKey;
};

RecordPass::RecordPass(const TableScan& scan, const RecordChecker& checker,
                       const KeyOrder& keyOrder, Findings& findings, KeyedBlocks& keyedBlocks)
    : m_scan(scan),
      m_header(scan.header()),
      m_checker(checker),
      m_keyOrder(keyOrder),
      m_tableName(scan.fileName()),
      m_outOfOrder(keyOrder.kind() == KeyOrder::Kind::Collated
                       ? QStringLiteral("its key sorts before the previous record's in the "
                                        "table's sort order (%1)")
                             .arg(QString::fromLatin1(keyOrder.driverName()))
                       : QStringLiteral("its key sorts before the previous record's")),
      m_keyed(m_header.fileType == kKeyedTable && m_header.keyFields > 0),
      m_findings(findings),
      m_keyedBlocks(keyedBlocks),
      m_blocksPerBatch(std::max(1, kWorkBatchBytes / std::max(1, m_header.blockSize))),
      m_buffers(scan.walksHeadsOnly(), m_header.blockSize) {
  // A blob reference is read through the one .MB file, and a collated key
  // through ICU's collator: those checks stay on this thread.
  const bool blobs = std::any_of(m_header.fields.begin(), m_header.fields.end(),
                                 [](const RawField& f) { return isBlobCode(f.type); });
  const bool collated = m_keyed && keyOrder.kind() == KeyOrder::Kind::Collated;
  m_work = std::make_unique<InOrderWork<Checked>>(
      blobs || collated ? 1 : workThreads(scan.blocksInFile(), m_header.blockSize),
      [this](Checked&& c) { merge(std::move(c)); });
}

RecordPass::~RecordPass() = default;

void RecordPass::take(const ScannedBlock& block, QByteArray& bytes) {
  m_batch.bytes.push_back(m_buffers.take(bytes));
  m_batch.blocks.push_back(block);
  if (int(m_batch.blocks.size()) < m_blocksPerBatch) return;
  m_work->add(
      [this, batch = std::exchange(m_batch, {})]() mutable { return check(std::move(batch)); });
}

void RecordPass::finish() {
  if (!m_batch.blocks.empty())
    m_work->add(
        [this, batch = std::exchange(m_batch, {})]() mutable { return check(std::move(batch)); });
  m_work->finish();
}

RecordPass::Checked RecordPass::check(Batch batch) const {
  Checked c;
  const Header& h = m_header;
  QByteArray key;
  QByteArray previous;
  for (size_t i = 0; i < batch.blocks.size(); ++i) {
    const ScannedBlock& block = batch.blocks[i];
    if (m_scan.walksHeadsOnly() && !m_scan.readBlockInto(block.number, batch.bytes[i])) {
      c.events.push_back({kUnreadable, block.number, block.firstRecord + 1, int(i), 0});
      continue;
    }
    const char* bytes = batch.bytes[i].constData();
    for (int r = 0; r < block.rows; ++r) {
      const int offset = kBlockHeaderSize + r * h.recordSize;
      const char* record = bytes + offset;
      const qint64 number = block.firstRecord + r + 1;
      if (!m_checker.sound(record))
        c.events.push_back({kUnsound, block.number, number, int(i), offset});
      if (!m_keyed) continue;
      keyBytesInto(h, record, h.keyFields, key);
      if (r == 0) c.firstKeys.push_back(key);
      if (previous.isEmpty()) {
        c.firstKey = key;
      } else if (const int kind = keyFinding(m_keyOrder, previous, key); kind >= 0) {
        c.events.push_back({Kind(kind), block.number, number, int(i), offset});
      }
      std::swap(key, previous);
    }
  }
  c.lastKey = previous;
  c.batch = std::move(batch);
  return c;
}

void RecordPass::addKeyFinding(int kind, int block, qint64 number) {
  m_findings.add(
      {m_tableName,
       block,
       number,
       {},
       kind == kRepeated ? QStringLiteral("its key repeats the previous record's") : m_outOfOrder});
}

void RecordPass::merge(Checked&& c) {
  const ScannedBlock& first = c.batch.blocks.front();
  const qint64 firstNumber = first.firstRecord + 1;
  // The first record's key is held against the last one of the batch before,
  // after its fields, as for every other record.
  bool boundaryDone = !m_keyed || m_lastKey.isEmpty() || c.firstKey.isEmpty();
  auto boundary = [&] {
    if (boundaryDone) return;
    boundaryDone = true;
    if (const int kind = keyFinding(m_keyOrder, m_lastKey, c.firstKey); kind >= 0)
      addKeyFinding(kind, first.number, firstNumber);
  };
  for (const Checked::Event& e : c.events) {
    if (e.number > firstNumber) boundary();
    if (e.kind == kUnreadable) {
      m_findings.add(
          {m_tableName, e.block, 0, {}, QStringLiteral("block %1 cannot be read").arg(e.block)});
      continue;
    }
    if (e.kind != kUnsound) {
      addKeyFinding(e.kind, e.block, e.number);
      continue;
    }
    for (const RecordChecker::Problem& problem :
         m_checker.check(c.batch.bytes[size_t(e.index)].constData() + e.offset))
      m_findings.add(
          {m_tableName, e.block, e.number, m_checker.fieldName(problem.field), problem.what});
  }
  boundary();
  m_buffers.giveBack(c.batch.bytes);
  if (!m_keyed) return;
  m_keyedBlocks.blocks.insert(m_keyedBlocks.blocks.end(), c.batch.blocks.begin(),
                              c.batch.blocks.end());
  for (QByteArray& key : c.firstKeys) m_keyedBlocks.firstKeys.push_back(std::move(key));
  if (!c.lastKey.isEmpty()) m_lastKey = std::move(c.lastKey);
}

}  // namespace host::paradox

#include "paradox/src/sound_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "paradox/paradox_format.h"
#include "paradox/paradox_verify.h"
#include "paradox/src/in_order_work.h"
#include "paradox/src/key_order.h"
#include "paradox/src/record_check.h"

namespace host::paradox {

namespace {

// The header `source` begins with, as many bytes as it says it has; none
// when it cannot be read, for the writer to lay out its own.
QByteArray headerOf(ByteSource& source, const QString& fileName) {
  auto bytes = readHeaderBytes(source, fileName);
  return bytes ? *bytes : QByteArray();
}

}  // namespace

SoundCopy::SoundCopy(const TableScan& scan, const RecordChecker& checker)
    : m_scan(scan),
      m_checker(checker),
      m_buffers(scan.walksHeadsOnly(), scan.header().blockSize),
      m_blocksPerBatch(qMax(1, kWorkBatchBytes / qMax(1, scan.header().blockSize))),
      m_checks(std::make_unique<InOrderWork<Batch>>(
          workThreads(scan.blocksInFile(), scan.header().blockSize),
          [this](Batch&& checked) { copyBatch(std::move(checked)); })) {}

SoundCopy::~SoundCopy() = default;

std::unique_ptr<SoundCopy> SoundCopy::start(const QString& path, const TableSources& sources,
                                            const TableScan& scan, const RecordChecker& checker,
                                            int codePage, const QString& dir) {
  const Header& h = scan.header();
  if (hasBlobFields(h) || !sources.secondary.empty() ||
      h.fileType != (h.keyFields > 0 ? kKeyedTable : kUnkeyedTable))
    return nullptr;
  const TableDef def = definitionOf(h, CodePage(codePage), QFileInfo(path).fileName());
  WriteOptions options;
  options.codePage = codePage;
  options.version = h.versionId;
  options.encryptionKey = h.encryption;
  options.headerTemplate = scan.headerBytes();
  options.writeOutEarly = true;  // the repair syncs the copy before naming it
  if (sources.primary) {
    options.indexHeaderTemplate = headerOf(*sources.primary, sources.primaryName);
    options.indexPath = QDir(dir).filePath(sources.primaryName);  // named as the family has it
  }
  std::unique_ptr<SoundCopy> copy(new SoundCopy(scan, checker));
  // Keys go in the table's sort order, as the writer of a rewrite has them.
  copy->m_keyOrder = std::make_shared<KeyOrder>(KeyOrder::ofTable(h, codePage));
  if (copy->m_keyOrder->kind() != KeyOrder::Kind::Bytes) {
    options.keyOrder = [order = copy->m_keyOrder](const QByteArray& a, const QByteArray& b) {
      return order->compare(a, b);
    };
  }
  auto writer = TableWriter::create(QDir(dir).filePath(def.name), def, options);
  if (!writer) return nullptr;
  copy->m_writer = std::move(writer).value();
  if (sources.validity) {
    copy->m_validity = familyFile(path, QStringLiteral("VAL"));
    copy->m_validityCopy = QDir(dir).filePath(QFileInfo(copy->m_validity).fileName());
  }
  return copy;
}

void SoundCopy::take(const ScannedBlock& block, QByteArray& bytes) {
  if (!m_sound) return;  // the long way it is, and nothing more to hold
  m_batch.bytes.push_back(m_buffers.take(bytes));
  m_batch.numbers.push_back(block.number);
  m_batch.rows.push_back(block.rows);
  if (int(m_batch.rows.size()) == m_blocksPerBatch) checkBatch();
}

void SoundCopy::checkBatch() {
  if (m_batch.rows.empty()) return;
  m_checks->add([this, batch = std::exchange(m_batch, {})]() mutable {
    const Header& h = m_scan.header();
    for (size_t b = 0; b < batch.rows.size() && batch.sound; ++b) {
      QByteArray& bytes = batch.bytes[b];
      batch.sound = !m_scan.walksHeadsOnly() || m_scan.readBlockInto(batch.numbers[b], bytes);
      for (int r = 0; r < batch.rows[b] && batch.sound; ++r)
        batch.sound = m_checker.sound(bytes.constData() + kBlockHeaderSize + r * h.recordSize);
    }
    return std::move(batch);
  });
}

void SoundCopy::copyBatch(Batch&& checked) {
  m_sound = m_sound && checked.sound;
  for (size_t b = 0; b < checked.rows.size() && m_sound; ++b) {
    m_sound =
        m_writer->appendStored(checked.bytes[b].constData() + kBlockHeaderSize, checked.rows[b])
            .isOk();
    m_records += checked.rows[b];
  }
  m_buffers.giveBack(checked.bytes);
}

Result<bool> SoundCopy::finish() {
  checkBatch();
  m_checks->finish();
  m_buffers.release();  // the copy is read back next, with buffers of its own
  const bool whole = m_sound && m_scan.findings().count() == 0 && m_scan.lostBlocks().isEmpty() &&
                     m_records == m_scan.header().records;
  if (!whole) {
    m_writer.reset();  // removes what it wrote
    return false;
  }
  if (Status finished = m_writer->finish(); !finished) return finished;
  if (!m_validity.isEmpty() && !QFile::copy(m_validity, m_validityCopy))
    return Status::error(
        Status::Code::IoError,
        QStringLiteral("%1 cannot be copied.").arg(QFileInfo(m_validity).fileName()));
  return true;
}

}  // namespace host::paradox

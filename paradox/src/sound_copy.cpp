#include "paradox/src/sound_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "paradox/paradox_format.h"
#include "paradox/paradox_verify.h"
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

void SoundCopy::take(const ScannedBlock& block, const char* bytes) {
  const int recordSize = m_scan.header().recordSize;
  for (int r = 0; m_sound && r < block.rows; ++r) {
    const char* record = bytes + kBlockHeaderSize + r * recordSize;
    m_sound = m_checker.sound(record) && m_writer->appendStored(record);
    m_records += m_sound ? 1 : 0;
  }
}

Result<bool> SoundCopy::finish() {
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

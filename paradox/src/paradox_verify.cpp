#include "paradox/paradox_verify.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cstring>
#include <unordered_map>

#include "paradox/language_driver.h"
#include "paradox/plural.h"
#include "paradox/src/blob_file.h"
#include "paradox/src/index_case.h"
#include "paradox/src/key_order.h"
#include "paradox/src/primary_index.h"
#include "paradox/src/record_check.h"
#include "paradox/src/record_pass.h"

namespace host::paradox {

namespace {

constexpr qint64 kShortestValidity = 8;

// A secondary index's tree (.Ynn) is laid out as a primary index of the
// .Xnn; shown to the index reader with that file type.
class AsPrimaryIndex : public ByteSource {
 public:
  explicit AsPrimaryIndex(ByteSource& inner) : m_inner(inner) {}
  qint64 size() const override { return m_inner.size(); }
  bool read(qint64 offset, char* buffer, qint64 length) override {
    if (!m_inner.read(offset, buffer, length)) return false;
    if (offset <= 4 && offset + length > 4) buffer[4 - offset] = char(kPrimaryIndex);
    return true;
  }

 private:
  ByteSource& m_inner;
};

// Holds an index's level-1 entries against the blocks of the file it indexes.
void checkEntries(const PrimaryIndex& index, const KeyedBlocks& data, const Header& dataHeader,
                  const QString& indexName, Findings& out) {
  auto add = [&](int block, const QString& what) { out.add({indexName, block, 0, {}, what}); };
  if (index.keyFields != dataHeader.keyFields) {
    add(0, QStringLiteral("it indexes %1 fields, but the key has %2")
               .arg(index.keyFields)
               .arg(dataHeader.keyFields));
    return;
  }
  const auto& entries = index.dataBlocks;
  if (size_t(entries.size()) != data.blocks.size()) {
    add(0, QStringLiteral("it lists %1 data blocks, but %2 blocks hold records")
               .arg(entries.size())
               .arg(data.blocks.size()));
  }
  for (size_t i = 0; i < qMin(size_t(entries.size()), data.blocks.size()); ++i) {
    const IndexEntry& e = entries[qsizetype(i)];
    const ScannedBlock& b = data.blocks[i];
    if (e.block != b.number) {
      add(e.block, QStringLiteral("its entry %1 points at block %2, but block %3 comes there")
                       .arg(i + 1)
                       .arg(e.block)
                       .arg(b.number));
    } else if (e.rows != b.rows && !(e.rows == 32767 && b.rows > 32767)) {
      add(e.block, QStringLiteral("it counts %1 in this block, which holds %2")
                       .arg(counted(e.rows, QStringLiteral("record"), QStringLiteral("records")))
                       .arg(b.rows));
    } else if (e.key.size() != data.firstKeys[i].size() ||
               keyBytes(dataHeader, e.key.constData(), dataHeader.keyFields) != data.firstKeys[i]) {
      add(e.block, QStringLiteral("its key for this block is not the block's first key"));
    }
  }
}

// A secondary index (.Xnn) as a multiset of the values it indexes, held
// against the same values taken from the table's records.
struct SecondaryCheck {
  QString name;
  std::unique_ptr<TableScan> scan;
  struct Part {
    int tableOffset;
    int indexOffset;
    int size;
  };
  std::vector<Part> parts;
  std::unordered_map<size_t, qint64> balance;  // table's records minus index entries
  // For an index that keeps its text keys in capitals: where the text lies
  // in a tuple of the parts, and how the table's text is folded to match.
  TextSpans text;
  std::optional<CaseFolding> folding;

  size_t hashOf(const char* record, bool fromTable) const {
    QByteArray tuple;
    for (const Part& part : parts)
      tuple.append(record + (fromTable ? part.tableOffset : part.indexOffset), part.size);
    if (fromTable && folding) tuple = folding->upper(tuple, text);
    return qHash(tuple);
  }
};

void checkBlobFileHeader(ByteSource& blobs, const QString& name, bool encrypted, Findings& out) {
  QByteArray head;
  if (blobs.size() < kBlobBlockSize || !blobs.readInto(0, 1, head)) {
    out.add({name, 0, 0, {}, QStringLiteral("the file is shorter than its header block")});
    return;
  }
  if (!encrypted && head[0] != 0)
    out.add({name, 0, 0, {}, QStringLiteral("its first block is not a header block")});
}

std::vector<SecondaryCheck> openSecondaries(TableSources& sources, const Header& table,
                                            const RecordChecker& tableFields,
                                            const VerifyOptions& options, const CodePage& codePage,
                                            VerifyReport& report) {
  std::vector<SecondaryCheck> checks;
  for (TableSources::Secondary& secondary : sources.secondary) {
    report.checked << secondary.indexName;
    auto scan = TableScan::open(*secondary.index, secondary.indexName, {options.password, true});
    if (!scan) {
      report.findings.add({secondary.indexName, 0, 0, {}, scan.status().message()});
      continue;
    }
    report.findings.merge((*scan)->findings());
    SecondaryCheck check;
    check.name = secondary.indexName;
    const Header& ih = (*scan)->header();
    const int indexed = ih.keyFields - table.keyFields;
    // Only an index of several fields, or a named one, may be blind to case.
    const bool mayFold = QFileInfo(secondary.indexName)
                             .suffix()
                             .startsWith(QLatin1String("XG"), Qt::CaseInsensitive);
    TextSpans indexText;  // where its records keep text, as check.text in a tuple
    int indexOffset = 0;
    int tupleOffset = 0;
    for (int i = 0; i < ih.fields.size(); ++i) {
      const RawField& f = ih.fields[i];
      const QString name = codePage.decode(f.name);
      for (int t = 0; t < table.fields.size(); ++t) {
        if (tableFields.fieldName(t).compare(name, Qt::CaseInsensitive) != 0) continue;
        if (table.fields[t].type != f.type || table.fields[t].size != f.size) {
          report.findings.add({secondary.indexName, 0, 0, name,
                               QStringLiteral("it does not match the table's field")});
        } else {
          check.parts.push_back({tableFields.offset(t), indexOffset, f.size});
          if (mayFold && i < indexed && f.type == kAlpha) {
            indexText.push_back({indexOffset, f.size});
            check.text.push_back({tupleOffset, f.size});
          }
          tupleOffset += f.size;
        }
      }
      indexOffset += f.size;
    }
    if (!indexText.isEmpty()) {
      CaseFolding folding(codePage.number());
      for (const ScannedBlock& b : (*scan)->blocks()) {
        auto bytes = (*scan)->readBlock(b.number);
        if (!bytes) continue;
        for (int r = 0; r < b.rows; ++r)
          folding.see(bytes->constData() + kBlockHeaderSize + r * ih.recordSize, indexText);
      }
      if (folding.folds()) check.folding = folding;
    }
    if (secondary.tree) {
      report.checked << secondary.treeName;
      AsPrimaryIndex tree(*secondary.tree);
      auto index = readPrimaryIndex(tree, secondary.treeName);
      if (!index) {
        report.findings.add({secondary.treeName, 0, 0, {}, index.status().message()});
      } else {
        KeyedBlocks blocks;
        for (const ScannedBlock& b : (*scan)->blocks()) {
          if (b.rows == 0) continue;
          auto bytes = (*scan)->readBlock(b.number);
          if (!bytes) continue;
          blocks.blocks.push_back(b);
          blocks.firstKeys.push_back(
              keyBytes(ih, bytes->constData() + kBlockHeaderSize, ih.keyFields));
        }
        checkEntries(*index, blocks, ih, secondary.treeName, report.findings);
      }
    } else {
      report.findings.add({secondary.treeName,
                           0,
                           0,
                           {},
                           QStringLiteral("the tree of the secondary index %1 is missing")
                               .arg(secondary.indexName)});
    }
    check.scan = std::move(scan.value());
    checks.push_back(std::move(check));
  }
  return checks;
}

void finishSecondary(SecondaryCheck& check, qint64 tableRecords, Findings& out) {
  TableScan& scan = *check.scan;
  if (scan.recordsFound() != tableRecords) {
    out.add({check.name,
             0,
             0,
             {},
             QStringLiteral("it indexes %1, but the table holds %2")
                 .arg(counted(scan.recordsFound(), QStringLiteral("record"), QStringLiteral("records")))
                 .arg(tableRecords)});
  }
  if (check.parts.empty()) return;
  const int recordSize = scan.header().recordSize;
  for (const ScannedBlock& b : scan.blocks()) {
    auto bytes = scan.readBlock(b.number);
    if (!bytes) continue;
    for (int r = 0; r < b.rows; ++r)
      --check.balance[check.hashOf(bytes->constData() + kBlockHeaderSize + r * recordSize, false)];
  }
  qint64 missing = 0;
  qint64 strays = 0;
  for (const auto& [hash, count] : check.balance) (count > 0 ? missing : strays) += qAbs(count);
  if (missing > 0)
    out.add({check.name,
             0,
             0,
             {},
             QStringLiteral("%1 of the table's records %2 missing from it")
                 .arg(missing)
                 .arg(byCount(missing, QStringLiteral("is"), QStringLiteral("are")))});
  if (strays > 0)
    out.add({check.name,
             0,
             0,
             {},
             QStringLiteral("%1 of its entries match no record of the table").arg(strays)});
}

}  // namespace

QString familyFile(const QString& tablePath, const QString& suffix) {
  const QFileInfo info(tablePath);
  const QString wanted = info.completeBaseName() + QLatin1Char('.') + suffix;
  const QDir dir = info.absoluteDir();
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
    if (name.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(name);
  }
  return QString();
}

Result<TableSources> openTableSources(const QString& path) {
  TableSources sources;
  sources.tableName = QFileInfo(path).fileName();
  auto table = openFileSource(path);
  if (!table) return table.status();
  sources.table = std::move(table.value());
  auto optional = [&](const QString& suffix, QString& name) -> std::unique_ptr<ByteSource> {
    const QString found = familyFile(path, suffix);
    if (found.isEmpty()) return nullptr;
    auto opened = openFileSource(found);
    if (opened) name = QFileInfo(found).fileName();
    return opened ? std::move(opened.value()) : nullptr;
  };
  sources.blobs = optional(QStringLiteral("MB"), sources.blobName);
  sources.primary = optional(QStringLiteral("PX"), sources.primaryName);
  sources.validity = optional(QStringLiteral("VAL"), sources.validityName);
  static const QRegularExpression kSecondary(QStringLiteral("^X([0-9A-F]{2}|G[0-9A-F])$"),
                                             QRegularExpression::CaseInsensitiveOption);
  const QFileInfo info(path);
  for (const QFileInfo& file :
       info.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (file.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) != 0)
      continue;
    const auto match = kSecondary.match(file.suffix());
    if (!match.hasMatch()) continue;
    auto index = openFileSource(file.absoluteFilePath());
    if (!index) continue;
    const QString treeSuffix = QStringLiteral("Y") + match.captured(1);
    const QString tree = familyFile(path, treeSuffix);
    TableSources::Secondary secondary;
    secondary.indexName = file.fileName();
    secondary.index = std::move(index.value());
    secondary.treeName = tree.isEmpty()
                             ? info.completeBaseName() + QLatin1Char('.') + treeSuffix.toUpper()
                             : QFileInfo(tree).fileName();
    if (!tree.isEmpty()) {
      auto opened = openFileSource(tree);
      if (opened) secondary.tree = std::move(opened.value());
    }
    sources.secondary.push_back(std::move(secondary));
  }
  return sources;
}

QString VerifyReport::summary() const {
  if (!readable) return QStringLiteral("%1: cannot be read: %2").arg(table, unreadable);
  QString text = QStringLiteral("%1: %2 %3 in %4 %5; %6 checked: ")
                     .arg(table)
                     .arg(records)
                     .arg(records == 1 ? QStringLiteral("record") : QStringLiteral("records"))
                     .arg(blocks)
                     .arg(blocks == 1 ? QStringLiteral("block") : QStringLiteral("blocks"))
                     .arg(checked.join(QStringLiteral(", ")));
  if (findings.count() == 0) return text + QStringLiteral("sound");
  return text + (findings.count() == 1 ? QStringLiteral("1 finding")
                                       : QStringLiteral("%1 findings").arg(findings.count()));
}

VerifyReport verifyTable(const QString& path, const VerifyOptions& options) {
  auto sources = openTableSources(path);
  if (!sources) {
    VerifyReport report;
    report.table = QFileInfo(path).fileName();
    report.unreadable = sources.status().message();
    return report;
  }
  return verifyTable(*sources, options);
}

VerifyReport verifyTable(TableSources& sources, const VerifyOptions& options) {
  VerifyReport report;
  report.table = sources.tableName;
  // Without secondary indexes, whose balance is kept as the walk goes, the
  // records are read by the threads that check them.
  auto opened = TableScan::open(*sources.table, sources.tableName,
                                {options.password, false, true, sources.secondary.empty()});
  if (!opened) {
    report.unreadable = opened.status().message();
    report.refused = opened.status().code() == Status::Code::Refused;
    return report;
  }
  TableScan& scan = **opened;
  report.readable = true;
  report.checked << sources.tableName;
  const Header& h = scan.header();
  const QString base = QFileInfo(sources.tableName).completeBaseName();
  const int codePage = options.codePage != 0 ? options.codePage : defaultCodePage(h);
  const CodePage names(codePage);

  auto nameOf = [&](const QString& found, const char* suffix) {
    return found.isEmpty() ? base + QLatin1Char('.') + QLatin1String(suffix) : found;
  };
  const QString blobName = nameOf(sources.blobName, "MB");
  std::unique_ptr<BlobFile> blobs;
  if (hasBlobFields(h) && sources.blobs) {
    report.checked << blobName;
    checkBlobFileHeader(*sources.blobs, blobName, h.encryption != 0, report.findings);
    blobs = std::make_unique<BlobFile>(std::move(sources.blobs), blobName, h.encryption);
  }
  const RecordChecker checker(h, codePage, blobs.get(), blobName);
  const bool keyed = h.fileType == kKeyedTable && h.keyFields > 0;
  // Keys sort by the table's sort order: what it surely puts the other way
  // is a finding; text keys of an order not known here go unjudged.
  const KeyOrder keyOrder = KeyOrder::ofTable(h, codePage);
  std::vector<SecondaryCheck> secondaries =
      openSecondaries(sources, h, checker, options, names, report);

  // Each block is read once, by the walk along the chain; what the
  // records show comes after what the header and the chain show.
  Findings recordFindings;
  KeyedBlocks keyedBlocks;
  RecordPass records(scan, checker, keyOrder, recordFindings, keyedBlocks);
  scan.walk([&](const ScannedBlock& block, QByteArray& bytes) {
    for (SecondaryCheck& secondary : secondaries) {
      for (int r = 0; r < block.rows; ++r)
        ++secondary.balance[secondary.hashOf(
            bytes.constData() + kBlockHeaderSize + r * h.recordSize, true)];
    }
    records.take(block, bytes);
  });
  records.finish();
  const Findings early = std::exchange(report.findings, scan.findings());
  report.findings.merge(early);
  report.findings.merge(recordFindings);
  report.records = scan.recordsFound();
  report.blocks = int(scan.blocks().size());

  if (keyed) {
    const QString indexName = nameOf(sources.primaryName, "PX");
    if (!sources.primary) {
      report.findings.add({indexName, 0, 0, {}, QStringLiteral("the primary index is missing")});
    } else {
      report.checked << indexName;
      auto index = readPrimaryIndex(*sources.primary, indexName);
      if (!index)
        report.findings.add({indexName, 0, 0, {}, index.status().message()});
      else
        checkEntries(*index, keyedBlocks, h, indexName, report.findings);
    }
  }
  for (SecondaryCheck& secondary : secondaries)
    finishSecondary(secondary, scan.recordsFound(), report.findings);

  if (sources.validity) {
    const QString name = nameOf(sources.validityName, "VAL");
    report.checked << name;
    if (sources.validity->size() < kShortestValidity)
      report.findings.add({name, 0, 0, {}, QStringLiteral("it is too short to be read")});
  }
  return report;
}

}  // namespace host::paradox

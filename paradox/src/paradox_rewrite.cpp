/*
 * Writes a table's rows into new files in a given folder, under a plan that may change its fields,
 * code page or level, or insert, update or delete one row; the old files are just read.
 * plan.origins gives for each new field the old field it comes from, and copiedRow and the index
 * code both work from it. checkRewrite tells beforehand what the new table cannot hold or keep, by
 * the tests rewriteTable applies to indexes and validity checks. A keyed table is held in memory
 * and sorted, as the secondary indexes, rebuilt after it, need the block each row went to.
 */
#include "paradox/paradox_rewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "paradox/code_page.h"
#include "paradox/foreign_table.h"
#include "paradox/language_driver.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "paradox/plural.h"
#include "paradox/src/block_files.h"
#include "paradox/src/index_case.h"
#include "paradox/src/key_order.h"

namespace host::paradox {

namespace {

// The length of cannotHold at which further values are just counted: 20 unfit values with sound
// field names give 12 lines and a last one for the other 8.
constexpr int kMostListed = 12;

// The header of the Paradox file at `path`, as many bytes as it says it
// has; none when it cannot be read.
QByteArray headerOf(const QString& path) {
  auto source = openFileSource(path);
  if (!source) return {};
  auto bytes = readHeaderBytes(**source, QFileInfo(path).fileName());
  return bytes ? *bytes : QByteArray();
}

// A secondary index of the old table: its records (.Xnn, .XGn) and the tree
// over them (.Ynn, .YGn).
struct SecondaryIndex {
  QString recordsPath;
  QString treePath;
  bool composite = false;
  QByteArray header;
  QByteArray treeHeader;
  quint32 key = 0;
  int codePage = 0;    // as its header names it
  bool folds = false;  // it keeps its text keys in capitals
  QList<int> fields;   // the old table's fields it orders by
  QString problem;     // why it cannot be rebuilt
};

// The companions of a table: files in its folder with the same base name in whatever case, hidden
// ones too, without the table itself. For ORDERS.DB that takes in orders.px but not ORDERS2.DB.
QFileInfoList familyFiles(const QString& path) {
  const QFileInfo table(path);
  QFileInfoList files;
  for (const QFileInfo& file : table.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden)) {
    if (file.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) == 0 &&
        file.absoluteFilePath() != table.absoluteFilePath())
      files << file;
  }
  return files;
}

// X with two hexadecimal digits, or XG with one, in either case: X05, x1a and XG0 pass, PX and Y05
// do not.
bool isRecordsSuffix(const QString& suffix) {
  static const QRegularExpression kRecords(QStringLiteral("^X([0-9A-F]{2}|G[0-9A-F])$"),
                                           QRegularExpression::CaseInsensitiveOption);
  return kRecords.match(suffix).hasMatch();
}

// Reads each secondary index of the table from disk, and returns those it cannot use as well, with
// `problem` set, so that dropReason can report them. Called anew by the check and by the rewrite.
QList<SecondaryIndex> secondaryIndexes(const QString& path, const ParadoxTable& source) {
  QList<SecondaryIndex> indexes;
  const QFileInfoList family = familyFiles(path);
  const CodePage codePage(source.textCodePage());
  const int keyFields = source.definition().keyFields;
  for (const QFileInfo& file : family) {
    if (!isRecordsSuffix(file.suffix())) continue;
    SecondaryIndex index;
    index.recordsPath = file.absoluteFilePath();
    index.composite = file.suffix().mid(1, 1).compare(QLatin1String("G"), Qt::CaseInsensitive) == 0;
    QString treeSuffix = file.suffix();
    // The tree has the records file's suffix with X turned to Y in the same case, and is matched
    // exactly: x05 finds y05, not Y05.
    treeSuffix[0] = treeSuffix[0].isUpper() ? QLatin1Char('Y') : QLatin1Char('y');
    for (const QFileInfo& other : family) {
      if (other.suffix() == treeSuffix) index.treePath = other.absoluteFilePath();
    }
    index.header = headerOf(index.recordsPath);
    index.treeHeader = index.treePath.isEmpty() ? QByteArray() : headerOf(index.treePath);
    auto header = parseHeader(index.header, file.size(), file.fileName());
    // An index record's key is the indexed fields followed by the table's own key, so an index
    // with no more key fields than the table has orders by nothing and is given up.
    if (!header || !isTableLike(header->fileType) || header->keyFields <= keyFields) {
      index.problem = QStringLiteral("%1 cannot be read").arg(file.fileName());
    } else {
      index.key = header->encryption;
      index.codePage = header->codePage;
      TextSpans text;
      // `at` is the byte offset of field i within the record. With one key field in the table and
      // three in the index, two fields are indexed; sizes 20 and 4 put them at 0 and 20. Fields
      // are found by name, as decoded in the table's code page.
      for (int i = 0, at = 0; i < header->keyFields - keyFields; at += header->fields[i++].size) {
        const int field = source.definition().indexOf(codePage.decode(header->fields[i].name));
        if (field < 0) {
          index.problem = QStringLiteral("%1 names a field the table lacks").arg(file.fileName());
          break;
        }
        index.fields << field;
        if (header->fields[i].type == kAlpha) text.push_back({at, header->fields[i].size});
      }
      // Only an index of several fields, or a named one, may be blind to case.
      if (index.composite) {
        const auto records = openBlocked(index.recordsPath, *header);
        index.folds = records && indexFoldsCase(*records, text, source.textCodePage(), -1);
      }
    }
    indexes << index;
  }
  return indexes;
}

// An Alpha value as a case-blind index keeps it: its stored bytes in
// capitals. Text the code page cannot hold is left for the writer to refuse.
QVariant foldedText(const QVariant& value, const CaseFolding& folding, int codePage) {
  if (!value.isValid()) return value;
  if (value.typeId() == QMetaType::QByteArray) return folding.upper(value.toByteArray());
  const std::optional<QByteArray> bytes = sharedCodePage(codePage).encodeExactly(value.toString());
  return bytes ? QVariant(folding.upper(*bytes)) : value;
}

// The language driver a header names, by its name or its code.
QByteArray driverNameOf(const Header& h) {
  if (!h.sortOrderName.isEmpty()) return h.sortOrderName;
  const LanguageDriver* driver = languageDriverOfSortByte(h.sortOrder);
  return driver ? QByteArray(driver->name) : QByteArray();
}

// Whether the change keeps its row's key where it was: an update whose key
// is the one the row had.
bool keepsPlace(const RewritePlan& plan, const QByteArray& key, int codePage) {
  // False as well when the old values are not given or their key cannot be built: rewriteTable
  // then treats the key as moved, the stricter of the two answers.
  if (plan.change.kind != RowChange::Kind::Update || plan.change.expected.isEmpty()) return false;
  auto before = storedKey(plan.def, plan.change.expected, plan.def.keyFields, codePage);
  return before && *before == key;
}

// The inverse of plan.origins: with origins 2, 0 the old field 2 is now field 0, and the removed
// old field 1 gives -1.
int newFieldOf(const RewritePlan& plan, int oldField) {
  return int(plan.origins.indexOf(oldField));
}

// Why `index` cannot be rebuilt for `plan`, or empty text.
QString dropReason(const SecondaryIndex& index, const RewritePlan& plan, const TableDef& old) {
  // An index with a problem may have an incomplete field list, so that is settled before the
  // fields are looked at. An index that passes has at least one field, all of them still in the
  // table, which recordsName and rewriteTable rely on.
  const QString name = QFileInfo(index.recordsPath).fileName();
  if (!index.problem.isEmpty())
    return QStringLiteral("The secondary index %1 is not kept: %2.").arg(name, index.problem);
  if (plan.def.keyFields == 0)
    return QStringLiteral("The secondary index %1 is not kept: the table has no key any more.")
        .arg(name);
  for (int field : index.fields) {
    if (newFieldOf(plan, field) < 0)
      return QStringLiteral("The secondary index %1 is not kept: its field \"%2\" is removed.")
          .arg(name, old.fields[field].name);
  }
  if (index.treePath.isEmpty())
    return QStringLiteral("The secondary index %1 is not kept: it has no tree file.").arg(name);
  return {};
}

// Validity checks name fields by their number and hold values in each
// field's record encoding, so they fit while no field before the last old
// one moves, goes or changes its type or size.
bool validityFits(const RewritePlan& plan, const TableDef& old) {
  // New fields after the old ones do no harm, nor does a new name, which is not compared: three
  // old fields fit a table of five whose first three are unchanged.
  if (plan.origins.size() < old.fields.size() || plan.def.fields.size() < old.fields.size())
    return false;
  for (int i = 0; i < old.fields.size(); ++i) {
    const FieldDef& now = plan.def.fields[i];
    if (plan.origins[i] != i || now.type != old.fields[i].type || now.width != old.fields[i].width)
      return false;
  }
  return true;
}

bool isText(FieldType type) { return type == FieldType::Alpha || type == FieldType::Memo; }

int targetCodePage(const RewritePlan& plan, const ParadoxTable& source) {
  return plan.codePage != 0 ? plan.codePage : source.textCodePage();
}

Status unreadable(qint64 index, const QString& why) {
  return Status::error(Status::Code::Damaged,
                       QStringLiteral("Record %1 cannot be read (%2); the table was not changed.")
                           .arg(index + 1)
                           .arg(why));
}

// Row `index` of `source` in the new structure. Text keeps its stored bytes
// when `storedText`; a value cut to a smaller width is cut.
// Whether new field `i` takes the old field's stored bytes as they are.
bool keepsBytes(const RewritePlan& plan, const TableDef& old, int i, bool storedText) {
  // An origin of -1 marks a field with no old one. Text goes to text as bytes whatever the width,
  // since copiedRow cuts it after; other types must agree in type and width, and an Alpha turned
  // into a number needs the decoded value.
  const int origin = plan.origins.value(i, -1);
  if (origin < 0) return false;
  const FieldDef& from = old.fields[origin];
  const FieldDef& to = plan.def.fields[i];
  if (isText(from.type) && isText(to.type)) return storedText;
  return from.type == to.type && from.width == to.width;
}

Result<QVariantList> copiedRow(ParadoxTable& source, qint64 index, const RewritePlan& plan,
                               bool storedText) {
  const TableDef& oldDef = source.definition();
  bool anyDecoded = false;
  for (int i = 0; i < plan.def.fields.size(); ++i)
    anyDecoded = anyDecoded || !keepsBytes(plan, oldDef, i, storedText);
  auto stored = source.storedRow(index);
  if (!stored) return unreadable(index, stored.status().message());
  // A row is decoded only when some field needs it; if all keep their bytes the stored row stands
  // in, and decoding cannot fail or alter a value.
  Result<QVariantList> decoded = anyDecoded ? source.row(index) : stored;
  if (!decoded) return unreadable(index, decoded.status().message());
  QVariantList row;
  row.reserve(plan.def.fields.size());
  for (int i = 0; i < plan.def.fields.size(); ++i) {
    const int origin = plan.origins.value(i, -1);
    if (origin < 0 || origin >= stored->size()) {
      row << QVariant();
      continue;
    }
    QVariant value =
        keepsBytes(plan, oldDef, i, storedText) ? stored->at(origin) : decoded->at(origin);
    // One unreadable value fails the whole row, and through it the rewrite, rather than being
    // written as a blank.
    if (isUnreadable(value)) return unreadable(index, value.value<UnreadableValue>().reason);
    const FieldDef& field = plan.def.fields[i];
    if (value.typeId() == QMetaType::QByteArray && isText(oldDef.fields[origin].type) &&
        !isText(field.type)) {
      value = sharedCodePage(source.textCodePage()).decode(value.toByteArray());
    }
    // Bytes are cut by bytes and strings by characters: at width 5, "ABCDEFG" becomes "ABCDE".
    // Memo fields are not cut.
    if (value.isValid() && (field.type == FieldType::Alpha || field.type == FieldType::Bytes)) {
      if (value.typeId() == QMetaType::QByteArray) {
        value = value.toByteArray().left(field.width);
      } else if (field.type == FieldType::Alpha) {
        value = value.toString().left(field.width);
      }
    }
    row << value;
  }
  return row;
}

quint8 versionFor(const RewritePlan& plan, const ParadoxTable& source) {
  return plan.level.isEmpty() ? source.header().versionId : versionOfLevel(plan.level);
}

// For a single-field index whose field is now number 26, X05 becomes X1A, and Y1A for its tree:
// the number is 1-based, in two hexadecimal digits. Composite ones keep their suffix.
QString recordsName(const SecondaryIndex& index, const RewritePlan& plan, bool tree) {
  const QFileInfo file(index.recordsPath);
  QString suffix = file.suffix();
  // A single-field index is named after its field's number.
  if (!index.composite)
    suffix = suffix.left(1) + QStringLiteral("%1").arg(newFieldOf(plan, index.fields[0]) + 1, 2, 16,
                                                       QLatin1Char('0'));
  if (file.suffix() == file.suffix().toUpper()) suffix = suffix.toUpper();
  if (tree) suffix[0] = suffix[0].isUpper() ? QLatin1Char('Y') : QLatin1Char('y');
  return file.completeBaseName() + QLatin1Char('.') + suffix;
}

// The rows of the new table in the order they are read: the old ones with
// the plan's change made.
class ChangedRows {
 public:
  ChangedRows(ParadoxTable& source, const RewritePlan& plan, bool storedText)
      : m_source(source), m_plan(plan), m_storedText(storedText) {}

  // The next row, or nothing after the last.
  Result<std::optional<QVariantList>> next() {
    // Old rows come first in their old order, with change.row counted in the old table; a deleted
    // row is passed over and an updated one replaced. An inserted row comes last, and m_inserted
    // makes sure the call after it ends the sequence.
    const RowChange& change = m_plan.change;
    while (m_index < m_source.rowCount()) {
      const qint64 index = m_index++;
      if (index == change.row && change.kind == RowChange::Kind::Delete) continue;
      m_lastWasChange = index == change.row && change.kind == RowChange::Kind::Update;
      // The change's values must already be in the new structure, as they skip copiedRow.
      if (m_lastWasChange) return std::optional<QVariantList>(change.values);
      auto row = copiedRow(m_source, index, m_plan, m_storedText);
      if (!row) return row.status();
      return std::optional<QVariantList>(std::move(*row));
    }
    if (change.kind == RowChange::Kind::Insert && !m_inserted) {
      m_inserted = m_lastWasChange = true;
      return std::optional<QVariantList>(change.values);
    }
    return std::optional<QVariantList>();
  }

  // Whether the row next() gave last is the one the change made.
  bool lastWasChange() const { return m_lastWasChange; }

 private:
  ParadoxTable& m_source;
  const RewritePlan& m_plan;
  bool m_storedText;
  qint64 m_index = 0;
  bool m_inserted = false;
  bool m_lastWasChange = false;
};

}  // namespace

// Origins 0, 1, 2 and so on map each field to itself, so rows are copied field for field and no
// index is dropped for a missing field.
RewritePlan samePlan(const TableDef& def) {
  RewritePlan plan;
  plan.def = def;
  for (int i = 0; i < def.fields.size(); ++i) plan.origins << i;
  return plan;
}

QStringList secondaryIndexesNotKept(const QString& path, ParadoxTable& source,
                                    const RewritePlan& plan) {
  QStringList reasons;
  for (const SecondaryIndex& index : secondaryIndexes(path, source)) {
    if (const QString reason = dropReason(index, plan, source.definition()); !reason.isEmpty())
      reasons << reason;
  }
  return reasons;
}

// Reads the old files and writes nothing. Troubles with text go to cannotHold and companions that
// will be missing to notKept; a failed status means a row could not be read, not that the plan is
// unfit.
Result<RewriteCheck> checkRewrite(const QString& path, ParadoxTable& source,
                                  const RewritePlan& plan) {
  RewriteCheck check;
  const int target = targetCodePage(plan, source);
  const CodePage codePage(target);
  for (const FieldDef& field : plan.def.fields) {
    QChar missing;
    if (!codePage.encodeExactly(field.name, &missing))
      check.cannotHold << QStringLiteral("The field name \"%1\" holds \"%2\".")
                              .arg(field.name, QString(missing));
  }
  // When the code page stays, text is copied as stored bytes and needs no test. Otherwise rows are
  // read decoded, hence the false, and each text value is tried in the new code page.
  if (target != source.textCodePage()) {
    qint64 more = 0;
    for (qint64 index = 0; index < source.rowCount(); ++index) {
      auto row = copiedRow(source, index, plan, false);
      if (!row) return row.status();
      for (int i = 0; i < row->size(); ++i) {
        if (!isText(plan.def.fields[i].type) || !row->at(i).isValid()) continue;
        QChar missing;
        if (codePage.encodeExactly(row->at(i).toString(), &missing)) continue;
        if (check.cannotHold.size() < kMostListed) {
          check.cannotHold << QStringLiteral("Record %1, field \"%2\", holds \"%3\".")
                                  .arg(index + 1)
                                  .arg(plan.def.fields[i].name, QString(missing));
        } else {
          ++more;
        }
      }
    }
    if (more > 0) check.cannotHold << QStringLiteral("... and %1 more.")
                                             .arg(counted(more, QStringLiteral("value"),
                                                          QStringLiteral("values")));
  }
  const TableDef& old = source.definition();
  check.notKept << secondaryIndexesNotKept(path, source, plan);
  for (const QFileInfo& file : familyFiles(path)) {
    const QString suffix = file.suffix().toUpper();
    if (suffix == QLatin1String("VAL") && !validityFits(plan, old))
      check.notKept << QStringLiteral(
                           "The validity checks (%1) are not kept: fields they name are moved, "
                           "removed or changed in type or size. The old ones stay in the backup.")
                           .arg(file.fileName());
    if (suffix == QLatin1String("TV") || suffix == QLatin1String("FAM"))
      check.notKept << QStringLiteral("%1 (view settings) is not kept; it stays in the backup.")
                           .arg(file.fileName());
  }
  return check;
}

// Returns the names of the files written to `dir`, the table's first; putting them in place of the
// old ones is left to the caller. The table is finished before its indexes are built, from the
// rows and block numbers recorded while appending.
Result<QStringList> rewriteTable(const QString& path, ParadoxTable& source, const RewritePlan& plan,
                                 const QString& dir, QList<LeftOutValues>* leftOut) {
  const QFileInfo table(path);
  const TableDef& old = source.definition();
  const int target = targetCodePage(plan, source);
  const bool storedText = target == source.textCodePage();
  const quint8 version = versionFor(plan, source);

  WriteOptions options;
  options.codePage = target;
  // The header keeps the code page it named (none stays none) unless the
  // text is written in another or the user asked for it to be named.
  const bool named = !storedText || plan.recordCodePage;
  options.headerCodePage = named ? target : source.header().codePage;
  options.version = version;
  options.encryptionKey = source.header().encryption;
  options.mostBlobBytes = plan.mostBlobBytes;
  options.leaveOutBlobsPastLimit = plan.leaveOutBlobsPastLimit;
  // The old header is a pattern only for the same version; on a change of level the writer starts
  // without one.
  if (version == source.header().versionId) {
    options.headerTemplate = source.header().bytes;
    for (const QFileInfo& file : familyFiles(path)) {
      if (file.suffix().compare(QLatin1String("PX"), Qt::CaseInsensitive) == 0)
        options.indexHeaderTemplate = headerOf(file.absoluteFilePath());
    }
  }
  // The companion files keep their names as they were, case and all.
  for (const QFileInfo& file : familyFiles(path)) {
    if (file.suffix().compare(QLatin1String("PX"), Qt::CaseInsensitive) == 0)
      options.indexPath = QDir(dir).filePath(file.fileName());
    if (file.suffix().compare(QLatin1String("MB"), Qt::CaseInsensitive) == 0)
      options.blobPath = QDir(dir).filePath(file.fileName());
  }
  // Keys go in the table's sort order.
  const KeyOrder keyOrder =
      KeyOrder::ofFields(plan.def, plan.def.keyFields, target, driverNameOf(source.header()));
  options.keyOrder = [&](const QByteArray& a, const QByteArray& b) {
    return keyOrder.compare(a, b);
  };
  const QString written = QDir(dir).filePath(table.fileName());
  auto writer = TableWriter::create(written, plan.def, options);
  if (!writer) return writer.status();
  QStringList names{table.fileName()};

  // Every row, in key order when keyed; a secondary index needs to know the
  // block each row went to.
  std::vector<QVariantList> rows;
  std::vector<int> blocks;
  ChangedRows changed(source, plan, storedText);
  // `row` is the place in the order rows were read, not where they were written, so a caller can
  // find the source row again.
  auto noteLeftOut = [&](qint64 row) {
    const QStringList& fields = (*writer)->leftOutOfLastRow();
    if (leftOut && !fields.isEmpty()) leftOut->append({row, fields});
  };
  if (plan.def.keyFields == 0) {
    for (qint64 index = 0;; ++index) {
      auto row = changed.next();
      if (!row) return row.status();
      if (!row->has_value()) break;
      if (Status s = (*writer)->append(**row); !s) return s;
      noteLeftOut(index);
    }
  } else {
    std::vector<QByteArray> keys;
    size_t changedRow = size_t(-1);
    QByteArray previous;  // the last key of a row the change did not make
    // Whether the table's rows hold an order its sort order puts otherwise.
    bool disordered = false;
    for (;;) {
      auto next = changed.next();
      if (!next) return next.status();
      if (!next->has_value()) break;
      auto row = std::move(**next);
      // Numbers are given before the key is built, since an autoincrement field may be part of it;
      // afterwards the key would no longer match the row.
      if (Status s = (*writer)->numberAutoIncrements(row); !s) return s;
      auto key = storedKey(plan.def, row, plan.def.keyFields, target);
      if (!key) return key.status();
      if (changed.lastWasChange()) {
        changedRow = rows.size();
      } else {
        // The changed row is left out of the comparison because it may well stand out of place.
        // With keys 10, 5 (changed), 20 the pair tested is 10 and 20.
        if (!previous.isNull() && keyOrder.surelyAfter(previous, *key)) disordered = true;
        previous = *key;
      }
      rows.push_back(std::move(row));
      keys.push_back(std::move(*key));
    }
    // Where a changed key goes is then not to be told from its neighbours.
    if (disordered && changedRow != size_t(-1) && !keepsPlace(plan, keys[changedRow], target))
      return Status::error(
          Status::Code::Refused,
          QStringLiteral("The rows of %1 are not in the order its sort order (%2) gives them, so "
                         "where this key goes among them cannot be told; the table was not "
                         "changed.")
              .arg(table.fileName(), QString::fromLatin1(keyOrder.driverName())));
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indexes are sorted rather than rows, so rows, keys and read order stay linked; rows with
    // equal keys keep their order. Keys 30, 10, 20 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keyOrder.compare(keys[a], keys[b]) < 0; });

    std::vector<QVariantList> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) {
      // blockOfLastRow and leftOutOfLastRow speak of the row just appended, so both are asked
      // before the next one. The row is moved away only after it has been written.
      if (Status s = (*writer)->append(rows[i]); !s) return s;
      noteLeftOut(qint64(i));
      blocks.push_back((*writer)->blockOfLastRow());
      sorted.push_back(std::move(rows[i]));
    }
    // From here rows[r] and blocks[r] belong to the same written row, which the index records
    // depend on.
    rows = std::move(sorted);
  }
  if (Status s = (*writer)->finish(); !s) return s;
  // The old table may have had no such file to give a path, so the folder is searched for what was
  // written; the blob file is listed before the primary index.
  for (const QString& suffix : {QStringLiteral("MB"), QStringLiteral("PX")}) {
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
      if (QFileInfo(name).suffix().compare(suffix, Qt::CaseInsensitive) == 0 &&
          !names.contains(name))
        names << name;
    }
  }

  for (const SecondaryIndex& index : secondaryIndexes(path, source)) {
    if (!dropReason(index, plan, old).isEmpty()) continue;
    TableDef def;
    def.name = recordsName(index, plan, false);
    QList<int> from;  // the new table's fields the index records hold
    QList<int> numbers;
    // For an index on the new table's field 4 with a one-field key, `from` is 3, 0 and `numbers`
    // is 4, 2, and the block number adds 3: indexed fields give their number in the table, the
    // rest their place in the index record.
    for (int field : index.fields) {
      from << newFieldOf(plan, field);
      numbers << from.last() + 1;
    }
    for (int i = 0; i < plan.def.keyFields; ++i) {
      from << i;
      numbers << int(from.size());
    }
    for (int field : from) def.fields << plan.def.fields[field];
    def.fields << FieldDef{QStringLiteral("Blk Num"), FieldType::Short, 0};
    numbers << int(def.fields.size());
    def.keyFields = int(from.size());
    QList<QVariantList> records;
    records.reserve(qsizetype(rows.size()));
    const CaseFolding folding(target);
    for (size_t r = 0; r < rows.size(); ++r) {
      QVariantList record;
      for (int i = 0; i < from.size(); ++i) {
        const int field = from[i];
        // The indexed fields fold, not the table's key after them.
        const bool text =
            i < index.fields.size() && plan.def.fields[field].type == FieldType::Alpha;
        record << (index.folds && text ? foldedText(rows[r][field], folding, target)
                                       : rows[r][field]);
      }
      record << blocks[r];
      records << record;
    }
    WriteOptions indexOptions;
    indexOptions.codePage = target;
    indexOptions.headerCodePage = named ? target : index.codePage;
    indexOptions.headerTemplate = index.header;
    indexOptions.indexHeaderTemplate = index.treeHeader;
    indexOptions.encryptionKey = index.key;
    indexOptions.fieldNumbers = numbers;
    indexOptions.indexPath = QDir(dir).filePath(recordsName(index, plan, true));
    const KeyOrder indexOrder =
        KeyOrder::ofFields(def, def.keyFields, target, driverNameOf(source.header()));
    indexOptions.keyOrder = [&](const QByteArray& a, const QByteArray& b) {
      return indexOrder.compare(a, b);
    };
    if (Status s = writeTable(QDir(dir).filePath(def.name), def, records, indexOptions); !s)
      return Status::error(s.code(),
                           QStringLiteral("The secondary index %1 cannot be rebuilt: %2")
                               .arg(QFileInfo(index.recordsPath).fileName(), s.message()));
    names << def.name << recordsName(index, plan, true);
  }

  for (const QFileInfo& file : familyFiles(path)) {
    if (file.suffix().compare(QLatin1String("VAL"), Qt::CaseInsensitive) != 0) continue;
    if (!validityFits(plan, old)) continue;
    const QString copy = QDir(dir).filePath(file.fileName());
    // QFile::copy does not overwrite, so a file of that name already in `dir` makes the rewrite
    // fail here.
    if (!QFile::copy(file.absoluteFilePath(), copy))
      return Status::error(Status::Code::IoError,
                           QStringLiteral("%1 cannot be copied.").arg(file.fileName()));
    names << file.fileName();
  }
  return names;
}

}  // namespace host::paradox

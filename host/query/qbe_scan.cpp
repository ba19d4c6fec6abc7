#include "host/query/qbe_scan.h"

#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

#include "host/query/record_scan.h"
#include "host/tables/view/row_map.h"
#include "paradox/code_page.h"
#include "paradox/paradox_table.h"

namespace host::query {

namespace {

namespace px = host::paradox;

constexpr qsizetype kSpillBytes = 1 << 20;

Status temporaryFileFailed(const QString& what, const QTemporaryFile& file) {
  return Status::error(
      Status::Code::IoError,
      QStringLiteral("Cannot %1 a temporary file: %2").arg(what, file.errorString()));
}

// An answer that can be read by several threads at once, each through a
// reading of its own.
class Readable {
 public:
  virtual ~Readable() = default;
  // Nothing when the readings cannot run side by side.
  virtual std::unique_ptr<ForeignTable> reading() const = 0;
};

// The selected rows' shown fields, their bytes as stored one row after
// another in a temporary file mapped into memory; the readings share it.
class ScannedAnswer : public ForeignTable, public Readable, public StoredRows {
 public:
  // The values are read as `table` reads fields `shown`.
  ScannedAnswer(TableDef def, const ForeignTableInfo& info, QList<px::RawField> fields,
                QList<int> shown, std::unique_ptr<px::ParadoxTable> table)
      : m(std::make_shared<State>()) {
    m->def = std::move(def);
    m->info = info;
    m->fields = std::move(fields);
    m->shown = std::move(shown);
    // Text of one byte a character decodes without a converter's state, so
    // the table's values can be read on several threads.
    m->sideBySide = px::CodePage(table->textCodePage()).singleBytes();
    m->table = std::move(table);
    for (int i = 0; i < m->fields.size(); ++i) {
      const px::RawField& f = m->fields[i];
      m->offsets << m->width;
      m->width += f.size;
      // Any text, and any whole number, reads.
      if (f.type != px::kAlpha && f.type != px::kShort && f.type != px::kLong &&
          f.type != px::kAutoInc)
        m->checked << i;
    }
    m->info.format = QStringLiteral("Query answer");
  }

  Status start() {
    m_pending.reserve(kSpillBytes + m->width);
    return m->file.open() ? Status::ok() : temporaryFileFailed(QStringLiteral("make"), m->file);
  }
  // Room for one more row's bytes.
  char* append() {
    ++m->rows;
    m_pending.resize(m_pending.size() + m->width);
    return m_pending.data() + m_pending.size() - m->width;
  }
  Status spill() {
    if (m_pending.size() < kSpillBytes) return Status::ok();
    return write();
  }
  Status finish() {
    if (Status written = write(); !written) return written;
    if (!m->file.flush()) return temporaryFileFailed(QStringLiteral("write"), m->file);
    m->info.rows = m->rows;
    if (m->rows == 0) return Status::ok();
    m->bytes = reinterpret_cast<const char*>(m->file.map(0, m->rows * m->width));
    return m->bytes ? Status::ok() : temporaryFileFailed(QStringLiteral("map"), m->file);
  }

  const TableDef& definition() const override { return m->def; }
  const ForeignTableInfo& info() const override { return m->info; }
  qint64 rowCount() const override { return m->rows; }
  Result<QVariantList> row(qint64 index) override {
    if (index < 0 || index >= m->rows)
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("The answer has no row %1.").arg(index + 1));
    const char* p = m->bytes + index * m->width;
    QVariantList values;
    values.reserve(m->fields.size());
    for (int i = 0; i < m->fields.size(); ++i)
      values << m->table->valueOf(m->shown[i], p + m->offsets[i]);
    return values;
  }
  std::unique_ptr<ForeignTable> reading() const override {
    if (!m->sideBySide) return nullptr;
    return std::unique_ptr<ForeignTable>(new ScannedAnswer(m));
  }
  int storedCodePage() const override { return m->table->textCodePage(); }
  const char* storedRow(qint64 index) override {
    if (index < 0 || index >= m->rows) return nullptr;
    const char* p = m->bytes + index * m->width;
    for (int i : m->checked)
      if (isUnreadable(m->table->valueOf(m->shown[i], p + m->offsets[i]))) return nullptr;
    return p;
  }

 private:
  struct State {
    TableDef def;
    ForeignTableInfo info;
    QList<px::RawField> fields;
    QList<int> offsets;
    int width = 0;
    QList<int> shown;
    QList<int> checked;  // the fields whose bytes may hold no value of their type
    bool sideBySide = false;
    std::unique_ptr<px::ParadoxTable> table;
    QTemporaryFile file{QDir::tempPath() + QStringLiteral("/vardeck-answer-XXXXXX")};
    qint64 rows = 0;
    const char* bytes = nullptr;
  };
  explicit ScannedAnswer(std::shared_ptr<State> state) : m(std::move(state)) {}

  Status write() {
    if (!m_pending.isEmpty() && m->file.write(m_pending) != m_pending.size())
      return temporaryFileFailed(QStringLiteral("write"), m->file);
    m_pending.clear();
    return Status::ok();
  }

  std::shared_ptr<State> m;
  QByteArray m_pending;
};

// An answer's rows in another order (some left out).
class ReorderedAnswer : public ForeignTable, public Readable, public StoredRows {
 public:
  ReorderedAnswer(std::unique_ptr<ForeignTable> answer, std::shared_ptr<const RowMap> rows)
      : m_answer(std::move(answer)), m_rows(std::move(rows)), m_info(m_answer->info()) {
    m_info.rows = m_rows->size();
  }
  const TableDef& definition() const override { return m_answer->definition(); }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_rows->size(); }
  Result<QVariantList> row(qint64 index) override { return m_answer->row(m_rows->at(index)); }
  std::unique_ptr<ForeignTable> reading() const override {
    const auto* readable = dynamic_cast<const Readable*>(m_answer.get());
    std::unique_ptr<ForeignTable> answer = readable ? readable->reading() : nullptr;
    if (!answer) return nullptr;
    return std::make_unique<ReorderedAnswer>(std::move(answer), m_rows);
  }
  int storedCodePage() const override { return stored().storedCodePage(); }
  const char* storedRow(qint64 index) override {
    if (index < 0 || index >= m_rows->size()) return nullptr;
    return stored().storedRow(m_rows->at(index));
  }

 private:
  // Only scanned answers are reordered here.
  StoredRows& stored() const { return dynamic_cast<StoredRows&>(*m_answer); }

  std::unique_ptr<ForeignTable> m_answer;
  std::shared_ptr<const RowMap> m_rows;
  ForeignTableInfo m_info;
};

// Sorted by `keys`, each row once.
Result<std::unique_ptr<ForeignTable>> uniqueRows(std::unique_ptr<ForeignTable> answer,
                                                 const QList<SortKey>& keys,
                                                 const TaskProgress& progress) {
  auto sorted = sortRows(*answer, nullptr, keys, progress);
  if (!sorted) return sorted.status();
  const TableDef& def = answer->definition();
  RowMap::Writer unique;
  QVariantList previous;
  for (qint64 i = 0; i < (*sorted)->size(); ++i) {
    auto values = answer->row((*sorted)->at(i));
    if (!values) return values.status();
    bool same = i > 0;
    for (int k = 0; same && k < values->size(); ++k)
      same = compareForSort(def.fields[k].type, (*values)[k], previous[k]) == 0;
    if (!same) {
      if (Status added = unique.add((*sorted)->at(i)); !added) return added;
    }
    previous = std::move(values).value();
  }
  auto kept = unique.finish();
  if (!kept) return kept.status();
  return std::unique_ptr<ForeignTable>(
      std::make_unique<ReorderedAnswer>(std::move(answer), std::move(kept).value()));
}

}  // namespace

std::optional<Result<std::unique_ptr<ForeignTable>>> scanSelection(
    std::unique_ptr<ForeignTable>& source, const TableDef& answerDef,
    const ForeignTableInfo& answerInfo, const QList<int>& shown,
    const QList<QList<FieldCondition>>& alternatives, bool unique, const QList<SortKey>& keys,
    const TaskProgress& progress) {
  auto* table = dynamic_cast<px::ParadoxTable*>(source.get());
  if (!table) return std::nullopt;
  const px::Header& header = table->header();
  QList<int> offsets;
  for (int i = 0, at = 0; i < header.fields.size(); at += header.fields[i].size, ++i) offsets << at;
  const auto readable = [&](int field) {
    return field >= 0 && field < header.fields.size() && !px::isBlobCode(header.fields[field].type);
  };

  const std::optional<RecordTests> tests = RecordTests::make(*table, alternatives);
  if (!tests) return std::nullopt;
  QList<px::RawField> shownFields;
  for (int f : shown) {
    if (!readable(f)) return std::nullopt;
    shownFields << header.fields[f];
  }

  // The answer reads its values as the table does, and so keeps it.
  std::unique_ptr<px::ParadoxTable> owned(table);
  (void)source.release();  // now owned
  auto answer = std::make_unique<ScannedAnswer>(answerDef, answerInfo, shownFields, shown,
                                                std::move(owned));
  if (Status started = answer->start(); !started)
    return Result<std::unique_ptr<ForeignTable>>(started);
  if (Status scanned = scanRecords(*table, *tests, progress,
                                   [&](qint64, const char* record) {
                                     char* into = answer->append();
                                     for (int s = 0; s < shown.size(); ++s) {
                                       std::memcpy(into, record + offsets[shown[s]],
                                                   size_t(shownFields[s].size));
                                       into += shownFields[s].size;
                                     }
                                     return answer->spill();
                                   });
      !scanned)
    return Result<std::unique_ptr<ForeignTable>>(scanned);
  if (Status finished = answer->finish(); !finished)
    return Result<std::unique_ptr<ForeignTable>>(finished);
  if (!unique)
    return Result<std::unique_ptr<ForeignTable>>(std::unique_ptr<ForeignTable>(std::move(answer)));
  return uniqueRows(std::move(answer), keys, progress);
}

StoredRows* storedRowsOf(ForeignTable& answer) { return dynamic_cast<StoredRows*>(&answer); }

TableOpener readingsOf(const ForeignTable& answer) {
  const auto* readable = dynamic_cast<const Readable*>(&answer);
  if (!readable || !readable->reading()) return {};
  return [readable]() -> Result<std::unique_ptr<ForeignTable>> { return readable->reading(); };
}

}  // namespace host::query

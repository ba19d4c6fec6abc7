#include "host/tables/cursor.h"

#include <deque>
#include <numeric>
#include <optional>

#include "host/tables/keyed_store.h"
#include "host/tables/shared_connection.h"
#include "paradox/field_storage.h"

namespace host {

namespace {

// Rows a walk (from the top of a range, nextRecord) reads in one query: a
// query for each row makes a short range walk several times slower. They
// are read again after any write to the table through this process or a
// rollback, and at every home, range and locate; no other read looks ahead.
constexpr int kReadAhead = 16;

Status noRow(const QString& table) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("There is no current row in %1").arg(table));
}

Status notEditing(const QString& table) {
  return Status::error(Status::Code::Invalid, QStringLiteral("%1 is not in edit mode").arg(table));
}

Status noField(const QString& table, const QString& field) {
  return Status::error(Status::Code::NotFound,
                       QStringLiteral("%1 has no field %2").arg(table, field));
}

Status notOpen() {
  return Status::error(Status::Code::Invalid, QStringLiteral("The table cursor is not open"));
}

}  // namespace

// A position is a value, not an open statement: the rowid and the key of
// the row the cursor stands on; every move asks the store for the rows after
// it. home() and end() only mark the position; the row is looked up when it
// is needed, which keeps end() + insertAfterRecord() cheap. A pending row
// (changed or new) lives beside the position until it is posted, so a row
// that is dropped leaves the cursor where it stood.
struct TableCursor::Impl {
  enum class Where { First, Last, Row, Eot };
  struct Position {
    Where where = Where::First;
    RowKey row;
  };
  struct PendingRow {
    bool isNew = false;
    bool changed = false;
    QVariantList values;
  };
  struct ReadAhead {
    std::deque<StoredRow> rows;  // the rows that follow `after`
    qint64 after = -1;
    quint64 version = 0;
  };

  std::unique_ptr<KeyedStore> store;
  KeyRange range;
  Position at;
  QVariantList values;            // stored values of the row at `at`
  std::optional<quint64> readAt;  // the store's version they were read at; none: read again
  std::optional<PendingRow> pending;
  bool editing = false;
  ReadAhead ahead;
  quint64 seenReplacements = 0;
  // A failure met by a call that answers no Status (eot, field, locate),
  // kept until status() or the next call that answers one reports it.
  Status unreported;

  const TableDef& def() const { return store->definition(); }
  const QString& name() const { return def().name; }
  bool onNewRow() const { return pending && pending->isNew; }

  void standOnRow(StoredRow row) {
    at.where = Where::Row;
    at.row.rowid = row.rowid;
    values = std::move(row.values);
    at.row.key = values.mid(0, def().keyFields);
    readAt = store->version();
  }

  // Stands on the first of `rows` and keeps the others to read ahead, or
  // answers false. A table that cannot be read leaves the cursor past its
  // end, so no walk goes round for ever on it; the move answers why.
  Result<bool> standOnFirst(Result<QList<StoredRow>> rows) {
    ahead.rows.clear();
    if (!rows) {
      at.where = Where::Eot;
      readAt.reset();
      return rows.status();
    }
    if (rows->isEmpty()) return false;
    standOnRow(std::move(rows->front()));
    for (qsizetype i = 1; i < rows->size(); ++i) ahead.rows.push_back(std::move((*rows)[i]));
    ahead.after = at.row.rowid;
    ahead.version = store->version();
    return true;
  }

  Result<bool> standOnFirst(Result<std::optional<StoredRow>> row) {
    if (!row) return standOnFirst(Result<QList<StoredRow>>(row.status()));
    QList<StoredRow> rows;
    if (*row) rows << std::move(**row);
    return standOnFirst(std::move(rows));
  }

  // Stands on the row read ahead after `from`, when that is still what the table holds.
  bool takeAhead(const Position& from) {
    const bool fresh = from.where == Where::Row && from.row.rowid == ahead.after &&
                       ahead.version == store->version();
    if (!fresh || ahead.rows.empty()) {
      ahead.rows.clear();
      return false;
    }
    StoredRow next = std::move(ahead.rows.front());
    ahead.rows.pop_front();
    standOnRow(std::move(next));
    ahead.after = at.row.rowid;
    return true;
  }

  Status fetchEdge(bool last) {
    auto found =
        last ? standOnFirst(store->last(range)) : standOnFirst(store->first(range, kReadAhead));
    if (!found) return found.status();
    if (!*found) at.where = Where::Eot;
    return Status::ok();
  }

  Result<bool> fetchAfter(const Position& from) {
    if (takeAhead(from)) return true;
    return standOnFirst(store->after(range, from.row, kReadAhead));
  }

  // Turns a marked position (home, end) into the row, and reads again a row
  // that another cursor, a listing or a rollback may have changed since.
  Status refresh() {
    if (seenReplacements != store->replacements()) {
      // A new file under the same name: start again from its top.
      seenReplacements = store->replacements();
      ahead.rows.clear();
      pending.reset();
      at.where = Where::First;
    }
    // A pending row holds changes of its own.
    if (pending) return Status::ok();
    if (at.where == Where::First || at.where == Where::Last)
      return fetchEdge(at.where == Where::Last);
    if (at.where != Where::Row || readAt == store->version()) return Status::ok();
    const Position was = at;
    auto found = standOnFirst(store->byRowId(was.row.rowid));
    if (!found) return found.status();
    if (*found) return Status::ok();
    // The row is gone: stand on the one that followed it.
    auto next = fetchAfter(was);
    if (!next) return next.status();
    if (!*next) at.where = Where::Eot;
    return Status::ok();
  }

  Status writeRow(PendingRow row) {
    qint64 rowid = at.row.rowid;
    if (row.isNew) {
      auto stored = store->insert(std::move(row.values));
      if (!stored) return stored.status();
      rowid = stored->rowid;
      values = std::move(stored->values);
    } else {
      const Status updated = store->update(rowid, row.values);
      if (!updated) return updated;
      values = std::move(row.values);
    }
    auto stays = store->inRange(range, rowid);
    if (!stays) return stays.status();
    at.where = Where::Row;
    at.row.rowid = rowid;
    // A row that left the range leaves the cursor where it was, so the next
    // move goes on from there.
    if (*stays || row.isNew) at.row.key = values.mid(0, def().keyFields);
    if (*stays)
      readAt = store->version();
    else
      readAt.reset();
    return Status::ok();
  }

  // Every move and close posts first, so they also answer a failure that
  // an earlier eot, field or locate met.
  Status post() { return withUnreported(postRow()); }

  // Posts a changed or inserted row. When that fails the row is dropped:
  // an inserted one vanishes, a changed one shows its stored values again.
  Status postRow() {
    if (!pending) return Status::ok();
    PendingRow row = std::move(*pending);
    pending.reset();
    if (!row.changed) return Status::ok();
    const Status status = writeRow(std::move(row));
    if (!status) readAt.reset();
    return status;
  }

  void keep(const Status& status) {
    if (!status && unreported) unreported = status;
  }

  // The first failure of `status` and one kept from an earlier call.
  Status withUnreported(const Status& status) {
    Status answer = status;
    if (answer && !unreported) answer = unreported;
    unreported = Status::ok();
    return answer;
  }

  QVariantList blankRow() const {
    QVariantList row;
    for (const FieldDef& field : def().fields) {
      row << (field.type == FieldType::Alpha || field.type == FieldType::Memo
                  ? QVariant(QString(QLatin1String("")))
                  : QVariant());
    }
    return row;
  }

  Status conversionFailure(const FieldDef& field, const Status& why) const {
    return Status::error(why.code(),
                         QStringLiteral("%1 in %2: %3").arg(field.name, name(), why.message()));
  }

  void markFirst() {
    at.where = Where::First;
    readAt.reset();
  }
};

TableCursor::TableCursor() = default;
TableCursor::~TableCursor() = default;

Status TableCursor::open(const QString& tableName) {
  if (m) {
    if (Status closed = close(); !closed) return closed;
  }
  auto path = resolveTable(tableName);
  if (!path) return path.status();
  auto store = KeyedStore::open(*path);
  if (!store) return store.status();
  auto impl = std::make_unique<Impl>();
  impl->store = std::move(*store);
  impl->seenReplacements = impl->store->replacements();
  // Reading the first row here shows a file damaged past its header.
  const Status first = impl->refresh();
  if (!first) return first;
  m = std::move(impl);
  return Status::ok();
}

Status TableCursor::close() {
  if (!m) return Status::ok();
  const Status posted = m->post();
  m.reset();
  return posted;
}

bool TableCursor::isOpen() const { return m != nullptr; }

const TableDef& TableCursor::definition() const {
  static const TableDef kNone;
  return m ? m->def() : kNone;
}

QString TableCursor::path() const { return m ? m->store->path() : QString(); }

Status TableCursor::home() {
  if (!m) return notOpen();
  const Status posted = m->post();
  m->markFirst();
  const Status moved = m->refresh();
  return posted ? moved : posted;
}

// Only marks the position: the builder calls it before every insert.
Status TableCursor::end() {
  if (!m) return notOpen();
  const Status posted = m->post();
  m->at.where = Impl::Where::Last;
  m->readAt.reset();
  return posted;
}

Status TableCursor::nextRecord() {
  if (!m) return notOpen();
  const Status posted = m->post();
  Status moved = m->refresh();
  if (moved && m->at.where == Impl::Where::Row) {
    const Impl::Position from = m->at;
    auto found = m->fetchAfter(from);
    if (!found)
      moved = found.status();
    else if (!*found)
      m->at.where = Impl::Where::Eot;
  }
  if (!posted) return posted;
  return moved;
}

bool TableCursor::eot() const {
  if (!m) return true;
  if (m->onNewRow()) return false;
  m->keep(m->refresh());
  return m->at.where == Impl::Where::Eot;
}

Status TableCursor::status() const { return m ? m->unreported : Status::ok(); }

Status TableCursor::edit() {
  if (!m) return notOpen();
  m->editing = true;
  return Status::ok();
}

Status TableCursor::endEdit() {
  if (!m) return notOpen();
  const Status posted = m->post();
  m->editing = false;
  return posted;
}

bool TableCursor::isEditing() const { return m && m->editing; }

Status TableCursor::insertAfterRecord() {
  if (!m) return notOpen();
  if (!m->editing) return notEditing(m->name());
  const Status posted = m->post();
  m->pending = Impl::PendingRow{true, false, m->blankRow()};
  return posted;
}

Status TableCursor::deleteRecord() {
  if (!m) return notOpen();
  if (!m->editing) return notEditing(m->name());
  if (m->onNewRow()) {
    m->pending.reset();
    m->readAt.reset();
    return Status::ok();
  }
  const Status refreshed = m->refresh();
  if (!refreshed) return refreshed;
  if (m->at.where != Impl::Where::Row) return noRow(m->name());
  const Status removed = m->store->remove(m->at.row.rowid);
  if (!removed) return removed;
  m->pending.reset();
  const Impl::Position was = m->at;
  auto next = m->fetchAfter(was);
  if (!next) return next.status();
  if (!*next) m->at.where = Impl::Where::Eot;
  return Status::ok();
}

Status TableCursor::appendRow(const QVariantList& values) {
  if (!m) return notOpen();
  if (!m->editing) return notEditing(m->name());
  if (const Status posted = m->post(); !posted) return posted;
  const TableDef& def = m->def();
  QVariantList stored;
  stored.reserve(def.fields.size());
  for (int i = 0; i < def.fields.size(); ++i) {
    auto value = storage::toStored(def.fields[i], values.value(i));
    if (!value) return m->conversionFailure(def.fields[i], value.status());
    stored << std::move(*value);
  }
  return m->store->append(stored);
}

QVariant TableCursor::field(const QString& name) const {
  if (!m) return QVariant();
  const int index = m->def().indexOf(name);
  if (index < 0) return QVariant();
  if (!m->onNewRow()) {
    const Status refreshed = m->refresh();
    m->keep(refreshed);
    if (!refreshed || m->at.where != Impl::Where::Row) return QVariant();
  }
  const QVariantList& row = m->pending ? m->pending->values : m->values;
  return storage::fromStored(m->def().fields[index], row.value(index));
}

Status TableCursor::setField(const QString& name, const QVariant& value) {
  if (!m) return notOpen();
  const int index = m->def().indexOf(name);
  if (index < 0) return noField(m->name(), name);
  if (!m->editing) return notEditing(m->name());
  if (!m->onNewRow()) {
    const Status refreshed = m->refresh();
    if (!refreshed) return refreshed;
    if (m->at.where != Impl::Where::Row) return noRow(m->name());
  }
  const FieldDef& field = m->def().fields[index];
  auto stored = storage::toStored(field, value);
  if (!stored) return m->conversionFailure(field, stored.status());
  if (!m->pending) m->pending = Impl::PendingRow{false, true, m->values};
  m->pending->values[index] = *stored;
  m->pending->changed = true;
  const Status width = storage::checkWidth(field, *stored);
  if (!width)
    return Status::error(width.code(), QStringLiteral("%1: %2").arg(m->name(), width.message()));
  return Status::ok();
}

bool TableCursor::locate(const QString& fieldName, const QVariant& value) {
  if (!m) return false;
  const int index = m->def().indexOf(fieldName);
  if (index < 0) return false;
  auto stored = storage::toStored(m->def().fields[index], value);
  if (!stored) return false;
  // The search goes on as any move does; the post's failure is kept.
  m->keep(m->post());
  const Impl::Position was = m->at;
  auto found = m->standOnFirst(m->store->firstWhere(m->range, index, *stored));
  if (!found) m->keep(found.status());
  if (found && *found) return true;
  m->at = was;
  m->readAt.reset();
  return false;
}

// Marks the first row of the range: a table frame reads its page next.
Status TableCursor::setRange(const QVariant& first, const QVariant& low, const QVariant& high) {
  if (!m) return notOpen();
  const TableDef& def = m->def();
  if (def.keyFields < 2) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 has no second key field to range on").arg(m->name()));
  }
  auto storedFirst = storage::toStored(def.fields[0], first);
  if (!storedFirst) return storedFirst.status();
  QVariant storedLow, storedHigh;
  if (low.isValid()) {
    auto converted = storage::toStored(def.fields[1], low);
    if (!converted) return converted.status();
    storedLow = *converted;
  }
  if (high.isValid()) {
    auto converted = storage::toStored(def.fields[1], high);
    if (!converted) return converted.status();
    storedHigh = *converted;
  }
  const Status posted = m->post();
  m->range = KeyRange{KeyRange::Kind::FirstBetween, *storedFirst, storedLow, storedHigh};
  m->markFirst();
  return posted;
}

Status TableCursor::setRange(const QVariant& first) {
  if (!m) return notOpen();
  if (m->def().keyFields < 1) {
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 has no key to range on").arg(m->name()));
  }
  auto storedFirst = storage::toStored(m->def().fields[0], first);
  if (!storedFirst) return storedFirst.status();
  const Status posted = m->post();
  m->range = KeyRange{KeyRange::Kind::First, *storedFirst, {}, {}};
  m->markFirst();
  return posted;
}

Status TableCursor::clearRange() {
  if (!m) return notOpen();
  const Status posted = m->post();
  m->range = KeyRange();
  return posted;
}

Status TableCursor::forEachRow(const QStringList& fields,
                               const std::function<Status(const QVariantList& values)>& row) {
  if (!m) return notOpen();
  const TableDef& def = m->def();
  QList<int> indexes;
  for (const QString& field : fields) {
    const int index = def.indexOf(field);
    if (index < 0) return noField(m->name(), field);
    indexes << index;
  }
  if (const Status posted = m->post(); !posted) return posted;
  QVariantList values(indexes.size());
  return m->store->forEach(m->range, indexes, [&](const QVariantList& stored) {
    for (int i = 0; i < indexes.size(); ++i)
      values[i] = storage::fromStored(def.fields[indexes[i]], stored[i]);
    return row(values);
  });
}

Result<qint64> TableCursor::rangeCount() const {
  if (!m) return notOpen();
  return m->store->count(m->range);
}

Result<QList<QVariantList>> TableCursor::rangeRows(qint64 offset, int limit) const {
  if (!m) return notOpen();
  QList<int> every(m->def().fields.size());
  std::iota(every.begin(), every.end(), 0);
  return rangeRows(offset, limit, every);
}

Result<QList<QVariantList>> TableCursor::rangeRows(qint64 offset, int limit,
                                                   const QList<int>& fields) const {
  if (!m) return notOpen();
  const TableDef& def = m->def();
  for (int field : fields) {
    if (field < 0 || field >= def.fields.size())
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("%1 has no field %2").arg(m->name()).arg(field));
  }
  auto stored = m->store->page(m->range, offset, limit, fields);
  if (!stored) return stored.status();
  QList<QVariantList> rows;
  rows.reserve(stored->size());
  for (StoredRow& row : *stored) {
    for (int i = 0; i < fields.size(); ++i)
      row.values[i] = storage::fromStored(def.fields[fields[i]], row.values[i]);
    rows << std::move(row.values);
  }
  return rows;
}

Transaction::Transaction() : m_status(SharedConnection::instance().begin()) {}

Transaction::~Transaction() {
  if (m_status && !m_done) SharedConnection::instance().rollback();
}

const Status& Transaction::status() const { return m_status; }

Status Transaction::commit() {
  if (!m_status) return m_status;
  if (m_done)
    return Status::error(Status::Code::Invalid, QStringLiteral("The transaction is over"));
  const Status committed = SharedConnection::instance().commit();
  if (committed) m_done = true;
  return committed;
}

}  // namespace host

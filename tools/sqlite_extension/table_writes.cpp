#include "tools/sqlite_extension/table_writes.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

#include "paradox/key_index.h"
#include "paradox/paradox_locks.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "paradox/validity_check.h"
#include "tools/sqlite_extension/key_range.h"

namespace vardeck_sql {

using host::Status;
using host::paradox::ParadoxTable;
using host::paradox::RowChange;

namespace {

size_t digestOf(const QVariantList& values) {
  QByteArray bytes;
  for (const QVariant& value : values) {
    bytes += QByteArray::number(value.typeId()) + ':';
    bytes +=
        value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    bytes += '\x1f';
  }
  return qHash(bytes);
}

// The table's own file and those beside it with its base name (.MB, .PX,
// .VAL, .Xnn ...), which a post may write.
QStringList familyOf(const QString& path) {
  const QFileInfo table(path);
  QStringList family{table.absoluteFilePath()};
  for (const QFileInfo& file : table.absoluteDir().entryInfoList(QDir::Files)) {
    if (file.absoluteFilePath() != family.first() &&
        file.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) == 0)
      family << file.absoluteFilePath();
  }
  return family;
}

Status changedByAnother() {
  return Status::error(Status::Code::Refused,
                       QStringLiteral("The row was changed by another user since it was read."));
}

}  // namespace

TableWrites::TableWrites(QString path, host::ForeignOpenOptions options)
    : m_path(std::move(path)), m_options(std::move(options)) {}

QString TableWrites::whyReadOnly() const {
  const QString name = QFileInfo(m_path).fileName();
  const host::ParadoxLocks locks = host::paradoxLocks(m_path);
  if (locks.present()) {
    QStringList files;
    for (const QString& file : locks.files) files << QFileInfo(file).fileName();
    return QStringLiteral("%1 may be held by another program: its lock files %2 are there%3")
        .arg(name, files.join(QStringLiteral(", ")),
             locks.holders.isEmpty()
                 ? QString()
                 : QStringLiteral(" (%1)").arg(locks.holders.join(QStringLiteral(", "))));
  }
  for (const QString& file : familyOf(m_path)) {
    // A file marked read-only is, even to a user (root) who could write it.
    const QFileInfo info(file);
    if (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner))
      return QStringLiteral("%1 is read-only").arg(info.fileName());
  }
  if (!QFileInfo(QFileInfo(m_path).absolutePath()).isWritable())
    return QStringLiteral("the folder of %1 cannot be written to").arg(name);
  auto table = ParadoxTable::open(m_path, m_options);
  if (!table) return table.status().message();
  const KeyShape key = keyShapeOf(**table, m_path);
  for (int i = 0; i < key.def.keyFields && i < key.def.fields.size(); ++i) {
    if (key.def.fields[i].type == host::FieldType::Alpha && i >= key.searchable)
      return QStringLiteral(
                 "the text of its key sorts in the order %1, whose rows Vardeck "
                 "cannot keep in order")
          .arg(QString::fromLatin1((*table)->header().sortOrderName));
  }
  return {};
}

void TableWrites::remember(qsizetype generation, qint64 row, const QVariantList& values) {
  m_seen.insert({generation, row}, digestOf(values));
}

host::Result<qint64> TableWrites::now(qsizetype generation, qint64 row) const {
  qint64 place = row;
  for (qsizetype i = generation; i < m_applied.size(); ++i) {
    const Applied& a = m_applied[i];
    if (a.kind != Applied::Kind::Insert && place == a.from) {
      if (a.kind == Applied::Kind::Delete)
        return Status::error(Status::Code::NotFound,
                             QStringLiteral("The row was deleted by this statement."));
      place = a.to;
      if (place < 0) break;
      continue;
    }
    if (a.kind != Applied::Kind::Insert && place > a.from) --place;
    if (a.kind != Applied::Kind::Delete) {
      if (a.to < 0) {
        place = -1;
        break;
      }
      if (place >= a.to) ++place;
    }
  }
  if (place < 0)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("The place of a row changed by this statement is not "
                                        "known (its key was numbered by the table); run the "
                                        "change in statements of their own."));
  return place;
}

host::Result<qint64> TableWrites::placeOf(const QVariantList& row) const {
  auto table = ParadoxTable::open(m_path, m_options);
  if (!table) return table.status();
  const host::TableDef& def = (*table)->definition();
  if (def.keyFields == 0) return (*table)->rowCount() - 1;
  const KeyShape key = keyShapeOf(**table, m_path);
  if (key.searchable < def.keyFields) return qint64(-1);
  auto bytes = host::paradox::storedKey(def, row, def.keyFields, (*table)->textCodePage());
  if (!bytes) return qint64(-1);
  const auto index = host::paradox::KeyIndex::open(m_path, int(bytes->size()));
  auto span = rowsBetween(**table, index.get(), KeyBound{*bytes, true}, KeyBound{*bytes, true});
  if (!span) return span.status();
  return span->first < span->end ? span->first : qint64(-1);
}

Status TableWrites::checkedUnchanged(qsizetype generation, qint64 row, qint64 place,
                                     QVariantList* values) const {
  auto table = ParadoxTable::open(m_path, m_options);
  if (!table) return table.status();
  auto current = (*table)->row(place);
  if (!current) return current.status();
  const auto seen = m_seen.constFind({generation, row});
  if (seen != m_seen.constEnd() && *seen != digestOf(*current)) return changedByAnother();
  *values = std::move(current).value();
  return Status::ok();
}

host::Result<qint64> TableWrites::insert(const QVariantList& values) {
  if (const QString why = whyReadOnly(); !why.isEmpty())
    return Status::error(Status::Code::Refused, QStringLiteral("Not written: %1.").arg(why));
  auto checked = host::paradox::checkValidity(m_path, m_options, values, {});
  if (!checked) return checked.status();
  if (Status s =
          host::paradox::postChange(m_path, m_options, {RowChange::Kind::Insert, -1, *checked, {}});
      !s)
    return s;
  Applied applied{Applied::Kind::Insert, -1, -1, {}, *checked};
  auto place = placeOf(*checked);
  if (!place) return place.status();
  applied.to = *place;
  if (applied.to >= 0) {
    auto table = ParadoxTable::open(m_path, m_options);
    if (!table) return table.status();
    auto stored = (*table)->row(applied.to);
    if (!stored) return stored.status();
    applied.after = std::move(stored).value();
  }
  m_applied << applied;
  return applied.to;
}

host::Result<qint64> TableWrites::update(qsizetype generation, qint64 row,
                                         const QVariantList& values) {
  if (const QString why = whyReadOnly(); !why.isEmpty())
    return Status::error(Status::Code::Refused, QStringLiteral("Not written: %1.").arg(why));
  auto place = now(generation, row);
  if (!place) return place.status();
  QVariantList before;
  if (Status s = checkedUnchanged(generation, row, *place, &before); !s) return s;
  if (values == before) return *place;
  auto checked = host::paradox::checkValidity(m_path, m_options, values, before);
  if (!checked) return checked.status();
  if (Status s = host::paradox::postChange(m_path, m_options,
                                           {RowChange::Kind::Update, *place, *checked, before});
      !s)
    return s;
  Applied applied{Applied::Kind::Update, *place, *place, before, *checked};
  auto to = placeOf(*checked);
  if (!to) return to.status();
  auto table = ParadoxTable::open(m_path, m_options);
  if (!table) return table.status();
  // An unkeyed table's row keeps its place.
  if ((*table)->definition().keyFields > 0) applied.to = *to;
  if (applied.to >= 0) {
    auto stored = (*table)->row(applied.to);
    if (!stored) return stored.status();
    applied.after = std::move(stored).value();
  }
  m_applied << applied;
  return applied.to;
}

Status TableWrites::remove(qsizetype generation, qint64 row) {
  if (const QString why = whyReadOnly(); !why.isEmpty())
    return Status::error(Status::Code::Refused, QStringLiteral("Not written: %1.").arg(why));
  auto place = now(generation, row);
  if (!place) return place.status();
  QVariantList before;
  if (Status s = checkedUnchanged(generation, row, *place, &before); !s) return s;
  if (Status s = host::paradox::postChange(m_path, m_options,
                                           {RowChange::Kind::Delete, *place, {}, before});
      !s)
    return s;
  m_applied << Applied{Applied::Kind::Delete, *place, -1, before, {}};
  return Status::ok();
}

// The opposite post of `applied`, the last change still made: its row is
// where the change left it. An unkeyed table's deleted row comes back at its
// end, where the engine adds rows.
Status TableWrites::undo(const Applied& applied) {
  if (applied.kind != Applied::Kind::Delete && applied.to < 0)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("a row whose place is not known cannot be put back"));
  switch (applied.kind) {
    case Applied::Kind::Insert:
      return host::paradox::postChange(m_path, m_options,
                                       {RowChange::Kind::Delete, applied.to, {}, applied.after});
    case Applied::Kind::Update:
      return host::paradox::postChange(
          m_path, m_options, {RowChange::Kind::Update, applied.to, applied.before, applied.after});
    case Applied::Kind::Delete:
      return host::paradox::postChange(m_path, m_options,
                                       {RowChange::Kind::Insert, -1, applied.before, {}});
  }
  return Status::ok();
}

void TableWrites::savepoint(int number) {
  release(number);
  m_savepoints << qMakePair(number, m_applied.size());
}

void TableWrites::release(int number) {
  while (!m_savepoints.isEmpty() && m_savepoints.last().first >= number) m_savepoints.removeLast();
}

Status TableWrites::rollbackTo(int number) {
  qsizetype keep = 0;
  for (const auto& [savepoint, made] : m_savepoints) {
    if (savepoint == number) keep = made;
  }
  if (number >= 0) {
    while (!m_savepoints.isEmpty() && m_savepoints.last().first > number) m_savepoints.removeLast();
  } else {
    m_savepoints.clear();
  }
  Status result;
  while (m_applied.size() > keep) {
    const Applied applied = m_applied.takeLast();
    if (Status s = undo(applied); !s) {
      result = Status::error(s.code(), QStringLiteral("%1 could not be put back as it was: %2")
                                           .arg(QFileInfo(m_path).fileName(), s.message()));
      m_applied.resize(keep);
      break;
    }
  }
  m_seen.clear();
  return result;
}

void TableWrites::forget() {
  m_applied.clear();
  m_savepoints.clear();
  m_seen.clear();
}

}  // namespace vardeck_sql

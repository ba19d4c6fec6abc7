#include "host/tables/view/view_rows.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <queue>

namespace host {

namespace {

constexpr qint64 kProgressEvery = 8192;

Status cancelled() { return Status::error(Status::Code::Cancelled, QStringLiteral("Cancelled")); }

template <class T>
int order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

struct Entry {
  QVariantList keys;
  qint64 row = 0;
};

class EntryOrder {
 public:
  EntryOrder(const TableDef& def, const QList<SortKey>& keys) {
    for (const SortKey& key : keys) {
      m_types << def.fields[key.field].type;
      m_descending << key.descending;
    }
  }
  // True when `a` goes before `b`; the row number breaks ties, so the order is stable.
  bool operator()(const Entry& a, const Entry& b) const {
    for (int k = 0; k < m_types.size(); ++k) {
      const int c = compareForSort(m_types[k], a.keys[k], b.keys[k]);
      if (c != 0) return m_descending[k] ? c > 0 : c < 0;
    }
    return a.row < b.row;
  }

 private:
  QList<FieldType> m_types;
  QList<bool> m_descending;
};

// A sorted run of entries in a temporary file.
class Run {
 public:
  Status write(const std::vector<Entry>& entries) {
    m_file =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vardeck-sort-XXXXXX"));
    if (!m_file->open())
      return Status::error(
          Status::Code::IoError,
          QStringLiteral("Cannot make a temporary file: %1").arg(m_file->errorString()));
    QDataStream out(m_file.get());
    for (const Entry& entry : entries) out << entry.row << entry.keys;
    if (out.status() != QDataStream::Ok || !m_file->flush())
      return Status::error(Status::Code::IoError, QStringLiteral("Cannot write a temporary file"));
    m_left = qint64(entries.size());
    m_file->seek(0);
    m_in.setDevice(m_file.get());
    return Status::ok();
  }
  bool next(Entry& entry) {
    if (m_left == 0) return false;
    --m_left;
    m_in >> entry.row >> entry.keys;
    return m_in.status() == QDataStream::Ok;
  }

 private:
  std::unique_ptr<QTemporaryFile> m_file;
  QDataStream m_in;
  qint64 m_left = 0;
};

Result<std::shared_ptr<const RowMap>> merge(std::vector<std::unique_ptr<Run>>& runs,
                                            const EntryOrder& before) {
  struct Head {
    Entry entry;
    size_t run;
  };
  auto after = [&](const Head& a, const Head& b) { return before(b.entry, a.entry); };
  std::priority_queue<Head, std::vector<Head>, decltype(after)> heads(after);
  for (size_t i = 0; i < runs.size(); ++i) {
    Head head{{}, i};
    if (runs[i]->next(head.entry)) heads.push(std::move(head));
  }
  RowMap::Writer writer;
  while (!heads.empty()) {
    Head head = heads.top();
    heads.pop();
    if (Status added = writer.add(head.entry.row); !added) return added;
    if (runs[head.run]->next(head.entry)) heads.push(std::move(head));
  }
  return writer.finish();
}

}  // namespace

int compareForSort(FieldType type, const QVariant& a, const QVariant& b) {
  const bool aNull = !a.isValid() || a.isNull();
  const bool bNull = !b.isValid() || b.isNull();
  if (aNull || bNull) return aNull == bNull ? 0 : (aNull ? -1 : 1);
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Memo: {
      const QString x = a.toString();
      const QString y = b.toString();
      const int folded = x.compare(y, Qt::CaseInsensitive);
      if (folded != 0) return folded < 0 ? -1 : 1;
      const int exact = x.compare(y, Qt::CaseSensitive);
      return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
    }
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Bcd:
      return order(a.toDouble(), b.toDouble());
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Logical:
      return order(a.toLongLong(), b.toLongLong());
    case FieldType::Date:
      return order(a.toDate(), b.toDate());
    case FieldType::Time:
      return order(a.toTime(), b.toTime());
    case FieldType::Timestamp:
      return order(a.toDateTime(), b.toDateTime());
    default:
      return order(a.toByteArray(), b.toByteArray());
  }
}

Result<std::shared_ptr<const RowMap>> sortRows(ForeignTable& table,
                                               const std::shared_ptr<const RowMap>& rows,
                                               const QList<SortKey>& keys,
                                               const TaskProgress& progress, qint64 rowsInMemory) {
  const EntryOrder before(table.definition(), keys);
  const qint64 total = rows ? rows->size() : table.rowCount();
  std::vector<Entry> entries;
  entries.reserve(size_t(std::min(total, rowsInMemory)));
  std::vector<std::unique_ptr<Run>> runs;
  auto spill = [&]() -> Status {
    std::sort(entries.begin(), entries.end(), before);
    runs.push_back(std::make_unique<Run>());
    Status written = runs.back()->write(entries);
    entries.clear();
    return written;
  };
  for (qint64 i = 0; i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total)) return cancelled();
    const qint64 tableRow = rows ? rows->at(i) : i;
    auto values = table.row(tableRow);
    Entry entry;
    entry.row = tableRow;
    for (const SortKey& key : keys) entry.keys << (values ? values->value(key.field) : QVariant());
    entries.push_back(std::move(entry));
    if (qint64(entries.size()) >= rowsInMemory) {
      if (Status s = spill(); !s) return s;
    }
  }
  if (progress && !progress(total, total)) return cancelled();
  if (runs.empty()) {
    std::sort(entries.begin(), entries.end(), before);
    RowMap::Writer writer;
    for (const Entry& entry : entries) {
      if (Status added = writer.add(entry.row); !added) return added;
    }
    return writer.finish();
  }
  if (!entries.empty()) {
    if (Status s = spill(); !s) return s;
  }
  return merge(runs, before);
}

Result<std::shared_ptr<const RowMap>> filterRows(ForeignTable& table,
                                                 const QList<FieldCondition>& conditions,
                                                 const TaskProgress& progress) {
  const qint64 total = table.rowCount();
  RowMap::Writer writer;
  for (qint64 i = 0; i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total)) return cancelled();
    auto values = table.row(i);
    if (!values) continue;  // an unreadable row matches no condition
    bool every = true;
    for (const FieldCondition& c : conditions) {
      if (!c.condition.matches(values->value(c.field))) {
        every = false;
        break;
      }
    }
    if (every) {
      if (Status added = writer.add(i); !added) return added;
    }
  }
  return writer.finish();
}

}  // namespace host

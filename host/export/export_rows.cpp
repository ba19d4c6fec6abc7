#include "host/export/export_rows.h"

#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "paradox/secondary_indexes.h"

namespace host::exporting {

namespace {

constexpr qint64 kProgressEvery = 4096;
constexpr qint64 kBatchRows = 4096;
// Another reading costs little beside formatting a few batches of rows, so
// an answer of some ten thousand rows is worth several threads already.
constexpr qint64 kRowsPerThread = 4 * kBatchRows;

// Makes each unreadable value of the row at `index` NULL, telling `found`.
void nullUnreadable(QVariantList& row, qint64 index, const TableDef& def,
                    UnreadableValues& found) {
  for (qsizetype i = 0; i < row.size(); ++i) {
    if (!isUnreadable(row[i])) continue;
    found.add({i < def.fields.size() ? def.fields[i].name : QString::number(i + 1), index + 1,
               row[i].value<UnreadableValue>().reason});
    row[i] = QVariant();
  }
}

Status cancelled() {
  return Status::error(Status::Code::Cancelled, QStringLiteral("The export was cancelled"));
}

Status readFailure(const ForeignTable& table, qint64 index, const Status& why) {
  return Status::error(why.code(), QStringLiteral("%1, record %2: %3")
                                       .arg(table.definition().name)
                                       .arg(index + 1)
                                       .arg(why.message()));
}

// For a target that cannot take a table back: every row must read before
// the first is written.
Status checkEveryRowReads(ForeignTable& table, const Progress& progress) {
  const qint64 total = table.rowCount();
  for (qint64 i = 0; i < total; ++i) {
    auto row = table.row(i);
    if (!row) return readFailure(table, i, row.status());
    if (progress && i % kProgressEvery == 0 && !progress(0, total)) return cancelled();
  }
  return Status::ok();
}

Status writeAll(ForeignTable& table, const TableShape& shape, ExportTarget& target,
                const Progress& progress, UnreadableValues& unreadable) {
  if (Status begun = target.beginTable(shape); !begun) return begun;
  const qint64 total = table.rowCount();
  for (qint64 i = 0; i < total; ++i) {
    if (progress && i % kProgressEvery == 0 && !progress(i, total)) return cancelled();
    auto row = table.row(i);
    if (!row) return readFailure(table, i, row.status());
    nullUnreadable(*row, i, table.definition(), unreadable);
    if (Status written = target.writeRow(*row); !written) return written;
  }
  if (Status ended = target.endTable(); !ended) return ended;
  if (progress) progress(total, total);
  return Status::ok();
}

}  // namespace

void UnreadableValues::add(Place place) {
  if (named.size() < kMostNamed) named.append(std::move(place));
  ++count;
}

void UnreadableValues::addAll(const UnreadableValues& more) {
  for (const Place& place : more.named) {
    if (named.size() < kMostNamed) named.append(place);
  }
  count += more.count;
}

Status exportRows(ForeignTable& table, const TableShape& shape, ExportTarget& target,
                  const Progress& progress, UnreadableValues* unreadable) {
  if (!target.canAbandon()) {
    if (Status whole = checkEveryRowReads(table, progress); !whole) return whole;
  }
  UnreadableValues found;
  Status written = writeAll(table, shape, target, progress, found);
  if (!written) target.abandonTable();
  if (written && unreadable) unreadable->addAll(found);
  return written;
}

Status exportRows(const TableOpener& open, const TableShape& shape, ExportTarget& target,
                  const Progress& progress, int threads, UnreadableValues* unreadable) {
  auto first = open();
  if (!first) return first.status();
  const qint64 total = (*first)->rowCount();
  threads = int(std::clamp<qint64>(total / kRowsPerThread, 1, std::max(1, threads)));
  if (threads == 1 || !target.formatsRowsApart())
    return exportRows(**first, shape, target, progress, unreadable);

  std::vector<std::unique_ptr<ForeignTable>> tables;
  tables.push_back(std::move(first).value());
  for (int t = 1; t < threads; ++t) {
    auto table = open();
    if (!table) return table.status();
    tables.push_back(std::move(table).value());
  }
  if (Status begun = target.beginTable(shape); !begun) return begun;

  // Batches are taken in turn by the threads; the caller's thread writes
  // them in order, holding at most a few per thread.
  const qint64 batches = (total + kBatchRows - 1) / kBatchRows;
  const qint64 mostAhead = 2 * threads;
  std::mutex mutex;
  std::condition_variable changed;
  struct Batch {
    Status status;
    QByteArray bytes;
    UnreadableValues unreadable;
  };
  std::map<qint64, Batch> ready;
  UnreadableValues found;
  qint64 nextBatch = 0;
  qint64 written = 0;
  bool stop = false;
  auto work = [&](ForeignTable& table) {
    for (;;) {
      qint64 batch = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(
            lock, [&] { return stop || nextBatch >= batches || nextBatch < written + mostAhead; });
        if (stop || nextBatch >= batches) return;
        batch = nextBatch++;
      }
      Batch made;
      for (qint64 i = batch * kBatchRows;
           made.status && i < std::min(total, (batch + 1) * kBatchRows); ++i) {
        auto row = table.row(i);
        if (row) nullUnreadable(*row, i, table.definition(), made.unreadable);
        made.status = row ? target.formatRow(*row, made.bytes) : readFailure(table, i, row.status());
      }
      std::lock_guard lock(mutex);
      ready.emplace(batch, std::move(made));
      changed.notify_all();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(tables.size());
  for (auto& table : tables) workers.emplace_back(work, std::ref(*table));
  Status outcome;
  while (outcome && written < batches) {
    Batch batch;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return ready.count(written) > 0; });
      batch = std::move(ready[written]);
      ready.erase(written);
    }
    outcome = batch.status;
    found.addAll(batch.unreadable);
    if (outcome) outcome = target.writeFormatted(batch.bytes);
    if (outcome && progress && !progress(std::min(total, (written + 1) * kBatchRows), total))
      outcome = cancelled();
    std::lock_guard lock(mutex);
    ++written;
    changed.notify_all();
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
    changed.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
  if (outcome) outcome = target.endTable();
  if (!outcome) target.abandonTable();
  if (outcome && unreadable) unreadable->addAll(found);
  return outcome;
}

TableShape shapeOf(const ForeignTable& table, const QString& path) {
  TableShape shape;
  shape.name = QFileInfo(path).completeBaseName();
  shape.def = table.definition();
  if (table.info().format == QLatin1String("Paradox"))
    shape.indexes = paradox::secondaryIndexes(path, shape.def);
  return shape;
}

}  // namespace host::exporting

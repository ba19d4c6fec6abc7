#include "host/tables/view/view_rows.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <queue>
#include <thread>

namespace host {

namespace {

constexpr qint64 kProgressEvery = 8192;
// What the keys of one run may take before it goes to disk.
constexpr qint64 kMostHeldBytes = 64 << 20;
constexpr qint64 kEntryOverhead = 32;  // a key's allocation
constexpr qint64 kRowsPerThread = 100000;

Status cancelled() { return Status::error(Status::Code::Cancelled, QStringLiteral("Cancelled")); }

struct Entry {
  QByteArray key;
  qint64 row = 0;
};

// Stable: the row number breaks ties.
bool before(const Entry& a, const Entry& b) {
  const int c = compareSortKeys(a.key, b.key);
  return c != 0 ? c < 0 : a.row < b.row;
}

Entry entryOf(const TableDef& def, const QList<SortKey>& keys, qint64 row,
              const Result<QVariantList>& values) {
  Entry entry;
  entry.row = row;
  for (const SortKey& key : keys)
    appendSortKey(def.fields[key.field].type, values ? values->value(key.field) : QVariant(),
                  key.descending, entry.key);
  return entry;
}

// A sorted run of entries in a temporary file: length, key bytes, row.
class Run {
 public:
  Status write(const std::vector<Entry>& entries) {
    m_file =
        std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vardeck-sort-XXXXXX"));
    if (!m_file->open())
      return Status::error(
          Status::Code::IoError,
          QStringLiteral("Cannot make a temporary file: %1").arg(m_file->errorString()));
    QByteArray buffer;
    for (const Entry& entry : entries) {
      const quint32 length = quint32(entry.key.size());
      buffer.append(reinterpret_cast<const char*>(&length), sizeof length);
      buffer.append(entry.key);
      buffer.append(reinterpret_cast<const char*>(&entry.row), sizeof entry.row);
      if (buffer.size() > kRunBuffer && m_file->write(std::exchange(buffer, {})) < 0) break;
    }
    if (m_file->write(buffer) != buffer.size() || !m_file->flush())
      return Status::error(
          Status::Code::IoError,
          QStringLiteral("Cannot write a temporary file: %1").arg(m_file->errorString()));
    m_left = qint64(entries.size());
    m_file->seek(0);
    return Status::ok();
  }

  bool next(Entry& entry) {
    if (m_left == 0) return false;
    --m_left;
    quint32 length = 0;
    if (!take(reinterpret_cast<char*>(&length), sizeof length)) return false;
    entry.key.resize(length);
    return take(entry.key.data(), length) &&
           take(reinterpret_cast<char*>(&entry.row), sizeof entry.row);
  }

 private:
  static constexpr qsizetype kRunBuffer = 1 << 20;

  bool take(char* into, qsizetype count) {
    while (count > 0) {
      if (m_at == m_buffer.size()) {
        m_buffer = m_file->read(kRunBuffer);
        m_at = 0;
        if (m_buffer.isEmpty()) return false;
      }
      const qsizetype n = std::min(count, m_buffer.size() - m_at);
      std::memcpy(into, m_buffer.constData() + m_at, size_t(n));
      m_at += n;
      into += n;
      count -= n;
    }
    return true;
  }

  std::unique_ptr<QTemporaryFile> m_file;
  QByteArray m_buffer;
  qsizetype m_at = 0;
  qint64 m_left = 0;
};

Status spill(std::vector<Entry>& entries, std::vector<std::unique_ptr<Run>>& runs) {
  std::sort(entries.begin(), entries.end(), before);
  runs.push_back(std::make_unique<Run>());
  Status written = runs.back()->write(entries);
  entries.clear();
  return written;
}

Result<std::shared_ptr<const RowMap>> merge(std::vector<std::unique_ptr<Run>>& runs) {
  struct Head {
    Entry entry;
    size_t run;
  };
  auto after = [](const Head& a, const Head& b) { return before(b.entry, a.entry); };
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

// Keys of the input rows [begin, end) into sorted runs on disk, at most
// `rowsInMemory` keys and `mostBytes` of them held at once; what is left
// when the range ends stays in `entries`. Stops at `cancel`, counting the
// rows done into `done`.
Status sortPart(ForeignTable& table, const std::shared_ptr<const RowMap>& rows,
                const QList<SortKey>& keys, qint64 begin, qint64 end, qint64 rowsInMemory,
                qint64 mostBytes, const std::atomic<bool>& cancel, std::atomic<qint64>& done,
                std::vector<Entry>& entries, std::vector<std::unique_ptr<Run>>& runs) {
  entries.reserve(size_t(std::min(end - begin, rowsInMemory)));
  qint64 heldBytes = 0;
  for (qint64 i = begin; i < end; ++i) {
    if ((i - begin) % kProgressEvery == 0) {
      if (cancel) return cancelled();
      done += std::min(kProgressEvery, end - i);
    }
    const qint64 tableRow = rows ? rows->at(i) : i;
    entries.push_back(entryOf(table.definition(), keys, tableRow, table.row(tableRow)));
    heldBytes += entries.back().key.size() + qint64(sizeof(Entry)) + kEntryOverhead;
    if (qint64(entries.size()) >= rowsInMemory || heldBytes >= mostBytes) {
      heldBytes = 0;
      if (Status s = spill(entries, runs); !s) return s;
    }
  }
  return Status::ok();
}

Result<std::shared_ptr<const RowMap>> finish(std::vector<Entry>& entries,
                                             std::vector<std::unique_ptr<Run>>& runs) {
  if (runs.empty()) {
    std::sort(entries.begin(), entries.end(), before);
    RowMap::Writer writer;
    for (const Entry& entry : entries) {
      if (Status added = writer.add(entry.row); !added) return added;
    }
    return writer.finish();
  }
  if (!entries.empty()) {
    if (Status s = spill(entries, runs); !s) return s;
  }
  return merge(runs);
}

}  // namespace

Result<std::shared_ptr<const RowMap>> sortRows(ForeignTable& table,
                                               const std::shared_ptr<const RowMap>& rows,
                                               const QList<SortKey>& keys,
                                               const TaskProgress& progress, qint64 rowsInMemory) {
  const qint64 total = rows ? rows->size() : table.rowCount();
  std::vector<Entry> entries;
  std::vector<std::unique_ptr<Run>> runs;
  std::atomic<bool> cancel{false};
  std::atomic<qint64> done{0};
  // Progress is told between slices of the one range, on the caller's thread.
  for (qint64 begin = 0; begin < total; begin += kProgressEvery) {
    if (progress && !progress(begin, total)) return cancelled();
    const qint64 end = std::min(total, begin + kProgressEvery);
    if (Status s = sortPart(table, rows, keys, begin, end, rowsInMemory, kMostHeldBytes, cancel,
                            done, entries, runs);
        !s)
      return s;
  }
  if (progress && !progress(total, total)) return cancelled();
  return finish(entries, runs);
}

Result<std::shared_ptr<const RowMap>> sortRows(const TableOpener& open,
                                               const std::shared_ptr<const RowMap>& rows,
                                               const QList<SortKey>& keys,
                                               const TaskProgress& progress, int threads) {
  auto first = open();
  if (!first) return first.status();
  const qint64 total = rows ? rows->size() : (*first)->rowCount();
  threads = int(std::clamp<qint64>(total / kRowsPerThread, 1, std::max(1, threads)));
  if (threads == 1) return sortRows(**first, rows, keys, progress);

  struct Part {
    std::unique_ptr<ForeignTable> table;
    std::vector<Entry> entries;
    std::vector<std::unique_ptr<Run>> runs;
    Status status;
  };
  std::vector<Part> parts(static_cast<size_t>(threads));
  parts[0].table = std::move(first).value();
  for (size_t t = 1; t < parts.size(); ++t) {
    auto table = open();
    if (!table) return table.status();
    parts[t].table = std::move(table).value();
  }
  std::atomic<bool> cancel{false};
  std::atomic<qint64> done{0};
  std::vector<std::thread> workers;
  workers.reserve(size_t(threads));
  std::atomic<int> running{threads};
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      Part& part = parts[size_t(t)];
      const qint64 begin = total * t / threads;
      const qint64 end = total * (t + 1) / threads;
      part.status = sortPart(*part.table, rows, keys, begin, end, kMostHeldBytes,
                             kMostHeldBytes / threads, cancel, done, part.entries, part.runs);
      if (part.status && !part.entries.empty()) part.status = spill(part.entries, part.runs);
      --running;
    });
  }
  while (running > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (progress && !progress(done, total)) cancel = true;
  }
  for (std::thread& worker : workers) worker.join();
  if (cancel) return cancelled();
  std::vector<std::unique_ptr<Run>> runs;
  for (Part& part : parts) {
    if (!part.status) return part.status;
    for (auto& run : part.runs) runs.push_back(std::move(run));
  }
  if (progress && !progress(total, total)) return cancelled();
  return merge(runs);
}

}  // namespace host

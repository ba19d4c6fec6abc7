#include "tools/vardeck/migrate/row_stream.h"

#include <QCryptographicHash>
#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "paradox/paradox_table.h"
#include "tools/vardeck/migrate/column_types.h"

namespace migrate {

namespace {

using host::Status;

// Rows in a run that one thread reads; runs go round the threads in turn.
constexpr qint64 kRunRows = 2048;
constexpr size_t kPartsAhead = 2;

// A row's hash as the server works it out: the top 60 bits (the first 15
// hex digits) of the MD5 of the row in record_send()'s form, which is the
// number of columns, then each column's type OID, length (-1 for NULL) and
// bytes; the tuple holds the lengths and bytes.
class RowHasher {
 public:
  explicit RowHasher(const host::TableDef& def) {
    for (const host::FieldDef& field : def.fields) {
      char oid[4];
      qToBigEndian(typeOid(field), oid);
      m_oids.append(QByteArray(oid, 4));
    }
    qToBigEndian(qint32(def.fields.size()), m_columns);
  }

  quint64 hash(const QByteArray& tuple) {
    m_md5.reset();
    m_md5.addData(QByteArrayView(m_columns, 4));
    const char* p = tuple.constData();
    for (const QByteArray& oid : m_oids) {
      const qint32 length = qFromBigEndian<qint32>(p);
      const qsizetype size = 4 + (length > 0 ? length : 0);
      m_md5.addData(oid);
      m_md5.addData(QByteArrayView(p, size));
      p += size;
    }
    return qFromBigEndian<quint64>(m_md5.resultView().data()) >> 4;
  }

 private:
  QCryptographicHash m_md5{QCryptographicHash::Md5};
  QList<QByteArray> m_oids;
  char m_columns[4] = {};
};

struct Part {
  QByteArray bytes;
  bool endsRun = false;
  Status status;
};

}  // namespace

struct RowStream::Impl {
  struct Lane {
    std::deque<Part> parts;
    StreamTotals totals;
    std::thread thread;
  };

  QString path;
  host::ForeignOpenOptions options;
  qint64 rows = 0;
  std::vector<Lane> lanes;
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  qint64 nextRun = 0;  // the run next() hands out
  bool done = false;

  // Waits for room in `lane`, then hands it `part`; false once stopping.
  bool put(Lane& lane, Part part) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stopping || lane.parts.size() < kPartsAhead; });
    if (stopping) return false;
    lane.parts.push_back(std::move(part));
    changed.notify_all();
    return true;
  }

  void work(size_t index) {
    Lane& lane = lanes[index];
    auto opened = host::paradox::ParadoxTable::open(path, options);
    if (!opened) {
      put(lane, Part{{}, true, opened.status()});
      return;
    }
    host::paradox::ParadoxTable& table = **opened;
    const host::TableDef& def = table.definition();
    RowEncoder encoder(def, table.header().fields, table.textCodePage());
    RowHasher hasher(def);
    const qint16 fieldCount = qToBigEndian(qint16(def.fields.size()));
    QByteArray buffer;
    buffer.reserve(kPartBytes * 2);
    QByteArray tuple;
    for (qint64 run = qint64(index); run * kRunRows < rows; run += qint64(lanes.size())) {
      const qint64 end = std::min(rows, (run + 1) * kRunRows);
      for (qint64 i = run * kRunRows; i < end; ++i) {
        auto row = table.storedRow(i);
        QString why;
        tuple.resize(0);  // keeps its room for the next row, where clear() would free it
        if (!row || !encoder.append(*row, tuple, &why)) {
          const Status failed =
              row ? Status::error(Status::Code::Damaged,
                                  QStringLiteral("record %1: %2").arg(i + 1).arg(why))
                  : row.status();
          put(lane, Part{{}, true, failed});
          return;
        }
        lane.totals.hashSum += hasher.hash(tuple);
        ++lane.totals.rows;
        buffer.append(reinterpret_cast<const char*>(&fieldCount), 2);
        buffer.append(tuple);
        if (buffer.size() >= kPartBytes) {
          if (!put(lane, Part{std::exchange(buffer, {}), false, {}})) return;
          buffer.reserve(kPartBytes * 2);
        }
      }
      if (!put(lane, Part{std::exchange(buffer, {}), true, {}})) return;
    }
    lane.totals.roundedMoney = encoder.roundedMoney();
    lane.totals.highestAutoIncrement = encoder.highestAutoIncrement();
  }
};

RowStream::RowStream(const QString& path, const host::ForeignOpenOptions& options, qint64 rows,
                     int threads)
    : m(std::make_unique<Impl>()) {
  m->path = path;
  m->options = options;
  m->rows = rows;
  const qint64 runs = (rows + kRunRows - 1) / kRunRows;
  m->lanes = std::vector<Impl::Lane>(size_t(std::clamp<qint64>(runs, 1, threads)));
  for (size_t i = 0; i < m->lanes.size(); ++i)
    m->lanes[i].thread = std::thread([this, i] { m->work(i); });
}

RowStream::~RowStream() {
  {
    const std::lock_guard<std::mutex> lock(m->mutex);
    m->stopping = true;
  }
  m->changed.notify_all();
  for (Impl::Lane& lane : m->lanes) lane.thread.join();
}

host::Result<QByteArray> RowStream::next() {
  while (!m->done) {
    if (m->nextRun * kRunRows >= m->rows) {
      // Every run is out: the lanes have finished, and their totals hold.
      for (Impl::Lane& lane : m->lanes) {
        lane.thread.join();
        m_totals.rows += lane.totals.rows;
        m_totals.hashSum += lane.totals.hashSum;
        m_totals.roundedMoney += lane.totals.roundedMoney;
        m_totals.highestAutoIncrement =
            std::max(m_totals.highestAutoIncrement, lane.totals.highestAutoIncrement);
        lane.thread = std::thread();
      }
      m->lanes.clear();
      m->done = true;
      break;
    }
    Impl::Lane& lane = m->lanes[size_t(m->nextRun % qint64(m->lanes.size()))];
    Part part;
    {
      std::unique_lock<std::mutex> lock(m->mutex);
      m->changed.wait(lock, [&] { return !lane.parts.empty(); });
      part = std::move(lane.parts.front());
      lane.parts.pop_front();
    }
    m->changed.notify_all();
    if (!part.status) return part.status;
    if (part.endsRun) ++m->nextRun;
    if (!part.bytes.isEmpty()) return std::move(part.bytes);
  }
  return QByteArray();
}

}  // namespace migrate

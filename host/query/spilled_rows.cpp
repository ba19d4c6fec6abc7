#include "host/query/spilled_rows.h"

#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QTime>
#include <algorithm>
#include <cstring>

#include "host/export/leftover_files.h"

namespace host::query {

namespace {

// What is written or read at once: less for rows given little memory, as
// the parts of a join are, many of them open together.
constexpr qint64 kLeastBuffer = qint64(1) << 16;
constexpr qint64 kMostBuffer = qint64(1) << 20;
constexpr qint64 kJumpRead = 4096;
// Rows between the places kept: a row read out of order is found by
// skipping at most these from the last place before it.
constexpr qint64 kRowsApart = 32;

Status fileFailed(const QString& what, const QFile& file) {
  return Status::error(
      Status::Code::IoError,
      QStringLiteral("Cannot %1 a temporary file: %2").arg(what, file.errorString()));
}

// A row's values as bytes: a tag and the value, in a form quicker to write
// and read than a data stream's for the types a query's rows hold; other
// types go through the data stream. Every null is one null.
enum Tag : char {
  kNull,
  kInt,
  kLongLong,
  kDouble,
  kBool,
  kString,
  kBytes,
  kDate,
  kTime,
  kList,
  kOther
};

template <typename T>
void put(QByteArray& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void encode(const QVariant& v, QByteArray& out);

// The value of type T that `v` holds.
template <typename T>
const T& held(const QVariant& v) {
  return *static_cast<const T*>(v.constData());
}

void encodeList(const QVariantList& list, QByteArray& out) {
  out += char(kList);
  put(out, quint32(list.size()));
  for (const QVariant& item : list) encode(item, out);
}

void encode(const QVariant& v, QByteArray& out) {
  if (!v.isValid() || v.isNull()) {
    out += char(kNull);
    return;
  }
  // The values are read where the variant holds them: their types are
  // known, so no conversion is asked for.
  switch (v.metaType().id()) {
    case QMetaType::Int:
      out += char(kInt);
      put(out, qint32(held<int>(v)));
      return;
    case QMetaType::LongLong:
      out += char(kLongLong);
      put(out, qint64(held<qlonglong>(v)));
      return;
    case QMetaType::Double:
      out += char(kDouble);
      put(out, held<double>(v));
      return;
    case QMetaType::Bool:
      out += char(kBool);
      out += char(held<bool>(v));
      return;
    case QMetaType::QString: {
      const QString& text = held<QString>(v);
      out += char(kString);
      put(out, quint32(text.size()));
      out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
      return;
    }
    case QMetaType::QByteArray: {
      const QByteArray& bytes = held<QByteArray>(v);
      out += char(kBytes);
      put(out, quint32(bytes.size()));
      out += bytes;
      return;
    }
    case QMetaType::QDate:
      out += char(kDate);
      put(out, qint64(held<QDate>(v).toJulianDay()));
      return;
    case QMetaType::QTime:
      out += char(kTime);
      put(out, qint32(held<QTime>(v).msecsSinceStartOfDay()));
      return;
    case QMetaType::QVariantList:
      encodeList(held<QVariantList>(v), out);
      return;
    default: {
      QByteArray streamed;
      QDataStream stream(&streamed, QIODevice::WriteOnly);
      stream << v;
      out += char(kOther);
      put(out, quint32(streamed.size()));
      out += streamed;
    }
  }
}

// Reads one value at `p`, moving it on; false when the bytes run out or
// are none this writes.
bool decode(const char*& p, const char* end, QVariant& v) {
  auto take = [&](auto& value) {
    if (end - p < qint64(sizeof value)) return false;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return true;
  };
  char tag = 0;
  if (!take(tag)) return false;
  switch (tag) {
    case kNull:
      v = QVariant();
      return true;
    case kInt: {
      qint32 n = 0;
      if (!take(n)) return false;
      v = QVariant(int(n));
      return true;
    }
    case kLongLong: {
      qint64 n = 0;
      if (!take(n)) return false;
      v = QVariant(qlonglong(n));
      return true;
    }
    case kDouble: {
      double d = 0;
      if (!take(d)) return false;
      v = QVariant(d);
      return true;
    }
    case kBool: {
      char b = 0;
      if (!take(b)) return false;
      v = QVariant(b != 0);
      return true;
    }
    case kString:
    case kBytes:
    case kOther: {
      quint32 n = 0;
      if (!take(n)) return false;
      const qint64 bytes = tag == kString ? qint64(n) * 2 : qint64(n);
      if (end - p < bytes) return false;
      if (tag == kString) {
        QString text(qsizetype(n), Qt::Uninitialized);
        std::memcpy(text.data(), p, size_t(bytes));
        v = QVariant(text);
      } else if (tag == kBytes) {
        v = QVariant(QByteArray(p, qsizetype(n)));
      } else {
        QDataStream in(QByteArray::fromRawData(p, qsizetype(n)));
        in >> v;
        if (in.status() != QDataStream::Ok) return false;
      }
      p += bytes;
      return true;
    }
    case kDate: {
      qint64 day = 0;
      if (!take(day)) return false;
      v = QVariant(QDate::fromJulianDay(day));
      return true;
    }
    case kTime: {
      qint32 ms = 0;
      if (!take(ms)) return false;
      v = QVariant(QTime::fromMSecsSinceStartOfDay(ms));
      return true;
    }
    case kList: {
      quint32 n = 0;
      if (!take(n)) return false;
      QVariantList list;
      // Each value takes a byte at least: what is left bounds the room.
      list.reserve(qsizetype(std::min<qint64>(n, end - p)));
      for (quint32 i = 0; i < n; ++i) {
        QVariant item;
        if (!decode(p, end, item)) return false;
        list << std::move(item);
      }
      v = QVariant(list);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

qint64 bytesOf(const QVariantList& row) {
  qint64 bytes = 48 + 16 * row.size();
  for (const QVariant& v : row) {
    const int type = v.metaType().id();
    if (type == QMetaType::QString)
      bytes += 32 + 2 * qint64(static_cast<const QString*>(v.constData())->size());
    else if (type == QMetaType::QByteArray)
      bytes += 32 + static_cast<const QByteArray*>(v.constData())->size();
  }
  return bytes;
}

SpilledRows::SpilledRows(TableDef def, ForeignTableInfo info, qint64 memoryBudget)
    : m_def(std::move(def)),
      m_info(std::move(info)),
      m_budget(memoryBudget),
      m_buffer(std::clamp(memoryBudget, kLeastBuffer, kMostBuffer)) {}

Status SpilledRows::append(QVariantList&& row) {
  ++m_count;
  m_info.rows = m_count;
  if (!m_file) {
    m_heldBytes += bytesOf(row);
    m_held << std::move(row);
    return m_heldBytes > m_budget ? spill() : Status::ok();
  }
  // Each row its length and its bytes; every kRowsApart-th row's place kept.
  if ((m_count - 1) % kRowsApart == 0) m_marks << m_written + m_pending.size();
  const qsizetype lengthAt = m_pending.size();
  m_pending.append(sizeof(quint32), '\0');
  encodeList(row, m_pending);
  const quint32 length = quint32(m_pending.size() - lengthAt - qsizetype(sizeof(quint32)));
  std::memcpy(m_pending.data() + lengthAt, &length, sizeof length);
  return m_pending.size() >= m_buffer ? writePending() : Status::ok();
}

Status SpilledRows::spill() {
  m_file = std::make_unique<QTemporaryFile>(
      QDir(QDir::tempPath()).filePath(leftoverName(QStringLiteral("rows-XXXXXX"))));
  if (!m_file->open()) return fileFailed(QStringLiteral("make"), *m_file);
  QList<QVariantList> held = std::exchange(m_held, {});
  m_heldBytes = 0;
  m_count -= held.size();
  for (QVariantList& row : held)
    if (Status added = append(std::move(row)); !added) return added;
  return Status::ok();
}

Status SpilledRows::writePending() {
  if (!m_pending.isEmpty() && m_file->write(m_pending) != m_pending.size())
    return fileFailed(QStringLiteral("write"), *m_file);
  m_written += m_pending.size();
  m_pending.clear();
  return Status::ok();
}

Status SpilledRows::finish() {
  if (!m_file) return Status::ok();
  if (Status written = writePending(); !written) return written;
  return m_file->flush() ? Status::ok() : fileFailed(QStringLiteral("write"), *m_file);
}

Status SpilledRows::readAt(qint64 at, qint64 count, bool inOrder) {
  if (at >= m_windowAt && at + count <= m_windowAt + m_window.size()) return Status::ok();
  if (!m_file->seek(at)) return fileFailed(QStringLiteral("read"), *m_file);
  // Rows read in order take the file a window at a time; a jump, a page.
  m_window = m_file->read(std::max(inOrder ? m_buffer : kJumpRead, count));
  m_windowAt = at;
  return m_window.size() >= count ? Status::ok() : fileFailed(QStringLiteral("read"), *m_file);
}

Result<QVariantList> SpilledRows::row(qint64 index) {
  if (index < 0 || index >= m_count)
    return Status::error(Status::Code::Invalid, QStringLiteral("No row %1").arg(index + 1));
  if (!m_file) return m_held[index];
  const bool inOrder = index == m_next;
  if (!inOrder && !(index > m_next && index / kRowsApart == m_next / kRowsApart)) {
    m_next = index / kRowsApart * kRowsApart;
    m_nextAt = m_marks[m_next / kRowsApart];
  }
  quint32 length = 0;
  for (;; ++m_next) {
    if (Status read = readAt(m_nextAt, sizeof length, inOrder); !read) return read;
    std::memcpy(&length, m_window.constData() + (m_nextAt - m_windowAt), sizeof length);
    if (m_next == index) break;
    m_nextAt += qint64(sizeof length) + length;
  }
  const qint64 at = m_nextAt + qint64(sizeof length);
  if (Status read = readAt(at, length, inOrder); !read) return read;
  const char* p = m_window.constData() + (at - m_windowAt);
  QVariant values;
  if (!decode(p, p + length, values) || values.metaType().id() != QMetaType::QVariantList)
    return Status::error(Status::Code::IoError,
                         QStringLiteral("A temporary file reads back wrong"));
  ++m_next;
  m_nextAt = at + length;
  return values.toList();
}

}  // namespace host::query

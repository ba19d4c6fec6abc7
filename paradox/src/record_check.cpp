#include "paradox/src/record_check.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "paradox/paradox_values.h"
#include "paradox/src/blob_file.h"
#include "paradox/src/zero_byte.h"

namespace host::paradox {

namespace {

// The checks on a field's stored bytes, made without making its value; a
// blank (all zero bytes) is always possible.
// A blank's four bytes read as a stored long are the lowest long.
constexpr qint32 kBlankLong = std::numeric_limits<qint32>::min();

bool possibleDay(const char* p) {
  const qint32 days = storedLong(p);
  return days == kBlankLong || (days >= -kLastDay && days <= kLastDay);
}

bool possibleTime(const char* p) {
  const qint32 ms = storedLong(p);
  return ms == kBlankLong || (ms >= 0 && ms < kMsPerDay);
}

bool possibleNumber(const char* p) {
  return qFromUnaligned<quint64>(p) == 0 || std::isfinite(storedDouble(p));
}

bool possibleTimestamp(const char* p) {
  const double ms = storedDouble(p);
  return qFromUnaligned<quint64>(p) == 0 || (std::isfinite(ms) && std::abs(ms) < kLastTimestamp);
}

bool possibleLogical(const char* p) {
  const quint8 b = quint8(p[0]);
  return b == 0 || b == 0x80 || b == 0x81;
}

}  // namespace

QString impossibleValue(const RawField& f, const char* p) {
  if (isDoubleCode(f.type))
    return possibleNumber(p) ? QString() : QStringLiteral("it holds no number");
  switch (f.type) {
    case kDate:
      if (!possibleDay(p))
        return QStringLiteral("it holds an impossible date (day %1)").arg(storedLong(p));
      return {};
    case kTime:
      if (!possibleTime(p))
        return QStringLiteral("it holds an impossible time (%1 ms)").arg(storedLong(p));
      return {};
    case kTimestamp:
      if (!possibleTimestamp(p)) return QStringLiteral("it holds an impossible timestamp");
      return {};
    case kLogical:
      if (!possibleLogical(p))
        return QStringLiteral("it holds %1, which is neither true nor false").arg(quint8(p[0]));
      return {};
    default:
      return {};
  }
}

RecordChecker::RecordChecker(const Header& header, int codePage, BlobFile* blobs,
                             QString blobFileName)
    : m_header(header),
      m_codePage(std::make_unique<CodePage>(codePage)),
      m_blobs(blobs),
      m_blobFileName(std::move(blobFileName)) {
  int offset = 0;
  for (const RawField& f : header.fields) {
    m_offsets.append(offset);
    offset += f.size;
  }
  bool lacksAny = false;
  if (m_codePage->ok()) {
    for (int b = 1; b < 256; ++b) {
      const char byte = char(b);
      m_lacking[size_t(b)] = m_codePage->decode(&byte, 1).contains(QChar::ReplacementCharacter);
      m_asciiWhole = m_asciiWhole && !(b < 0x80 && m_lacking[size_t(b)]);
      lacksAny = lacksAny || m_lacking[size_t(b)];
    }
  }
  for (int i = 0; i < header.fields.size(); ++i) {
    const RawField& f = header.fields[i];
    std::optional<Test> test;
    switch (f.type) {
      case kAlpha:
        if (lacksAny) test = Test::Text;
        break;
      case kDate:
        test = Test::Day;
        break;
      case kTime:
        test = Test::Time;
        break;
      case kTimestamp:
        test = Test::Timestamp;
        break;
      case kLogical:
        test = Test::Logical;
        break;
      default:
        if (isDoubleCode(f.type))
          test = Test::Number;
        else if (isBlobCode(f.type))
          test = Test::Blob;
        break;
    }
    if (test) m_steps.push_back({*test, i, m_offsets[i], f.size});
  }
}

RecordChecker::~RecordChecker() = default;

QString RecordChecker::fieldName(int field) const {
  return m_codePage->decode(m_header.fields[field].name);
}

QList<RecordChecker::Problem> RecordChecker::check(const char* record) const {
  QList<Problem> problems;
  for (int i = 0; i < m_header.fields.size(); ++i) {
    QString what = checkField(i, record + m_offsets[i]);
    if (!what.isEmpty()) problems.append({i, std::move(what)});
  }
  return problems;
}

bool RecordChecker::sound(const char* record) const {
  for (const Step& step : m_steps) {
    const char* p = record + step.offset;
    bool possible = true;
    switch (step.test) {
      case Test::Text:
        possible = soundText(p, step.size);
        break;
      case Test::Day:
        possible = possibleDay(p);
        break;
      case Test::Time:
        possible = possibleTime(p);
        break;
      case Test::Timestamp:
        possible = possibleTimestamp(p);
        break;
      case Test::Number:
        possible = possibleNumber(p);
        break;
      case Test::Logical:
        possible = possibleLogical(p);
        break;
      case Test::Blob:
        possible = checkField(step.field, p).isEmpty();
        break;
    }
    if (!possible) return false;
  }
  return true;
}

bool RecordChecker::soundText(const char* p, int size) const {
  const char* end = p + size;
  if (m_asciiWhole) {
    // Eight bytes at a time: text below 0x80 up to its end (or the field's)
    // the code page holds whole.
    constexpr quint64 kHighs = 0x8080808080808080ull;
    for (; end - p >= 8; p += 8) {
      const quint64 w = qFromLittleEndian<quint64>(p);
      const quint64 text = bytesBeforeZero(w);
      if ((w & text & kHighs) != 0) break;
      if (text != ~quint64(0)) return true;
    }
  }
  for (; p < end && *p != '\0'; ++p)
    if (m_lacking[quint8(*p)]) return false;
  return true;
}

QString RecordChecker::checkField(int field, const char* p) const {
  const RawField& f = m_header.fields[field];
  switch (f.type) {
    case kAlpha:
      if (!soundText(p, f.size))
        return QStringLiteral("its text holds bytes that code page %1 does not have")
            .arg(m_codePage->number());
      return {};
    default:
      break;
  }
  if (!isBlobCode(f.type)) return impossibleValue(f, p);
  const InlineBlob in = inlineBlob(p, f.size);
  if (in.null) {
    if (!allZero(p + f.size - kBlobPointerSize, 4))
      return QStringLiteral("it is blank but points into %1").arg(m_blobFileName);
    return {};
  }
  if (in.inRecord) return {};
  if (!m_blobs)
    return QStringLiteral("its value lives in %1, which is missing").arg(m_blobFileName);
  auto value = m_blobs->read(p, f.size);
  if (!value) return value.status().message();
  return {};
}

bool isBlank(const RawField& field, const char* p) {
  switch (field.type) {
    case kAlpha:
    case kLogical:
    case kBcd:
      return p[0] == 0;
    default:
      if (isBlobCode(field.type)) return inlineBlob(p, field.size).null;
      return allZero(p, field.size);
  }
}

QByteArray keyBytes(const Header& header, const char* record, int keyFields) {
  QByteArray key;
  keyBytesInto(header, record, keyFields, key);
  return key;
}

void keyBytesInto(const Header& header, const char* record, int keyFields, QByteArray& key) {
  int size = 0;
  for (int i = 0; i < keyFields && i < header.fields.size(); ++i) size += header.fields[i].size;
  key.resize(size);
  std::memcpy(key.data(), record, size_t(size));
  int offset = 0;
  for (int i = 0; i < keyFields && i < header.fields.size(); ++i) {
    const RawField& f = header.fields[i];
    if (f.type == kAlpha) {
      char* p = key.data() + offset;
      char* end = std::find(p, p + f.size, '\0');
      std::fill(end, p + f.size, '\0');
    }
    offset += f.size;
  }
}

}  // namespace host::paradox

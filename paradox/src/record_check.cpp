#include "paradox/src/record_check.h"

#include <algorithm>
#include <cmath>

#include "paradox/src/blob_file.h"
#include "paradox/src/paradox_values.h"

namespace host::paradox {

namespace {

// Dates run from 9999 BC to 31 December 9999, on both sides of day 1.
constexpr qint32 kLastDay = 3652059;
constexpr qint32 kMsPerDay = 86400000;
constexpr size_t kRememberedBlobs = 100000;
constexpr double kLastTimestamp = double(kLastDay + 1) * kMsPerDay;

bool allZero(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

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
  if (m_codePage->ok()) {
    for (int b = 1; b < 256; ++b) {
      const char byte = char(b);
      m_lacking[size_t(b)] = m_codePage->decode(&byte, 1).contains(QChar::ReplacementCharacter);
    }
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

QString impossibleValue(const RawField& f, const char* p) {
  switch (f.type) {
    case kDate: {
      const auto days = decodeLong(p);
      if (days && (*days < -kLastDay || *days > kLastDay))
        return QStringLiteral("it holds an impossible date (day %1)").arg(*days);
      return {};
    }
    case kTime: {
      const auto ms = decodeLong(p);
      if (ms && (*ms < 0 || *ms >= kMsPerDay))
        return QStringLiteral("it holds an impossible time (%1 ms)").arg(*ms);
      return {};
    }
    case kTimestamp: {
      const auto ms = decodeNumber(p);
      if (ms && (!std::isfinite(*ms) || std::abs(*ms) >= kLastTimestamp))
        return QStringLiteral("it holds an impossible timestamp");
      return {};
    }
    case kNumber:
    case kMoney: {
      const auto value = decodeNumber(p);
      if (value && !std::isfinite(*value)) return QStringLiteral("it holds no number");
      return {};
    }
    case kLogical: {
      const quint8 b = quint8(p[0]);
      if (b != 0 && b != 0x80 && b != 0x81)
        return QStringLiteral("it holds %1, which is neither true nor false").arg(b);
      return {};
    }
    default:
      return {};
  }
}

QString RecordChecker::checkField(int field, const char* p) const {
  const RawField& f = m_header.fields[field];
  if (f.type == kAlpha) {
    const char* end = std::find(p, p + f.size, '\0');
    if (std::any_of(p, end, [&](char c) { return m_lacking[quint8(c)]; }))
      return QStringLiteral("its text holds bytes that code page %1 does not have")
          .arg(m_codePage->number());
    return {};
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
  int offset = 0;
  for (int i = 0; i < keyFields && i < header.fields.size(); ++i) {
    const RawField& f = header.fields[i];
    QByteArray bytes(record + offset, f.size);
    if (f.type == kAlpha) {
      const qsizetype end = bytes.indexOf('\0');
      if (end >= 0) std::fill(bytes.begin() + end, bytes.end(), '\0');
    }
    key += bytes;
    offset += f.size;
  }
  return key;
}

}  // namespace host::paradox

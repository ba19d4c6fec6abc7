#include "host/windows/table_find.h"

#include <bitset>
#include <cstring>
#include <optional>
#include <vector>

#include "paradox/code_page.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_table.h"
#include "paradox/value_text.h"

namespace host {

namespace {

namespace px = host::paradox;

constexpr qint64 kProgressEvery = 8192;

Status cancelled() { return Status::error(Status::Code::Cancelled, QStringLiteral("Cancelled")); }

// For Alpha text of one byte a character: the bytes that can stand at each
// place of the text looked for, so that most values are passed over from
// their stored bytes, with no text made of them.
class AlphaBytes {
 public:
  AlphaBytes(const px::CodePage& page, const FindRequest& request)
      : m_match(request.match), m_at(size_t(request.text.size())) {
    for (int b = 1; b < 256; ++b) {
      const char byte = char(b);
      const QString shown = page.decode(&byte, 1);
      for (qsizetype i = 0; i < request.text.size(); ++i)
        if (QStringView(shown).compare(QStringView(request.text).mid(i, 1),
                                       request.caseSensitivity) == 0)
          m_at[size_t(i)].set(size_t(b));
    }
  }

  // Whether the value stored at `p` may hold the text; when it does not,
  // it does not.
  bool mayFind(const char* p, int size) const {
    const auto* end = static_cast<const char*>(std::memchr(p, 0, size_t(size)));
    const qsizetype length = end ? end - p : size;
    const auto n = qsizetype(m_at.size());
    switch (m_match) {
      case FindRequest::Match::Exact:
        return length == n && at(p, 0);
      case FindRequest::Match::StartsWith:
        return length >= n && at(p, 0);
      case FindRequest::Match::Contains:
        for (qsizetype start = 0; start + n <= length; ++start)
          if (at(p, start)) return true;
        return false;
    }
    return true;
  }

 private:
  bool at(const char* p, qsizetype start) const {
    for (size_t i = 0; i < m_at.size(); ++i)
      if (!m_at[i].test(quint8(p[start + qsizetype(i)]))) return false;
    return true;
  }

  FindRequest::Match m_match;
  std::vector<std::bitset<256>> m_at;
};

// findCell over a Paradox table: each block read once for the rows it
// holds, only the fields looked in read, Alpha text told apart by its bytes
// first. Nothing when a block does not read, for the row-by-row way to
// pass over its rows.
std::optional<Result<FoundCell>> findInBlocks(px::ParadoxTable& table, const FindRequest& request,
                                              qint64 from, bool forward,
                                              const TaskProgress& progress) {
  const qint64 total = table.rowCount();
  const auto& fields = table.definition().fields;
  const px::Header& header = table.header();
  if (fields.size() != header.fields.size()) return std::nullopt;
  struct Looked {
    int field;
    int offset;
    int size;
    bool alpha;
  };
  std::vector<Looked> looked;
  bool blobs = false;
  for (int f = 0, at = 0; f < header.fields.size(); at += header.fields[f].size, ++f) {
    if (request.field >= 0 && f != request.field) continue;
    looked.push_back({f, at, header.fields[f].size, header.fields[f].type == px::kAlpha});
    blobs = blobs || px::isBlobCode(header.fields[f].type);
  }
  const px::CodePage page(table.textCodePage());
  std::optional<AlphaBytes> alphaBytes;
  if (page.singleBytes()) alphaBytes.emplace(page, request);
  px::BlockChain::Span span{};
  const char* bytes = nullptr;
  QByteArray kept;  // a record whose blob values are read, which reads the table again
  for (qint64 step = 1; step <= total; ++step) {
    if (progress && step % kProgressEvery == 0 && !progress(step, total)) return cancelled();
    const qint64 row = ((forward ? from + step : from - step) % total + total) % total;
    if (!bytes || row < span.firstRow || row >= span.firstRow + span.rows) {
      auto records = table.recordsAt(row);
      if (!records || row < records->span.firstRow ||
          row >= records->span.firstRow + records->span.rows)
        return std::nullopt;
      span = records->span;
      bytes = records->bytes;
    }
    const char* record = bytes + (row - span.firstRow) * header.recordSize;
    if (blobs) {
      kept = QByteArray(record, header.recordSize);
      record = kept.constData();
      bytes = nullptr;
    }
    for (const Looked& l : looked) {
      if (l.alpha && alphaBytes && !alphaBytes->mayFind(record + l.offset, l.size)) continue;
      if (valueFound(fields[l.field], table.valueOf(l.field, record + l.offset), request))
        return FoundCell{row, l.field};
    }
  }
  return FoundCell{};
}

}  // namespace

bool valueFound(const FieldDef& field, const QVariant& value, const FindRequest& request) {
  if (!value.isValid() || value.isNull()) return false;
  const QString text = cellText(field, value);
  switch (request.match) {
    case FindRequest::Match::Exact:
      return text.compare(request.text, request.caseSensitivity) == 0;
    case FindRequest::Match::StartsWith:
      return text.startsWith(request.text, request.caseSensitivity);
    case FindRequest::Match::Contains:
      return text.contains(request.text, request.caseSensitivity);
  }
  return false;
}

Result<FoundCell> findCell(ForeignTable& table, const FindRequest& request, qint64 from,
                           bool forward, const TaskProgress& progress) {
  const qint64 total = table.rowCount();
  const auto& fields = table.definition().fields;
  if (total == 0 || request.text.isEmpty()) return FoundCell{};
  from = std::clamp<qint64>(from, 0, total - 1);
  if (auto* paradox = dynamic_cast<px::ParadoxTable*>(&table)) {
    if (auto found = findInBlocks(*paradox, request, from, forward, progress)) return *found;
  }
  for (qint64 step = 1; step <= total; ++step) {
    if (progress && step % kProgressEvery == 0 && !progress(step, total)) return cancelled();
    const qint64 row = ((forward ? from + step : from - step) % total + total) % total;
    auto values = table.row(row);
    if (!values) continue;
    for (int f = 0; f < fields.size() && f < values->size(); ++f) {
      if (request.field >= 0 && f != request.field) continue;
      if (valueFound(fields[f], values->at(f), request)) return FoundCell{row, f};
    }
  }
  return FoundCell{};
}

}  // namespace host

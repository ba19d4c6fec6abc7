#include "host/query/record_scan.h"

#include <algorithm>
#include <cstring>

#include "paradox/code_page.h"

namespace host::query {

namespace {

namespace px = host::paradox;

constexpr qint64 kProgressEvery = 8192;

}  // namespace

std::optional<RecordTests> RecordTests::make(px::ParadoxTable& table,
                                             const QList<QList<FieldCondition>>& alternatives) {
  const px::Header& header = table.header();
  QList<int> offsets;
  for (int i = 0, at = 0; i < header.fields.size(); at += header.fields[i].size, ++i) offsets << at;
  RecordTests tests;
  tests.m_table = &table;
  px::CodePage codePage(table.textCodePage());
  for (const QList<FieldCondition>& conditions : alternatives) {
    std::vector<Test>& all = tests.m_alternatives.emplace_back();
    for (const FieldCondition& c : conditions) {
      if (c.field < 0 || c.field >= header.fields.size() ||
          px::isBlobCode(header.fields[c.field].type))
        return std::nullopt;
      Test test{header.fields[c.field], c.field, offsets[c.field], &c.condition, {}};
      const std::optional<QString> text = c.condition.equalText();
      if (text && test.field.type == px::kAlpha && codePage.singleBytes()) {
        const std::optional<QByteArray> bytes = codePage.encodeExactly(*text);
        // Bytes the field cannot hold are never in it: nothing is equal.
        if (bytes && !bytes->isEmpty() && !bytes->contains('\0') &&
            codePage.decode(*bytes) == *text) {
          // Text longer than the field is in no row: a test without a
          // condition, which nothing passes.
          if (bytes->size() > test.field.size) {
            all.clear();
            all.push_back(Test{});
            break;
          }
          test.equalBytes = *bytes;
        }
      }
      all.push_back(std::move(test));
    }
  }
  for (const std::vector<Test>& all : tests.m_alternatives) {
    if (!all.empty() && !all.front().condition) continue;  // met by nothing
    const auto compared = std::find_if(all.begin(), all.end(), [&](const Test& t) {
      return !t.equalBytes.isEmpty() &&
             (!tests.m_firstBytes || t.offset == tests.m_firstOffset);
    });
    if (compared == all.end()) {
      tests.m_firstBytes.reset();
      break;
    }
    if (!tests.m_firstBytes) {
      tests.m_firstBytes.emplace();
      tests.m_firstOffset = compared->offset;
    }
    tests.m_firstBytes->set(quint8(compared->equalBytes[0]));
  }
  return tests;
}

inline bool RecordTests::passes(const Test& test, const char* record) const {
  if (!test.condition) return false;
  const char* p = record + test.offset;
  if (!test.equalBytes.isEmpty()) {
    // The first byte tells most rows apart without a call.
    const qsizetype n = test.equalBytes.size();
    return p[0] == test.equalBytes[0] &&
           std::memcmp(p, test.equalBytes.constData(), size_t(n)) == 0 &&
           (n == test.field.size || p[n] == '\0');
  }
  return test.condition->matches(m_table->valueOf(test.index, p));
}

bool RecordTests::taken(const char* record) const {
  // A first byte that no alternative's stored text starts with passes the
  // record over before any test is called.
  if (m_firstBytes && !m_firstBytes->test(quint8(record[m_firstOffset]))) return false;
  for (const std::vector<Test>& all : m_alternatives) {
    bool every = true;
    for (const Test& t : all) {
      if (!passes(t, record)) {
        every = false;
        break;
      }
    }
    if (every) return true;
  }
  return false;
}

Status scanRecords(px::ParadoxTable& table, const RecordTests& tests,
                   const TaskProgress& progress,
                   const std::function<Status(qint64 row, const char* record)>& take) {
  const int recordSize = table.header().recordSize;
  const qint64 total = table.rowCount();
  qint64 told = -kProgressEvery;
  for (qint64 i = 0; i < total;) {
    if (progress && i - told >= kProgressEvery) {
      told = i;
      if (!progress(i, total))
        return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
    }
    auto records = table.recordsAt(i);
    if (!records) return records.status();
    const px::BlockChain::Span& span = records->span;
    for (qint64 row = i; row < span.firstRow + span.rows; ++row) {
      const char* record = records->bytes + (row - span.firstRow) * recordSize;
      if (!tests.taken(record)) continue;
      if (Status taken = take(row, record); !taken) return taken;
    }
    i = span.firstRow + qMax(span.rows, 1);
  }
  return Status::ok();
}

}  // namespace host::query

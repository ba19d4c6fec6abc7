#include "host/query/qbe_groups.h"

#include <algorithm>
#include <queue>

#include "host/query/qbe_match.h"

namespace host::query {

namespace {

constexpr qint64 kLeastRunBytes = qint64(1) << 16;

}  // namespace

Status Grouper::add(const std::function<QVariant(int table, int field)>& valueOf) {
  const QList<Column>& columns = m_columns;
  QVariantList key;
  for (const Column& c : columns)
    if (c.kind == Column::Kind::Field) key << valueOf(c.table, c.field);
  const QString text = keyText(key);
  auto [at, added] = m_groups.try_emplace(text);
  Group& group = at->second;
  if (added) {
    group.fields = key;
    group.summaries.resize(columns.size());
    m_bytes += 96 + 2 * qint64(text.size()) + bytesOf(key) + 64 * qint64(columns.size());
  }
  for (int i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    if (c.kind != Column::Kind::Summary) continue;
    const QVariant v = valueOf(c.table, c.field);
    if (isNullValue(v)) continue;
    Summary& summary = group.summaries[i];
    if (!c.all) {
      const QString seen = keyText({v});
      if (summary.seen.contains(seen)) continue;
      summary.seen.insert(seen);
      m_bytes += 48 + 2 * qint64(seen.size());
    }
    ++summary.count;
    if (c.summary == SummaryKind::Sum || c.summary == SummaryKind::Average)
      summary.sum += v.toDouble();
    if (c.summary == SummaryKind::Min || c.summary == SummaryKind::Max) {
      const int cmp = isNullValue(summary.best) ? 0 : compareForSort(c.def.type, v, summary.best);
      if (isNullValue(summary.best) || (c.summary == SummaryKind::Min ? cmp < 0 : cmp > 0))
        summary.best = v;
    }
  }
  // Runs of some size, whatever the budget, keep their files few.
  return m_bytes > std::max(m_budget, kLeastRunBytes) ? spill() : Status::ok();
}

// A run holds each group as one row: its key, its fields' values, then for
// each column its summary's count, sum, best value and values seen.
Status Grouper::spill() {
  auto run = std::make_unique<SpilledRows>(TableDef{}, ForeignTableInfo{}, 0);
  for (const auto& [key, group] : m_groups) {
    QVariantList row{key, group.fields};
    for (const Summary& s : group.summaries)
      row << s.count << s.sum << s.best << QVariant(QStringList(s.seen.begin(), s.seen.end()));
    if (Status added = run->append(row); !added) return added;
  }
  if (Status finished = run->finish(); !finished) return finished;
  m_runs.push_back(std::move(run));
  m_groups.clear();
  m_bytes = 0;
  return Status::ok();
}

void Grouper::mergeInto(Group& into, const Group& part) const {
  for (int i = 0; i < m_columns.size(); ++i) {
    const Column& c = m_columns[i];
    if (c.kind != Column::Kind::Summary) continue;
    Summary& summary = into.summaries[i];
    const Summary& other = part.summaries[i];
    if (!isNullValue(other.best)) {
      const int cmp =
          isNullValue(summary.best) ? 0 : compareForSort(c.def.type, other.best, summary.best);
      if (isNullValue(summary.best) || (c.summary == SummaryKind::Min ? cmp < 0 : cmp > 0))
        summary.best = other.best;
    }
    if (c.all) {
      summary.count += other.count;
      summary.sum += other.sum;
      continue;
    }
    // A value counted once: the parts may both have seen it.
    summary.seen.unite(other.seen);
    summary.count = summary.seen.size();
    summary.sum = 0;
    for (const QString& seen : summary.seen) summary.sum += seen.chopped(1).toDouble();
  }
}

QVariantList Grouper::answerRow(const Group& group) const {
  const QList<Column>& columns = m_columns;
  QVariantList values;
  int fieldAt = 0;
  for (int i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    const Summary& summary = group.summaries[i];
    switch (c.kind) {
      case Column::Kind::Field:
        values << group.fields[fieldAt++];
        continue;
      case Column::Kind::Calc:
        values << QVariant();
        continue;
      case Column::Kind::Summary:
        break;
    }
    switch (c.summary) {
      case SummaryKind::Count:
        values << int(summary.count);
        break;
      case SummaryKind::Sum:
        values << (summary.count ? QVariant(summary.sum) : QVariant());
        break;
      case SummaryKind::Average:
        values << (summary.count ? QVariant(summary.sum / double(summary.count)) : QVariant());
        break;
      case SummaryKind::Min:
      case SummaryKind::Max:
        values << summary.best;
        break;
    }
  }
  return values;
}

Status Grouper::rows(const std::function<Status(const QVariantList&)>& take) {
  if (m_runs.empty()) {
    for (const auto& [key, group] : m_groups)
      if (Status taken = take(answerRow(group)); !taken) return taken;
    return Status::ok();
  }
  if (!m_groups.empty()) {
    if (Status spilled = spill(); !spilled) return spilled;
  }
  // The runs merged by their keys, each group's parts summed up.
  struct Head {
    QString key;
    size_t run;
    qint64 at;
    Group group;
  };
  auto after = [](const Head& a, const Head& b) {
    return a.key != b.key ? a.key > b.key : a.run > b.run;
  };
  std::priority_queue<Head, std::vector<Head>, decltype(after)> heads(after);
  auto push = [&](size_t run, qint64 at) -> Status {
    if (at >= m_runs[run]->rowCount()) return Status::ok();
    auto row = m_runs[run]->row(at);
    if (!row) return row.status();
    Head head{row->at(0).toString(), run, at, {row->at(1).toList(), {}}};
    for (int i = 0; i < m_columns.size(); ++i) {
      const int base = 2 + 4 * i;
      Summary s{row->at(base).toLongLong(), row->at(base + 1).toDouble(), row->at(base + 2), {}};
      for (const QString& seen : row->at(base + 3).toStringList()) s.seen.insert(seen);
      head.group.summaries << s;
    }
    heads.push(std::move(head));
    return Status::ok();
  };
  for (size_t r = 0; r < m_runs.size(); ++r)
    if (Status pushed = push(r, 0); !pushed) return pushed;
  while (!heads.empty()) {
    Head first = heads.top();
    heads.pop();
    if (Status pushed = push(first.run, first.at + 1); !pushed) return pushed;
    while (!heads.empty() && heads.top().key == first.key) {
      Head part = heads.top();
      heads.pop();
      mergeInto(first.group, part.group);
      if (Status pushed = push(part.run, part.at + 1); !pushed) return pushed;
    }
    if (Status taken = take(answerRow(first.group)); !taken) return taken;
  }
  return Status::ok();
}

}  // namespace host::query

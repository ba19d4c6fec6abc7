#include "host/query/qbe_questions.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace host::query {

namespace {

// The example elements an entry names, outside quotes.
QSet<QString> elementsIn(const QString& entry) {
  static const QRegularExpression element(QStringLiteral("_\\w+"));
  QString unquoted;
  bool quoted = false;
  for (const QChar c : entry) {
    if (c == QLatin1Char('"')) quoted = !quoted;
    unquoted += quoted ? QLatin1Char(' ') : c;
  }
  QSet<QString> found;
  for (auto it = element.globalMatch(unquoted); it.hasNext();) {
    const auto m = it.next();
    const qsizetype before = m.capturedStart() - 1;
    if (before >= 0 &&
        (unquoted[before].isLetterOrNumber() || unquoted[before] == QLatin1Char('_')))
      continue;
    found.insert(m.captured().toLower());
  }
  return found;
}

}  // namespace

Result<QList<QbeQuery>> questionsOf(const QbeQuery& query) {
  const bool several = std::any_of(query.tables.begin(), query.tables.end(),
                                   [](const QbeTableBlock& b) { return b.rows.size() > 1; });
  if (query.tables.size() < 2 || !several) return QList<QbeQuery>{query};
  // Every row of every table, and the elements each names.
  struct Node {
    int block;
    int row;
    QSet<QString> elements;
  };
  QList<Node> nodes;
  for (int b = 0; b < query.tables.size(); ++b) {
    for (int r = 0; r < query.tables[b].rows.size(); ++r) {
      Node node{b, r, {}};
      for (const QString& entry : query.tables[b].rows[r]) node.elements |= elementsIn(entry);
      nodes << node;
    }
  }
  QList<int> component(nodes.size(), -1);
  int components = 0;
  for (int start = 0; start < nodes.size(); ++start) {
    if (component[start] >= 0) continue;
    QList<int> waiting{start};
    component[start] = components;
    while (!waiting.isEmpty()) {
      const int n = waiting.takeLast();
      for (int other = 0; other < nodes.size(); ++other) {
        if (component[other] >= 0 || !nodes[n].elements.intersects(nodes[other].elements)) continue;
        component[other] = components;
        waiting << other;
      }
    }
    ++components;
  }
  QList<QbeQuery> questions;
  for (int c = 0; c < components; ++c) {
    QbeQuery question = query;
    for (QbeTableBlock& block : question.tables) {
      block.rows.clear();
      block.rowLines.clear();
    }
    for (int n = 0; n < nodes.size(); ++n) {
      if (component[n] != c) continue;
      const QbeTableBlock& block = query.tables[nodes[n].block];
      QbeTableBlock& into = question.tables[nodes[n].block];
      if (!into.rows.isEmpty())
        return Status::error(
            Status::Code::Invalid,
            QStringLiteral("Line %1: two rows of %2 are linked to each other; a question takes "
                           "one row of each table")
                .arg(block.rowLines[nodes[n].row])
                .arg(block.table));
      into.rows << block.rows[nodes[n].row];
      into.rowLines << block.rowLines[nodes[n].row];
    }
    for (int b = 0; b < question.tables.size(); ++b) {
      if (question.tables[b].rows.isEmpty()) {
        int line = 0;
        for (int n = 0; n < nodes.size() && !line; ++n)
          if (component[n] == c) line = query.tables[nodes[n].block].rowLines[nodes[n].row];
        return Status::error(Status::Code::Invalid,
                             QStringLiteral("Line %1: the query asks unrelated questions: no "
                                            "example element links this row to a row of %2")
                                 .arg(line)
                                 .arg(query.tables[b].table));
      }
    }
    questions << question;
  }
  return questions;
}

}  // namespace host::query

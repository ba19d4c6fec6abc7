#include "host/query/qbe_file.h"

#include <QRegularExpression>
#include <algorithm>

#include "paradox/code_page.h"

namespace host::query {

namespace {

Status damaged(int line, const QString& why) {
  return Status::error(Status::Code::Damaged, QStringLiteral("Line %1: %2").arg(line).arg(why));
}

// The cells of a line between its bars; the text before the first bar is
// the first cell. A bar inside double quotes belongs to its entry.
QStringList cellsOf(const QString& line) {
  QStringList cells;
  QString cell;
  bool quoted = false;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line[i];
    if (c == QLatin1Char('"')) quoted = !quoted;
    if (c == QLatin1Char('\\') && i + 1 < line.size()) {
      cell += c;
      cell += line[++i];
      continue;
    }
    if (c == QLatin1Char('|') && !quoted) {
      cells << cell.trimmed();
      cell.clear();
      continue;
    }
    cell += c;
  }
  if (!cell.trimmed().isEmpty()) cells << cell.trimmed();
  return cells;
}

// `table->"field", table->2, 3` as a list.
Result<QList<QbeFieldRef>> fieldList(const QString& text, int line) {
  static const QRegularExpression item(
      QStringLiteral("^\\s*(?:([^,]+?)\\s*->\\s*)?(?:\"([^\"]*)\"|([0-9]+))\\s*$"));
  QList<QbeFieldRef> refs;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (part.trimmed().isEmpty()) continue;
    const auto match = item.match(part);
    const bool named = match.hasMatch() && match.capturedStart(2) >= 0;
    if (!match.hasMatch() || (named && match.capturedLength(1) == 0))
      return damaged(line, QStringLiteral("\"%1\" names no table->\"field\" nor a field's number")
                               .arg(part.trimmed()));
    QbeFieldRef ref{match.captured(1), match.captured(2)};
    if (!named) {
      bool small = false;
      ref.number = match.captured(3).toInt(&small);
      if (!small || ref.number < 1)
        return damaged(line, QStringLiteral("\"%1\" is no field's number: fields are numbered "
                                            "from 1")
                                 .arg(part.trimmed()));
    }
    refs << ref;
  }
  return refs;
}

// Whether `next` goes on with the row of `block`: the same table, the same
// number of rows and none of its fields.
bool continues(const QbeTableBlock& block, const QbeTableBlock& next) {
  if (block.table.compare(next.table, Qt::CaseInsensitive) != 0) return false;
  if (block.rows.size() != next.rows.size()) return false;
  return std::none_of(next.fields.begin(), next.fields.end(), [&](const QString& field) {
    return block.fields.contains(field, Qt::CaseInsensitive);
  });
}

void joinContinuedBlocks(QList<QbeTableBlock>& tables) {
  for (int t = 1; t < tables.size();) {
    QbeTableBlock& block = tables[t - 1];
    const QbeTableBlock& next = tables[t];
    if (!continues(block, next)) {
      ++t;
      continue;
    }
    block.fields << next.fields;
    for (int r = 0; r < block.rows.size(); ++r) {
      QStringList& entries = block.rows[r];
      if (entries.first().isEmpty()) entries.first() = next.rows[r].first();
      entries << next.rows[r].mid(1);
    }
    tables.removeAt(t);
  }
}

}  // namespace

Result<QbeQuery> parseQbe(const QByteArray& bytes, int codePage) {
  const paradox::CodePage page(codePage ? codePage : 1252);
  // Lines end in LF or CR LF.
  QStringList lines = page.decode(bytes).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].endsWith(QLatin1Char('\r'))) lines[i].chop(1);
  QbeQuery query;
  int at = 0;
  auto next = [&]() -> QString { return at < lines.size() ? lines[at++] : QString(); };
  while (at < lines.size() && lines[at].trimmed().isEmpty()) ++at;
  if (next().trimmed().compare(QLatin1String("Query"), Qt::CaseInsensitive) != 0)
    return damaged(at, QStringLiteral("a query begins with \"Query\""));
  bool ended = false;
  QbeTableBlock* block = nullptr;
  QString* continued = nullptr;  // a FIELDORDER: or SORT: list that goes on
  QString fieldOrderText;
  QString sortText;
  int fieldOrderLine = 0;
  int sortLine = 0;
  while (at < lines.size()) {
    const int number = at + 1;
    const QString line = next();
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
      block = nullptr;
      continued = nullptr;
      continue;
    }
    if (trimmed.compare(QLatin1String("EndQuery"), Qt::CaseInsensitive) == 0) {
      ended = true;
      break;
    }
    const QString upper = trimmed.toUpper();
    if (upper.startsWith(QLatin1String("ANSWER:"))) {
      query.answer = trimmed.mid(7).trimmed();
      query.answerLine = number;
      continue;
    }
    if (upper.startsWith(QLatin1String("OPTIONS:"))) {
      for (const QString& option : upper.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString words = option.simplified();
        if (words.isEmpty()) continue;
        query.options << words;
        query.optionLines << number;
      }
      continue;
    }
    if (upper.startsWith(QLatin1String("FIELDORDER:"))) {
      fieldOrderText = trimmed.mid(11);
      fieldOrderLine = number;
      continued = &fieldOrderText;
      continue;
    }
    if (upper.startsWith(QLatin1String("SORT:"))) {
      sortText = trimmed.mid(5);
      sortLine = number;
      continued = &sortText;
      continue;
    }
    if (!line.contains(QLatin1Char('|'))) {
      static const QRegularExpression numbers(QStringLiteral("^[0-9\\s,]+$"));
      if (continued && (trimmed.contains(QLatin1String("->")) || numbers.match(trimmed).hasMatch())) {
        *continued += QLatin1Char(',') + trimmed;
        continue;
      }
      const QString word = trimmed.section(QLatin1Char(' '), 0, 0);
      return damaged(number, QStringLiteral("\"%1\" is not part of a query").arg(word));
    }
    continued = nullptr;
    const QStringList cells = cellsOf(line);
    if (!block) {
      if (cells.isEmpty() || cells.first().isEmpty())
        return damaged(number, QStringLiteral("a table's block begins with the table's name"));
      query.tables.append(QbeTableBlock{cells.first(), cells.mid(1), {}, {}, number});
      block = &query.tables.last();
      continue;
    }
    QStringList entries = cells;
    while (entries.size() < block->fields.size() + 1) entries << QString();
    if (entries.size() > block->fields.size() + 1)
      return damaged(number, QStringLiteral("more entries than %1 has fields").arg(block->table));
    block->rows << entries;  // the first is the row's own entry (under the table's name)
    block->rowLines << number;
  }
  if (!ended) return damaged(int(lines.size()), QStringLiteral("the query has no \"EndQuery\""));
  if (!fieldOrderText.isEmpty()) {
    auto refs = fieldList(fieldOrderText, fieldOrderLine);
    if (!refs) return refs.status();
    query.fieldOrder = *refs;
    query.fieldOrderLine = fieldOrderLine;
  }
  if (!sortText.isEmpty()) {
    auto refs = fieldList(sortText, sortLine);
    if (!refs) return refs.status();
    query.sort = *refs;
    query.sortLine = sortLine;
  }
  if (query.tables.isEmpty()) return damaged(at, QStringLiteral("the query names no table"));
  joinContinuedBlocks(query.tables);
  for (const QbeTableBlock& table : query.tables) {
    if (table.rows.isEmpty())
      return damaged(table.line, QStringLiteral("%1 has no row of entries").arg(table.table));
  }
  return query;
}

}  // namespace host::query

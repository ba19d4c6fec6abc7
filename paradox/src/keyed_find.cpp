#include "paradox/src/keyed_find.h"

#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "paradox/src/block_files.h"

namespace host::paradox {

std::optional<KeyedRow> findByKey(const QString& path, ParadoxTable& source,
                                  const QVariantList& expected, qint64 row) {
  const TableDef& def = source.definition();
  if (def.keyFields < 1 || expected.size() != def.fields.size()) return std::nullopt;
  auto key = storedKey(def, expected, def.keyFields, source.textCodePage());
  if (!key) return std::nullopt;
  auto table = openBlocked(path, source.header());
  if (!table) return std::nullopt;
  const Header& h = table->header;
  auto tree = openTree(path, int(key->size()));
  if (!tree) return std::nullopt;
  auto way = tree->descend(*key);
  if (!way) return std::nullopt;
  const auto number = tree->child(way->steps.back().bytes, way->steps.back().entry);
  if (!number) return std::nullopt;
  auto block = table->block(*number);
  if (!block) return std::nullopt;
  const BlockChain::Head head = table->head(*block);
  const int rows = head.rows, next = head.next, previous = head.previous;
  const auto keyAt = [&](int i) { return table->record(*block, i).left(key->size()); };
  if (rows < 1 || !tree->names(*way, *number, rows, keyAt(0))) return std::nullopt;
  // The block must be in the chain the rows are numbered along.
  if (!table->inChain(*number, *block)) return std::nullopt;
  int pos = 0;
  while (pos < rows && keyAt(pos) != *key) ++pos;
  if (pos == rows) return std::nullopt;
  const auto before = tree->rowsBefore(*way);
  if (!before || (previous == 0) != (*before == 0) || *before + pos != row ||
      (next == 0) != (*before + rows == h.records) || *before + rows > h.records)
    return std::nullopt;
  return KeyedRow{{*number, *before, rows}, table->record(*block, pos)};
}

}  // namespace host::paradox

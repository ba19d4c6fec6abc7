#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <optional>

#include "paradox/block_chain.h"

namespace host::paradox {

class ParadoxTable;

// A row of a keyed table found through its primary index.
struct KeyedRow {
  BlockChain::Span span;  // the block that holds it
  QByteArray record;      // its bytes as stored (decrypted)
};

// Row `row` of the keyed table at `path` (read as `source`), found by the
// key of `expected` down the primary index instead of along the block chain.
// Nothing unless the index leads soundly to a block in the chain holding
// that key and its counts place the record at `row` exactly: the caller then
// walks the chain to `row` as it would without an index. Both this and
// IndexJump stay: a post knows the key the user saw and goes down by it,
// which also proves the row still holds that key, where a read knows only
// the row's number.
std::optional<KeyedRow> findByKey(const QString& path, ParadoxTable& source,
                                  const QVariantList& expected, qint64 row);

}  // namespace host::paradox

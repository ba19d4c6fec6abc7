#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "paradox/byte_source.h"
#include "paradox/status.h"

namespace host::paradox {

// A primary index (.PX): a tree of blocks whose level-1 entries name each
// data block of the table with its first key and its number of rows.
struct IndexEntry {
  QByteArray key;  // the key fields' stored bytes
  int block = 0;   // a data block of the .DB
  int rows = 0;
};

struct PrimaryIndex {
  int levels = 0;
  int keyFields = 0;
  QList<IndexEntry> dataBlocks;  // level 1, in key order
};

// Reads the whole index tree from its root, checking every block number and
// count (Damaged, naming the file, when they do not add up).
Result<PrimaryIndex> readPrimaryIndex(ByteSource& source, const QString& fileName);

}  // namespace host::paradox

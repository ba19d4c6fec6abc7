#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "paradox/paradox_format.h"
#include "paradox/block_journal.h"

namespace host::paradox {

// One row of a keyed table as a post changes it: its record before (empty
// for a new row) and after (empty for a row taken), each with the number of
// the table block that holds it.
struct RowMove {
  QByteArray before;
  int blockBefore = 0;
  QByteArray after;
  int blockAfter = 0;
};

// What a post writes to the secondary indexes of a table, and what each is
// to hold once written.
struct SecondaryWrites {
  struct Expected {
    QString records;
    QString tree;
    int keySize = 0;
    QByteArray present;  // the record the row now has, if any
    QByteArray absent;   // the key the row no longer has, if any
    qint64 count = 0;
  };
  QList<BlockWrite> writes;
  QList<Expected> expected;
};

// The writes that keep every secondary index (.Xnn/.Ynn, .XGn/.YGn) of the
// table at `path`, whose header is `table`, in step with `move`, each index
// changed in the few blocks it must: a record taken from its block, one put
// into the block its tree sends it to, that block split with a new one at
// the end of the file when it is full. Nothing when an index cannot be kept
// so (its files do not match the table or each other, its records are not
// in byte order where the post looks, a block would be emptied, a tree
// block is full): the whole table is then written anew.
std::optional<SecondaryWrites> secondaryWrites(const QString& path, const Header& table,
                                               const RowMove& move);

// Empty when every index reads back as `writes` expects, else what does not.
QString secondariesUnlike(const SecondaryWrites& writes);

}  // namespace host::paradox

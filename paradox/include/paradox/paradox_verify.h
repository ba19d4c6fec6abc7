#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <vector>

#include "paradox/byte_source.h"
#include "paradox/table_scan.h"

namespace host::paradox {

// The files of one Paradox table as the verifier reads them; any but the
// table may be missing (null).
struct TableSources {
  struct Secondary {
    QString indexName;  // e.g. "CUSTOMER.X06"
    std::unique_ptr<ByteSource> index;
    QString treeName;  // e.g. "CUSTOMER.Y06"
    std::unique_ptr<ByteSource> tree;
  };
  // The files' names as they are found; a missing file's as it should be.
  QString tableName;  // e.g. "CUSTOMER.DB"
  QString blobName;
  QString primaryName;
  QString validityName;
  std::unique_ptr<ByteSource> table;
  std::unique_ptr<ByteSource> blobs;
  std::unique_ptr<ByteSource> primary;
  std::unique_ptr<ByteSource> validity;
  std::vector<Secondary> secondary;
};

// The table at `path` and the files of its family beside it (.MB, .PX,
// .VAL, .Xnn with .Ynn; any case of the extension). NotFound or IoError
// when the table itself cannot be opened.
Result<TableSources> openTableSources(const QString& path);

// The file beside `tablePath` with its base name and `suffix` (any case), or
// an empty string when there is none.
QString familyFile(const QString& tablePath, const QString& suffix);

struct VerifyOptions {
  QString password;  // for a protected table
  int codePage = 0;  // the code page of its text when not 0, else as the header says
};

// What verifying found. Unreadable when not even the header's field list
// could be read (or the password was wanting): nothing else was then checked.
struct VerifyReport {
  QString table;
  bool readable = false;
  QString unreadable;    // why, when not readable
  bool refused = false;  // not readable for want of the right password
  qint64 records = 0;    // records the blocks hold
  int blocks = 0;        // blocks the chain reaches
  QStringList checked;   // the files that were examined
  Findings findings;

  bool sound() const { return readable && findings.count() == 0; }
  // "CUSTOMER.DB: 20 records in 4 blocks, 3 files checked: sound"
  QString summary() const;
};

// Examines the table without writing anything: the header against itself
// and the file, the block chain both ways, every record's fields against
// their types, the primary index against the data, each secondary index
// against the table, every blob reference against the .MB, and whether the
// .VAL can be read. Memory and time grow with what the files hold, never
// with what a header claims.
VerifyReport verifyTable(TableSources& sources, const VerifyOptions& options = {});
VerifyReport verifyTable(const QString& path, const VerifyOptions& options = {});

}  // namespace host::paradox

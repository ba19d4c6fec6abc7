#pragma once

#include <QVariant>
#include <optional>

#include "host/tables/dbase/dbase_header.h"
#include "paradox/table_def.h"

namespace host::paradox {
class CodePage;
}

namespace host::dbase {

class MemoFile;

// The engine's type for a dBASE field: text as Alpha, N with decimals or
// wider than a Long as Bcd (every digit kept), memos by what they hold.
FieldDef fieldDefOf(const Field& field, Flavour flavour, const paradox::CodePage& codePage);

// Turns one record's fields into values typed as the engine's. A value that
// cannot be read (a date that is no date, a memo whose file is missing) is
// an UnreadableValue saying why; the rest of the record still reads.
class RecordDecoder {
 public:
  // `memo` may be null: then `memoMissing` says why memo values cannot be read.
  RecordDecoder(const Header& header, const paradox::CodePage& codePage, MemoFile* memo,
                QString memoMissing);

  QVariant value(const Field& field, const char* record) const;
  // The bytes of the memo `field` refers to in `record`, as stored; nothing
  // when it refers to none; Damaged when they cannot be read.
  Result<std::optional<QByteArray>> storedMemo(const Field& field, const char* record) const;

 private:
  bool nullFlag(const char* record, int bit) const;
  QVariant memoValue(const Field& field, const char* record) const;

  const Header& m_header;
  const paradox::CodePage& m_codePage;
  MemoFile* m_memo;
  QString m_memoMissing;
};

}  // namespace host::dbase

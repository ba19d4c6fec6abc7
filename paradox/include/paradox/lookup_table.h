#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host::paradox {

// Whether a value is blank as a field of a row: none, or empty text or bytes.
bool isBlank(const QVariant& value);

// A row of a lookup table with its fields' names and types.
struct LookupRow {
  QList<FieldDef> fields;
  QVariantList values;
};

// The lookup tables a table's .VAL names, found in the table's folder. A
// name is tried as the .VAL gives it, in upper and in lower case (a few
// stats); only when all miss is the folder listed, once for the life of this
// object, and the name matched in any case. A name that leads out of the
// folder (a path, a drive or an alias) is refused.
class LookupTables {
 public:
  explicit LookupTables(QString folder) : m_folder(std::move(folder)) {}

  // The file of the lookup table `named`; NotFound when the folder has none,
  // Refused for a name that leads out of it.
  Result<QString> path(const QString& named);

  // The first row of the lookup table `named` whose first field holds
  // `value`, or nullopt when none does. Rows are read one at a time, so
  // memory stays that of the reader's few blocks.
  Result<std::optional<LookupRow>> find(const QString& named, const QVariant& value);

  // Whether the folder has been listed (at most once).
  bool listed() const { return m_listing.has_value(); }

 private:
  QString m_folder;
  std::optional<QStringList> m_listing;
};

}  // namespace host::paradox

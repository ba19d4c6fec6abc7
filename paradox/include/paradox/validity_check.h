#pragma once

#include <QString>
#include <QVariantList>
#include <memory>

#include "paradox/foreign_table.h"
#include "paradox/lookup_table.h"
#include "paradox/status.h"
#include "paradox/validity_file.h"

namespace host::paradox {

// Checks a row about to be posted to the Paradox table at `path` (opened
// with `options`) against what the table's .VAL declares, before anything
// is written. `before` is the row as it was; empty for a new row. Only the
// fields the user changed are checked (all of a new row's), as Paradox
// checks a field when it is left and never reformats data already stored.
//
// Answers the row to post: a picture's case conversions and the constants
// it fills in applied (as Paradox applies them while the value is typed),
// a value a picture made read by its field type's rules, in a new row a
// field left blank given its default, and where a lookup table fills all
// corresponding fields, the fields of the lookup row's names brought in
// (and checked by their own rules). A row that breaks a rule is refused
// with Refused and a message that names the field and the rule ("Name: a
// value is required."); a .VAL or lookup table that cannot be read refuses
// the row too, saying why. A table without a .VAL passes as it is.
// `lookups` finds the lookup tables in the table's folder; one kept for a
// window lists that folder at most once; null takes one for this row only.
// `typed` holds, for each field, the text a value was typed as (empty where
// it was not): a picture is matched against it rather than the value's.
Result<QVariantList> checkValidity(const QString& path, const ForeignOpenOptions& options,
                                   const QVariantList& values, const QVariantList& before,
                                   LookupTables* lookups = nullptr, const QStringList& typed = {});

// The same against checks in hand, for a table with the structure `def`
// whose lookup tables `lookups` finds.
Result<QVariantList> checkValidity(const ValidityChecks& checks, const TableDef& def,
                                   LookupTables& lookups, QVariantList values,
                                   const QVariantList& before, QStringList typed = {});

// The same, the lookup tables looked for in `folder`.
Result<QVariantList> checkValidity(const ValidityChecks& checks, const TableDef& def,
                                   const QString& folder, QVariantList values,
                                   const QVariantList& before);

// `text`, typed into the field `field` of the table at `path`, as the
// field's picture makes it while it is typed (constants filled in, case
// converted), before the text is read as the field's value; as it is when
// the field has no picture or the text does not fit it.
QString typedAsPictured(const QString& path, const ForeignOpenOptions& options, int field,
                        const QString& text);

// The checks of the table at `path`, read once and kept while the table and
// its .VAL stay as they were (in size and time of change), and read again
// once either changes: a table window asks on every cell left and every
// post. Each call does what the function of its name above does.
class KeptValidityChecks {
 public:
  explicit KeptValidityChecks(QString path);
  ~KeptValidityChecks();
  KeptValidityChecks(const KeptValidityChecks&) = delete;
  KeptValidityChecks& operator=(const KeptValidityChecks&) = delete;

  Result<QVariantList> check(const ForeignOpenOptions& options, const QVariantList& values,
                             const QVariantList& before, LookupTables& lookups,
                             const QStringList& typed = {});
  QString typedAsPictured(const ForeignOpenOptions& options, int field, const QString& text);

 private:
  struct Kept;
  // The checks as the files are now; null for a table without a .VAL.
  Result<const Kept*> current(const ForeignOpenOptions& options);

  QString m_path;
  std::unique_ptr<Kept> m_kept;
};

}  // namespace host::paradox

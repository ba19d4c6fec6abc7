#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include "paradox/paradox_format.h"
#include "paradox/status.h"

namespace host::paradox {

class CodePage;

// What a table's .VAL declares for one of its fields. Values are as the
// table's reader gives them (QString, double, int, QDate ...); an invalid
// QVariant or an empty text is a rule the field does not have.
struct FieldValidity {
  int field = -1;  // the table's field, from 0
  bool required = false;
  QVariant minimum;
  QVariant maximum;
  QVariant defaultValue;
  QString picture;
  QString lookupTable;  // as the .VAL names it
  // The lookup table fills all corresponding fields (those of the same
  // name), not just this one.
  bool lookupFillsAll = false;

  bool hasRules() const {
    return required || minimum.isValid() || maximum.isValid() || defaultValue.isValid() ||
           !picture.isEmpty() || !lookupTable.isEmpty();
  }
};

struct ValidityChecks {
  int version = 0;           // the .VAL's own
  int tableChangeCount = 0;  // the table's change count when the checks were made
  // The file holds referential integrity too, which is not read or checked.
  bool holdsIntegrity = false;
  QList<FieldValidity> fields;

  // The rules of the table's field `field`, or null when it has none.
  const FieldValidity* of(int field) const;
};

// Reads the validity checks in `bytes`, the .VAL of a table whose header
// lists `fields` and whose text is in `codePage`. Every count and offset is
// checked against the file, so a damaged or foreign file gives Damaged (or
// Unsupported for a version not known), naming `fileName` and the reason,
// never a crash. A file past a few megabytes is refused: checks are small.
//
// What is known of the layout, from a public description of version 9 to 11
// files checked byte by byte against a 3.x table's version 1 file: byte 0 is
// the table's change count, byte 1 the version, byte 2 the number of field
// entries, which start at 0x35. Each entry names its field (from 0), the
// length of its picture, whether the field is required (byte 2) and how its
// lookup table fills (byte 3: 1 for all corresponding fields, 2 for help),
// then holds four-byte marks, non-zero where the field has a lookup table
// (0x04), a minimum (0x0C), a maximum (0x10), a default (0x14) and a picture
// (0x18); the one at 0x08 goes with the lookup table in older files. From
// 0x1C come the lookup table's name, the minimum, the maximum and the default
// in the field's own record encoding, and the picture with its closing zero,
// each only when marked. Version 9 and later files end with a list of the
// fields by name, found from the header at 0x09, and entries name fields by
// their place in it; referential integrity, found from 0x0D, lies between the
// entries and that list and is not read. Anything else after the entries is
// of no part described, and the file is refused naming those bytes.
Result<ValidityChecks> readValidityChecks(const QByteArray& bytes, const QList<RawField>& fields,
                                          const CodePage& codePage, const QString& fileName);

// The .VAL beside the table at `tablePath` (same base name, any case), or an
// empty string when there is none.
QString validityFilePath(const QString& tablePath);

// The checks in the .VAL beside the table at `tablePath`, as
// readValidityChecks reads them; none when there is no .VAL. IoError when
// the file cannot be read.
Result<ValidityChecks> loadValidityChecks(const QString& tablePath, const QList<RawField>& fields,
                                          const CodePage& codePage);

// A value of a rule or a row as a message shows it: dates, times and
// timestamps in ISO 8601, numbers to 15 digits.
QString validityValueText(const QVariant& value);

// A line that lists `rules` for a person: "required; minimum 1; picture &&".
QString describeValidity(const FieldValidity& rules);

}  // namespace host::paradox

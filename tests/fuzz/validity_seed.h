#pragma once

// The table the validity fuzz target reads its input against, and seeds in
// both layouts for it.
#include <QList>

#include "paradox/paradox_format.h"
#include "tests/paradox/validity_bytes.h"

inline QList<host::paradox::RawField> fuzzValidityFields() {
  using namespace host::paradox;
  return {{kLong, 4, 0, "Id"},     {kAlpha, 20, 0, "Name"},     {kDate, 4, 0, "Day"},
          {kNumber, 8, 0, "Sum"},  {kBcd, kBcdSize, 2, "Cost"}, {kLogical, 1, 0, "Done"},
          {kShort, 2, 0, "Count"}, {kMemo, 10, 0, "Note"}};
}

inline QList<QByteArray> fuzzValiditySeeds() {
  const QList<ValidityEntry> entries = {
      {0, true, encodedLong(1), encodedLong(100), encodedLong(5), {}, {}},
      {1, false, {}, {}, encodedAlpha("none", 20), "!*[{ ,.,(,;,}*{ ,.,(,;,}!,@]", "NAMES.DB"},
      {2, true, {}, {}, {}, {}, {}},
      {6, false, {}, {}, {}, "#####[-####]", {}},
  };
  return {validityBytes(1, entries), validityBytes(9, entries, fuzzValidityFields())};
}

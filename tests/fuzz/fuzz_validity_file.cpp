// A table's .VAL: read against a table of every type that checks can name,
// each picture it holds matched against a few values, and a row of typed
// and text values checked against its rules (lookup tables left out, so no
// file is opened).
#include <QDate>
#include <cstddef>
#include <cstdint>

#include "paradox/code_page.h"
#include "paradox/src/picture.h"
#include "paradox/validity_check.h"
#include "paradox/validity_file.h"
#include "tests/fuzz/validity_seed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace host::paradox;
  using host::FieldType;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  auto checks = readValidityChecks(bytes, fuzzValidityFields(), sharedCodePage(1252),
                                   QStringLiteral("FUZZ.VAL"));
  if (!checks) return 0;
  for (FieldValidity& rules : checks->fields) {
    (void)describeValidity(rules);
    rules.lookupTable.clear();
    if (rules.picture.isEmpty()) continue;
    for (const char* value : {"", "a", "12345-6789", "John o'neil, jr.", "Yes"})
      (void)applyPicture(rules.picture, QString::fromLatin1(value));
  }
  const host::TableDef def{"FUZZ.DB",
                           {{"Id", FieldType::Long, 0},
                            {"Name", FieldType::Alpha, 20},
                            {"Day", FieldType::Date, 0},
                            {"Sum", FieldType::Number, 0},
                            {"Cost", FieldType::Bcd, 2},
                            {"Done", FieldType::Logical, 0},
                            {"Count", FieldType::Short, 0},
                            {"Note", FieldType::Memo, 0}},
                           1};
  const QList<QVariantList> rows = {
      {7, "ab", QDate(2001, 1, 5), 12.5, "3.14", true, 3, "note"},
      {"12", "x", "20010105", "1e3", "-0.5", QVariant(), "-4", QVariant()}};
  for (const QVariantList& row : rows) (void)checkValidity(*checks, def, QString(), row, {});
  return 0;
}

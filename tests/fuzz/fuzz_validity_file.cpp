// A table's .VAL: read against a table of every type that checks can name,
// and each picture it holds matched against a few values.
#include <cstddef>
#include <cstdint>

#include "host/tables/paradox/code_page.h"
#include "host/tables/paradox/picture.h"
#include "host/tables/paradox/validity_file.h"
#include "tests/fuzz/validity_seed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace host::paradox;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  auto checks = readValidityChecks(bytes, fuzzValidityFields(), sharedCodePage(1252),
                                   QStringLiteral("FUZZ.VAL"));
  if (!checks) return 0;
  for (const FieldValidity& rules : checks->fields) {
    (void)describeValidity(rules);
    if (rules.picture.isEmpty()) continue;
    for (const char* value : {"", "a", "12345-6789", "John o'neil, jr.", "Yes"})
      (void)applyPicture(rules.picture, QString::fromLatin1(value));
  }
  return 0;
}

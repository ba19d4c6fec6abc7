#pragma once

#include <QByteArray>
#include <QList>
#include <memory>

#include "paradox/table_def.h"

struct UCollator;

namespace host::paradox {

struct Header;
struct LanguageDriver;

// How a table's stored keys sort: by their bytes for the drivers that sort
// so ('ascii' and its kind), numbers, dates and the like always; text, for
// a driver that sorts by a language's dictionary, by ICU's collator for
// that language at the strength of case and accents (tertiary), ties by
// the bytes. The exact weights of the drivers' orders are not publicly
// described: only where the letters alone (primary strength) decide is an
// order sure.
class KeyOrder {
 public:
  enum class Kind { Bytes, Collated, Unknown };

  // The key of the table whose header is `h`, its text in `codePage`.
  static KeyOrder ofTable(const Header& h, int codePage);
  // The first `keyFields` fields of `def`, in a table with the driver
  // named `driverName`.
  static KeyOrder ofFields(const TableDef& def, int keyFields, int codePage,
                           const QByteArray& driverName);

  Kind kind() const { return m_kind; }
  // The driver's name, for messages.
  const QByteArray& driverName() const { return m_driverName; }
  // A total order: below 0, 0 or above 0 as `a` sorts before, with, or
  // after `b`.
  int compare(const QByteArray& a, const QByteArray& b) const;
  // Whether `a` sorts after `b` however the order weighs case and accents:
  // by bytes in a byte order, by the letters alone in a collated one; never
  // for an unknown order, which leaves text keys unjudged.
  bool surelyAfter(const QByteArray& a, const QByteArray& b) const;

 private:
  struct Part {
    int offset;
    int size;
    bool text;
  };
  KeyOrder(Kind kind, QList<Part> parts, int codePage, const LanguageDriver* driver,
           QByteArray driverName);
  int compareText(const QByteArray& a, const QByteArray& b, const Part& part,
                  const UCollator* collator) const;

  Kind m_kind;
  QList<Part> m_parts;
  int m_codePage;
  QByteArray m_driverName;
  std::shared_ptr<UCollator> m_tertiary;
  std::shared_ptr<UCollator> m_primary;
};

}  // namespace host::paradox

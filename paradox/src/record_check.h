#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "paradox/code_page.h"
#include "paradox/paradox_format.h"

namespace host::paradox {

class BlobFile;

// Holds each field of a record against its type: dates, times and
// timestamps that no calendar has, numbers that are no numbers, logical
// bytes that are neither true nor false, text the code page lacks, and blob
// references the .MB cannot bear out.
class RecordChecker {
 public:
  struct Problem {
    int field;
    QString what;
  };

  // `blobs` may be null: then a value kept in the .MB is a problem, because
  // the .MB named `blobFileName` is missing.
  RecordChecker(const Header& header, int codePage, BlobFile* blobs, QString blobFileName);
  ~RecordChecker();

  QList<Problem> check(const char* record) const;
  // Whether check() would find nothing, told from the stored bytes without
  // making a value or a message (a blob reference is still read). Safe to
  // call from several threads at once when the table keeps nothing in its
  // .MB.
  bool sound(const char* record) const;
  int offset(int field) const { return m_offsets[field]; }
  // The field's name, as text.
  QString fieldName(int field) const;

 private:
  QString checkField(int field, const char* p) const;
  bool soundText(const char* p, int size) const;

  const Header& m_header;
  std::unique_ptr<CodePage> m_codePage;
  std::array<bool, 256> m_lacking{};  // bytes the code page has no character for
  bool m_asciiWhole = true;           // none of them below 0x80
  BlobFile* m_blobs;
  QString m_blobFileName;
  QList<int> m_offsets;
  // The fields whose bytes can hold what no value of their type is, in
  // record order; the others (integers, BCD, bytes, text in a code page
  // that has every byte) are sound whatever they hold.
  enum class Test : quint8 { Text, Day, Time, Timestamp, Number, Logical, Blob };
  struct Step {
    Test test;
    int field;
    int offset;
    int size;
  };
  std::vector<Step> m_steps;
};

// Why a date, time, timestamp, number or logical field's bytes hold no value
// of its type ("it holds an impossible date (day 4000000)"); empty when
// they hold one, or are blank, or the field is of another type.
QString impossibleValue(const RawField& field, const char* p);

// Whether the field's bytes are its NULL marker.
bool isBlank(const RawField& field, const char* p);

// A key's stored bytes with what lies after an alpha field's end zeroed, so
// that keys compare as the index compares them.
QByteArray keyBytes(const Header& header, const char* record, int keyFields);
// The same into `key`, whose buffer a scan reuses from record to record.
void keyBytesInto(const Header& header, const char* record, int keyFields, QByteArray& key);

}  // namespace host::paradox

#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

namespace host::paradox {

struct BlockedFile;

// Where a secondary index's records keep text: offset and size in bytes.
using TextSpans = QList<std::pair<int, int>>;

// A case-blind secondary index keeps the letters of its text keys as
// capitals of the table's code page. The format keeps no publicly
// described mark of it, so it is learned from the keys themselves.
class CaseFolding {
 public:
  // For text in `codePage`: a code page of one byte a character folds every
  // letter whose capital it holds; one of longer sequences folds a to z.
  explicit CaseFolding(int codePage);

  // `text` with its letters in capitals, byte for byte.
  QByteArray upper(QByteArray text) const;
  // The same for the spans of a record.
  QByteArray upper(QByteArray record, const TextSpans& spans) const;

  // Adds what the spans of one of an index's records show.
  void see(const char* record, const TextSpans& spans);
  // Whether the records seen hold letters and none of them small.
  bool folds() const { return m_capitals && !m_small; }

 private:
  unsigned char m_upper[256];
  bool m_isSmall[256];
  bool m_capitals = false;
  bool m_small = false;
};

// Whether the records file of a secondary index keeps its text spans in
// capitals, from the records of up to `mostBlocks` of its blocks along its
// chain (all of them for -1).
bool indexFoldsCase(const BlockedFile& records, const TextSpans& spans, int codePage,
                    int mostBlocks);

}  // namespace host::paradox

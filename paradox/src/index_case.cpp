#include "paradox/src/index_case.h"

#include <QString>
#include <set>

#include "paradox/code_page.h"
#include "paradox/src/block_files.h"

namespace host::paradox {

CaseFolding::CaseFolding(int codePage) {
  const CodePage& page = sharedCodePage(codePage);
  // Only where every byte is a character of its own can one stand for another.
  const bool singleBytes = page.decode(QByteArray("\x80\x81", 2)).size() == 2 &&
                           page.decode(QByteArray("\xE0\xE1", 2)).size() == 2;
  for (int b = 0; b < 256; ++b) {
    m_upper[b] = static_cast<unsigned char>(b);
    m_isSmall[b] = false;
    if (b < 0x80 || !singleBytes) {
      if (b >= 'a' && b <= 'z') {
        m_upper[b] = static_cast<unsigned char>(b - 'a' + 'A');
        m_isSmall[b] = true;
      }
      continue;
    }
    const QString character = page.decode(QByteArray(1, char(b)));
    if (character.size() != 1 || character[0] == QChar::ReplacementCharacter) continue;
    const QChar capital = character[0].toUpper();
    if (capital == character[0]) continue;
    const std::optional<QByteArray> bytes = page.encodeExactly(QString(capital));
    if (!bytes || bytes->size() != 1) continue;
    m_upper[b] = static_cast<unsigned char>((*bytes)[0]);
    m_isSmall[b] = true;
  }
}

QByteArray CaseFolding::upper(QByteArray text) const {
  for (char& c : text) c = char(m_upper[static_cast<unsigned char>(c)]);
  return text;
}

QByteArray CaseFolding::upper(QByteArray record, const TextSpans& spans) const {
  for (const auto& [offset, size] : spans) {
    for (int i = offset; i < offset + size && i < record.size(); ++i)
      record[i] = char(m_upper[static_cast<unsigned char>(record[i])]);
  }
  return record;
}

void CaseFolding::see(const char* record, const TextSpans& spans) {
  for (const auto& [offset, size] : spans) {
    for (int i = offset; i < offset + size; ++i) {
      const auto b = static_cast<unsigned char>(record[i]);
      if (m_isSmall[b]) {
        m_small = true;
      } else if (b >= 'A' && b <= 'Z') {
        m_capitals = true;
      }
    }
  }
}

bool indexFoldsCase(const BlockedFile& records, const TextSpans& spans, int codePage,
                    int mostBlocks) {
  if (spans.isEmpty()) return false;
  CaseFolding folding(codePage);
  std::set<int> seen;  // a chain that runs in a ring ends where it began
  for (int number = records.header.firstBlock; number > 0 &&
                                               (mostBlocks < 0 || int(seen.size()) < mostBlocks) &&
                                               seen.insert(number).second;) {
    const std::optional<QByteArray> block = records.block(number);
    const BlockChain::Head head = block ? records.head(*block) : BlockChain::Head{0, 0, -1};
    if (head.rows < 0) break;
    for (int r = 0; r < head.rows; ++r) folding.see(records.record(*block, r).constData(), spans);
    number = head.next;
  }
  return folding.folds();
}

}  // namespace host::paradox

#include "paradox/block_chain.h"

#include <algorithm>

#include "paradox/paradox_format.h"

namespace host::paradox {

BlockChain::Head BlockChain::parseHead(const char* p, int recordSize, int blockSize) {
  Head head;
  head.next = le16(p);
  head.previous = le16(p + 2);
  head.used = qint16(le16(p + 4));
  if (head.used >= 0) {
    head.rows = head.used / recordSize + 1;
    if (head.used % recordSize != 0 ||
        qint64(head.rows) * recordSize > blockSize - kBlockHeaderSize)
      head.rows = -1;
  }
  return head;
}

void BlockChain::setNext(char* p, int next) { putLe16(p, quint16(next)); }

void BlockChain::setPrevious(char* p, int previous) { putLe16(p + 2, quint16(previous)); }

void BlockChain::setRows(char* p, int rows, int recordSize) {
  putLe16(p + 4, quint16((rows - 1) * recordSize));
}

void BlockChain::putHead(char* p, int next, int previous, int rows, int recordSize) {
  setNext(p, next);
  setPrevious(p, previous);
  setRows(p, rows, recordSize);
}

int BlockChain::chainAfter(char* before, int beforeNumber, char* added, int addedNumber) {
  const int next = le16(before);
  setNext(added, next);
  setPrevious(added, beforeNumber);
  setNext(before, addedNumber);
  return next;
}

BlockChain::BlockChain(HeadReader reader, int fileBlocks, int firstBlock, int lastBlock,
                       qint64 rows, int blockRows, QString fileName)
    : m_reader(std::move(reader)),
      m_fileName(std::move(fileName)),
      m_rows(rows),
      m_blockRows(std::max(blockRows, 1)),
      m_marks(fileBlocks),
      m_next(rows > 0 ? firstBlock : 0),
      m_previous(rows > 0 ? lastBlock : 0),
      m_walkBack(rows > 0 && lastBlock >= 1 && lastBlock <= fileBlocks) {}

BlockChain::Marks::Marks(int blocks)
    : m_blocks(std::max(blocks, 0)), m_pages(std::size_t(m_blocks / kPage + 1)) {}

BlockChain::Mark BlockChain::Marks::at(int number) const {
  const auto& page = m_pages[std::size_t(number / kPage)];
  return page ? page[number % kPage] : kUnseen;
}

void BlockChain::Marks::set(int number, Mark mark) {
  auto& page = m_pages[std::size_t(number / kPage)];
  if (!page) page = std::make_unique<Mark[]>(kPage);  // value-initialised: kUnseen
  page[number % kPage] = mark;
}

void BlockChain::Marks::forget(Mark mark) {
  for (auto& page : m_pages) {
    if (page) std::replace(page.get(), page.get() + kPage, mark, kUnseen);
  }
}

Status BlockChain::damaged(const QString& why) const {
  return Status::error(Status::Code::Damaged,
                       QStringLiteral("%1 is damaged: %2.").arg(m_fileName, why));
}

const BlockChain::Span* BlockChain::known(qint64 row) const {
  if (row < m_rowsFromFront) {
    const auto span = std::upper_bound(m_front.begin(), m_front.end(), row,
                                       [](qint64 r, const Span& s) { return r < s.firstRow; });
    return &*(span - 1);
  }
  if (row >= m_rows - m_rowsFromBack) {
    const auto span = std::upper_bound(m_back.begin(), m_back.end(), row,
                                       [](qint64 r, const Span& s) { return r >= s.firstRow; });
    return &*span;
  }
  return nullptr;
}

Result<BlockChain::Span> BlockChain::locate(qint64 row) {
  if (const Span* span = known(row)) return *span;
  if (auto span = jumpTo(row)) return *span;
  for (;;) {
    if (const Span* span = known(row)) return *span;
    if (!m_frontError.isOk()) return m_frontError;
    const qint64 gapEnd = m_rows - m_rowsFromBack;
    if (m_walkBack && gapEnd - row <= row - m_rowsFromFront) {
      if (!stepBack(gapEnd - row <= m_blockRows)) dropWalkBack();
    } else if (Status step = stepForward(row - m_rowsFromFront < m_blockRows); !step) {
      m_frontError = step;
    }
  }
}

std::optional<BlockChain::Span> BlockChain::jumpTo(qint64 row) {
  const auto holds = [row](const Span& s) {
    return row >= s.firstRow && row < s.firstRow + s.rows;
  };
  const auto found = std::find_if(m_jumped.begin(), m_jumped.end(), holds);
  if (found != m_jumped.end()) return *found;
  // A walk of a few blocks costs less than a way down an index.
  constexpr int kFarBlocks = 8;
  const qint64 gapEnd = m_rows - m_rowsFromBack;
  const qint64 fromFront = row - m_rowsFromFront;
  const qint64 walked = m_walkBack ? std::min(fromFront, gapEnd - 1 - row) : fromFront;
  if (!m_shortcut || walked < qint64(kFarBlocks) * m_blockRows) return std::nullopt;
  auto span = m_shortcut(row);
  if (!span) return std::nullopt;
  if (!holds(*span) || span->firstRow < m_rowsFromFront || span->firstRow + span->rows > gapEnd ||
      !m_marks.holds(span->number) || m_marks.at(span->number) != kUnseen ||
      std::any_of(m_jumped.begin(), m_jumped.end(),
                  [&](const Span& s) { return s.number == span->number; })) {
    m_shortcut = nullptr;
    m_jumped.clear();
    return std::nullopt;
  }
  constexpr std::size_t kJumpedKept = 8;
  if (m_jumped.size() == kJumpedKept) m_jumped.pop_back();
  m_jumped.insert(m_jumped.begin(), *span);
  return span;
}

void BlockChain::checkJumped(const Span& walked) {
  for (const Span& s : m_jumped) {
    if (s.number == walked.number && (s.firstRow != walked.firstRow || s.rows != walked.rows)) {
      m_shortcut = nullptr;
      m_jumped.clear();
      return;
    }
  }
}

Status BlockChain::stepForward(bool nearRow) {
  const int number = m_next;
  if (number == 0) return damaged(QStringLiteral("it holds fewer rows than its header says"));
  if (!m_marks.holds(number) || m_marks.at(number) == kFromFront)
    return damaged(QStringLiteral("its chain of blocks is broken at block %1").arg(number));
  if (m_marks.at(number) == kFromBack) {
    // The walks met: the rows between them are all found, or the back walk was wrong.
    if (m_rowsFromFront + m_rowsFromBack == m_rows) return Status::ok();
    dropWalkBack();
  }
  auto head = m_reader(number, nearRow);
  if (!head) return head.status();
  m_marks.set(number, kFromFront);
  if (head->rows > 0) {
    m_front.push_back({number, m_rowsFromFront, head->rows});
    checkJumped(m_front.back());
    m_rowsFromFront += head->rows;
  }
  m_next = head->next;
  return Status::ok();
}

bool BlockChain::stepBack(bool nearRow) {
  const int number = m_previous;
  if (!m_marks.holds(number) || m_marks.at(number) == kFromBack) return false;
  if (m_marks.at(number) == kFromFront) return m_rowsFromFront + m_rowsFromBack == m_rows;
  auto head = m_reader(number, nearRow);
  if (!head || head->next != m_cameFrom) return false;
  const qint64 firstRow = m_rows - m_rowsFromBack - head->rows;
  if (firstRow < m_rowsFromFront) return false;
  m_marks.set(number, kFromBack);
  if (head->rows > 0) {
    m_back.push_back({number, firstRow, head->rows});
    checkJumped(m_back.back());
    m_rowsFromBack += head->rows;
  }
  m_cameFrom = number;
  m_previous = head->previous;
  return true;
}

void BlockChain::dropWalkBack() {
  m_walkBack = false;
  m_back.clear();
  m_rowsFromBack = 0;
  m_marks.forget(kFromBack);
}

}  // namespace host::paradox

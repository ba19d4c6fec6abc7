#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "paradox/status.h"

namespace host::paradox {

// Where each row of a Paradox table lives. The data blocks form a chain, each
// naming the next and the previous, and the rows are numbered along it. The
// chain is walked only as far as a row asked for, from the first block
// forward or from the last block back, whichever end is nearer, so a jump to
// the end costs about what reading the end costs, whatever the table's size.
// A walk back that does not add up (a broken back link, more rows than the
// header says) is forgotten and the row is found from the front, as a chain
// walked only forward would find it. Rows found from the back are numbered
// by the header's count, which only the meeting of the two walks can check.
class BlockChain {
 public:
  // What a block's first bytes say: the blocks beside it in the chain and
  // the rows it holds.
  struct Head {
    int next = 0;
    int previous = 0;
    int rows = 0;  // -1 when the bytes it says it uses are no whole number of rows it has room for
    int used = 0;  // the bytes its rows use less one row, as it says: negative for none
  };
  // The head of a block that begins at `p`, of rows of `recordSize` bytes in
  // blocks of `blockSize`.
  static Head parseHead(const char* p, int recordSize, int blockSize);
  // Sets what a head at `p` says: the block after it, the one before it,
  // the rows it holds.
  static void setNext(char* p, int next);
  static void setPrevious(char* p, int previous);
  static void setRows(char* p, int rows, int recordSize);
  static void putHead(char* p, int next, int previous, int rows, int recordSize);
  // Chains the block at `added` (number `addedNumber`) after the one at
  // `before` (number `beforeNumber`), and answers the block that followed
  // `before` (0 for none), which is then to name `addedNumber` before it.
  static int chainAfter(char* before, int beforeNumber, char* added, int addedNumber);
  struct Span {
    int number = 0;
    qint64 firstRow = 0;
    int rows = 0;
  };
  // Reads block `number`'s head, or says why it cannot be read. `nearRow`
  // says that the row asked for may lie in the block, whose rows are then
  // likely read next: a reader may read them with the head, and read the
  // head alone for the blocks a far jump only passes.
  using HeadReader = std::function<Result<Head>(int number, bool nearRow)>;

  BlockChain() = default;
  // `blockRows` is the most rows a block can hold.
  BlockChain(HeadReader reader, int fileBlocks, int firstBlock, int lastBlock, qint64 rows,
             int blockRows, QString fileName);

  // The block that holds `row` (0 <= row < the header's count).
  Result<Span> locate(qint64 row);

  // Finds the block that holds a row without a walk to it (down an index),
  // or nothing. A jump far from where the walks have been asks it first;
  // once what it finds disagrees with them, it is asked no more.
  using Shortcut = std::function<std::optional<Span>(qint64 row)>;
  void setShortcut(Shortcut shortcut) { m_shortcut = std::move(shortcut); }

 private:
  enum Mark : unsigned char { kUnseen, kFromFront, kFromBack };
  // Which walk reached each block, kept in pages made as the walks reach
  // them: a jump to the end of a table of 65,535 blocks marks a few, and
  // should not clear a mark for every block first.
  class Marks {
   public:
    explicit Marks(int blocks);
    // Block numbers 1 to blocks.
    bool holds(int number) const { return number >= 1 && number <= m_blocks; }
    Mark at(int number) const;
    void set(int number, Mark mark);
    void forget(Mark mark);

   private:
    static constexpr int kPage = 1024;
    int m_blocks = 0;
    std::vector<std::unique_ptr<Mark[]>> m_pages;
  };

  const Span* known(qint64 row) const;
  // The block found for `row` by a shortcut, now or before.
  std::optional<Span> jumpTo(qint64 row);
  // A block a walk reached must be where a shortcut put it.
  void checkJumped(const Span& walked);
  Status stepForward(bool nearRow);
  // False when the walk back does not add up.
  bool stepBack(bool nearRow);
  void dropWalkBack();
  Status damaged(const QString& why) const;

  HeadReader m_reader;
  QString m_fileName;
  qint64 m_rows = 0;
  int m_blockRows = 1;
  Marks m_marks{0};

  std::vector<Span> m_front;  // first rows ascending
  qint64 m_rowsFromFront = 0;
  int m_next = 0;
  Status m_frontError;

  std::vector<Span> m_back;  // first rows descending
  qint64 m_rowsFromBack = 0;
  int m_previous = 0;
  int m_cameFrom = 0;
  bool m_walkBack = false;

  Shortcut m_shortcut;
  std::vector<Span> m_jumped;  // the most recent first
};

}  // namespace host::paradox

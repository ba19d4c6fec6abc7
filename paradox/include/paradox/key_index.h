#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace host::paradox {

class PrimaryTree;

// Where a key lies in a keyed table, by its primary index (.PX): a search
// for a key goes down the tree to the data block whose first key is the
// last at most the key's, and answers that block's first row. The index is
// only a hint: a caller checks the rows it is led to, so an index that does
// not match the table costs time, never a wrong answer.
class KeyIndex {
 public:
  // The index beside the table at `tablePath` whose keys are `keySize`
  // bytes; nothing when there is none that fits.
  static std::unique_ptr<KeyIndex> open(const QString& tablePath, int keySize);
  ~KeyIndex();

  int keySize() const;
  // The first row of the data block that holds the first row whose key is
  // at least `key` (`keySize()` bytes, as the records store them); nothing
  // when the index cannot say.
  std::optional<qint64> firstRowNear(const QByteArray& key) const;

 private:
  explicit KeyIndex(std::unique_ptr<PrimaryTree> tree);
  std::unique_ptr<PrimaryTree> m_tree;
};

}  // namespace host::paradox

#include "paradox/key_index.h"

#include "paradox/src/block_files.h"

namespace host::paradox {

std::unique_ptr<KeyIndex> KeyIndex::open(const QString& tablePath, int keySize) {
  auto tree = openTree(tablePath, keySize);
  if (!tree) return nullptr;
  return std::unique_ptr<KeyIndex>(new KeyIndex(std::make_unique<PrimaryTree>(std::move(*tree))));
}

KeyIndex::KeyIndex(std::unique_ptr<PrimaryTree> tree) : m_tree(std::move(tree)) {}
KeyIndex::~KeyIndex() = default;

int KeyIndex::keySize() const { return m_tree->keySize(); }

std::optional<qint64> KeyIndex::firstRowNear(const QByteArray& key) const {
  if (key.size() != m_tree->keySize()) return std::nullopt;
  const auto path = m_tree->descend(key);
  if (!path) return std::nullopt;
  return m_tree->rowsBefore(*path);
}

}  // namespace host::paradox

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ctime>
#include <memory>
#include <vector>

#include "paradox/status.h"

namespace host {

// One regular file a directory read found: its name (as the file system's
// bytes, and as text where the read needed the text already), its size and
// its last change.
struct FoundFile {
  QByteArray nameBytes;
  QString name;  // null when the read did not need it; the bytes are then ASCII
  qint64 size = 0;
  timespec modified{};

  QString text() const { return name.isNull() ? QString::fromLatin1(nameBytes) : name; }
};

// Reads the regular files of a directory whose names match a DOS wildcard
// pattern, one stat each, on threads of its own, while the caller stores
// what was found so far: the stats and the storing overlap. Files come in
// batches, in directory order; only a few batches are in hand at a time, so
// memory stays bounded whatever the directory holds.
class DirectoryReader {
 public:
  // Starts reading `path` (named `shownName` in a failure). `skip` is a
  // file never listed. Fails when the directory cannot be opened.
  static Result<std::unique_ptr<DirectoryReader>> start(const QString& path,
                                                        const QString& shownName,
                                                        const QString& namePattern,
                                                        const QString& skip);
  ~DirectoryReader();  // stops the read and waits for its thread
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // The next files found; empty once every one has been handed over.
  std::vector<FoundFile> next();
  // Names whose bytes are no text in the file system's encoding, with each
  // odd byte as \xHH: they cannot be opened again by name, so they are not
  // handed over. Whole once next() has answered empty.
  QStringList unreadable() const;

 private:
  struct Shared;
  explicit DirectoryReader(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> m;
};

}  // namespace host

#pragma once

#include <QString>

#include "paradox/status.h"

namespace host::exporting {

// A file written under a temporary name beside its destination and renamed
// into place only by commit(), so a failed or cancelled write leaves nothing
// behind and an existing file is replaced whole or not at all. Destroyed
// without commit(), it removes what it wrote.
class StagedFile {
 public:
  explicit StagedFile(QString destination);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Reserves the temporary name; IoError naming the folder when it cannot.
  Status create();
  const QString& temporaryPath() const { return m_temporary; }
  const QString& destination() const { return m_destination; }
  Status commit();
  void discard();

 private:
  QString m_destination;
  QString m_temporary;
  bool m_done = false;
};

}  // namespace host::exporting

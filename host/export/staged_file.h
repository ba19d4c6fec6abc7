#pragma once

#include <QString>

#include "host/export/output_guard.h"
#include "paradox/status.h"

namespace host::exporting {

// A file written under a temporary name beside its destination and renamed
// into place only by commit(), so a failed or cancelled write leaves nothing
// behind and an existing file is replaced whole or not at all. Destroyed
// without commit(), it removes what it wrote. The temporary name is a
// leftover name (host/export/leftover_files.h), so what a killed process
// left is known for its own.
class StagedFile {
 public:
  explicit StagedFile(QString destination, OutputRules rules = {});
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Checks the destination against the rules (checkOutput) and reserves the
  // temporary name; IoError naming the folder and the system's reason when
  // it cannot.
  Status create();
  const QString& temporaryPath() const { return m_temporary; }
  const QString& destination() const { return m_destination; }
  // Makes the written file durable, renames it into place and makes the
  // folder durable, so a crash after it leaves the whole file under its
  // name and never a part of it.
  Status commit();
  void discard();

 private:
  QString m_destination;
  OutputRules m_rules;
  QString m_temporary;
  bool m_done = false;
};

}  // namespace host::exporting

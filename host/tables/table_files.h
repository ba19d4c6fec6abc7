#pragma once

#include <QString>
#include <QVariantList>
#include <memory>

#include "paradox/status.h"
#include "paradox/table_def.h"

// Table files as files: where a name leads, and writing a whole new one.
namespace host {

// The path that the table name `name` stands for (see resolveTable): the
// existing file, matched without regard to case, or else the path a new
// table of that name would get.
QString tablePathFor(const QString& name);

// A table file written whole: its rows go into a temporary file beside the
// target, which is renamed into place only by finish(). Until then nothing
// at the target changes; an unfinished one is removed.
class NewTableFile {
 public:
  enum class Replace { Never, Always };

  static Result<std::unique_ptr<NewTableFile>> start(const QString& path, const TableDef& def);
  ~NewTableFile();
  NewTableFile(const NewTableFile&) = delete;
  NewTableFile& operator=(const NewTableFile&) = delete;

  // One row, a value per field in definition order, converted as setField does.
  Status append(const QVariantList& values);
  // The same with values already in stored form (see field_storage.h), for a
  // writer that needs more than a field's type allows, such as a file size
  // past 32 bits in a Long field.
  Status appendStored(const QVariantList& stored);
  // Commits and renames the file to the target. With Replace::Never an
  // existing target is kept and the answer is Invalid.
  Status finish(Replace replace);
  // The file being written, beside the target until finish().
  QString temporaryPath() const;

 private:
  struct Impl;
  explicit NewTableFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m;
};

}  // namespace host

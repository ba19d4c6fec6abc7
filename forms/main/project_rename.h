#pragma once

#include <QString>

#include "host/tables/cursor.h"
#include "paradox/status.h"

namespace mainform {

// Gives every catalogue row of project `from` (on the open cursor
// `catalogue`) and every PROJLIST.DB row of that name the name `to`, as one
// whole: all of them move, or none does and the answer says why. A catalogue
// row whose new key the catalogue already holds is the same object
// catalogued twice: the row under the new name stays and the old one goes.
// After a failure `catalogue` may hold an unposted row: let it be discarded,
// do not close it.
host::Status renameProject(host::TableCursor& catalogue, const QString& from, const QString& to);

// The tables a rename writes, opened before the transaction it runs in (no
// table can be opened within one), so that the rename and a post made
// before it, PROINI.DB's, commit as one.
class ProjectRename {
 public:
  // Opens the catalogue (`catalogueTable`, the object list's) and the register.
  host::Status open(const QString& catalogueTable);
  // Whether the catalogue opened is still there: a file removed meanwhile
  // cannot take the rename.
  bool catalogueOnDisk() const;
  // The rename of renameProject, within the caller's transaction.
  host::Status run(const QString& from, const QString& to);

 private:
  host::TableCursor m_catalogue;
  host::TableCursor m_probe;
  host::TableCursor m_projects;
};

}  // namespace mainform

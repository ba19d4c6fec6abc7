#include "forms/main/project_rename.h"

#include <QFileInfo>
#include <QVariant>

namespace mainform {

using host::Status;
using host::TableCursor;

namespace {

const QString kProject = QStringLiteral("Project");

Status rowsLeft(const QString& table, const QString& name) {
  return Status::error(Status::Code::Invalid,
                       QStringLiteral("%1 still holds rows of \"%2\"").arg(table, name));
}

// Posts the current row's change and stays in edit mode for the next one.
Status post(TableCursor& cursor) {
  if (Status s = cursor.endEdit(); !s) return s;
  return cursor.edit();
}

// Renamed rows leave the range of the old name, so the range is taken afresh
// for every row; a count bounds the walk should a row never leave it.
Status moveCatalogue(TableCursor& catalogue, TableCursor& probe, const QString& from,
                     const QString& to) {
  if (Status s = catalogue.setRange(from); !s) return s;
  const host::Result<qint64> count = catalogue.rangeCount();
  if (!count) return count.status();
  if (Status s = catalogue.edit(); !s) return s;
  for (qint64 i = 0; i < count.value(); ++i) {
    if (Status s = catalogue.setRange(from); !s) return s;
    if (catalogue.eot()) break;
    const QVariant type = catalogue.field(QStringLiteral("ObjType"));
    const QVariant name = catalogue.field(QStringLiteral("ObjName"));
    if (Status s = probe.setRange(to, type, type); !s) return s;
    Status moved = probe.locate(QStringLiteral("ObjName"), name) ? catalogue.deleteRecord()
                                                                 : catalogue.setField(kProject, to);
    if (moved) moved = post(catalogue);
    if (!moved) return moved;
  }
  if (Status s = catalogue.endEdit(); !s) return s;
  if (Status s = catalogue.setRange(from); !s) return s;
  return catalogue.eot() ? Status::ok() : rowsLeft(catalogue.definition().name, from);
}

Status moveRegister(TableCursor& projects, const QString& from, const QString& to) {
  const host::Result<qint64> count = projects.rangeCount();
  if (!count) return count.status();
  if (Status s = projects.edit(); !s) return s;
  for (qint64 i = 0; i < count.value(); ++i) {
    if (Status s = projects.home(); !s) return s;
    if (!projects.locate(kProject, from)) break;
    if (Status s = projects.setField(kProject, to); !s) return s;
    if (Status s = post(projects); !s) return s;
  }
  if (Status s = projects.endEdit(); !s) return s;
  if (Status s = projects.home(); !s) return s;
  return projects.locate(kProject, from) ? rowsLeft(projects.definition().name, from)
                                         : Status::ok();
}

Status checkNames(const QString& to) {
  if (to.isEmpty()) {
    return Status::error(Status::Code::Invalid, QStringLiteral("A project needs a name"));
  }
  return Status::ok();
}

}  // namespace

Status renameProject(TableCursor& catalogue, const QString& from, const QString& to) {
  if (from == to) return Status::ok();
  if (Status s = checkNames(to); !s) return s;
  TableCursor probe;
  if (Status s = probe.open(QFileInfo(catalogue.path()).fileName()); !s) return s;
  TableCursor projects;
  if (Status s = projects.open(QStringLiteral("PROJLIST.DB")); !s) return s;
  host::Transaction transaction;
  if (!transaction.status()) return transaction.status();
  if (Status s = moveCatalogue(catalogue, probe, from, to); !s) return s;
  if (Status s = moveRegister(projects, from, to); !s) return s;
  return transaction.commit();
}

Status ProjectRename::open(const QString& catalogueTable) {
  if (catalogueTable.isEmpty()) {
    return Status::error(Status::Code::NotFound, QStringLiteral("The object list has no table"));
  }
  if (Status s = m_catalogue.open(catalogueTable); !s) return s;
  if (Status s = m_probe.open(catalogueTable); !s) return s;
  return m_projects.open(QStringLiteral("PROJLIST.DB"));
}

bool ProjectRename::catalogueOnDisk() const {
  return m_catalogue.isOpen() && QFileInfo::exists(m_catalogue.path());
}

Status ProjectRename::run(const QString& from, const QString& to) {
  if (from == to) return Status::ok();
  if (Status s = checkNames(to); !s) return s;
  if (Status s = moveCatalogue(m_catalogue, m_probe, from, to); !s) return s;
  if (Status s = moveRegister(m_projects, from, to); !s) return s;
  return Status::ok();
}

}  // namespace mainform

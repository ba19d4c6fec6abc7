#include "host/windows/table_writing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "host/tables/cursor.h"
#include "paradox/code_page.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_writer.h"

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TableWriting", text); }

Status writeOurTable(const QString& path, const TableDef& def, const RowSource& rows) {
  if (Status made = createTable(path, def); !made) return made;
  auto written = [&]() -> Status {
    TableCursor cursor;
    if (Status opened = cursor.open(path); !opened) return opened;
    Transaction transaction;
    if (!transaction.status()) return transaction.status();
    if (Status editing = cursor.edit(); !editing) return editing;
    for (qint64 number = 1;; ++number) {
      auto next = rows();
      if (!next) return next.status();
      if (!next->has_value()) break;
      const QVariantList& row = **next;
      if (Status inserted = cursor.insertAfterRecord(); !inserted) return inserted;
      for (int i = 0; i < def.fields.size() && i < row.size(); ++i) {
        if (!row[i].isValid()) continue;
        if (Status set = cursor.setField(def.fields[i].name, row[i]); !set) {
          return Status::error(set.code(), tr("Record %1: %2").arg(number).arg(set.message()));
        }
      }
    }
    if (Status posted = cursor.endEdit(); !posted) return posted;
    if (Status closed = cursor.close(); !closed) return closed;
    return transaction.commit();
  }();
  if (!written) QFile::remove(path);
  return written;
}

Status writeParadoxTable(const QString& path, const NewTableSpec& plan, const RowSource& rows) {
  paradox::WriteOptions options;
  options.codePage = plan.codePage;
  options.version = paradox::versionOfLevel(plan.level);
  if (!plan.password.isEmpty()) {
    options.encryptionKey =
        paradox::passwordChecksum(paradox::CodePage(plan.codePage).encode(plan.password));
  }
  if (Status writable = paradox::checkWritable(plan.def, options.version); !writable)
    return writable;
  // A keyed table's rows must be written in key order, which only the whole
  // set can give; an unkeyed one streams.
  if (plan.def.keyFields > 0) {
    QList<QVariantList> all;
    for (;;) {
      auto next = rows();
      if (!next) return next.status();
      if (!next->has_value()) break;
      all.append(std::move(**next));
    }
    return paradox::writeTable(path, plan.def, all, options);
  }
  auto writer = paradox::TableWriter::create(path, plan.def, options);
  if (!writer) return writer.status();
  for (;;) {
    auto next = rows();
    if (!next) return next.status();
    if (!next->has_value()) break;
    if (Status appended = (*writer)->append(**next); !appended) return appended;
  }
  return (*writer)->finish();
}

}  // namespace

Status checkWritable(const NewTableSpec& plan) {
  return plan.format == TableFormat::Paradox
             ? paradox::checkWritable(plan.def, paradox::versionOfLevel(plan.level))
             : Status::ok();
}

Status writeNewTable(const QString& path, const NewTableSpec& plan, const RowSource& rows) {
  if (QFileInfo::exists(path)) {
    return Status::error(Status::Code::Invalid, tr("The file \"%1\" exists already.").arg(path));
  }
  if (plan.format == TableFormat::Paradox) return writeParadoxTable(path, plan, rows);
  return writeOurTable(path, plan.def, rows);
}

RowSource noRows() {
  return []() -> Result<std::optional<QVariantList>> { return std::optional<QVariantList>(); };
}

}  // namespace host

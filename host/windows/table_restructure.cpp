#include "host/windows/table_restructure.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <optional>

#include "host/export/leftover_files.h"
#include "host/tables/shared_connection.h"
#include "host/windows/table_family.h"
#include "paradox/paradox_rewrite.h"
#include "paradox/paradox_table.h"

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TableRestructure", text); }

qsizetype lengthOf(const QVariant& value) {
  if (!value.isValid()) return 0;
  return value.typeId() == QMetaType::QByteArray ? value.toByteArray().size()
                                                 : value.toString().size();
}

QVariant cut(const QVariant& value, const FieldDef& field) {
  if (!value.isValid() || lengthOf(value) <= field.width) return value;
  if (field.type == FieldType::Alpha) return value.toString().left(field.width);
  if (field.type == FieldType::Bytes) return value.toByteArray().left(field.width);
  return value;
}

QVariantList copied(const QVariantList& old, const TableDef& next,
                    const QList<EditedField>& fields) {
  QVariantList row;
  row.reserve(next.fields.size());
  for (int i = 0; i < next.fields.size(); ++i) {
    const int origin = fields[i].origin;
    row << (origin >= 0 && origin < old.size() ? cut(old[origin], next.fields[i]) : QVariant());
  }
  return row;
}

QByteArray keyOf(const QVariantList& row, int keyFields) {
  QByteArray key;
  QDataStream out(&key, QIODevice::WriteOnly);
  for (int i = 0; i < keyFields && i < row.size(); ++i) out << row[i];
  return key;
}

Status unreadable(qint64 index, const Status& why) {
  return Status::error(why.code(), tr("Record %1 cannot be read (%2); the table was not changed.")
                                       .arg(index + 1)
                                       .arg(why.message()));
}

bool readsBackWhole(const QString& path, qint64 rows, const ForeignOpenOptions& options) {
  ForeignOpenOptions readAs;
  readAs.password = options.password;
  auto reread = ForeignTable::open(path, readAs);
  if (!reread || (*reread)->rowCount() != rows) return false;
  for (qint64 index = 0; index < rows; ++index) {
    auto row = (*reread)->row(index);
    if (!row) return false;
    for (const QVariant& value : *row) {
      if (isUnreadable(value)) return false;
    }
  }
  return true;
}

paradox::ParadoxTable* asParadox(ForeignTable& source, const NewTableSpec& next) {
  if (next.format != TableFormat::Paradox) return nullptr;
  return dynamic_cast<paradox::ParadoxTable*>(&source);
}

paradox::RewritePlan rewritePlanOf(const NewTableSpec& next, const QList<EditedField>& fields) {
  paradox::RewritePlan plan;
  plan.def = next.def;
  for (const EditedField& field : fields) plan.origins << field.origin;
  plan.codePage = next.codePage;
  plan.level = next.level;
  return plan;
}

}  // namespace

Result<RestructureCheck> checkRestructure(const QString& path, ForeignTable& source,
                                          const NewTableSpec& plan,
                                          const QList<EditedField>& fields) {
  const TableDef& next = plan.def;
  const TableDef& current = source.definition();
  QHash<QPair<int, int>, qint64> longer;  // (old field, new width) -> values longer
  for (const EditedField& field : fields) {
    if (field.origin >= 0 && hasSize(field.def.type)) longer[{field.origin, field.def.width}] = 0;
  }
  const bool keyChanges = [&] {
    if (next.keyFields != current.keyFields) return true;
    for (int i = 0; i < next.keyFields; ++i) {
      if (fields[i].origin != i || fields[i].def.width < current.fields[i].width) return true;
    }
    return false;
  }();
  QHash<QByteArray, qint64> keys;
  RestructureCheck check;
  for (qint64 index = 0; index < source.rowCount(); ++index) {
    auto row = source.row(index);
    if (!row) return unreadable(index, row.status());
    for (const QVariant& value : *row) {
      if (isUnreadable(value)) {
        return unreadable(
            index, Status::error(Status::Code::Damaged, value.value<UnreadableValue>().reason));
      }
    }
    for (auto it = longer.begin(); it != longer.end(); ++it) {
      if (lengthOf(row->value(it.key().first)) > it.key().second) ++it.value();
    }
    if (keyChanges && next.keyFields > 0 && check.keyProblem.isEmpty()) {
      const QByteArray key = keyOf(copied(*row, next, fields), next.keyFields);
      if (auto seen = keys.constFind(key); seen != keys.constEnd()) {
        check.keyProblem = tr("Records %1 and %2 would have the same key, and a key holds each "
                              "value once. The table was not changed.")
                               .arg(*seen + 1)
                               .arg(index + 1);
      } else {
        keys.insert(key, index);
      }
    }
  }
  check.losses = lossesOf(current, fields, [&](int field, int width) {
    return longer.value({field, width});
  });
  if (paradox::ParadoxTable* paradoxSource = asParadox(source, plan)) {
    auto kept = paradox::checkRewrite(path, *paradoxSource, rewritePlanOf(plan, fields));
    if (!kept) return kept.status();
    check.losses << kept->notKept;
    check.cannotHold = kept->cannotHold;
  }
  return check;
}

Result<QString> restructureTable(const QString& path, ForeignTable& source,
                                 const NewTableSpec& next, const QList<EditedField>& fields,
                                 const ForeignOpenOptions& options) {
  const QFileInfo table(path);
  QTemporaryDir scratch(
      table.absoluteDir().filePath(leftoverName(QStringLiteral("restructure-XXXXXX"))));
  if (!scratch.isValid()) {
    return Status::error(Status::Code::IoError,
                         tr("No room for the new table can be made in %1: %2")
                             .arg(table.absolutePath(), scratch.errorString()));
  }
  const QString written = scratch.filePath(table.fileName());
  qint64 index = 0;
  const RowSource rows = [&]() -> Result<std::optional<QVariantList>> {
    if (index >= source.rowCount()) return std::optional<QVariantList>();
    auto row = source.row(index);
    if (!row) return unreadable(index, row.status());
    ++index;
    return std::optional<QVariantList>(copied(*row, next.def, fields));
  };
  Status made = Status::ok();
  if (paradox::ParadoxTable* paradoxSource = asParadox(source, next)) {
    paradox::RewritePlan planned = rewritePlanOf(next, fields);
    // A code page the user chose to read the text in goes into the header;
    // one the reader found for itself does not.
    planned.recordCodePage = options.codePage != 0;
    auto rewritten = paradox::rewriteTable(path, *paradoxSource, planned, scratch.path());
    made = rewritten ? Status::ok() : rewritten.status();
  } else {
    made = writeNewTable(written, next, rows);
  }
  if (!made) {
    return Status::error(made.code(),
                         tr("The new table could not be written (%1); the table was not changed.")
                             .arg(made.message()));
  }
  if (!readsBackWhole(written, source.rowCount(), options)) {
    return Status::error(Status::Code::Damaged,
                         tr("The new table does not read back with every record; the table was "
                            "not changed."));
  }
  if (next.format == TableFormat::Paradox) return swapInTable(path, scratch.path());
  // Cursors of ours may have the old file open: the engine lets go of it
  // for the swap and takes the new one.
  Result<QString> swapped = Status();
  const Status replaced = SharedConnection::instance().replaceFile(table.absoluteFilePath(), [&] {
    swapped = swapInTable(path, scratch.path());
    return swapped ? Status::ok() : swapped.status();
  });
  if (!replaced) return replaced;
  return swapped;
}

}  // namespace host

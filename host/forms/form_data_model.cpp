#include "host/forms/form_data_model.h"

namespace host {

Status FormDataModel::open() {
  if (isOpen()) return Status::ok();
  m_cursor.emplace();
  Status opened = m_cursor->open(m_tableName);
  if (!opened) m_cursor.reset();
  return opened;
}

QVariant FormDataModel::value(const QString& field) const {
  if (!isOpen() || m_cursor->eot()) return {};
  return m_cursor->field(field);
}

int FormDataModel::width(const QString& field) const {
  if (!isOpen()) return 0;
  const TableDef& def = m_cursor->definition();
  const int index = def.indexOf(field);
  return index >= 0 && def.fields[index].type == FieldType::Alpha ? def.fields[index].width : 0;
}

Status FormDataModel::store(const QString& field, const QVariant& value) {
  if (!isOpen())
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 is not open: %2 not stored").arg(m_tableName, field));
  if (!m_cursor->isEditing()) {
    if (Status editing = m_cursor->edit(); !editing) return editing;
  }
  // An empty table gets the row the fields describe.
  if (m_cursor->eot()) {
    if (Status inserted = m_cursor->insertAfterRecord(); !inserted) return inserted;
  }
  return m_cursor->setField(field, value);
}

Status FormDataModel::post() {
  if (!isOpen()) return Status::ok();
  if (m_within && m_cursor->isEditing()) {
    if (Status allowed = m_within->begin(); !allowed) return allowed;
  }
  Status posted = m_cursor->isEditing() ? m_cursor->endEdit() : Status::ok();
  if (m_within) m_within->notePost(posted);
  return posted;
}

// A row whose post was refused is discarded, not posted by the close.
Status FormDataModel::close() {
  if (!isOpen()) return Status::ok();
  Status posted = post();
  Status closed = posted ? m_cursor->close() : Status::ok();
  m_cursor.reset();
  return posted ? closed : posted;
}

}  // namespace host

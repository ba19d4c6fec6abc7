#include "host/forms/form_data_model.h"

namespace host {

Status FormDataModel::open() {
  if (m_cursor.isOpen()) return Status::ok();
  return m_cursor.open(m_tableName);
}

QVariant FormDataModel::value(const QString& field) const {
  if (!m_cursor.isOpen() || m_cursor.eot()) return {};
  return m_cursor.field(field);
}

Status FormDataModel::store(const QString& field, const QVariant& value) {
  if (!m_cursor.isOpen())
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("%1 is not open: %2 not stored").arg(m_tableName, field));
  if (!m_cursor.isEditing()) {
    if (Status editing = m_cursor.edit(); !editing) return editing;
  }
  // An empty table gets the row the fields describe.
  if (m_cursor.eot()) {
    if (Status inserted = m_cursor.insertAfterRecord(); !inserted) return inserted;
  }
  return m_cursor.setField(field, value);
}

Status FormDataModel::post() {
  if (!m_cursor.isOpen()) return Status::ok();
  return m_cursor.isEditing() ? m_cursor.endEdit() : Status::ok();
}

Status FormDataModel::close() {
  Status posted = post();
  Status closed = m_cursor.isOpen() ? m_cursor.close() : Status::ok();
  return posted ? closed : posted;
}

}  // namespace host

#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "host/tables/cursor.h"
#include "host/tables/deferred_transaction.h"
#include "paradox/status.h"

namespace host {

// The table behind a form's bound fields: open while the form is shown,
// standing on its first row, which the fields show and edit.
class FormDataModel {
 public:
  explicit FormDataModel(QString tableName) : m_tableName(std::move(tableName)) {}

  Status open();
  bool isOpen() const { return m_cursor && m_cursor->isOpen(); }
  QVariant value(const QString& field) const;
  // The most characters an Alpha `field` holds; 0 for other fields, or
  // while the table is not open.
  int width(const QString& field) const;
  // Assigns a field of the row; the row is posted by post().
  Status store(const QString& field, const QVariant& value);
  // Posts the row if it changed. A value the row holds but cannot post (one
  // longer than its field) fails here; a store that failed answered at once.
  Status post();
  // Posts and closes; a row whose post failed is discarded.
  Status close();
  // Posts from now on begin `transaction` first and only go ahead when it
  // lets them; it learns how each post went.
  void postWithin(DeferredTransaction* transaction) { m_within = transaction; }

 private:
  QString m_tableName;
  std::optional<TableCursor> m_cursor;  // reset discards a row left unposted
  DeferredTransaction* m_within = nullptr;
};

}  // namespace host

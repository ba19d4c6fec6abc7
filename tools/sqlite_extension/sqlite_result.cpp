#include "tools/sqlite_extension/sqlite_result.h"

#include <QByteArray>

SQLITE_EXTENSION_INIT3

namespace vardeck_sql {

void setResult(sqlite3_context* context, const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::LongLong:
      sqlite3_result_int64(context, value.toLongLong());
      return;
    case QMetaType::Double:
      sqlite3_result_double(context, value.toDouble());
      return;
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      sqlite3_result_blob64(context, bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT);
      return;
    }
    case QMetaType::QString: {
      const QByteArray text = value.toString().toUtf8();
      sqlite3_result_text64(context, text.constData(), sqlite3_uint64(text.size()),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
      return;
    }
    default:
      sqlite3_result_null(context);
  }
}

QVariant valueOf(sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      return qint64(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
      return sqlite3_value_double(value);
    case SQLITE_TEXT:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                               sqlite3_value_bytes(value));
    case SQLITE_BLOB: {
      const void* bytes = sqlite3_value_blob(value);
      return QByteArray(static_cast<const char*>(bytes), sqlite3_value_bytes(value));
    }
    default:
      return {};
  }
}

int failWith(char** errorText, const host::Status& status) {
  sqlite3_free(*errorText);
  *errorText = sqlite3_mprintf("%s", status.message().toUtf8().constData());
  switch (status.code()) {
    case host::Status::Code::KeyViolation:
      return SQLITE_CONSTRAINT;
    case host::Status::Code::Busy:
      return SQLITE_BUSY;
    default:
      return SQLITE_ERROR;
  }
}

int failWith(sqlite3_vtab* table, const host::Status& status) {
  return failWith(&table->zErrMsg, status);
}

}  // namespace vardeck_sql

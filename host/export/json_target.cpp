// JSON lines: one object per row, field names as keys, in UTF-8. Numbers
// and logicals are JSON's own; dates, times and timestamps are ISO 8601
// text, a BCD is its exact decimal text (a JSON number would be read back
// as a double), blobs are base64 text, and NULL is null.
#include <cmath>
#include <memory>

#include "host/export/exact_text.h"
#include "host/export/export_targets.h"
#include "host/export/text_file_target.h"

namespace host::exporting {

namespace {

void appendString(const QString& text, QByteArray& out) {
  const QByteArray utf8 = text.toUtf8();
  out += '"';
  for (char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (uchar(c) < 0x20) {
          out += "\\u00";
          out += QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void appendValue(const FieldDef& field, const QVariant& value, QByteArray& out) {
  if (isNull(value)) {
    out += "null";
    return;
  }
  switch (field.type) {
    case FieldType::Number:
    case FieldType::Money:
      if (!std::isfinite(value.toDouble())) {
        out += "null";
        return;
      }
      [[fallthrough]];
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Logical:
      out += exactText(field, value).toLatin1();
      return;
    default:
      appendString(exactText(field, value), out);
  }
}

class JsonTarget : public TextFileTarget {
 public:
  JsonTarget(const QString& destination, bool oneTable, const OutputRules& rules)
      : TextFileTarget(destination, oneTable, QStringLiteral(".jsonl"), rules) {}

 protected:
  Status header(const TableShape& shape, QByteArray&) override {
    m_keys.clear();
    for (const FieldDef& field : shape.def.fields) {
      QByteArray key;
      appendString(field.name, key);
      m_keys << key + ':';
    }
    return Status::ok();
  }

  Status row(const QVariantList& values, QByteArray& out) const override {
    const auto& fields = shape().def.fields;
    out += '{';
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
      if (i) out += ',';
      out += m_keys[i];
      appendValue(fields[i], values[i], out);
    }
    out += "}\n";
    return Status::ok();
  }

 private:
  QList<QByteArray> m_keys;
};

}  // namespace

std::unique_ptr<ExportTarget> makeJsonTarget(const QString& destination, bool oneTable,
                                             const OutputRules& rules) {
  return std::make_unique<JsonTarget>(destination, oneTable, rules);
}

}  // namespace host::exporting

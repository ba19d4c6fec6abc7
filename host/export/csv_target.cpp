// CSV as RFC 4180 has it: a header line of field names, CR LF after every
// record, a field quoted when it holds the delimiter, the quote, CR or LF,
// and a quote inside doubled. NULL is an empty field; empty text is "" so
// the two stay apart for a reader that cares, but for a row of one NULL,
// which would be an empty line that readers skip.
#include <memory>

#include "host/export/exact_text.h"
#include "host/export/export_targets.h"
#include "host/export/text_file_target.h"
#include "paradox/code_page.h"

namespace host::exporting {

namespace {

class CsvTarget : public TextFileTarget {
 public:
  CsvTarget(const QString& destination, bool oneTable, const CsvOptions& options,
            const OutputRules& rules)
      : TextFileTarget(destination, oneTable, QStringLiteral(".csv"), rules), m_options(options) {
    if (options.codePage) m_codePage = std::make_unique<paradox::CodePage>(options.codePage);
  }

 protected:
  // A code page's converter is one state, so those rows are made on one thread.
  bool rowsApart() const override { return !m_codePage; }

  Status header(const TableShape& shape, QByteArray& out) override {
    if (m_codePage && !m_codePage->ok())
      return Status::error(Status::Code::Unsupported,
                           QStringLiteral("The code page %1 is not known").arg(m_options.codePage));
    if (m_options.byteOrderMark && !m_codePage) out += "\xEF\xBB\xBF";
    QStringList names;
    for (const FieldDef& field : shape.def.fields) names << field.name;
    return line(names, {}, out);
  }

  Status row(const QVariantList& values, QByteArray& out) const override {
    const auto& fields = shape().def.fields;
    if (!m_codePage && m_options.delimiter.unicode() < 0x80 && m_options.quote.unicode() < 0x80) {
      utf8Line(fields, values, out);
      return Status::ok();
    }
    QStringList texts;
    QList<bool> nulls;
    texts.reserve(fields.size());
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
      texts << exactText(fields[i], values[i]);
      nulls << isNull(values[i]);
    }
    return line(texts, nulls, out);
  }

 private:
  // The common case, straight into UTF-8 bytes.
  void utf8Line(const QList<FieldDef>& fields, const QVariantList& values, QByteArray& out) const {
    const char delimiter = char(m_options.delimiter.unicode());
    const char quote = char(m_options.quote.unicode());
    const qsizetype lineStart = out.size();
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
      if (i) out += delimiter;
      if (isNull(values[i])) continue;
      const qsizetype start = out.size();
      appendExactUtf8(fields[i], values[i], out);
      bool quoted = out.size() == start;
      for (qsizetype at = start; at < out.size() && !quoted; ++at) {
        const char c = out[at];
        quoted = c == delimiter || c == quote || c == '\n' || c == '\r';
      }
      if (!quoted) continue;
      const QByteArray text = out.mid(start);
      out.truncate(start);
      out += quote;
      for (char c : text) {
        if (c == quote) out += quote;
        out += c;
      }
      out += quote;
    }
    // An empty line is no row to CSV readers: a lone NULL is written as "".
    if (out.size() == lineStart) out += QByteArray(2, quote);
    out += "\r\n";
  }

  Status line(const QStringList& texts, const QList<bool>& nulls, QByteArray& out) const {
    QString text;
    const QChar quote = m_options.quote;
    for (int i = 0; i < texts.size(); ++i) {
      if (i) text += m_options.delimiter;
      const QString& value = texts[i];
      const bool isNullValue = i < nulls.size() && nulls[i];
      const bool quoted = (!isNullValue && value.isEmpty()) ||
                          value.contains(m_options.delimiter) || value.contains(quote) ||
                          value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
      if (!quoted) {
        text += value;
        continue;
      }
      text += quote;
      for (QChar c : value) {
        if (c == quote) text += quote;
        text += c;
      }
      text += quote;
    }
    if (text.isEmpty()) text = QString(2, quote);
    text += QLatin1String("\r\n");
    return encode(text, out);
  }

  Status encode(const QString& text, QByteArray& out) const {
    if (!m_codePage) {
      out += text.toUtf8();
      return Status::ok();
    }
    const QByteArray bytes = m_codePage->encode(text);
    // The code page writes '?' for a character it lacks: refuse rather than lose it.
    if (bytes.count('?') != text.count(QLatin1Char('?')))
      return Status::error(Status::Code::Unsupported,
                           QStringLiteral("Code page %1 cannot hold all of the text \"%2\"")
                               .arg(m_options.codePage)
                               .arg(text.trimmed().left(60)));
    out += bytes;
    return Status::ok();
  }

  CsvOptions m_options;
  std::unique_ptr<paradox::CodePage> m_codePage;
};

}  // namespace

std::unique_ptr<ExportTarget> makeCsvTarget(const QString& destination, bool oneTable,
                                            const CsvOptions& options, const OutputRules& rules) {
  return std::make_unique<CsvTarget>(destination, oneTable, options, rules);
}

}  // namespace host::exporting

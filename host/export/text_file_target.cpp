#include "host/export/text_file_target.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host::exporting {

namespace {

constexpr qsizetype kFlushBytes = 1 << 20;

// The reason the system gave for the last call that failed: Qt's own error
// text for a write says only "Unknown error".
QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

}  // namespace

QString uniqueName(QString name, QStringList& used, int mostChars) {
  for (QChar& c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
        c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') ||
        c == QLatin1Char(']') || c < QLatin1Char(' '))
      c = QLatin1Char('_');
  }
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QLatin1Char('_'));
  name.truncate(mostChars);
  QString candidate = name;
  for (int n = 2; used.contains(candidate, Qt::CaseInsensitive); ++n) {
    const QString suffix = QStringLiteral("_%1").arg(n);
    candidate = name.left(mostChars - suffix.size()) + suffix;
  }
  used << candidate;
  return candidate;
}

TextFileTarget::TextFileTarget(QString destination, bool oneTable, QString extension,
                               OutputRules rules)
    : m_destination(std::move(destination)),
      m_oneTable(oneTable),
      m_toStandardOutput(oneTable && m_destination == QLatin1String("-")),
      m_extension(std::move(extension)),
      m_rules(std::move(rules)) {}

TextFileTarget::~TextFileTarget() = default;

Status TextFileTarget::beginTable(const TableShape& shape) {
  m_shape = shape;
  m_buffer.clear();
  if (m_toStandardOutput) {
    if (!m_file.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
      return Status::error(Status::Code::IoError,
                           QStringLiteral("Cannot write to standard output"));
  } else {
    QString path = m_destination;
    if (!m_oneTable)
      path = QDir(m_destination).filePath(uniqueName(shape.name, m_usedNames) + m_extension);
    m_current = std::make_unique<StagedFile>(path, m_rules);
    if (Status made = m_current->create(); !made) return made;
    m_file.setFileName(m_current->temporaryPath());
    // Unbuffered: rows are gathered in m_buffer, and a failed write keeps its errno.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
      return Status::error(Status::Code::IoError,
                           QStringLiteral("Cannot write %1: %2").arg(path, systemReason()));
  }
  if (Status made = header(shape, m_buffer); !made) return made;
  return flush(false);
}

Status TextFileTarget::writeRow(const QVariantList& values) {
  if (Status made = row(values, m_buffer); !made) return made;
  return flush(false);
}

Status TextFileTarget::writeFormatted(const QByteArray& bytes) {
  m_buffer += bytes;
  return flush(false);
}

Status TextFileTarget::flush(bool always) {
  if (m_buffer.isEmpty() || (!always && m_buffer.size() < kFlushBytes)) return Status::ok();
  if (m_file.write(m_buffer) != m_buffer.size())
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Cannot write %1: %2")
                             .arg(m_current ? m_current->destination()
                                            : QStringLiteral("standard output"),
                                  systemReason()));
  m_buffer.clear();
  return Status::ok();
}

Status TextFileTarget::endTable() {
  Status flushed = flush(true);
  if (flushed && !m_file.flush())
    flushed = Status::error(Status::Code::IoError,
                            QStringLiteral("Cannot write %1: %2")
                                .arg(m_current ? m_current->destination()
                                               : QStringLiteral("standard output"),
                                     systemReason()));
  m_file.close();
  if (!flushed) return flushed;
  if (m_current) m_written.push_back(std::move(m_current));
  return Status::ok();
}

void TextFileTarget::abandonTable() {
  m_file.close();
  m_buffer.clear();
  m_current.reset();
}

Status TextFileTarget::commit() {
  for (auto& file : m_written) {
    if (Status done = file->commit(); !done) return done;
  }
  m_written.clear();
  return Status::ok();
}

}  // namespace host::exporting

#include "host/export/text_file_target.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace host::exporting {

namespace {

constexpr qsizetype kFlushBytes = 1 << 20;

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

TextFileTarget::TextFileTarget(QString destination, bool oneTable, QString extension)
    : m_destination(std::move(destination)),
      m_oneTable(oneTable),
      m_toStandardOutput(oneTable && m_destination == QLatin1String("-")),
      m_extension(std::move(extension)) {}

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
    if (!m_oneTable) {
      if (!QDir().mkpath(m_destination))
        return Status::error(Status::Code::IoError,
                             QStringLiteral("Cannot make the folder %1").arg(m_destination));
      path = QDir(m_destination).filePath(uniqueName(shape.name, m_usedNames) + m_extension);
    }
    m_current = std::make_unique<StagedFile>(path);
    if (Status made = m_current->create(); !made) return made;
    m_file.setFileName(m_current->temporaryPath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return Status::error(Status::Code::IoError,
                           QStringLiteral("Cannot write %1: %2").arg(path, m_file.errorString()));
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
                             .arg(m_current ? m_current->destination() : QStringLiteral("output"),
                                  m_file.errorString()));
  m_buffer.clear();
  return Status::ok();
}

Status TextFileTarget::endTable() {
  Status flushed = flush(true);
  if (flushed && !m_file.flush())
    flushed = Status::error(Status::Code::IoError,
                            QStringLiteral("Cannot write: %1").arg(m_file.errorString()));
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

#include "host/export/export_target.h"

#include <QDir>
#include <cerrno>
#include <cstring>

#include "host/export/export_targets.h"

namespace host::exporting {

bool parseFormat(const QString& word, Format* format) {
  static const struct {
    const char* word;
    Format format;
  } kFormats[] = {{"csv", Format::Csv},
                  {"sqlite", Format::Sqlite},
                  {"xlsx", Format::Xlsx},
                  {"json", Format::Json}};
  for (const auto& known : kFormats) {
    if (word.compare(QLatin1String(known.word), Qt::CaseInsensitive) == 0) {
      *format = known.format;
      return true;
    }
  }
  return false;
}

QString extensionOf(Format format) {
  switch (format) {
    case Format::Csv:
      return QStringLiteral(".csv");
    case Format::Sqlite:
      return QStringLiteral(".sqlite");
    case Format::Xlsx:
      return QStringLiteral(".xlsx");
    case Format::Json:
      return QStringLiteral(".jsonl");
  }
  return {};
}

Status ExportTarget::formatRow(const QVariantList&, QByteArray&) const {
  return Status::error(Status::Code::Unsupported, QStringLiteral("Rows are written one by one"));
}

Status ExportTarget::writeFormatted(const QByteArray&) {
  return Status::error(Status::Code::Unsupported, QStringLiteral("Rows are written one by one"));
}

bool holdsManyTables(Format format) { return format == Format::Sqlite || format == Format::Xlsx; }

Result<std::unique_ptr<ExportTarget>> openTarget(Format format, const QString& destination,
                                                 bool oneTable, const CsvOptions& csv,
                                                 const OutputRules& rules) {
  if (destination == QLatin1String("-") && (holdsManyTables(format) || !oneTable))
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("Only one table of CSV or JSON goes to standard output"));
  // One file is checked before any table is read, so a refused output is
  // said once; StagedFile checks every file again as it is made.
  if (oneTable || holdsManyTables(format)) {
    if (Status free = checkOutput(destination, rules); !free) return free;
  }
  // A folder of files is made once, before any table is read, so a folder
  // that cannot be made is said once, with the system's reason.
  if (!oneTable && !holdsManyTables(format) && !QDir().mkpath(destination))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Cannot make the folder %1: %2")
                             .arg(destination, QString::fromLocal8Bit(std::strerror(errno))));
  switch (format) {
    case Format::Csv:
      return makeCsvTarget(destination, oneTable, csv, rules);
    case Format::Json:
      return makeJsonTarget(destination, oneTable, rules);
    case Format::Sqlite:
      return makeSqliteTarget(destination, rules);
    case Format::Xlsx:
      return makeXlsxTarget(destination, rules);
  }
  return Status::error(Status::Code::Unsupported, QStringLiteral("No such export format"));
}

}  // namespace host::exporting

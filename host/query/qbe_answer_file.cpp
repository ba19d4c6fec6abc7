#include "host/query/qbe_answer_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>

#include "host/query/qbe_scan.h"
#include "paradox/paradox_writer.h"

namespace host::query {

namespace {

constexpr int kLongestFieldName = 25;

Status refusedAnswer(const QString& path, const QString& why) {
  return Status::error(Status::Code::Refused,
                       QStringLiteral("The answer %1 is not written: %2").arg(path, why));
}

// The answer's fields as a table keeps them: an AutoInc as the Long it
// holds (the answer keeps the numbers it was given), names cut to the
// longest a field may have and each kept once.
TableDef storedDefinition(const TableDef& answer, const QString& path) {
  TableDef def;
  def.name = QFileInfo(path).fileName();
  QStringList used;
  for (FieldDef field : answer.fields) {
    if (field.type == FieldType::AutoInc) field.type = FieldType::Long;
    const QString base = field.name.left(kLongestFieldName);
    QString name = base;
    for (int n = 1; used.contains(name, Qt::CaseInsensitive); ++n) {
      const QString tail = QStringLiteral("_%1").arg(n);
      name = base.left(kLongestFieldName - int(tail.size())) + tail;
    }
    used << name;
    field.name = name;
    def.fields << field;
  }
  return def;
}

// The level of the tables read, or the lowest above it that has every type
// the answer needs.
Result<quint8> versionFor(const TableDef& def, const QString& level) {
  const quint8 wanted =
      level.isEmpty() ? paradox::versionOfLevel({}) : paradox::versionOfLevel(level);
  Status last;
  for (quint8 version : {quint8(3), quint8(4), quint8(9), quint8(11), quint8(12)}) {
    if (version < wanted) continue;
    last = paradox::checkWritable(def, version);
    if (last) return version;
  }
  return last;
}

// A table's companion files beside `path` that belong to the table there
// and not to a new one: its primary and secondary indexes, validity file
// and, when the new table has none, its blob file.
QStringList companionsOf(const QString& path, bool keepBlobFile) {
  const QFileInfo info(path);
  static const QRegularExpression suffix(
      QStringLiteral("^(PX|VAL|MB|[XY][0-9A-F]{2}|[XY]G[0-9A-F])$"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList found;
  for (const QFileInfo& entry : info.dir().entryInfoList(QDir::Files)) {
    if (entry.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) != 0)
      continue;
    if (!suffix.match(entry.suffix()).hasMatch()) continue;
    if (keepBlobFile && entry.suffix().compare(QLatin1String("MB"), Qt::CaseInsensitive) == 0)
      continue;
    found << entry.filePath();
  }
  return found;
}

QString withSuffix(const QString& path, const QString& suffix) {
  const QFileInfo info(path);
  return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + suffix);
}

std::filesystem::path fileName(const QString& path) {
  return {QFile::encodeName(path).toStdString()};
}

// The code page an answer table is written in: the one `info` names, else
// the writer's own.
int answerCodePage(const ForeignTableInfo& info) {
  return info.codePage ? info.codePage : paradox::WriteOptions().codePage;
}

}  // namespace

Result<QString> answerPathOf(const QbeQuery& query, const QString& directory,
                             const QbeSettings& settings) {
  if (query.answer.isEmpty()) return QString();
  auto place = placeOf(query.answer, directory, settings);
  if (!place)
    return Status::error(
        place.status().code(),
        QStringLiteral("Line %1: %2").arg(query.answerLine).arg(place.status().message()));
  // The answer goes into the folder its alias names, never elsewhere by a
  // path in the name.
  if (place->name.isEmpty() || place->name.contains(QLatin1Char('/')) ||
      place->name.contains(QLatin1Char('\\')) || place->name.startsWith(QLatin1Char('.')))
    return Status::error(Status::Code::Refused,
                         QStringLiteral("Line %1: the answer's name \"%2\" is not a table's name "
                                        "in a folder")
                             .arg(query.answerLine)
                             .arg(place->name));
  if (!QFileInfo(place->folder).isDir())
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("Line %1: the folder %2 for the answer does not exist")
                             .arg(query.answerLine)
                             .arg(place->folder));
  const QString existing = fileIn(place->folder, place->name);
  if (!existing.isEmpty()) return existing;
  const QString name =
      QFileInfo(place->name).suffix().isEmpty() ? place->name + QStringLiteral(".DB") : place->name;
  return QDir(place->folder).filePath(name);
}

Result<QString> answerTablePath(const QbeQuery& query, const QString& directory,
                                const QbeSettings& settings, bool makePrivate) {
  // The user's own private folder is made the first time an answer goes there.
  if (makePrivate && query.answer.startsWith(QLatin1String(":PRIV:"), Qt::CaseInsensitive) &&
      !settings.priv.isEmpty() && !QDir().mkpath(settings.priv))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Line %1: cannot make the private folder %2")
                             .arg(query.answerLine)
                             .arg(settings.priv));
  return answerPathOf(query, directory, settings);
}

Status writeQueryAnswer(ForeignTable& answer, const QbeQuery& query, const QString& directory,
                        const QbeSettings& settings, const QString& path,
                        const TaskProgress& progress) {
  return writeAnswerTable(answer, path, inputPathsOf(query, directory, settings), progress);
}

QStringList inputPathsOf(const QbeQuery& query, const QString& directory,
                         const QbeSettings& settings) {
  QStringList paths;
  for (const QbeTableBlock& block : query.tables) {
    auto place = placeOf(block.table, directory, settings);
    if (!place) continue;
    const QString path = fileIn(place->folder, place->name);
    if (!path.isEmpty()) paths << path;
  }
  return paths;
}

Status writeAnswerTable(ForeignTable& answer, const QString& path, const QStringList& inputs,
                        const TaskProgress& progress) {
  const qint64 total = answer.rowCount();
  // Rows the scan kept as stored bytes in the answer's own code page go in
  // as they are, with no value made of them.
  StoredRows* stored = storedRowsOf(answer);
  if (stored && stored->storedCodePage() != answerCodePage(answer.info())) stored = nullptr;
  qint64 next = 0;
  return writeAnswerRows(
      answer.definition(), answer.info(),
      [&]() -> Result<std::optional<AnswerRow>> {
        if (next == total) return std::optional<AnswerRow>();
        if (const char* bytes = stored ? stored->storedRow(next) : nullptr) {
          ++next;
          return std::optional<AnswerRow>(AnswerRow{{}, bytes});
        }
        auto row = answer.row(next++);
        if (!row) return row.status();
        return std::optional<AnswerRow>(AnswerRow{*row, nullptr});
      },
      path, inputs, progress, total);
}

Status writeAnswerRows(const TableDef& answerDef, const ForeignTableInfo& info,
                       const NextAnswerRow& next, const QString& path, const QStringList& inputs,
                       const TaskProgress& progress, qint64 total) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (!canonical.isEmpty()) {
    for (const QString& input : inputs)
      if (QFileInfo(input).canonicalFilePath() == canonical)
        return refusedAnswer(path, QStringLiteral("the query reads that table"));
    auto previous = ForeignTable::open(path);
    if (!previous || (*previous)->info().format != QLatin1String("Paradox"))
      return refusedAnswer(path, QStringLiteral("the file there is no Paradox table"));
  }
  const TableDef def = storedDefinition(answerDef, path);
  auto version = versionFor(def, info.version);
  if (!version) return version.status();
  paradox::WriteOptions options;
  options.version = *version;
  options.codePage = answerCodePage(info);

  const QFileInfo target(path);
  const QString temporary = target.dir().filePath(QStringLiteral("_a%1.DB").arg(
      QRandomGenerator::global()->generate() % 0xFFFFFF, 6, 16, QLatin1Char('0')));
  auto discard = [&](const Status& why) {
    QFile::remove(temporary);
    QFile::remove(withSuffix(temporary, QStringLiteral("MB")));
    return why;
  };
  qint64 rows = 0;
  {
    auto writer = paradox::TableWriter::create(temporary, def, options);
    if (!writer) return discard(writer.status());
    for (;; ++rows) {
      if (progress && rows % 8192 == 0 && !progress(rows, total))
        return discard(
            Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled")));
      auto row = next();
      if (!row) return discard(row.status());
      if (!*row) break;
      if (Status added = (*row)->stored ? (*writer)->appendStored((*row)->stored)
                                        : (*writer)->append((*row)->values);
          !added)
        return discard(added);
    }
    if (Status finished = (*writer)->finish(); !finished) return discard(finished);
  }
  auto written = ForeignTable::open(temporary);
  if (!written || (*written)->rowCount() != rows)
    return discard(Status::error(Status::Code::IoError,
                                 QStringLiteral("The answer %1 did not read back whole").arg(path)));
  written->reset();
  // Renamed over what was there, blob file first, so that the table's name
  // never stands for no table; the old table's indexes go after.
  const QString temporaryBlobs = withSuffix(temporary, QStringLiteral("MB"));
  const bool blobs = QFileInfo::exists(temporaryBlobs);
  const QStringList stale = companionsOf(path, blobs);
  std::error_code failed;
  if (blobs)
    std::filesystem::rename(fileName(temporaryBlobs),
                            fileName(withSuffix(path, QStringLiteral("MB"))), failed);
  if (!failed) std::filesystem::rename(fileName(temporary), fileName(path), failed);
  if (failed) {
    QFile::remove(temporary);
    QFile::remove(temporaryBlobs);
    return Status::error(Status::Code::IoError,
                         QStringLiteral("Cannot put the answer %1 in place: %2")
                             .arg(path, QString::fromStdString(failed.message())));
  }
  for (const QString& old : stale) QFile::remove(old);
  return Status::ok();
}

}  // namespace host::query

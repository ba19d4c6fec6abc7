// Paradox tables for the migration tests and benchmark.
//   paradox_maker tables DIR TABLES ROWS [FIRST]: TABLES keyed tables
//     T0001.DB ... of ROWS rows each, written row by row: an autoincrement
//     key, text with non-ASCII letters, money (some below zero), a date, a
//     timestamp with milliseconds, a
//     logical, a NULL in every seventh row and a memo. FIRST shifts the
//     values, so a table written again differs.
//   paradox_maker rules DIR: STOCK.DB with a .VAL (Name required with a
//     picture, Qty from 1 to 99 defaulting to 1, State looked up in
//     STATES.DB, which is written too).
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <cstdio>

#include "paradox/paradox_writer.h"
#include "tests/paradox/validity_bytes.h"

namespace {

host::TableDef definition(const QString& name) {
  using host::FieldType;
  host::TableDef def;
  def.name = name;
  def.fields = {{QStringLiteral("No"), FieldType::AutoInc, 0},
                {QStringLiteral("Name"), FieldType::Alpha, 30},
                {QStringLiteral("Amount"), FieldType::Money, 0},
                {QStringLiteral("Weight"), FieldType::Number, 0},
                {QStringLiteral("Born"), FieldType::Date, 0},
                {QStringLiteral("Seen"), FieldType::Timestamp, 0},
                {QStringLiteral("Active"), FieldType::Logical, 0},
                {QStringLiteral("Note"), FieldType::Memo, 20}};
  def.keyFields = 1;
  return def;
}

QVariantList rowOf(qint64 i) {
  const bool blank = i % 7 == 6;
  const QDate born = QDate(1950, 1, 1).addDays(i % 20000);
  return {int(i + 1),
          QStringLiteral("Grüße Nr. %1").arg(i),
          blank ? QVariant() : QVariant(double(i % 2 ? -(i % 100000) : i % 100000) / 100.0),
          double(i) * 0.25 - 1e6,
          blank ? QVariant() : QVariant(born),
          QVariant(QDateTime(born, QTime(0, 0).addMSecs(int(i % 86400000)))),
          QVariant(i % 2 == 0),
          i % 3 == 0 ? QVariant(QStringLiteral("Notiz %1 ").arg(i).repeated(3)) : QVariant()};
}

int fail(const host::Status& status) {
  std::fprintf(stderr, "%s\n", qPrintable(status.message()));
  return 1;
}

int writeRules(const QDir& dir) {
  using host::FieldType;
  if (host::Status s = host::paradox::writeTable(dir.filePath(QStringLiteral("STATES.DB")),
                                                 {"STATES.DB", {{"Code", FieldType::Alpha, 2}}, 1},
                                                 {{"CA"}, {"NY"}, {"WA"}});
      !s)
    return fail(s);
  if (host::Status s = host::paradox::writeTable(dir.filePath(QStringLiteral("STOCK.DB")),
                                                 {"STOCK.DB",
                                                  {{"Id", FieldType::Long, 0},
                                                   {"Name", FieldType::Alpha, 20},
                                                   {"Qty", FieldType::Long, 0},
                                                   {"State", FieldType::Alpha, 2}},
                                                  1},
                                                 {{1, "Bolt", 5, "CA"}, {2, "Nut", 7, "NY"}});
      !s)
    return fail(s);
  QFile val(dir.filePath(QStringLiteral("STOCK.VAL")));
  if (!val.open(QIODevice::WriteOnly) ||
      val.write(
          validityBytes(1, {{1, true, {}, {}, {}, "!*@", {}},
                            {2, false, encodedLong(1), encodedLong(99), encodedLong(1), {}, {}},
                            {3, false, {}, {}, {}, {}, "STATES.DB"}})) < 0)
    return fail(host::Status::error(host::Status::Code::IoError, val.errorString()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == QLatin1String("rules")) return writeRules(QDir(args[2]));
  if (args.size() < 5 || args[1] != QLatin1String("tables")) {
    std::fputs("usage: paradox_maker tables DIR TABLES ROWS [FIRST] | rules DIR\n", stderr);
    return 2;
  }
  const QDir dir(args[2]);
  const int tables = args[3].toInt();
  const qint64 rows = args[4].toLongLong();
  const qint64 first = args.size() > 5 ? args[5].toLongLong() : 0;
  for (int t = 1; t <= tables; ++t) {
    const QString name = QStringLiteral("T%1.DB").arg(t, 4, 10, QLatin1Char('0'));
    const QString path = dir.filePath(name);
    QFile::remove(path);
    QFile::remove(dir.filePath(QStringLiteral("T%1.MB").arg(t, 4, 10, QLatin1Char('0'))));
    QFile::remove(dir.filePath(QStringLiteral("T%1.PX").arg(t, 4, 10, QLatin1Char('0'))));
    auto writer = host::paradox::TableWriter::create(path, definition(name));
    if (!writer) return fail(writer.status());
    for (qint64 i = 0; i < rows; ++i) {
      QVariantList row = rowOf(first + i);
      row[0] = int(i + 1);  // the key stays in order whatever FIRST is
      if (host::Status added = (*writer)->append(row); !added) return fail(added);
    }
    if (host::Status done = (*writer)->finish(); !done) return fail(done);
  }
  return 0;
}

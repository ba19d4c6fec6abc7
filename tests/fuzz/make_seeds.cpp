// Writes the seed corpora of the fuzz targets with our own writers:
// make_seeds DIR fills DIR/table, DIR/blob, DIR/index, DIR/own and the
// others the targets name.
#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "host/tables/cursor.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "tests/fuzz/dbase_seed.h"
#include "tests/fuzz/validity_seed.h"

using host::FieldType;
using host::TableDef;

namespace {

bool fail(const char* what, const host::Status& s) {
  std::fprintf(stderr, "%s: %s\n", what, s.message().toLocal8Bit().constData());
  return false;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool paradoxSeeds(const QString& work, const QString& out) {
  const TableDef every{"every.db",
                       {{"Id", FieldType::Long, 0},
                        {"Name", FieldType::Alpha, 12},
                        {"Amount", FieldType::Money, 0},
                        {"Count", FieldType::Short, 0},
                        {"Serial", FieldType::AutoInc, 0},
                        {"Exact", FieldType::Bcd, 2},
                        {"Day", FieldType::Date, 0},
                        {"At", FieldType::Time, 0},
                        {"Stamp", FieldType::Timestamp, 0},
                        {"Done", FieldType::Logical, 0},
                        {"Notes", FieldType::Memo, 10},
                        {"Data", FieldType::Binary, 0},
                        {"Picture", FieldType::Graphic, 0},
                        {"Tag", FieldType::Bytes, 3}},
                       1};
  QList<QVariantList> rows;
  for (int i = 0; i < 40; ++i)
    rows.append({i, QString("name %1").arg(i), i * 1.5, i - 20, QVariant(), QString("%1.25").arg(i),
                 QDate(2000, 1, 1).addDays(i), QTime(1, 2, 3),
                 QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), i % 2 == 0,
                 i % 3 == 0 ? QVariant(QString("memo ").repeated(i * 3)) : QVariant(),
                 QByteArray(i * 40, char(i)),
                 i % 5 == 0 ? QVariant(QByteArray("BM").append(QByteArray(60, 'x'))) : QVariant(),
                 QByteArray("ab")});
  host::Status s = host::paradox::writeTable(work + "/every.db", every, rows);
  if (!s) return fail("every.db", s);
  const TableDef small{"small.db", {{"Id", FieldType::Long, 0}, {"Notes", FieldType::Memo, 10}}, 0};
  s = host::paradox::writeTable(work + "/small.db", small,
                                {{1, QString("x").repeated(300)}, {2, QString("short")}});
  if (!s) return fail("small.db", s);
  const TableDef keyed{"keyed.db", {{"Id", FieldType::Long, 0}, {"Text", FieldType::Alpha, 60}}, 1};
  auto writer = host::paradox::TableWriter::create(work + "/keyed.db", keyed);
  if (!writer) return fail("keyed.db", writer.status());
  for (int i = 0; i < 20000; ++i) (void)(*writer)->append({i, QString("row %1").arg(i)});
  s = (*writer)->finish();
  if (!s) return fail("keyed.db", s);

  bool ok = writeFile(out + "/table/every.db", readAll(work + "/every.db")) &&
            writeFile(out + "/table/small.db", readAll(work + "/small.db")) &&
            writeFile(out + "/index/every.px", readAll(work + "/every.px")) &&
            writeFile(out + "/index/keyed.px", readAll(work + "/keyed.px")) &&
            writeFile(out + "/own/every.db", readAll(work + "/every.db"));
  QByteArray keyedHead = readAll(work + "/keyed.db").left(64 * 1024);
  ok = ok && writeFile(out + "/table/keyed-head.db", keyedHead);

  // Blob seeds: the pointer of small.db's first memo, then its .MB.
  auto table = host::paradox::ParadoxTable::open(work + "/small.db");
  if (!table) return fail("small.db", table.status());
  auto record = (*table)->record(0);
  if (!record) return fail("small.db", record.status());
  const QByteArray pointer = record->mid(4 + 10, 10);
  const QByteArray blobs = readAll(work + "/small.mb");
  ok = ok && writeFile(out + "/blob/small", pointer + QByteArray(1, '\0') + blobs);
  return ok;
}

// The fuzz target writes its input as DAMAGED.DB, whose table must be named
// DAMAGED for the engine to open it: a seed under another name would be
// refused at once and fuzz nothing past the name check.
bool ownSeed(const QString& work, const QString& out) {
  const QString previous = QDir::currentPath();
  QDir::setCurrent(work);
  const TableDef def{"DAMAGED.DB",
                     {{"Name", FieldType::Alpha, 20},
                      {"Day", FieldType::Date, 0},
                      {"Count", FieldType::Long, 0},
                      {"Note", FieldType::Memo, 0}},
                     1};
  host::Status s = host::createTable(work + "/DAMAGED.DB", def);
  if (!s) return fail("DAMAGED.DB", s);
  {
    host::TableCursor cursor;
    s = cursor.open("DAMAGED.DB");
    if (!s) return fail("DAMAGED.DB", s);
    (void)cursor.edit();
    for (int i = 0; i < 40; ++i) {
      (void)cursor.insertAfterRecord();
      (void)cursor.setField("Name", QString("row %1").arg(i, 2, 10, QChar('0')));
      (void)cursor.setField("Day", QDate(2020, 1, 1).addDays(i));
      (void)cursor.setField("Count", i * 7);
      (void)cursor.setField("Note", QString(i * 13, QChar('a' + i % 26)));
    }
    (void)cursor.endEdit();
    (void)cursor.close();
  }
  QDir::setCurrent(previous);
  return writeFile(out + "/own/seed.db", readAll(work + "/DAMAGED.DB"));
}

// A secondary index of FUZZ.DB on `fields` as Paradox lays one out (its
// records: the fields, the key and the table block of each row, in that
// order; its tree), `perBlock` rows to the table's blocks; `suffix` names it.
bool secondaryIndex(const QString& work, const TableDef& table, const QList<QVariantList>& rows,
                    int perBlock, const QList<int>& fields, const QString& suffix) {
  TableDef def{"FUZZ.X" + suffix, {}, 0};
  QList<int> numbers;
  for (int f : fields) {
    def.fields << table.fields[f];
    numbers << f + 1;
  }
  def.fields << table.fields[0] << host::FieldDef{"Blk Num", FieldType::Short, 0};
  numbers << 1 << int(def.fields.size());
  def.keyFields = int(def.fields.size()) - 1;
  QList<QVariantList> records;
  for (int r = 0; r < rows.size(); ++r) {
    QVariantList record;
    for (int f : fields) record << rows[r][f];
    records << (record << rows[r][0] << r / perBlock + 1);
  }
  QTemporaryDir scratch;
  host::paradox::WriteOptions options;
  host::Status s = host::paradox::writeTable(scratch.filePath("T.DB"), def, {}, options);
  if (!s) return fail("index template", s);
  options.headerTemplate = readAll(scratch.filePath("T.DB"));
  options.indexHeaderTemplate = readAll(scratch.filePath("T.PX"));
  const bool composite = suffix.startsWith('G');
  options.headerTemplate[0x04] = char(composite ? host::paradox::kIncrementingCompositeData
                                                : host::paradox::kIncrementingSecondaryData);
  options.indexHeaderTemplate[0x04] =
      char(composite ? host::paradox::kCompositeIndex : host::paradox::kSecondaryIndex);
  options.indexPath = work + "/FUZZ.Y" + suffix;
  options.fieldNumbers = numbers;
  s = host::paradox::writeTable(work + "/FUZZ.X" + suffix, def, records, options);
  return s ? true : fail("FUZZ.X", s);
}

// The SQLite extension's seeds: a keyed table with secondary indexes the
// extension searches, its files packed as the target unpacks them (see
// fuzz_sqlite_extension.cpp), and the table seeds without indexes.
bool sqliteSeeds(const QString& work, const QString& out) {
  const QString dir = work + "/sqlite";
  QDir().mkpath(dir);
  // 34-byte records, 60 to a 2 KB block.
  const TableDef def{"FUZZ.DB",
                     {{"Id", FieldType::Long, 0},
                      {"Name", FieldType::Alpha, 20},
                      {"Shelf", FieldType::Short, 0},
                      {"Weight", FieldType::Number, 0}},
                     1};
  QList<QVariantList> rows;
  for (int i = 0; i < 150; ++i)
    rows << QVariantList{i * 3, QString("item %1").arg((i * 37) % 101, 4, 10, QChar('0')),
                         (i * 7) % 13 - 4, (i % 17) * 0.5};
  host::Status s = host::paradox::writeTable(dir + "/FUZZ.DB", def, rows);
  if (!s) return fail("FUZZ.DB", s);
  if (!secondaryIndex(dir, def, rows, 60, {2}, "03") ||
      !secondaryIndex(dir, def, rows, 60, {1}, "02") ||
      !secondaryIndex(dir, def, rows, 60, {3, 2}, "G0"))
    return false;
  const auto part = [](const QByteArray& bytes) {
    QByteArray size(4, '\0');
    for (int i = 0; i < 4; ++i) size[i] = char(bytes.size() >> (8 * i));
    return size + bytes;
  };
  const QByteArray table = part(readAll(dir + "/FUZZ.DB")) + part(readAll(dir + "/FUZZ.PX"));
  bool ok = true;
  for (const char* suffix : {"03", "02", "G0"}) {
    const QByteArray index =
        part(readAll(dir + "/FUZZ.X" + suffix)) + part(readAll(dir + "/FUZZ.Y" + suffix));
    ok = ok && writeFile(out + "/sqlite/indexed-" + suffix, table + part(suffix) + index);
  }
  for (const char* name : {"every", "small"})
    ok = ok && writeFile(out + "/sqlite/" + name, part(readAll(work + "/" + name + ".db")) +
                                                      part(readAll(work + "/" + name + ".px")));
  return ok;
}

// Small pictures in the formats a graphic field may hold.
bool imageSeeds(const QString& out) {
  QImage picture(37, 23, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, x % picture.height(), 0xff336699);
  bool ok = true;
  for (const char* format : {"PNG", "BMP", "JPEG", "GIF", "XPM"}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A format without a writer here is left out of the seeds.
    if (!picture.save(&buffer, format)) continue;
    ok = ok && writeFile(out + "/image/seed." + QString(format).toLower(), bytes);
  }
  return ok;
}

// Validity checks in the early and the later layout.
bool validitySeeds(const QString& out) {
  const QList<QByteArray> seeds = fuzzValiditySeeds();
  bool ok = true;
  for (int i = 0; i < seeds.size(); ++i)
    ok = ok && writeFile(out + QStringLiteral("/validity/seed%1.val").arg(i), seeds[i]);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (const char* kind : {"table", "blob", "index", "own", "image", "validity", "dbase", "sqlite"})
    QDir().mkpath(out + "/" + kind);
  QTemporaryDir work;
  if (!paradoxSeeds(work.path(), out)) return 1;
  if (!ownSeed(work.path(), out)) return 1;
  if (!sqliteSeeds(work.path(), out)) return 1;
  if (!imageSeeds(out)) return 1;
  if (!validitySeeds(out)) return 1;
  if (!writeFile(out + "/dbase/dbase3", dbaseSeed(false)) ||
      !writeFile(out + "/dbase/foxpro", dbaseSeed(true)))
    return 1;
  return 0;
}

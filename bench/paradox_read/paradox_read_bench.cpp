// Reading every row of a Paradox table, ours against pxlib's reader on the
// same file: an encrypted table of 20,000 rows and a 20-field table of 3,988
// rows. Ours decodes every value (text into Unicode); pxlib's side reads each
// record and decodes every field with its PX_get_data_* calls, as a pxlib
// user does to see the values, and, as a second baseline, reads the records
// alone. Goal: no slower than pxlib.
//
//   bench_paradox_read [--pairs N (11)]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
extern "C" {
#include <paradox.h>
}

#include "bench/common/paired_runs.h"
#include "paradox/code_page.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"

namespace {

using host::FieldType;
namespace px = host::paradox;

host::TableDef encryptedTable() {
  return {"SECRET.DB",
          {{"Id", FieldType::Long, 0},
           {"Name", FieldType::Alpha, 30},
           {"City", FieldType::Alpha, 20},
           {"Balance", FieldType::Money, 0},
           {"Since", FieldType::Date, 0}},
          0};
}

host::TableDef wideTable() {
  host::TableDef def{"WIDE.DB", {}, 0};
  // Half of them text, which costs a reader most.
  const FieldType types[] = {FieldType::Alpha, FieldType::Long, FieldType::Alpha, FieldType::Number,
                             FieldType::Alpha, FieldType::Date, FieldType::Alpha, FieldType::Money,
                             FieldType::Alpha, FieldType::Short};
  for (int i = 0; i < 20; ++i) {
    const FieldType type = types[i % 10];
    def.fields.append(
        {QStringLiteral("Field%1").arg(i + 1), type, type == FieldType::Alpha ? 16 : 0});
  }
  return def;
}

QVariant sample(FieldType type, int row, int field) {
  switch (type) {
    case FieldType::Alpha:
      return QStringLiteral("Text %1-%2 é").arg(row).arg(field);
    case FieldType::Long:
    case FieldType::Short:
      return (row * 7 + field) % 30000;
    case FieldType::Number:
    case FieldType::Money:
      return row * 1.25 + field;
    case FieldType::Date:
      return QDate(1990, 1, 1).addDays(row % 9000);
    case FieldType::Logical:
      return row % 2 == 0;
    default:
      return QVariant();
  }
}

bool write(const QString& path, const host::TableDef& def, int rows, quint32 key) {
  px::WriteOptions options;
  options.encryptionKey = key;
  auto writer = px::TableWriter::create(path, def, options);
  if (!writer) return false;
  for (int r = 0; r < rows; ++r) {
    QVariantList row;
    for (int f = 0; f < def.fields.size(); ++f) row << sample(def.fields[f].type, r, f);
    if (!(*writer)->append(row)) return false;
  }
  return bool((*writer)->finish());
}

double readOurs(const QString& path, const QString& password, qint64* checksum) {
  QElapsedTimer timer;
  timer.start();
  host::ForeignOpenOptions options;
  options.password = password;
  auto table = px::ParadoxTable::open(path, options);
  if (!table) return -1;
  qint64 sum = 0;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) {
    auto row = (*table)->row(i);
    if (!row) return -1;
    sum += row->size();
  }
  *checksum = sum;
  return double(timer.nsecsElapsed()) / 1e6;
}

void quiet(pxdoc_t*, int, const char*, void*) {}

// With `decode` false only the records are read (and decrypted): the least
// pxlib does at all.
double readPxlib(const QString& path, bool decode, qint64* checksum) {
  QElapsedTimer timer;
  timer.start();
  pxdoc_t* doc = PX_new2(quiet, nullptr, nullptr, nullptr);
  FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
  if (!doc || !file || PX_open_fp(doc, file) < 0) return -1;
  const int fields = PX_get_num_fields(doc);
  const int records = PX_get_num_records(doc);
  std::vector<char> data(size_t(PX_get_recordsize(doc)));
  qint64 sum = 0;
  for (int r = 0; r < records; ++r) {
    if (!PX_get_record(doc, r, data.data())) return -1;
    char* p = data.data();
    for (int i = 0; decode && i < fields; ++i) {
      pxfield_t* f = PX_get_field(doc, i);
      switch (f->px_ftype) {
        case pxfAlpha: {
          char* text = nullptr;
          if (PX_get_data_alpha(doc, p, f->px_flen, &text) > 0 && text) doc->free(doc, text);
          break;
        }
        case pxfNumber:
        case pxfCurrency: {
          double d;
          PX_get_data_double(doc, p, 8, &d);
          break;
        }
        case pxfShort: {
          short s;
          PX_get_data_short(doc, p, 2, &s);
          break;
        }
        default: {
          long l;
          if (f->px_flen == 4) PX_get_data_long(doc, p, 4, &l);
          char c;
          if (f->px_flen == 1) PX_get_data_byte(doc, p, 1, &c);
        }
      }
      p += f->px_flen;
    }
    sum += fields;
  }
  PX_close(doc);
  PX_delete(doc);
  std::fclose(file);
  *checksum = sum;
  return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int pairs = 11;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--pairs") == 0) pairs = std::atoi(argv[i + 1]);
  }
  QTemporaryDir dir;
  const QString password = QStringLiteral("sesame");
  struct Case {
    const char* what;
    QString path;
    host::TableDef def;
    int rows;
    quint32 key;
    QString password;
  } cases[] = {
      {"encrypted table, 5 fields", dir.filePath("SECRET.DB"), encryptedTable(), 20000,
       px::passwordChecksum(password.toLatin1()), password},
      {"20-field table", dir.filePath("WIDE.DB"), wideTable(), 3988, 0, QString()},
  };
  for (const Case& c : cases) {
    if (!write(c.path, c.def, c.rows, c.key)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(c.path));
      return 1;
    }
    qint64 oursSum = 0, theirsSum = 0;
    const PairedRuns runs = runPairs(
        pairs, [&] { return readOurs(c.path, c.password, &oursSum); },
        [&] { return readPxlib(c.path, true, &theirsSum); });
    qint64 recordsOnly = 0;
    const PairedRuns bare = runPairs(
        pairs, [&] { return readOurs(c.path, c.password, &oursSum); },
        [&] { return readPxlib(c.path, false, &recordsOnly); });
    if (oursSum != theirsSum) {
      std::fprintf(stderr, "%s: the readers saw %lld and %lld values\n", c.what,
                   static_cast<long long>(oursSum), static_cast<long long>(theirsSum));
      return 1;
    }
    std::printf("%s, %d rows, %lld bytes\n", c.what, c.rows,
                static_cast<long long>(QFile(c.path).size()));
    printPairs(std::string("every row read: ") + c.what, "ours", "pxlib", runs, 1.0);
    printPairs(std::string("every row read: ") + c.what, "ours", "pxlib, records only", bare, 1.0);
  }
  return 0;
}

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <functional>

#include "paradox/foreign_table.h"
#include "paradox/paradox_repair.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/repair/damaged_tables.h"
#include "tests/support/file_bytes.h"

using host::paradox::RepairReport;
using host::paradox::VerifyReport;

namespace {

int checkStatus(const QString& path) {
  QProcess check;
  check.start(QStringLiteral(VARDECK_CLI), {QStringLiteral("check"), path});
  check.waitForFinished(60000);
  return check.exitCode();
}

bool hasFinding(const VerifyReport& report, const QString& text) {
  for (const auto& finding : report.findings.kept())
    if (finding.text().contains(text)) return true;
  return false;
}

QString allFindings(const VerifyReport& report) {
  QStringList lines{report.summary()};
  for (const auto& finding : report.findings.kept()) lines << finding.text();
  return lines.join('\n');
}

qint64 pointerAt(const QByteArray& table, int index) {
  return recordOffset(table, index, kPeopleRecordSize, kPeoplePerBlock) + kNotesOffset + 10;
}

struct DamageCase {
  const char* name;
  const char* fixture;  // under the shared fixtures; null for people.db of `rows` rows
  int rows;
  std::function<void(const QString& table)> damage;
  const char* finding;  // the text of one finding, its place included
  int status;           // of `vardeck check`
  // The repair: records recovered as they were, with values left blank,
  // kept apart, and lost; whole < 0 when the table cannot be repaired.
  qint64 whole, changed, keptApart, lost;
  QSet<int> blankNotes = {};  // Ids whose notes the repair leaves blank
  int oddName = 0;            // the Id whose name's "e" became a byte code page 1252 lacks
};

const DamageCase kCases[] = {
    {"wrong record count", nullptr, 400,
     [](const QString& t) { patchFile(t, [](QByteArray& b) { putLe32At(b, 0x06, 350); }); },
     "people.db: the header says it holds 350 records, but its blocks hold 400", 1, 400, 0, 0, 0},
    {"loop in the chain", nullptr, 400,
     [](const QString& t) {
       patchFile(t, [](QByteArray& b) { putLe16At(b, blockOffset(b, 3), 2); });
     },
     "people.db, block 3: it points back to block 2, which the chain reached before (a loop)", 1,
     400, 0, 0, 0},
    {"block pointing past the end", nullptr, 400,
     [](const QString& t) {
       patchFile(t, [](QByteArray& b) { putLe16At(b, blockOffset(b, 2), 900); });
     },
     "people.db, block 2: it points to block 900, past the end of the file", 1, 400, 0, 0, 0},
    {"cut inside a block", nullptr, 400,
     [](const QString& t) {
       patchFile(t, [](QByteArray& b) {
         b.truncate(recordOffset(b, 265, kPeopleRecordSize, kPeoplePerBlock) + 20);
       });
     },
     "people.db, block 4: the file ends inside this block: 75 of its 85 records are cut off", 1,
     265, 0, 0, 135},
    {"cut inside the header", nullptr, 400,
     [](const QString& t) { patchFile(t, [](QByteArray& b) { b.truncate(0x400); }); },
     "people.db: the file ends inside its header, after 1024 of its 2048 bytes", 1, 0, 0, 0, 400},
    {"cut before the field list", nullptr, 400,
     [](const QString& t) { patchFile(t, [](QByteArray& b) { b.truncate(0x40); }); }, "", 2, -1, 0,
     0, 0},
    {"stale primary index", nullptr, 600,
     [](const QString& t) {
       const QString older = QFileInfo(t).absoluteDir().filePath("older");
       QDir().mkpath(older);
       writePeople(older, 400);
       writeFile(QFileInfo(t).absoluteDir().filePath("people.px"), readFile(older + "/people.px"));
     },
     "people.px: it lists 5 data blocks, but 8 blocks hold records", 1, 600, 0, 0, 0},
    {"blob reference past the end of the .MB",
     nullptr,
     400,
     [](const QString& t) {
       const qint64 past =
           (QFileInfo(QFileInfo(t).absoluteDir().filePath("people.mb")).size() + 0x10000) &
           ~qint64(0xFFF);
       patchFile(t, [&](QByteArray& b) { putLe32At(b, pointerAt(b, 0), quint32(past) | 0xFF); });
     },
     "people.db, block 1, record 1, field Notes: people.mb is damaged: a value points outside "
     "the file",
     1,
     399,
     1,
     0,
     0,
     {1}},
    {"zeroed blob header",
     nullptr,
     400,
     [](const QString& t) {
       const quint32 at = le32At(readFile(t), pointerAt(readFile(t), 4)) & ~0xFFu;
       patchFile(QFileInfo(t).absoluteDir().filePath("people.mb"),
                 [&](QByteArray& b) { b.replace(at, 9, QByteArray(9, '\0')); });
     },
     "people.db, block 1, record 5, field Notes: people.mb is damaged: a value points to a block "
     "of type 0",
     1,
     399,
     1,
     0,
     0,
     {5}},
    {"impossible date", nullptr, 400,
     [](const QString& t) {
       patchFile(t, [](QByteArray& b) {
         b.replace(recordOffset(b, 4, kPeopleRecordSize, kPeoplePerBlock) + kBornOffset, 4,
                   QByteArray("\x80\x98\x96\x7F", 4));  // day 9999999
       });
     },
     "people.db, block 1, record 5, field Born: it holds an impossible date (day 9999999)", 1, 399,
     1, 0, 0},
    {"text the code page lacks",
     nullptr,
     400,
     [](const QString& t) {
       patchFile(t, [](QByteArray& b) {
         b[recordOffset(b, 2, kPeopleRecordSize, kPeoplePerBlock) + 4 + 1] = '\x81';
       });
     },
     "people.db, block 1, record 3, field Name: its text holds bytes that code page 1252 does "
     "not have",
     1,
     399,
     1,
     0,
     0,
     {},
     3},
    {"records out of key order", nullptr, 400,
     [](const QString& t) {
       patchFile(t, [](QByteArray& b) {
         const qint64 first = recordOffset(b, 0, kPeopleRecordSize, kPeoplePerBlock);
         const QByteArray one = b.mid(first, kPeopleRecordSize);
         b.replace(first, kPeopleRecordSize, b.mid(first + kPeopleRecordSize, kPeopleRecordSize));
         b.replace(first + kPeopleRecordSize, kPeopleRecordSize, one);
       });
     },
     "people.db, block 1, record 2: its key sorts before the previous record's", 1, 400, 0, 0, 0},
    {"repeated key", nullptr, 400,
     [](const QString& t) {
       patchFile(t, [](QByteArray& b) {
         const qint64 first = recordOffset(b, 0, kPeopleRecordSize, kPeoplePerBlock);
         b.replace(first + kPeopleRecordSize, 4, b.mid(first, 4));
       });
     },
     "people.db, block 1, record 2: its key repeats the previous record's", 1, 399, 0, 1, 0},
    {"loop in a real table's chain", "geog/County.DB", 0,
     [](const QString& t) {
       patchFile(t, [](QByteArray& b) { putLe16At(b, blockOffset(b, 3), 1); });
     },
     "County.DB, block 3: it points back to block 1, which the chain reached before (a loop)", 1,
     3218, 0, 0, 0},
    {"wrong record count of a real table with blobs", "db/CUSTOMER.DB", 0,
     [](const QString& t) { patchFile(t, [](QByteArray& b) { putLe32At(b, 0x06, 15); }); },
     "CUSTOMER.DB: the header says it holds 15 records, but its blocks hold 20", 1, 20, 0, 0, 0},
    {"wrong record count of a 3.0 table with validity checks", "mtdemo/CUSTOMER.DB", 0,
     [](const QString& t) { patchFile(t, [](QByteArray& b) { putLe32At(b, 0x06, 30); }); },
     "CUSTOMER.DB: the header says it holds 30 records, but its blocks hold 28", 1, 28, 0, 0, 2},
    {"secondary index out of date", "db/CUSTOMER.DB", 0,
     [](const QString& t) {
       const int city = fieldOffset(t, "City");
       ASSERT_GE(city, 0);
       patchFile(t, [&](QByteArray& b) { b[headerSize(b) + 6 + city] = 'Q'; });
     },
     "CUSTOMER.X06: 1 of the table's records is missing from it", 1, 20, 0, 0, 0},
};

// What pxlib reads of a repaired people.db: Ids ascending, each row's
// name and notes as written, but for notes the repair left blank.
void expectPeopleAsWritten(const QString& path, const DamageCase& c, const RepairReport& report) {
  auto px = PxTable::open(path, QFileInfo(path).absoluteDir().filePath("people.mb"));
  ASSERT_TRUE(px) << "pxlib cannot open " << path.toStdString();
  EXPECT_EQ(px->records(), report.whole + report.changed);
  int previous = 0;
  for (int r = 0; r < px->records(); ++r) {
    const int id = px->value(r, 0).toInt();
    EXPECT_GT(id, previous) << "row " << r;
    previous = id;
    const QString name = QString(id == c.oddName ? "p?rson %1" : "person %1").arg(id);
    EXPECT_EQ(px->value(r, 1).toByteArray(), name.toLatin1());
    const QByteArray notes = c.blankNotes.contains(id) ? QByteArray() : peopleNotes(id);
    EXPECT_EQ(px->value(r, 3).toByteArray(), notes) << "Id " << id;
  }
}

}  // namespace

class DamagedTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTable, IsFoundByVerifyAndRecoveredByRepair) {
  const DamageCase& c = GetParam();
  if (c.fixture) SKIP_WITHOUT_FIXTURES();
  QTemporaryDir dir;
  const QString table = c.fixture ? copyTableFamily(paradoxFixture(c.fixture), dir.path())
                                  : writePeople(dir.path(), c.rows);
  ASSERT_FALSE(table.isEmpty());
  ASSERT_TRUE(host::paradox::verifyTable(table).sound())
      << allFindings(host::paradox::verifyTable(table)).toStdString();
  c.damage(table);
  const QByteArray damagedBytes = readFile(table);

  const VerifyReport verified = host::paradox::verifyTable(table);
  EXPECT_FALSE(verified.sound());
  EXPECT_EQ(verified.readable, c.status != 2);
  if (*c.finding) {
    EXPECT_TRUE(hasFinding(verified, c.finding)) << allFindings(verified).toStdString();
  }
  EXPECT_EQ(checkStatus(table), c.status);

  const QString out = dir.filePath("repaired");
  QDir().mkpath(out);
  host::paradox::RepairOptions options;
  options.output = out;
  auto repaired = host::paradox::repairTable(table, options);
  EXPECT_EQ(readFile(table), damagedBytes) << "the damaged table was written to";
  if (c.whole < 0) {
    EXPECT_FALSE(repaired);
    EXPECT_TRUE(QDir(out).isEmpty());
    return;
  }
  ASSERT_TRUE(repaired) << repaired.status().message().toStdString();
  EXPECT_EQ(repaired->whole, c.whole) << repaired->lines.join('\n').toStdString();
  EXPECT_EQ(repaired->changed, c.changed);
  EXPECT_EQ(repaired->keptApartCount, c.keptApart);
  EXPECT_EQ(repaired->lost, c.lost) << repaired->lines.join('\n').toStdString();
  const VerifyReport again = host::paradox::verifyTable(repaired->output);
  EXPECT_TRUE(again.sound()) << allFindings(again).toStdString();
  if (const QString index = host::paradox::familyFile(repaired->output, "PX"); !index.isEmpty()) {
    QString why;
    EXPECT_TRUE(pxlibReadsPrimaryIndex(index, nullptr, &why)) << why.toStdString();
  }
  // The repaired table keeps the family the damaged one had, and its level.
  for (const QString& file : verified.checked)
    EXPECT_TRUE(again.checked.contains(file)) << file.toStdString();
  EXPECT_EQ(readFile(repaired->output).mid(0x39, 1), damagedBytes.mid(0x39, 1));
  if (c.fixture) {
    const QString blobs = host::paradox::familyFile(repaired->output, "MB");
    auto px = PxTable::open(repaired->output, blobs);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->records(), c.whole + c.changed);
  } else {
    expectPeopleAsWritten(repaired->output, c, *repaired);
  }
  if (c.keptApart > 0) {
    auto apart = PxTable::open(repaired->keptApart);
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->records(), c.keptApart);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTable, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(RepairRegressions, EveryTableTheFuzzTargetsKeptVerifiesAndRepairsToASoundTable) {
  const QDir dir(QStringLiteral(VARDECK_FUZZ_REGRESSIONS));
  for (const QFileInfo& file : dir.entryInfoList({"table-*"}, QDir::Files)) {
    SCOPED_TRACE(file.fileName().toStdString());
    QTemporaryDir work;
    const QString table = work.filePath("t.db");
    writeFile(table, readFile(file.filePath()));
    (void)host::paradox::verifyTable(table);
    host::paradox::RepairOptions options;
    options.output = work.filePath("repaired.db");
    auto repaired = host::paradox::repairTable(table, options);
    if (!repaired) continue;
    const VerifyReport again = host::paradox::verifyTable(repaired->output);
    EXPECT_TRUE(again.sound()) << allFindings(again).toStdString();
  }
}

// Passes reads on, counting those of the data blocks (past the header).
class CountedReads : public host::paradox::ByteSource {
 public:
  CountedReads(std::unique_ptr<host::paradox::ByteSource> inner, qint64 headerSize)
      : m_inner(std::move(inner)), m_headerSize(headerSize) {}
  qint64 size() const override { return m_inner->size(); }
  bool read(qint64 offset, char* buffer, qint64 length) override {
    if (offset >= m_headerSize) ++blockReads;
    return m_inner->read(offset, buffer, length);
  }
  int blockReads = 0;

 private:
  std::unique_ptr<host::paradox::ByteSource> m_inner;
  qint64 m_headerSize;
};

TEST(SoundTable, IsVerifiedWithOneReadOfEachBlock) {
  QTemporaryDir dir;
  const QString table = writePeople(dir.path(), 400);
  ASSERT_FALSE(table.isEmpty());
  auto sources = host::paradox::openTableSources(table);
  ASSERT_TRUE(sources);
  const QByteArray bytes = readFile(table);
  auto counted = std::make_unique<CountedReads>(std::move(sources->table),
                                                quint8(bytes[2]) | quint8(bytes[3]) << 8);
  CountedReads& reads = *counted;
  sources->table = std::move(counted);
  const VerifyReport report = host::paradox::verifyTable(*sources);
  EXPECT_TRUE(report.sound()) << allFindings(report).toStdString();
  EXPECT_GT(report.blocks, 4);
  EXPECT_EQ(reads.blockReads, report.blocks);
}

// A sound table's records come back as they are stored, whatever garbage
// lies past an Alpha value's end (zeroed, as the writer writes text).
TEST(SoundTable, IsRepairedIntoItsOwnBytes) {
  QTemporaryDir dir;
  const QString table = dir.filePath("sound.db");
  const host::TableDef def{"sound.db",
                           {{"Id", host::FieldType::Long, 0},
                            {"Name", host::FieldType::Alpha, 12},
                            {"Born", host::FieldType::Date, 0},
                            {"Paid", host::FieldType::Money, 0},
                            {"Member", host::FieldType::Logical, 0}},
                           1};
  QList<QVariantList> rows;
  for (int i = 1; i <= 900; ++i)
    rows << QVariantList{i, QString("name %1").arg(i), QDate(1950, 1, 1).addDays(i), i / 4.0,
                         i % 2 == 0};
  ASSERT_TRUE(host::paradox::writeTable(table, def, rows));
  const QByteArray written = readFile(table);
  const int headerSize = quint8(written[2]) | quint8(written[3]) << 8;
  const int blockSize = quint8(written[5]) * 1024;
  const qint64 tail = headerSize + 6 + 4 + 11;  // the first record's Name, past "name 1"
  patchFile(table, [&](QByteArray& b) { b[tail] = 'x'; });
  ASSERT_TRUE(host::paradox::verifyTable(table).sound());

  host::paradox::RepairOptions options;
  options.output = dir.filePath("out.db");
  auto repaired = host::paradox::repairTable(table, options);
  ASSERT_TRUE(repaired) << repaired.status().message().toStdString();
  EXPECT_EQ(repaired->whole, 900);
  EXPECT_EQ(repaired->lines, QStringList{"records 1-900: recovered whole"});
  EXPECT_EQ(readFile(options.output), written) << "the same header, blocks and records";
  EXPECT_EQ(readFile(dir.filePath("out.px")), readFile(dir.filePath("sound.px")));
  EXPECT_GT(written.size(), headerSize + 4 * blockSize);
}

TEST(ProtectedTable, IsVerifiedAndRepairedWithItsPasswordAndStaysProtected) {
  QTemporaryDir dir;
  const QString table = dir.filePath("secret.db");
  QList<QPair<int, QByteArray>> rows;
  for (int i = 1; i <= 300; ++i) rows.append({i, QByteArray("name ") + QByteArray::number(i)});
  ASSERT_TRUE(writePxlibTable(table, rows, "hush"));
  patchFile(table, [](QByteArray& b) { putLe32At(b, 0x06, 250); });

  EXPECT_FALSE(host::paradox::verifyTable(table).readable);
  host::paradox::VerifyOptions withPassword;
  withPassword.password = "hush";
  const VerifyReport verified = host::paradox::verifyTable(table, withPassword);
  EXPECT_TRUE(hasFinding(verified, "the header says it holds 250 records, but its blocks hold 300"))
      << allFindings(verified).toStdString();

  host::paradox::RepairOptions options;
  options.output = dir.filePath("repaired.db");
  EXPECT_FALSE(host::paradox::repairTable(table, options));
  options.password = "hush";
  auto repaired = host::paradox::repairTable(table, options);
  ASSERT_TRUE(repaired) << repaired.status().message().toStdString();
  EXPECT_EQ(repaired->whole, 300);
  EXPECT_EQ(host::ForeignTable::open(options.output).status().code(), host::Status::Code::Refused);
  auto reopened = host::ForeignTable::open(options.output, {0, "hush"});
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->row(299).value().value(1).toString(), "name 300");
  auto px = PxTable::open(options.output);
  ASSERT_TRUE(px);
  EXPECT_EQ(px->records(), 300);
  EXPECT_EQ(px->value(0, 1).toByteArray(), "name 1");
}

// Blobs that would take the repaired table's blob file past what it can hold
// (a memo bomb: many records pointing at one large value) are left out and
// named; every record is still recovered. The limit is asked small here, as
// a test cannot write the gigabytes the format allows.
TEST(RepairRegressions, BlobsPastTheBlobFilesLimitAreLeftOutAndNamed) {
  QTemporaryDir dir;
  const QString table = writePeople(dir.path(), 100);
  host::paradox::RepairOptions options;
  options.output = dir.filePath("repaired.db");
  // The blob file's header block and ten values: of the 25 notes long
  // enough for the blob file, 15 find no room; the 25 short ones stay in
  // their records.
  options.mostBlobBytes = 11 * 4096;
  auto repaired = host::paradox::repairTable(table, options);
  ASSERT_TRUE(repaired) << repaired.status().message().toStdString();
  EXPECT_EQ(repaired->lost, 0);
  EXPECT_EQ(repaired->whole + repaired->changed, 100);
  EXPECT_EQ(repaired->changed, 15) << repaired->lines.join('\n').toStdString();
  EXPECT_TRUE(repaired->lines.join('\n').contains(
      "Notes left out: the repaired table's blob file would exceed its limit"))
      << repaired->lines.join('\n').toStdString();
  EXPECT_TRUE(host::paradox::verifyTable(options.output).sound());
  auto reopened = host::ForeignTable::open(options.output);
  ASSERT_TRUE(reopened);
  int kept = 0;
  for (qint64 i = 0; i < (*reopened)->rowCount(); ++i) {
    const QVariant notes = (*reopened)->row(i).value().value(3);
    if (notes.isNull()) continue;
    ++kept;
    EXPECT_EQ(notes.toString().toLatin1(), peopleNotes(int(i) + 1));
  }
  EXPECT_EQ(kept, 35);
}

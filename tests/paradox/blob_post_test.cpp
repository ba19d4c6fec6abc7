// Posts whose memos and graphics live in the .MB are written in place, the
// .MB's blocks journalled with the table's, and read back alike by pxlib
// and our reader; an interrupted one is undone; what cannot be done so is
// rewritten whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "paradox/paradox_crypt.h"
#include "paradox/paradox_format.h"
#include "paradox/paradox_post.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_verify.h"
#include "paradox/paradox_writer.h"
#include "paradox/block_journal.h"
#include "tests/paradox/paradox_test_support.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/support/file_bytes.h"

namespace {

using host::FieldType;
using host::Status;
namespace px = host::paradox;
using Kind = px::RowChange::Kind;

const host::TableDef kNotes{"NOTES.DB",
                            {{"Id", FieldType::Long, 0},
                             {"Notes", FieldType::Memo, 10},
                             {"Picture", FieldType::Graphic, 10}},
                            1};
constexpr int kBlock = 4096;

QString memo(int id, int length) {
  const QString part = QStringLiteral("memo %1 ").arg(id);
  return part.repeated(length / part.size() + 1).left(length);
}

QByteArray image(int id, int length) { return QByteArray(length, char('a' + id % 26)); }

// Ids 0, 10, 20 ...: every third row a memo in the .MB, every fifth a graphic.
QList<QVariantList> rowsFor(int count) {
  QList<QVariantList> rows;
  for (int i = 0; i < count; ++i) {
    const int id = i * 10;
    rows << QVariantList{id, i % 3 == 0 ? QVariant(memo(id, 100 + i)) : QVariant("short"),
                         i % 5 == 0 ? QVariant(image(id, 50 + i)) : QVariant()};
  }
  return rows;
}

ino_t inodeOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QList<QVariantList> rowsOf(const QString& path) {
  QList<QVariantList> rows;
  auto table = px::ParadoxTable::open(path);
  EXPECT_TRUE(table) << table.status().message().toStdString();
  if (!table) return rows;
  for (qint64 i = 0; i < (*table)->rowCount(); ++i) {
    auto row = (*table)->row(i);
    EXPECT_TRUE(row) << row.status().message().toStdString();
    rows << (row ? *row : QVariantList());
  }
  return rows;
}

bool isNull(const QVariant& v) {
  return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// Our reader and pxlib read `expected`, blobs too; the table verifies sound.
void expectReads(const QString& path, const QList<QVariantList>& expected) {
  const QList<QVariantList> ours = rowsOf(path);
  ASSERT_EQ(ours.size(), expected.size());
  for (int i = 0; i < ours.size(); ++i) {
    for (int f = 0; f < 3; ++f) {
      if (isNull(expected[i][f])) {
        EXPECT_TRUE(isNull(ours[i][f])) << "row " << i << " field " << f;
      } else {
        EXPECT_EQ(ours[i][f], expected[i][f]) << "row " << i << " field " << f;
      }
    }
  }
  const QString dir = QFileInfo(path).absolutePath();
  auto pxlib = PxTable::open(path, dir + "/NOTES.MB");
  ASSERT_TRUE(pxlib);
  ASSERT_EQ(pxlib->records(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pxlib->value(i, 0).toInt(), expected[i][0].toInt()) << "row " << i;
    EXPECT_EQ(pxlib->value(i, 1).toByteArray(), expected[i][1].toString().toLatin1())
        << "row " << i;
    EXPECT_EQ(pxlib->value(i, 2).toByteArray(), expected[i][2].toByteArray()) << "row " << i;
  }
  const px::VerifyReport report = px::verifyTable(path);
  EXPECT_TRUE(report.sound()) << report.summary().toStdString();
}

px::RowChange change(Kind kind, qint64 row, const QVariantList& values = {}) {
  px::RowChange c;
  c.kind = kind;
  c.row = row;
  c.values = values;
  return c;
}

QList<QVariantList> applied(QList<QVariantList> rows, const px::RowChange& c) {
  if (c.kind == Kind::Update) rows[c.row] = c.values;
  if (c.kind == Kind::Insert) rows << c.values;
  if (c.kind == Kind::Delete) rows.removeAt(c.row);
  std::stable_sort(rows.begin(), rows.end(), [](const QVariantList& a, const QVariantList& b) {
    return a[0].toInt() < b[0].toInt();
  });
  return rows;
}

QVariantList with(QVariantList row, int field, const QVariant& value) {
  row[field] = value;
  return row;
}

TEST(BlobPost, BlobsThatNeedTheBlobFileAreWrittenInPlace) {
  // 120 rows, two blocks, the second with room; row 0 has a memo of 100
  // bytes and a graphic in the .MB, row 1 a short memo, row 3 a memo of 103
  // bytes.
  const QList<QVariantList> rows = rowsFor(120);
  const struct {
    const char* name;
    px::RowChange change;
    int grownBlocks;  // of the .MB
  } cases[] = {
      {"a memo grown past its leader", change(Kind::Update, 1, with(rows[1], 1, memo(10, 500))), 1},
      {"a memo in the blob file grown past its block",
       change(Kind::Update, 3, with(rows[3], 1, memo(30, 10000))), 3},
      {"a memo in the blob file changed within its block",
       change(Kind::Update, 3, with(rows[3], 1, memo(31, 4000))), 0},
      {"a memo shrunk into its leader", change(Kind::Update, 3, with(rows[3], 1, "tiny")), 0},
      {"a memo taken away", change(Kind::Update, 3, with(rows[3], 1, QVariant())), 0},
      {"a graphic replaced", change(Kind::Update, 0, with(rows[0], 2, image(1, 9000))), 3},
      {"a graphic given to a row", change(Kind::Update, 1, with(rows[1], 2, image(2, 70))), 1},
      {"a row with blobs taken", change(Kind::Delete, 0), 0},
      {"a row with blobs added", change(Kind::Insert, -1, {1195, memo(15, 6000), image(15, 300)}),
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("NOTES.DB"), mb = dir.filePath("NOTES.MB");
    ASSERT_TRUE(px::writeTable(path, kNotes, rows));
    const ino_t table = inodeOf(path), blobs = inodeOf(mb);
    const qint64 size = QFileInfo(mb).size();
    const Status posted = px::postChange(path, {}, c.change);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    EXPECT_EQ(inodeOf(path), table) << "written in place";
    EXPECT_EQ(inodeOf(mb), blobs);
    EXPECT_EQ(QFileInfo(mb).size(), size + c.grownBlocks * kBlock);
    expectReads(path, applied(rows, c.change));
  }
}

TEST(BlobPost, AValueGivenUpIsMarkedFreeAndItsBlocksServeTheNextValueThatFits) {
  QList<QVariantList> rows = rowsFor(20);
  QTemporaryDir dir;
  const QString path = dir.filePath("NOTES.DB"), mb = dir.filePath("NOTES.MB");
  ASSERT_TRUE(px::writeTable(path, kNotes, rows));
  // Row 3's memo of 103 bytes: a block of its own, where the pointer says.
  auto offsetOf = [&](int row) {
    auto table = px::ParadoxTable::open(path);
    const QByteArray record = (*table)->record(row).value();
    return qint64(px::le32(record.constData() + 4 + 20 - 10) & 0xFFFFFF00u);
  };
  const qint64 was = offsetOf(3);
  const px::RowChange grown = change(Kind::Update, 3, with(rows[3], 1, memo(3, 9000)));
  ASSERT_TRUE(px::postChange(path, {}, grown));
  rows = applied(rows, grown);
  const QByteArray bytes = readFile(mb);
  EXPECT_EQ(bytes[was], char(4)) << "its old block is free";
  EXPECT_EQ(px::le16(bytes.constData() + was + 1), 1) << "of one block";
  EXPECT_EQ(offsetOf(3), bytes.size() - 3 * kBlock) << "the value grew into new blocks";
  // A smaller value takes the blocks the post gives up: the file keeps its size.
  const px::RowChange smaller = change(Kind::Update, 3, with(rows[3], 1, memo(4, 7000)));
  ASSERT_TRUE(px::postChange(path, {}, smaller));
  rows = applied(rows, smaller);
  EXPECT_EQ(readFile(mb).size(), bytes.size());
  EXPECT_EQ(offsetOf(3), bytes.size() - 3 * kBlock);
  expectReads(path, rows);
}

// Every file of the table's family, by name, with its bytes.
QMap<QString, QByteArray> family(const QString& dir) {
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(dir).entryList({"NOTES.*"}, QDir::Files))
    files[name] = readFile(dir + "/" + name);
  return files;
}

TEST(BlobPost, APostInterruptedAtAnyStepIsUndoneWithTheBlobFileCutBack) {
  using Step = px::WriteStep;
  const QList<QVariantList> rows = rowsFor(120);
  // Row 3's memo moves to new blocks at the end; its old block is freed.
  const px::RowChange grown = change(Kind::Update, 3, with(rows[3], 1, memo(3, 9000)));
  for (Step step : {Step::JournalHalfWritten, Step::JournalMade, Step::FirstRangeHalfWritten,
                    Step::RangesWritten}) {
    SCOPED_TRACE(int(step));
    QTemporaryDir dir;
    const QString path = dir.filePath("NOTES.DB");
    ASSERT_TRUE(px::writeTable(path, kNotes, rows));
    const QMap<QString, QByteArray> before = family(dir.path());
    px::setWriteStepHook(
        [&](Step now) { return now == step ? px::StepAnswer::Stop : px::StepAnswer::GoOn; });
    const Status posted = px::postChange(path, {}, grown);
    px::setWriteStepHook({});
    ASSERT_FALSE(posted);
    if (step == Step::RangesWritten) {
      EXPECT_GT(readFile(dir.filePath("NOTES.MB")).size(), before["NOTES.MB"].size());
    }
    auto recovered = px::recoverInterruptedPost(path);
    ASSERT_TRUE(recovered) << recovered.status().message().toStdString();
    EXPECT_EQ(family(dir.path()), before);
    expectReads(path, rows);
  }
}

TEST(BlobPost, AWriteThatFailsPutsTheBlobFileBackToo) {
  const QList<QVariantList> rows = rowsFor(30);
  QTemporaryDir dir;
  const QString path = dir.filePath("NOTES.DB");
  ASSERT_TRUE(px::writeTable(path, kNotes, rows));
  const QMap<QString, QByteArray> before = family(dir.path());
  px::setWriteStepHook([](px::WriteStep step) {
    return step == px::WriteStep::RangesWritten ? px::StepAnswer::Fail : px::StepAnswer::GoOn;
  });
  const Status posted =
      px::postChange(path, {}, change(Kind::Insert, -1, {1195, memo(15, 6000), image(15, 300)}));
  px::setWriteStepHook({});
  EXPECT_EQ(posted.code(), Status::Code::IoError) << posted.message().toStdString();
  EXPECT_EQ(family(dir.path()), before);
}

TEST(BlobPost, ABlobFileOfALayoutAPostDoesNotKnowIsRewrittenWhole) {
  const struct {
    const char* name;
    qint64 at;
    char byte;
  } cases[] = {{"blocks of another size", 0x0C, 0x20}, {"a header of another type", 0, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<QVariantList> rows = rowsFor(30);
    QTemporaryDir dir;
    const QString path = dir.filePath("NOTES.DB"), mb = dir.filePath("NOTES.MB");
    ASSERT_TRUE(px::writeTable(path, kNotes, rows));
    QByteArray bytes = readFile(mb);
    bytes[c.at] = c.byte;
    writeFile(mb, bytes);
    const ino_t table = inodeOf(path);
    const px::RowChange grown = change(Kind::Update, 1, with(rows[1], 1, memo(10, 500)));
    const Status posted = px::postChange(path, {}, grown);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    EXPECT_NE(inodeOf(path), table);
    EXPECT_EQ(rowsOf(path), applied(rows, grown));
  }
}

TEST(BlobPost, AnEncryptedTablesBlobFileIsChangedInPlace) {
  QList<QVariantList> rows = rowsFor(30);
  QTemporaryDir dir;
  const QString path = dir.filePath("NOTES.DB"), mb = dir.filePath("NOTES.MB");
  px::WriteOptions written;
  written.encryptionKey = px::passwordChecksum("Geheim7");
  ASSERT_TRUE(px::writeTable(path, kNotes, rows, written));
  host::ForeignOpenOptions options;
  options.password = "Geheim7";
  const ino_t table = inodeOf(path);
  const qint64 size = QFileInfo(mb).size();
  for (const px::RowChange& c : {change(Kind::Update, 3, with(rows[3], 1, memo(3, 5000))),
                                 change(Kind::Update, 1, with(rows[1], 2, image(1, 900)))}) {
    const Status posted = px::postChange(path, options, c);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    rows = applied(rows, c);
  }
  EXPECT_EQ(inodeOf(path), table);
  EXPECT_EQ(QFileInfo(mb).size(), size + 3 * kBlock);
  auto ours = px::ParadoxTable::open(path, options);
  ASSERT_TRUE(ours);
  for (int i = 0; i < rows.size(); ++i) {
    const QVariantList row = (*ours)->row(i).value();
    EXPECT_EQ(row[1].toString(), rows[i][1].toString()) << "row " << i;
    EXPECT_EQ(row[2].toByteArray(), rows[i][2].toByteArray()) << "row " << i;
  }
  auto pxlib = PxTable::open(path, mb);
  ASSERT_TRUE(pxlib);
  for (int i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(pxlib->value(i, 1).toByteArray(), rows[i][1].toString().toLatin1()) << "row " << i;
    EXPECT_EQ(pxlib->value(i, 2).toByteArray(), rows[i][2].toByteArray()) << "row " << i;
  }
}

// Copies the fixture table `relative` and every file of its family.
QString copyFamily(const QString& relative, const QString& dir) {
  const QFileInfo table(fixturesDir() + "/paradox/" + relative);
  for (const QFileInfo& file : table.absoluteDir().entryInfoList(QDir::Files)) {
    if (file.completeBaseName() == table.completeBaseName()) {
      EXPECT_TRUE(QFile::copy(file.absoluteFilePath(), dir + "/" + file.fileName()));
    }
  }
  return dir + "/" + table.fileName();
}

// Where a record keeps its first memo field.
struct MemoPlace {
  int field = -1;
  int offset = 0;
  int size = 0;
};

MemoPlace memoPlace(const px::Header& header) {
  MemoPlace place;
  for (int i = 0; i < header.fields.size() && place.field < 0; ++i) {
    if (header.fields[i].type == 0x0C) {
      place.field = i;
      place.size = header.fields[i].size;
    } else {
      place.offset += header.fields[i].size;
    }
  }
  return place;
}

// The block offset and slot a record's memo points to.
quint32 pointerOf(const QString& path, int row, const MemoPlace& place) {
  auto table = px::ParadoxTable::open(path);
  const QByteArray record = (*table)->record(row).value();
  return px::le32(record.constData() + place.offset + place.size - 10);
}

TEST(BlobPost, AMemoInABlockSharedBySmallValuesIsGivenUpAndTheOthersKept) {
  SKIP_WITHOUT_FIXTURES();
  // CUSTOMER keeps its longer memos in blocks shared by several values.
  const struct {
    const char* name;
    QString memo;
    bool shared;  // the new value in the old one's block
  } cases[] = {{"shortened into its leader", QStringLiteral("short"), false},
               {"replaced by another small value", QString("another note ").repeated(20), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = copyFamily("db/CUSTOMER.DB", dir.path());
    MemoPlace place;
    int row = -1;
    {
      auto opened = px::ParadoxTable::open(path);
      ASSERT_TRUE(opened);
      place = memoPlace((*opened)->header());
      ASSERT_GE(place.field, 0);
      // The first row whose memo lives in a shared block.
      for (qint64 i = 0; i < (*opened)->rowCount() && row < 0; ++i) {
        const QByteArray record = (*opened)->record(i).value();
        const char* pointer = record.constData() + place.offset + place.size - 10;
        if (px::le32(pointer + 4) > quint32(place.size - 10) && (px::le32(pointer) & 0xFF) != 0xFF)
          row = int(i);
      }
    }
    ASSERT_GE(row, 0);
    const quint32 was = pointerOf(path, row, place);
    QList<QVariantList> expected = rowsOf(path);
    const ino_t table = inodeOf(path);
    const qint64 mbSize = QFileInfo(dir.filePath("CUSTOMER.MB")).size();
    const px::RowChange changed =
        change(Kind::Update, row, with(expected[row], place.field, c.memo));
    const Status posted = px::postChange(path, {}, changed);
    ASSERT_TRUE(posted) << posted.message().toStdString();
    expected[row] = changed.values;
    EXPECT_EQ(inodeOf(path), table);
    EXPECT_EQ(QFileInfo(dir.filePath("CUSTOMER.MB")).size(), mbSize);
    if (c.shared) {
      const quint32 now = pointerOf(path, row, place);
      EXPECT_EQ(now & 0xFFFFFF00u, was & 0xFFFFFF00u);
      EXPECT_NE(now & 0xFF, 0xFFu);
    }
    EXPECT_EQ(rowsOf(path), expected);
    auto pxlib = PxTable::open(path, dir.filePath("CUSTOMER.MB"));
    ASSERT_TRUE(pxlib);
    for (int i = 0; i < expected.size(); ++i)
      EXPECT_EQ(QString::fromLatin1(pxlib->value(i, place.field).toByteArray()),
                expected[i][place.field].toString())
          << "row " << i;
  }
}

}  // namespace

// A restructure keeps what the user did not change: stored text, the code
// page, the level, every type, the password, the secondary indexes and the
// validity checks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>

#include "host/messages/recording_messages.h"
#include "host/windows/field_list_editor.h"
#include "host/windows/restructure_dialog.h"
#include "paradox/byte_source.h"
#include "paradox/paradox_crypt.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "paradox/src/primary_index.h"
#include "tests/paradox/pxlib_oracle.h"
#include "tests/support/file_bytes.h"
#include "tests/windows/window_test_support.h"

namespace {

using host::EditedField;
using host::FieldType;
using host::ForeignOpenOptions;
namespace px = host::paradox;

class RestructureFidelityTest : public WindowTest {};

std::unique_ptr<px::ParadoxTable> openParadox(const QString& path,
                                              const ForeignOpenOptions& options = {}) {
  auto table = px::ParadoxTable::open(path, options);
  EXPECT_TRUE(table) << table.status().message().toStdString();
  return table ? std::move(table).value() : nullptr;
}

// Every record's stored bytes and every value's stored text, for a
// comparison of bytes.
struct Stored {
  QList<QByteArray> names;
  QList<QVariantList> rows;
};

Stored storedOf(const QString& path, const ForeignOpenOptions& options = {}) {
  Stored stored;
  auto table = openParadox(path, options);
  if (!table) return stored;
  for (const px::RawField& f : table->header().fields) stored.names << f.name;
  for (qint64 i = 0; i < table->rowCount(); ++i) stored.rows << table->storedRow(i).value();
  return stored;
}

// Opens the dialog as a table window showing the table with `options`
// would, lets `edit` change the fields, and saves.
bool restructure(const QString& path, const ForeignOpenOptions& options,
                 const std::function<void(QList<EditedField>&)>& edit,
                 host::RecordingMessages& messages) {
  auto* dialog = host::RestructureDialog::open(path, options);
  if (!dialog) return false;
  QList<EditedField> fields = dialog->editor()->fields();
  edit(fields);
  dialog->editor()->setFields(fields);
  const bool saved = dialog->save();
  if (!saved) ADD_FAILURE() << messages.texts("stop").join("; ").toStdString();
  dialog->close();
  return saved;
}

void unchanged(QList<EditedField>&) {}
void addField(QList<EditedField>& fields) {
  fields.append({{QStringLiteral("Added"), FieldType::Alpha, 8}, -1, false});
}

void setCodePageInHeader(const QString& path, int codePage) {
  QByteArray bytes = readFile(path);
  bytes[0x6A] = char(codePage);
  bytes[0x6B] = char(codePage >> 8);
  writeFile(path, bytes);
}

host::TableDef cyrillicTable(const QString& name) {
  return {name,
          {{QString::fromUtf8("Номер"), FieldType::Long, 0},
           {QString::fromUtf8("Получено"), FieldType::Alpha, 30},
           {QString::fromUtf8("Заметка"), FieldType::Memo, 10}},
          1};
}

QList<QVariantList> cyrillicRows() {
  return {
      {1, QString::fromUtf8("Получено вчера"), QString::fromUtf8("Длинная заметка ").repeated(20)},
      {2, QString::fromUtf8("Ёлка и щётка"), QString::fromUtf8("коротко")},
      {3, QVariant(), QVariant()}};
}

TEST_F(RestructureFidelityTest, TextKeepsItsBytesInTheCodePageItIsShownIn) {
  // A header that names no code page, and one that names the wrong one.
  const struct {
    const char* name;
    int written;
    int inHeader;
  } cases[] = {{"CP866, no code page named", 866, 0}, {"CP1251, header says 936", 1251, 936}};
  for (const auto& c : cases) {
    for (auto edit : {unchanged, addField}) {
      SCOPED_TRACE(c.name);
      TempWorkDir work(TempWorkDir::Contents::Empty);
      const QString path = work.file("ORDERS.DB");
      px::WriteOptions options;
      options.codePage = c.written;
      ASSERT_TRUE(px::writeTable(path, cyrillicTable("ORDERS.DB"), cyrillicRows(), options));
      setCodePageInHeader(path, c.inHeader);
      const Stored before = storedOf(path);
      ForeignOpenOptions shown;
      shown.codePage = c.written;
      ASSERT_TRUE(restructure(path, shown, edit, messages));

      const Stored after = storedOf(path);
      ASSERT_EQ(after.rows.size(), before.rows.size());
      for (int i = 0; i < before.names.size(); ++i) EXPECT_EQ(after.names[i], before.names[i]);
      for (int r = 0; r < before.rows.size(); ++r) {
        EXPECT_EQ(after.rows[r].mid(0, before.rows[r].size()), before.rows[r]) << "row " << r;
      }
      // The header now says which code page the text is in.
      auto reread = openParadox(path);
      ASSERT_TRUE(reread);
      EXPECT_EQ(reread->header().codePage, c.written);
      EXPECT_EQ(reread->row(0).value()[1].toString(), QString::fromUtf8("Получено вчера"));
      auto pxlib = PxTable::open(path);
      ASSERT_TRUE(pxlib);
      EXPECT_EQ(pxlib->fields()[1].name, before.names[1]);
      EXPECT_EQ(pxlib->value(0, 1).toByteArray(), before.rows[0][1].toByteArray());
    }
  }
}

TEST_F(RestructureFidelityTest, TextTheNewCodePageCannotHoldIsListedAndNothingIsSaved) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("ORDERS.DB");
  px::WriteOptions options;
  options.codePage = 866;
  ASSERT_TRUE(px::writeTable(path, cyrillicTable("ORDERS.DB"), cyrillicRows(), options));
  const auto untouched = snapshot(work.path());
  auto* dialog = host::RestructureDialog::open(path);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->codePageChoice(), nullptr);
  EXPECT_EQ(dialog->codePageChoice()->currentData().toInt(), 866);
  dialog->codePageChoice()->setCurrentIndex(dialog->codePageChoice()->findData(1252));
  EXPECT_FALSE(dialog->save());
  const QStringList stops = messages.texts("stop");
  ASSERT_EQ(stops.size(), 1);
  EXPECT_TRUE(stops.first().contains(QString::fromUtf8("Номер"))) << stops.first().toStdString();
  EXPECT_TRUE(stops.first().contains("Record 1")) << stops.first().toStdString();
  EXPECT_TRUE(snapshot(work.path()) == untouched);

  // A code page that holds it all: written in it, and read back the same.
  messages.clear();
  dialog->codePageChoice()->setCurrentIndex(dialog->codePageChoice()->findData(1251));
  ASSERT_TRUE(dialog->save()) << messages.texts("stop").join("; ").toStdString();
  auto reread = openParadox(path);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->header().codePage, 1251);
  EXPECT_EQ(reread->definition().fields[1].name, QString::fromUtf8("Получено"));
  EXPECT_EQ(reread->row(1).value()[1].toString(), QString::fromUtf8("Ёлка и щётка"));
}

TEST_F(RestructureFidelityTest, EveryLevelIsRewrittenAtItsOwnLevel) {
  const host::TableDef def{"LEVELS.DB",
                           {{"Code", FieldType::Short, 0},
                            {"Name", FieldType::Alpha, 12},
                            {"Amount", FieldType::Number, 0},
                            {"Price", FieldType::Money, 0},
                            {"Day", FieldType::Date, 0}},
                           1};
  const QList<QVariantList> rows = {{3, "three", 3.5, 30.25, QDate(1990, 3, 3)},
                                    {1, "one", -1.0, 0.5, QDate(1901, 1, 1)},
                                    {2, QVariant(), QVariant(), QVariant(), QVariant()}};
  for (const QString& level : host::paradoxLevels()) {
    SCOPED_TRACE(level.toStdString());
    TempWorkDir work(TempWorkDir::Contents::Empty);
    const QString path = work.file("LEVELS.DB");
    px::WriteOptions options;
    options.version = px::versionOfLevel(level);
    ASSERT_TRUE(px::writeTable(path, def, rows, options));
    const QByteArray before = readFile(path);
    ASSERT_TRUE(restructure(path, {}, addField, messages));
    auto reread = openParadox(path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->info().version, level);
    EXPECT_EQ(reread->header().versionId, quint8(before[0x39]));
    EXPECT_EQ(readFile(path).mid(0x29, 1), before.mid(0x29, 1));  // the sort order
    auto pxlib = PxTable::open(path);
    ASSERT_TRUE(pxlib);
    ASSERT_EQ(pxlib->records(), 3);
    EXPECT_EQ(pxlib->value(0, 1).toByteArray(), QByteArray("one"));
    EXPECT_EQ(pxlib->value(2, 3).toDouble(), 30.25);
    int entries = 0;
    QString why;
    EXPECT_TRUE(pxlibReadsPrimaryIndex(work.file("LEVELS.PX"), &entries, &why))
        << why.toStdString();
  }
}

TEST_F(RestructureFidelityTest, TheFixturesOfEveryLevelKeepTheirLevelAndEveryValue) {
  SKIP_WITHOUT_FIXTURES();
  for (const char* fixture : {"mtdemo/CUSTOMER.DB", "rparadox/of.db", "rparadox/biolife.db",
                              "fields/memo.db", "rparadox/TypSammlung.DB"}) {
    SCOPED_TRACE(fixture);
    TempWorkDir work(TempWorkDir::Contents::Empty);
    const QString path = copyFixtureTable(fixture, work.path());
    const Stored before = storedOf(path);
    const quint8 version = quint8(readFile(path)[0x39]);
    ASSERT_TRUE(restructure(path, {}, unchanged, messages));
    const Stored after = storedOf(path);
    EXPECT_EQ(quint8(readFile(path)[0x39]), version);
    EXPECT_EQ(after.names, before.names);
    EXPECT_EQ(after.rows, before.rows);
  }
}

TEST_F(RestructureFidelityTest, AnOleFieldStaysOle) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = work.file("OBJECTS.DB");
  const host::TableDef def{
      "OBJECTS.DB", {{"Id", FieldType::Long, 0}, {"Object", FieldType::Ole, 0}}, 1};
  const QByteArray object = QByteArray("\xD0\xCF\x11\xE0 an OLE object ").repeated(40);
  ASSERT_TRUE(px::writeTable(path, def, {{1, object}, {2, QVariant()}}));
  ASSERT_TRUE(restructure(path, {}, addField, messages));
  auto reread = openParadox(path);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->header().fields[1].type, px::kOle);
  EXPECT_EQ(reread->definition().fields[1].type, FieldType::Ole);
  EXPECT_EQ(reread->row(0).value()[1].toByteArray(), object);
  EXPECT_FALSE(reread->row(1).value()[1].isValid());
}

TEST_F(RestructureFidelityTest, AProtectedTableIsSavedWithTheSamePassword) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  // One protected by pxlib, one by our own writer (with blobs and a key).
  const QString byPxlib = work.file("LOCKED.DB");
  ASSERT_TRUE(writePxlibTable(byPxlib, {{1, "one"}, {2, "two"}}, "sesame"));
  const QString byUs = work.file("SECRET.DB");
  px::WriteOptions options;
  options.encryptionKey = px::passwordChecksum("sesame");
  ASSERT_TRUE(px::writeTable(byUs, cyrillicTable("SECRET.DB"), cyrillicRows(), [&] {
    px::WriteOptions o = options;
    o.codePage = 1251;
    return o;
  }()));
  for (const QString& path : {byPxlib, byUs}) {
    SCOPED_TRACE(path.toStdString());
    ForeignOpenOptions withPassword;
    withPassword.password = QStringLiteral("sesame");
    const Stored before = storedOf(path, withPassword);
    ASSERT_FALSE(before.rows.isEmpty());
    ASSERT_TRUE(restructure(path, withPassword, addField, messages));
    EXPECT_FALSE(px::ParadoxTable::open(path)) << "opens without its password";
    auto reread = openParadox(path, withPassword);
    ASSERT_TRUE(reread);
    EXPECT_TRUE(reread->info().encrypted);
    const Stored after = storedOf(path, withPassword);
    ASSERT_EQ(after.rows.size(), before.rows.size());
    for (int r = 0; r < before.rows.size(); ++r)
      EXPECT_EQ(after.rows[r].mid(0, before.rows[r].size()), before.rows[r]);
    auto pxlib = PxTable::open(path);
    ASSERT_TRUE(pxlib);
    EXPECT_EQ(pxlib->records(), before.rows.size());
    EXPECT_EQ(pxlib->value(0, 0).toInt(), 1);
  }
}

}  // namespace

namespace {

// The secondary index file `recordsName` beside `table`, read by our reader
// and by pxlib: one record per row of the table, each naming the block that
// holds the row; and its tree read as a primary index.
void expectSecondaryIndexReads(const QString& table, const QString& recordsName,
                               const QString& treeName, const QStringList& fieldNames) {
  const QString dir = QFileInfo(table).absolutePath();
  auto rows = openParadox(table);
  ASSERT_TRUE(rows);
  auto records = openParadox(QDir(dir).filePath(recordsName));
  ASSERT_TRUE(records);
  EXPECT_EQ(records->rowCount(), rows->rowCount());
  const host::TableDef& def = records->definition();
  ASSERT_EQ(def.fields.size(), fieldNames.size() + rows->definition().keyFields + 1);
  for (int i = 0; i < fieldNames.size(); ++i) EXPECT_EQ(def.fields[i].name, fieldNames[i]);
  EXPECT_EQ(def.fields.last().name, "Blk Num");
  QVariantList previous;
  for (qint64 r = 0; r < records->rowCount(); ++r) {
    const QVariantList record = records->row(r).value();
    // In the index's order, and each row found in the block it names.
    const QVariantList order = record.mid(0, fieldNames.size());
    if (!previous.isEmpty() && order.first().typeId() == QMetaType::QString &&
        previous.first().typeId() == QMetaType::QString) {
      EXPECT_LE(previous.first().toString(), order.first().toString()) << r;
    }
    previous = order;
    bool found = false;
    for (qint64 i = 0; i < rows->rowCount() && !found; ++i) {
      const QVariantList row = rows->row(i).value();
      bool same = true;
      for (int f = 0; f < fieldNames.size(); ++f)
        same = same && row[rows->definition().indexOf(fieldNames[f])] == record[f];
      for (int k = 0; k < rows->definition().keyFields; ++k)
        same = same && row[k] == record[fieldNames.size() + k];
      found = same;
    }
    EXPECT_TRUE(found) << "record " << r;
  }
  auto pxlib = PxTable::open(QDir(dir).filePath(recordsName));
  ASSERT_TRUE(pxlib) << "pxlib opens " << recordsName.toStdString();
  EXPECT_EQ(pxlib->records(), rows->rowCount());
  // pxlib reads only a .PX as an index; it opens the tree as a file of
  // entries.
  auto pxlibTree = PxTable::open(QDir(dir).filePath(treeName));
  ASSERT_TRUE(pxlibTree) << "pxlib opens " << treeName.toStdString();
  auto source = px::openFileSource(QDir(dir).filePath(treeName));
  ASSERT_TRUE(source);
  auto tree = px::readPrimaryIndex(**source, treeName);
  ASSERT_TRUE(tree) << tree.status().message().toStdString();
  int indexed = 0;
  for (const px::IndexEntry& entry : tree->dataBlocks) indexed += entry.rows;
  EXPECT_EQ(indexed, rows->rowCount());
  EXPECT_EQ(pxlibTree->records(), tree->dataBlocks.size());
}

TEST_F(RestructureFidelityTest, SecondaryIndexesAreRebuiltForTheFieldsThatRemain) {
  SKIP_WITHOUT_FIXTURES();
  TempWorkDir work(TempWorkDir::Contents::Empty);
  // CUSTOMER has a single-field index on City (its field 6, .X06); with a
  // field before City removed, City is field 5 and its index .X05.
  const QString path = copyFixtureTable("db/CUSTOMER.DB", work.path());
  auto before = openParadox(path);
  ASSERT_TRUE(before);
  const int city = before->definition().indexOf("City");
  ASSERT_EQ(city, 5);
  const QByteArray oldHeader = readFile(work.file("CUSTOMER.X06")).left(0x800);
  before.reset();
  messages.answers = QStringList{"Yes"};
  ASSERT_TRUE(restructure(
      path, {},
      [](QList<EditedField>& fields) {
        fields[5].def.name = QStringLiteral("Town");
        fields.removeAt(2);
      },
      messages));
  EXPECT_FALSE(QFileInfo::exists(work.file("CUSTOMER.X06")));
  ASSERT_TRUE(QFileInfo::exists(work.file("CUSTOMER.X05")));
  const QByteArray newHeader = readFile(work.file("CUSTOMER.X05")).left(0x800);
  EXPECT_EQ(newHeader[0x04], oldHeader[0x04]) << "the file type";
  EXPECT_EQ(newHeader[0x39], oldHeader[0x39]) << "the version";
  EXPECT_TRUE(newHeader.contains("ANSII850")) << "the sort order's name";
  expectSecondaryIndexReads(path, "CUSTOMER.X05", "CUSTOMER.Y05", {"Town"});

  // A composite index keeps its name; one whose field is removed is listed
  // first and not kept.
  const QString codes = copyFixtureTable("areacodes/AREACODES.DB", work.path());
  ASSERT_TRUE(restructure(codes, {}, addField, messages));
  expectSecondaryIndexReads(codes, "AREACODES.XG0", "AREACODES.YG0", {"State"});
  EXPECT_TRUE(readFile(work.file("AREACODES.XG0")).left(0x800).contains("ste"));
  messages.clear();
  messages.answers = QStringList{"Yes"};
  ASSERT_TRUE(restructure(
      codes, {}, [](QList<EditedField>& f) { f.removeAt(1); }, messages));
  ASSERT_EQ(messages.texts("question").size(), 1);
  EXPECT_TRUE(messages.texts("question").first().contains("AREACODES.XG0"))
      << messages.texts("question").first().toStdString();
  EXPECT_FALSE(QFileInfo::exists(work.file("AREACODES.XG0")));
}

TEST_F(RestructureFidelityTest, ValidityChecksAreCarriedWhileTheirFieldsKeepTheirPlaces) {
  SKIP_WITHOUT_FIXTURES();
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = copyFixtureTable("mtdemo/CUSTOMER.DB", work.path());
  const QByteArray checks = readFile(work.file("CUSTOMER.VAL"));
  ASSERT_FALSE(checks.isEmpty());
  // A rename and a field added at the end keep every field's number.
  ASSERT_TRUE(restructure(
      path, {},
      [](QList<EditedField>& fields) {
        fields[1].def.name = QStringLiteral("Surname");
        addField(fields);
      },
      messages));
  EXPECT_TRUE(messages.texts("question").isEmpty());
  EXPECT_EQ(readFile(work.file("CUSTOMER.VAL")), checks);
  // A removal moves the fields after it: the user is told before saving.
  messages.answers = QStringList{"Yes"};
  ASSERT_TRUE(restructure(
      path, {}, [](QList<EditedField>& f) { f.removeAt(2); }, messages));
  ASSERT_EQ(messages.texts("question").size(), 1);
  EXPECT_TRUE(messages.texts("question").first().contains("CUSTOMER.VAL"));
  EXPECT_FALSE(QFileInfo::exists(work.file("CUSTOMER.VAL")));
}

// The checks hold values in each field's record encoding: a field made
// wider or given another type no longer reads them.
TEST_F(RestructureFidelityTest, ValidityChecksAreNotCarriedOverAFieldOfAnotherSize) {
  SKIP_WITHOUT_FIXTURES();
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const QString path = copyFixtureTable("mtdemo/CUSTOMER.DB", work.path());
  messages.answers = QStringList{"Yes"};
  ASSERT_TRUE(restructure(
      path, {}, [](QList<EditedField>& fields) { fields[1].def.width = 20; }, messages));
  ASSERT_EQ(messages.texts("question").size(), 1);
  EXPECT_TRUE(messages.texts("question").first().contains("CUSTOMER.VAL"))
      << messages.texts("question").first().toStdString();
  EXPECT_FALSE(QFileInfo::exists(work.file("CUSTOMER.VAL")));
}

}  // namespace

namespace {

// The header our writer gives a file of `def`, with the file type Paradox
// gives secondary index files: 8 for the records, 4 for the tree over them.
struct IndexTemplates {
  QByteArray records;
  QByteArray tree;
};
IndexTemplates secondaryTemplates(const host::TableDef& def) {
  QTemporaryDir dir;
  const QString path = dir.filePath("T.DB");
  EXPECT_TRUE(px::writeTable(path, def, {}));
  IndexTemplates templates{readFile(path), readFile(dir.filePath("T.PX"))};
  templates.records[0x04] = char(px::kIncrementingCompositeData);
  templates.tree[0x04] = char(px::kSecondaryIndex);
  return templates;
}

// A secondary index on field `field` of the keyed table `def` (whose rows
// all lie in its first block), written by our own writer as Paradox lays
// one out: the field, the key and the block of each row, and the tree.
void writeSecondaryIndex(const QString& dir, const host::TableDef& def,
                         const QList<QVariantList>& rows, int field) {
  host::TableDef index{"", {def.fields[field]}, 0};
  for (int k = 0; k < def.keyFields; ++k) index.fields << def.fields[k];
  index.fields << host::FieldDef{"Blk Num", FieldType::Short, 0};
  index.keyFields = int(index.fields.size()) - 1;
  const QString suffix = QStringLiteral("%1").arg(field + 1, 2, 16, QLatin1Char('0')).toUpper();
  index.name = "PARTS.X" + suffix;
  QList<QVariantList> records;
  for (const QVariantList& row : rows) {
    QVariantList record{row[field]};
    for (int k = 0; k < def.keyFields; ++k) record << row[k];
    records << (record << 1);
  }
  const IndexTemplates templates = secondaryTemplates(index);
  px::WriteOptions options;
  options.headerTemplate = templates.records;
  options.indexHeaderTemplate = templates.tree;
  options.indexPath = QDir(dir).filePath("PARTS.Y" + suffix);
  options.fieldNumbers = {field + 1, 2, 3};
  ASSERT_TRUE(px::writeTable(QDir(dir).filePath(index.name), index, records, options));
}

TEST_F(RestructureFidelityTest,
       TwoSecondaryIndexesOfOurOwnMakingAreRebuiltAfterARenameAndARemoval) {
  TempWorkDir work(TempWorkDir::Contents::Empty);
  const host::TableDef def{"PARTS.DB",
                           {{"Id", FieldType::Long, 0},
                            {"Spare", FieldType::Alpha, 4},
                            {"Name", FieldType::Alpha, 12},
                            {"Weight", FieldType::Number, 0}},
                           1};
  QList<QVariantList> rows;
  for (int i = 0; i < 20; ++i)
    rows << QVariantList{i, "s", QStringLiteral("part %1").arg(19 - i), (i * 37) % 11 + 0.5};
  const QString path = work.file("PARTS.DB");
  ASSERT_TRUE(px::writeTable(path, def, rows));
  writeSecondaryIndex(work.path(), def, rows, 2);
  writeSecondaryIndex(work.path(), def, rows, 3);
  writeFile(work.file("PARTS.VAL"), QByteArray("checks of fields 3 and 4", 24));
  expectSecondaryIndexReads(path, "PARTS.X03", "PARTS.Y03", {"Name"});

  // "Spare" goes, "Name" becomes "Title": the indexes are on fields 2 and 3 now.
  messages.answers = QStringList{"Yes"};
  ASSERT_TRUE(restructure(
      path, {},
      [](QList<EditedField>& fields) {
        fields[2].def.name = QStringLiteral("Title");
        fields.removeAt(1);
      },
      messages));
  ASSERT_EQ(messages.texts("question").size(), 1);
  EXPECT_TRUE(messages.texts("question").first().contains("PARTS.VAL"));
  EXPECT_FALSE(QFileInfo::exists(work.file("PARTS.X04")));
  expectSecondaryIndexReads(path, "PARTS.X02", "PARTS.Y02", {"Title"});
  expectSecondaryIndexReads(path, "PARTS.X03", "PARTS.Y03", {"Weight"});
}

}  // namespace

#include "tests/repair/damaged_tables.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "paradox/paradox_table.h"
#include "paradox/paradox_writer.h"
#include "tests/support/file_bytes.h"

QByteArray peopleNotes(int id) {
  if (id % 4 == 1) return QStringLiteral("note %1; ").arg(id).repeated(8).toLatin1();
  if (id % 4 == 2) return "short";
  return {};
}

QString writePeople(const QString& dir, int rows) {
  const host::TableDef def{"people.db",
                           {{"Id", host::FieldType::Long, 0},
                            {"Name", host::FieldType::Alpha, 20},
                            {"Born", host::FieldType::Date, 0},
                            {"Notes", host::FieldType::Memo, 10}},
                           1};
  QList<QVariantList> values;
  for (int i = 0; i < rows; ++i) {
    const QByteArray notes = peopleNotes(i + 1);
    values.append({i + 1, QStringLiteral("person %1").arg(i + 1), QDate(1950, 1, 1).addDays(i),
                   notes.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(notes))});
  }
  const QString path = QDir(dir).filePath("people.db");
  const host::Status written = host::paradox::writeTable(path, def, values);
  return written ? path : QString();
}

int headerSize(const QByteArray& table) { return quint8(table[2]) | quint8(table[3]) << 8; }

int blockSize(const QByteArray& table) { return quint8(table[5]) * 1024; }

qint64 blockOffset(const QByteArray& table, int number) {
  return headerSize(table) + qint64(number - 1) * blockSize(table);
}

qint64 recordOffset(const QByteArray& table, int index, int recordSize, int perBlock) {
  return blockOffset(table, index / perBlock + 1) + 6 + qint64(index % perBlock) * recordSize;
}

void patchFile(const QString& path, const std::function<void(QByteArray&)>& change) {
  QByteArray bytes = readFile(path);
  change(bytes);
  writeFile(path, bytes);
}

void putLe16At(QByteArray& bytes, qint64 at, int value) {
  bytes[at] = char(value);
  bytes[at + 1] = char(value >> 8);
}

void putLe32At(QByteArray& bytes, qint64 at, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

quint32 le32At(const QByteArray& bytes, qint64 at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | quint8(bytes[at + i]);
  return v;
}

int fieldOffset(const QString& path, const QString& name) {
  auto table = host::paradox::ParadoxTable::open(path);
  if (!table) return -1;
  int offset = 0;
  const auto& fields = (*table)->header().fields;
  for (int i = 0; i < fields.size(); ++i) {
    if ((*table)->definition().fields[i].name == name) return offset;
    offset += fields[i].size;
  }
  return -1;
}

QString copyTableFamily(const QString& tablePath, const QString& dir) {
  const QFileInfo table(tablePath);
  for (const QFileInfo& file : table.absoluteDir().entryInfoList(QDir::Files)) {
    if (file.completeBaseName().compare(table.completeBaseName(), Qt::CaseInsensitive) != 0)
      continue;
    const QString copy = QDir(dir).filePath(file.fileName());
    QFile::copy(file.absoluteFilePath(), copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
  }
  return QDir(dir).filePath(table.fileName());
}

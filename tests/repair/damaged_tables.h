#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Tables to damage, made by our own writer (so a fresh clone tests them),
// and the damage itself, done to bytes as a full disk or a crash would.

// people.db: keyed on Id (Long), with Name (A20), Born (Date) and Notes
// (Memo 10): row i (from 0) holds Id i+1, "person i+1", 1 January 1950 plus
// i days, and notes of its own (long ones, in the .MB, every fourth row).
// 85 records fill a block.
QString writePeople(const QString& dir, int rows);
QByteArray peopleNotes(int id);  // the notes of the row with Id `id`; empty when NULL
constexpr int kPeopleRecordSize = 48;
constexpr int kPeoplePerBlock = 85;
constexpr int kNotesOffset = 28;  // of the Notes field in a record
constexpr int kBornOffset = 24;

// What the header says, read from the bytes.
int headerSize(const QByteArray& table);
int blockSize(const QByteArray& table);
// Where record `index` (from 0, in a table whose blocks are all full but the
// last) lies, given `perBlock` records a block.
qint64 recordOffset(const QByteArray& table, int index, int recordSize, int perBlock);
qint64 blockOffset(const QByteArray& table, int number);

void patchFile(const QString& path, const std::function<void(QByteArray&)>& change);
void putLe16At(QByteArray& bytes, qint64 at, int value);
void putLe32At(QByteArray& bytes, qint64 at, quint32 value);
quint32 le32At(const QByteArray& bytes, qint64 at);

// Where the field named `name` lies in the records of the table at `path`;
// -1 when it has none.
int fieldOffset(const QString& path, const QString& name);

// Copies a table and the files of its family into `dir`, writable; answers
// the copy of the table.
QString copyTableFamily(const QString& tablePath, const QString& dir);

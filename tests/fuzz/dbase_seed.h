#pragma once

#include <QByteArray>
#include <QtEndian>

// The input of the dBASE fuzz target: two bytes giving the table's length,
// the table (.DBF), then its memo file. This one is a dBASE III table of a
// text, a number, a date, a logical and a memo field with two records, one
// marked deleted, and its .DBT; `fox` makes it a FoxPro table and .FPT.
inline QByteArray dbaseSeed(bool fox) {
  struct Field {
    const char* name;
    char type;
    int length;
    int decimals;
  };
  const Field fields[] = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 8, 2}, {"DAY", 'D', 8, 0},
                          {"OK", 'L', 1, 0},    {"NOTE", 'M', 10, 0}};
  const int count = int(sizeof fields / sizeof fields[0]);
  const int headerSize = 32 + 32 * count + 1;
  int recordSize = 1;
  for (const Field& f : fields) recordSize += f.length;
  QByteArray table(headerSize, '\0');
  table[0] = char(fox ? 0xF5 : 0x83);
  qToLittleEndian<quint32>(2, table.data() + 4);
  qToLittleEndian<quint16>(quint16(headerSize), table.data() + 8);
  qToLittleEndian<quint16>(quint16(recordSize), table.data() + 10);
  table[29] = char(0xC9);
  for (int i = 0; i < count; ++i) {
    char* d = table.data() + 32 + 32 * i;
    qstrncpy(d, fields[i].name, 11);
    d[11] = fields[i].type;
    d[16] = char(fields[i].length);
    d[17] = char(fields[i].decimals);
  }
  table[headerSize - 1] = '\x0D';
  table += QByteArray(" Alice        12.5020240229T         1");
  table += QByteArray("*Bob          -1.00        F         2");
  table += '\x1A';

  QByteArray memo(512, '\0');
  if (fox) {
    qToBigEndian<quint32>(3, memo.data());
    qToBigEndian<quint16>(64, memo.data() + 6);
    // Blocks of 64 bytes: the first value at block 8 (byte 512), the next at 9.
    for (const char* text : {"first memo", "second"}) {
      QByteArray block(64, '\0');
      qToBigEndian<quint32>(1, block.data());
      qToBigEndian<quint32>(quint32(qstrlen(text)), block.data() + 4);
      block.replace(8, int(qstrlen(text)), text);
      memo += block;
    }
    table.replace(headerSize + 1 + 27, 10, "         8");
    table.replace(headerSize + recordSize + 1 + 27, 10, "         9");
  } else {
    qToLittleEndian<quint32>(3, memo.data());
    memo += QByteArray("first memo\x1A\x1A").leftJustified(512, '\0');
    memo += QByteArray("second\x1A\x1A").leftJustified(512, '\0');
  }
  QByteArray input(2, '\0');
  qToLittleEndian<quint16>(quint16(table.size()), input.data());
  return input + table + memo;
}

#include "host/tables/dbase/dbase_table.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "host/tables/dbase/dbase_file.h"
#include "paradox/paradox_format.h"

namespace host {

bool looksLikeDbaseTable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(32);
  if (head.size() < 32) return false;
  const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
  const quint8 version = bytes[0];
  const bool knownVersion = (version & 0x07) == 0x03 || (version & 0x07) == 0x04 ||
                            version == 0x02 || version == 0x30 || version == 0x31 ||
                            version == 0x32 || version == 0xF5 || version == 0xFB;
  const int headerSize = qFromLittleEndian<quint16>(bytes + 8);
  const int recordSize = qFromLittleEndian<quint16>(bytes + 10);
  if (version == 0x02 && file.size() >= 521) return true;  // dBASE II lays its header out otherwise
  if (!knownVersion || headerSize < 32 + 1 || recordSize < 1 || headerSize > file.size())
    return false;
  // A Paradox table's first bytes can pass for these (a record of 67 bytes
  // and some millions of rows): a header that reads as Paradox's is one.
  auto paradox = paradox::openFileSource(path);
  return !paradox || !paradox::readHeader(**paradox, QFileInfo(path).fileName());
}

Result<std::unique_ptr<ForeignTable>> openDbaseTable(const QString& path,
                                                     const ForeignOpenOptions& options) {
  auto table = dbase::DbaseFile::open(path, options);
  if (!table) return table.status();
  return std::unique_ptr<ForeignTable>(std::move(table.value()));
}

}  // namespace host

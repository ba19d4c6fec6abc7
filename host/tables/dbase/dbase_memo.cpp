#include "host/tables/dbase/dbase_memo.h"

#include <QFileInfo>
#include <QtEndian>

#include "paradox/companion_file.h"

namespace host::dbase {

namespace {

constexpr int kHeaderBlock = 512;
constexpr int kChunk = 4096;
constexpr char kEndOfMemo = '\x1A';
const QByteArray kLengthPrefixedMark("\xFF\xFF\x08\x00", 4);

Status damagedValue(const QString& why) { return Status::error(Status::Code::Damaged, why); }

}  // namespace

MemoLayout memoLayoutOf(const Header& header) {
  if (header.flavour == Flavour::FoxPro || header.flavour == Flavour::VisualFoxPro)
    return MemoLayout::Typed;
  switch (header.version) {
    case 0x02:
    case 0x03:
    case 0x83:
    case 0xFB:
      return MemoLayout::Terminated;
    default:
      return MemoLayout::LengthPrefixed;
  }
}

MemoFile::MemoFile(const QString& path, MemoLayout layout, int blockSize, qint64 size, quint32 next)
    : m_path(path),
      m_file(path),
      m_layout(layout),
      m_blockSize(blockSize),
      m_size(size),
      m_next(next) {}

quint32 MemoFile::nextFree() const {
  const qint64 pastEnd = (m_size + m_blockSize - 1) / m_blockSize;
  return quint32(qMax<qint64>(m_next, pastEnd));
}

QByteArray memoBlocks(MemoLayout layout, int blockSize, const QByteArray& value, char fieldType) {
  QByteArray stored;
  switch (layout) {
    case MemoLayout::Terminated:
      stored = value + "\x1A\x1A";
      break;
    case MemoLayout::LengthPrefixed:
      stored = QByteArray("\xFF\xFF\x08\x00", 4) + QByteArray(4, '\0') + value;
      qToLittleEndian<quint32>(quint32(value.size() + 8), stored.data() + 4);
      break;
    case MemoLayout::Typed: {
      // FoxPro's block types: 0 a picture, 1 text, 2 an object.
      const quint32 type = fieldType == 'P' ? 0 : fieldType == 'M' ? 1 : 2;
      stored = QByteArray(8, '\0') + value;
      qToBigEndian<quint32>(type, stored.data());
      qToBigEndian<quint32>(quint32(value.size()), stored.data() + 4);
      break;
    }
  }
  const qint64 blocks = (stored.size() + blockSize - 1) / blockSize;
  stored.resize(blocks * blockSize, '\0');
  return stored;
}

Result<std::unique_ptr<MemoFile>> MemoFile::open(const QString& tablePath, const Header& header) {
  const bool fox = header.flavour == Flavour::FoxPro || header.flavour == Flavour::VisualFoxPro;
  QString path =
      paradox::companionFile(tablePath, fox ? QStringLiteral("FPT") : QStringLiteral("DBT"));
  if (path.isEmpty())
    path = paradox::companionFile(tablePath, fox ? QStringLiteral("DBT") : QStringLiteral("FPT"));
  if (path.isEmpty())
    return Status::error(Status::Code::NotFound,
                         QStringLiteral("its memo file (.%1) is missing")
                             .arg(fox ? QStringLiteral("FPT") : QStringLiteral("DBT")));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("its memo file %1 cannot be read: %2")
                             .arg(QFileInfo(path).fileName(), file.errorString()));
  const QByteArray head = file.read(kHeaderBlock);
  if (head.size() < 24)
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("its memo file %1 is shorter than its header")
                             .arg(QFileInfo(path).fileName()));
  const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
  MemoLayout layout = MemoLayout::Terminated;
  int blockSize = kHeaderBlock;
  if (path.endsWith(QLatin1String("fpt"), Qt::CaseInsensitive)) {
    layout = MemoLayout::Typed;
    blockSize = qFromBigEndian<quint16>(bytes + 6);
    if (blockSize == 0) blockSize = 1;  // SET BLOCKSIZE TO 0 means blocks of one byte
  } else if (header.version != 0x83 && header.version != 0x03) {
    // dBASE IV and later give their block size; their values their length.
    layout = MemoLayout::LengthPrefixed;
    const int stated = qFromLittleEndian<quint16>(bytes + 20);
    if (stated >= 64) blockSize = stated;
  }
  const quint32 next = layout == MemoLayout::Typed ? qFromBigEndian<quint32>(bytes)
                                                   : qFromLittleEndian<quint32>(bytes);
  std::unique_ptr<MemoFile> memo(new MemoFile(path, layout, blockSize, file.size(), next));
  if (!memo->m_file.open(QIODevice::ReadOnly))
    return Status::error(Status::Code::IoError,
                         QStringLiteral("its memo file %1 cannot be read: %2")
                             .arg(QFileInfo(path).fileName(), memo->m_file.errorString()));
  return memo;
}

Result<QByteArray> MemoFile::read(quint32 block) {
  const qint64 at = qint64(block) * m_blockSize;
  if (block == 0 || at >= m_size)
    return damagedValue(QStringLiteral("its memo block %1 lies beyond the memo file").arg(block));
  if (m_layout == MemoLayout::Terminated) return readTerminated(at);
  m_file.seek(at);
  const QByteArray head = m_file.read(8);
  if (head.size() < 8)
    return damagedValue(QStringLiteral("its memo block %1 is cut short").arg(block));
  const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
  qint64 length = 0;
  qint64 from = at + 8;
  if (m_layout == MemoLayout::Typed) {
    length = qFromBigEndian<quint32>(bytes + 4);
  } else if (head.startsWith(kLengthPrefixedMark)) {
    length = qint64(qFromLittleEndian<quint32>(bytes + 4)) - 8;  // the length counts its head
  } else {
    // A value written the dBASE III way into a later file.
    return readTerminated(at);
  }
  if (length < 0 || from + length > m_size)
    return damagedValue(QStringLiteral("its memo at block %1 claims %2 bytes, more than the memo "
                                       "file holds")
                            .arg(block)
                            .arg(length));
  m_file.seek(from);
  QByteArray value = m_file.read(length);
  if (value.size() != length)
    return damagedValue(QStringLiteral("its memo at block %1 cannot be read whole").arg(block));
  return value;
}

Result<QByteArray> MemoFile::readTerminated(qint64 at) {
  QByteArray value;
  m_file.seek(at);
  while (true) {
    const QByteArray chunk = m_file.read(kChunk);
    const qsizetype end = chunk.indexOf(kEndOfMemo);
    if (end >= 0) return value + chunk.left(end);
    if (chunk.isEmpty())
      return damagedValue(QStringLiteral("its memo at block %1 runs past the end of the memo file")
                              .arg(at / m_blockSize));
    value += chunk;
  }
}

}  // namespace host::dbase

#include "host/tables/dbase_table.h"

#include <shapefil.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include "paradox/code_page.h"

namespace host {

namespace {

constexpr int kDescriptorSize = 32;

quint16 le16(const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
quint32 le32(const char* p) {
  return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
         quint32(quint8(p[3])) << 24;
}

// The code page a dBASE language driver id names; 0 when unknown.
int codePageOfDriver(quint8 id) {
  switch (id) {
    case 0x01:
      return 437;
    case 0x02:
      return 850;
    case 0x03:
    case 0x57:
      return 1252;
    case 0x26:
    case 0x65:
      return 866;
    case 0x64:
      return 852;
    case 0x66:
      return 865;
    case 0xC8:
      return 1250;
    case 0xC9:
      return 1251;
    case 0xCA:
      return 1254;
    case 0xCB:
      return 1253;
    default:
      return 0;
  }
}

struct DbfCloser {
  void operator()(DBFInfo* handle) const { DBFClose(handle); }
};

class DbaseTable : public ForeignTable {
 public:
  DbaseTable(DBFHandle handle, int codePage, const QString& name)
      : m_handle(handle), m_codePage(codePage) {
    m_definition.name = name;
    const int fields = DBFGetFieldCount(handle);
    for (int i = 0; i < fields; ++i) {
      char fieldName[XBASE_FLDNAME_LEN_READ + 1] = {};
      int width = 0, decimals = 0;
      const DBFFieldType type = DBFGetFieldInfo(handle, i, fieldName, &width, &decimals);
      m_types << type;
      m_definition.fields.append({m_codePage.decode(fieldName, qstrlen(fieldName)),
                                  fieldTypeOf(type), type == FTString ? width : 0});
    }
    m_info.format = QStringLiteral("dBASE");
    m_info.codePage = codePage;
    m_info.textCodePage = codePage;
    m_info.rows = DBFGetRecordCount(handle);
  }

  const TableDef& definition() const override { return m_definition; }
  const ForeignTableInfo& info() const override { return m_info; }
  qint64 rowCount() const override { return m_info.rows; }

  Result<QVariantList> row(qint64 index) override {
    if (index < 0 || index >= m_info.rows)
      return Status::error(
          Status::Code::Invalid,
          QStringLiteral("%1 has no row %2.").arg(m_definition.name).arg(index + 1));
    QVariantList values;
    for (int i = 0; i < m_definition.fields.size(); ++i) {
      if (DBFIsAttributeNULL(m_handle.get(), int(index), i)) {
        values << QVariant();
        continue;
      }
      const char* raw = DBFReadStringAttribute(m_handle.get(), int(index), i);
      const QByteArray text = QByteArray(raw ? raw : "").trimmed();
      values << valueOf(i, text);
    }
    return values;
  }

 private:
  static FieldType fieldTypeOf(DBFFieldType type) {
    switch (type) {
      case FTInteger:
        return FieldType::Long;
      case FTDouble:
        return FieldType::Number;
      case FTLogical:
        return FieldType::Logical;
      case FTDate:
        return FieldType::Date;
      default:
        return FieldType::Alpha;
    }
  }

  QVariant valueOf(int field, const QByteArray& text) const {
    switch (m_types[field]) {
      case FTInteger:
        return text.toInt();
      case FTDouble:
        return text.toDouble();
      case FTLogical:
        return QVariant(text.startsWith('T') || text.startsWith('t') || text.startsWith('Y') ||
                        text.startsWith('y'));
      case FTDate:
        return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
      default:
        return m_codePage.decode(text);
    }
  }

  std::unique_ptr<DBFInfo, DbfCloser> m_handle;
  paradox::CodePage m_codePage;
  TableDef m_definition;
  ForeignTableInfo m_info;
  QList<DBFFieldType> m_types;
};

}  // namespace

bool looksLikeDbaseTable(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(kDescriptorSize);
  if (head.size() < kDescriptorSize) return false;
  const quint8 version = quint8(head[0]);
  const bool knownVersion = (version & 0x07) == 0x03 || version == 0x02 || version == 0x30 ||
                            version == 0x31 || version == 0xF5 || version == 0x04;
  const qint64 records = le32(head.constData() + 4);
  const int headerSize = le16(head.constData() + 8);
  const int recordSize = le16(head.constData() + 10);
  if (!knownVersion || headerSize < 2 * kDescriptorSize + 1 || recordSize < 1) return false;
  if (qint64(headerSize) + records * recordSize > file.size() + 1) return false;
  // The field descriptors end with 0x0D.
  const QByteArray descriptors = file.read(headerSize - kDescriptorSize);
  return descriptors.contains('\x0D');
}

Result<std::unique_ptr<ForeignTable>> openDbaseTable(const QString& path,
                                                     const ForeignOpenOptions& options) {
  const QString name = QFileInfo(path).fileName();
  QFile file(path);
  QByteArray head;
  if (file.open(QIODevice::ReadOnly)) head = file.read(kDescriptorSize);
  DBFHandle handle = DBFOpen(QFile::encodeName(path).constData(), "rb");
  if (!handle) {
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("%1 is a dBASE table (.DBF), but it cannot be read here: "
                                        "its header does not add up.")
                             .arg(name));
  }
  const int fromDriver = head.size() > 29 ? codePageOfDriver(quint8(head[29])) : 0;
  const int codePage = options.codePage != 0 ? options.codePage : (fromDriver ? fromDriver : 437);
  return std::unique_ptr<ForeignTable>(new DbaseTable(handle, codePage, name));
}

}  // namespace host

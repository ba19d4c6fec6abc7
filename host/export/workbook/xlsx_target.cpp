// An XLSX workbook with one sheet per table, written by libxlsxwriter in its
// constant-memory mode (rows go to disk as they come). Field names head the
// first row; numbers, logicals, dates and times are the sheet's own kinds,
// a BCD is its exact text, graphics are pictures in their cells, and other
// bytes are base64 text. A module of its own, loaded by the host on the first
// workbook export, so the program starts without libxlsxwriter and what it
// pulls in.
#include <xlsxwriter.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/export/exact_text.h"
#include "host/export/staged_file.h"
#include "host/export/text_file_target.h"
#include "host/export/xlsx_module.h"

namespace host::exporting {

namespace {

constexpr int kMostCellChars = 32767;
const QDate kSheetEpoch(1899, 12, 30);
const QDate kFirstSafeDate(1900, 3, 1);  // earlier serials meet the sheet's 1900 leap-year quirk

double dayFraction(const QTime& time) { return time.msecsSinceStartOfDay() / 86400000.0; }

class XlsxTarget : public ExportTarget {
 public:
  XlsxTarget(const QString& destination, const OutputRules& rules) : m_file(destination, rules) {}
  ~XlsxTarget() override {
    if (m_book) workbook_close(m_book);  // writes the staged file, which m_file then removes
  }

  Status open() {
    if (Status made = m_file.create(); !made) return made;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    m_book = workbook_new_opt(QFile::encodeName(m_file.temporaryPath()).constData(), &options);
    if (!m_book)
      return Status::error(Status::Code::IoError,
                           QStringLiteral("Cannot make the workbook %1").arg(m_file.destination()));
    m_bold = workbook_add_format(m_book);
    format_set_bold(m_bold);
    m_date = numberFormat("yyyy-mm-dd");
    m_time = numberFormat("hh:mm:ss");
    m_stamp = numberFormat("yyyy-mm-dd hh:mm:ss");
    return Status::ok();
  }

  Status beginTable(const TableShape& shape) override {
    m_shape = shape;
    const QByteArray name = uniqueName(shape.name, m_usedNames, LXW_SHEETNAME_MAX).toUtf8();
    m_sheet = workbook_add_worksheet(m_book, name.constData());
    if (!m_sheet)
      return Status::error(Status::Code::Invalid,
                           QStringLiteral("No sheet can be named %1").arg(shape.name));
    for (int column = 0; column < shape.def.fields.size(); ++column) {
      const QByteArray text = shape.def.fields[column].name.toUtf8();
      if (Status s = check(
              worksheet_write_string(m_sheet, 0, lxw_col_t(column), text.constData(), m_bold));
          !s)
        return s;
    }
    worksheet_freeze_panes(m_sheet, 1, 0);
    m_row = 0;
    return Status::ok();
  }

  Status writeRow(const QVariantList& values) override {
    if (m_row + 2 > LXW_ROW_MAX)
      return Status::error(Status::Code::TooLong,
                           QStringLiteral("%1 has more rows than a sheet holds").arg(m_shape.name));
    ++m_row;
    const auto& fields = m_shape.def.fields;
    for (int column = 0; column < fields.size() && column < values.size(); ++column) {
      if (Status s = cell(lxw_row_t(m_row), lxw_col_t(column), fields[column], values[column]); !s)
        return Status::error(s.code(), QStringLiteral("%1, row %2, field %3: %4")
                                           .arg(m_shape.name)
                                           .arg(m_row)
                                           .arg(fields[column].name, s.message()));
    }
    return Status::ok();
  }

  Status endTable() override { return Status::ok(); }
  void abandonTable() override {}
  bool canAbandon() const override { return false; }

  Status commit() override {
    errno = 0;
    const lxw_error closed = workbook_close(m_book);
    const int why = errno;
    m_book = nullptr;
    // A failed write of the zip leaves the system's reason in errno, where
    // the library's own text says only "ZIP_ERRNO".
    if (closed != LXW_NO_ERROR)
      return Status::error(Status::Code::IoError,
                           QStringLiteral("Cannot write %1: %2")
                               .arg(m_file.destination(),
                                    why != 0 ? QString::fromLocal8Bit(std::strerror(why))
                                             : QString::fromUtf8(lxw_strerror(closed))));
    return m_file.commit();
  }

 private:
  lxw_format* numberFormat(const char* pattern) {
    lxw_format* format = workbook_add_format(m_book);
    format_set_num_format(format, pattern);
    return format;
  }

  static Status check(lxw_error error) {
    if (error == LXW_NO_ERROR) return Status::ok();
    return Status::error(Status::Code::Invalid, QString::fromUtf8(lxw_strerror(error)));
  }

  Status text(lxw_row_t row, lxw_col_t column, const QString& value) {
    if (value.size() > kMostCellChars)
      return Status::error(Status::Code::TooLong,
                           QStringLiteral("%1 characters, more than a workbook's cell holds (%2); "
                                          "SQLite, CSV or JSON keep it whole")
                               .arg(value.size())
                               .arg(kMostCellChars));
    return check(worksheet_write_string(m_sheet, row, column, value.toUtf8().constData(), nullptr));
  }

  Status cell(lxw_row_t row, lxw_col_t column, const FieldDef& field, const QVariant& value) {
    if (isNull(value)) return Status::ok();
    switch (field.type) {
      case FieldType::Number:
      case FieldType::Money:
      case FieldType::Short:
      case FieldType::Long:
      case FieldType::AutoInc:
        return check(worksheet_write_number(m_sheet, row, column, value.toDouble(), nullptr));
      case FieldType::Logical:
        return check(worksheet_write_boolean(m_sheet, row, column, value.toBool(), nullptr));
      case FieldType::Date: {
        const QDate date = value.toDate();
        if (date < kFirstSafeDate) return text(row, column, exactText(field, value));
        return check(
            worksheet_write_number(m_sheet, row, column, double(kSheetEpoch.daysTo(date)), m_date));
      }
      case FieldType::Time:
        return check(
            worksheet_write_number(m_sheet, row, column, dayFraction(value.toTime()), m_time));
      case FieldType::Timestamp: {
        const QDateTime stamp = value.toDateTime();
        if (stamp.date() < kFirstSafeDate) return text(row, column, exactText(field, value));
        return check(worksheet_write_number(
            m_sheet, row, column,
            double(kSheetEpoch.daysTo(stamp.date())) + dayFraction(stamp.time()), m_stamp));
      }
      case FieldType::Graphic: {
        const QByteArray bytes = value.toByteArray();
        if (worksheet_insert_image_buffer(m_sheet, row, column,
                                          reinterpret_cast<const unsigned char*>(bytes.constData()),
                                          size_t(bytes.size())) == LXW_NO_ERROR)
          return Status::ok();
        return text(row, column, exactText(field, value));
      }
      default:
        return text(row, column, exactText(field, value));
    }
  }

  StagedFile m_file;
  lxw_workbook* m_book = nullptr;
  lxw_worksheet* m_sheet = nullptr;
  lxw_format* m_bold = nullptr;
  lxw_format* m_date = nullptr;
  lxw_format* m_time = nullptr;
  lxw_format* m_stamp = nullptr;
  TableShape m_shape;
  QStringList m_usedNames;
  qint64 m_row = 0;
};

Result<std::unique_ptr<ExportTarget>> makeTarget(const QString& destination,
                                                 const OutputRules& rules) {
  auto target = std::make_unique<XlsxTarget>(destination, rules);
  if (Status opened = target->open(); !opened) return opened;
  return std::unique_ptr<ExportTarget>(std::move(target));
}

}  // namespace

}  // namespace host::exporting

extern "C" Q_DECL_EXPORT host::exporting::XlsxTargetMaker vardeck_xlsx_target_maker() {
  return &host::exporting::makeTarget;
}

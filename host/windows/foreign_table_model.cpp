#include "host/windows/foreign_table_model.h"

#include <QImage>
#include <QLocale>
#include <algorithm>

#include "host/windows/cell_preview.h"
#include "host/windows/value_viewer.h"
#include "paradox/plural.h"
#include "paradox/value_text.h"

namespace host {

namespace {

constexpr int kThumbnailsKept = 200;

QString oneLine(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

}  // namespace

ForeignTableModel::ForeignTableModel(std::unique_ptr<ForeignTable> table, QObject* parent)
    : QAbstractTableModel(parent),
      m_table(std::move(table)),
      m_rows([this](qint64 index) { return readRow(index); }, m_table->rowCount()),
      m_thumbnails(kThumbnailsKept) {}

// Once the user cancels a read, a repaint does not start the query again:
// rows not yet read say so until the user moves (readAgain).
Result<QVariantList> ForeignTableModel::readRow(qint64 index) {
  if (!m_readingStopped) return m_readingStopped;
  Result<QVariantList> row = previewRow(m_table->definition(), m_table->row(index));
  if (!row && row.status().code() == Status::Code::Cancelled) {
    m_readingStopped = Status::error(Status::Code::Cancelled,
                                     tr("Reading was cancelled: go to a record to read it again"));
    return m_readingStopped;
  }
  return row;
}

void ForeignTableModel::readAgain() {
  if (m_readingStopped) return;
  m_readingStopped = Status::ok();
  m_rows.clear();
  emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ForeignTableModel::reload() {
  beginResetModel();
  m_readingStopped = Status::ok();
  m_rows = RowCache([this](qint64 index) { return readRow(index); }, m_table->rowCount());
  m_thumbnails.clear();
  m_windowFirst =
      std::clamp<qint64>(m_windowFirst, 0, std::max<qint64>(0, m_table->rowCount() - kWindowRows));
  endResetModel();
}

int ForeignTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return int(std::clamp<qint64>(m_table->rowCount() - m_windowFirst, 0, kWindowRows));
}

bool ForeignTableModel::atWindowEdge(int row) const {
  return (row == 0 && m_windowFirst > 0) ||
         (row == rowCount() - 1 && tableRow(row) < m_table->rowCount() - 1);
}

bool ForeignTableModel::holds(qint64 tableRow) const {
  const qint64 windowRow = tableRow - m_windowFirst;
  return windowRow >= 0 && windowRow < rowCount() && !atWindowEdge(int(windowRow));
}

int ForeignTableModel::showRow(qint64 tableRow) {
  if (tableRow < 0 || tableRow >= m_table->rowCount()) return -1;
  if (!holds(tableRow)) centreWindowOn(tableRow);
  return int(tableRow - m_windowFirst);
}

void ForeignTableModel::centreWindowOn(qint64 tableRow) {
  beginResetModel();
  const qint64 lastFirst = std::max<qint64>(0, m_table->rowCount() - kWindowRows);
  m_windowFirst = std::clamp<qint64>(tableRow - kWindowRows / 2, 0, lastFirst);
  m_thumbnails.clear();
  endResetModel();
}

int ForeignTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_table->definition().fields.size());
}

QVariant ForeignTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto& row = m_rows.row(tableRow(index.row()));
  if (!row) {
    const Status::Code why = row.status().code();
    if (role == Qt::DisplayRole && index.column() == 0) {
      // Asked for while another query of the table runs: read at the next paint.
      if (why == Status::Code::Pending) return QStringLiteral("\u2026");
      if (why == Status::Code::Cancelled) return tr("(not read)");
      if (why == Status::Code::Damaged && !m_toldUnreadable) {
        m_toldUnreadable = true;
        // Queued: a slot that opens a box must not run inside the paint.
        QMetaObject::invokeMethod(
            const_cast<ForeignTableModel*>(this),
            [this, at = tableRow(index.row()), message = row.status().message()] {
              Q_EMIT const_cast<ForeignTableModel*>(this)->firstRowUnreadable(at, message);
            },
            Qt::QueuedConnection);
      }
      return tr("(unreadable row)");
    }
    if (role == Qt::ToolTipRole) return row.status().message();
    return {};
  }
  if (index.column() >= row->size()) return {};
  const QVariant& value = row->at(index.column());
  const FieldDef& field = m_table->definition().fields[index.column()];
  if (isUnreadable(value)) {
    if (role == Qt::DisplayRole) return tr("(unreadable)");
    if (role == Qt::ToolTipRole) return value.value<UnreadableValue>().reason;
    return {};
  }
  switch (role) {
    case Qt::DisplayRole:
      if (field.type == FieldType::Memo) return oneLine(cellText(field, value));
      if (field.type == FieldType::FormattedMemo) {
        const QString line = formattedMemoLine(value, m_table->info().textCodePage);
        if (!line.isEmpty()) return line;
      }
      if (field.type == FieldType::Graphic && value.isValid() && thumbnail(index, value).isNull())
        return tr("(graphic, %1)")
            .arg(paradox::counted(value.toByteArray().size(), tr("byte"), tr("bytes")));
      return cellText(field, value);
    case Qt::ToolTipRole:
      // The whole value, which a column narrower than it cuts.
      if (field.type == FieldType::Memo) return value.toString();
      if (field.type == FieldType::Alpha) return cellText(field, value);
      return {};
    case Qt::DecorationRole:
      if (field.type == FieldType::Graphic && value.isValid()) return thumbnail(index, value);
      return {};
    case Qt::TextAlignmentRole:
      return int((isNumeric(field.type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case kValueRole:
      return wholeValue(index);
    default:
      return {};
  }
}

QVariant ForeignTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    return role == Qt::DisplayRole ? QVariant(tableRow(section) + 1) : QVariant();
  }
  const auto& fields = m_table->definition().fields;
  if (section < 0 || section >= fields.size()) return {};
  const FieldDef& field = fields[section];
  if (role == Qt::DisplayRole) return field.name;
  if (role == Qt::ToolTipRole) {
    QString type = fieldTypeName(field.type);
    if (field.width > 0) type += QStringLiteral(" %1").arg(field.width);
    if (section < m_table->definition().keyFields) type += tr(", key");
    return type;
  }
  return {};
}

bool ForeignTableModel::hasGraphics() const {
  for (const FieldDef& field : m_table->definition().fields) {
    if (field.type == FieldType::Graphic) return true;
  }
  return false;
}

// The cache holds previews: the whole value is read afresh.
QVariant ForeignTableModel::wholeValue(const QModelIndex& index) const {
  const Result<QVariantList> row = m_table->row(tableRow(index.row()));
  if (!row || index.column() >= row->size()) return {};
  return row->at(index.column());
}

QString ForeignTableModel::rowError(int row) const {
  const auto& read = m_rows.row(tableRow(row));
  return read ? QString() : read.status().message();
}

QPixmap ForeignTableModel::thumbnail(const QModelIndex& index, const QVariant& value) const {
  const qint64 key = tableRow(index.row()) * columnCount() + index.column();
  if (QPixmap* kept = m_thumbnails.object(key)) return *kept;
  const QImage image = decodeThumbnail(value.toByteArray(), kThumbnailHeight);
  QPixmap picture;
  if (!image.isNull()) picture = QPixmap::fromImage(image);
  m_thumbnails.insert(key, new QPixmap(picture));
  return picture;
}

}  // namespace host

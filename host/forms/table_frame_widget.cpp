#include "host/forms/table_frame_widget.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "host/forms/crisp_pixels.h"
#include "host/forms/field_text.h"
#include "host/forms/form_impl.h"
#include "host/forms/frame_painting.h"
#include "host/forms/measures.h"

namespace host {
namespace {

constexpr int kWheelRows = 3;

}  // namespace

TableFrameWidget::TableFrameWidget(FormImpl& form, FormObjectImpl& frame, QWidget* parent)
    : QWidget(parent), m_form(form), m_frame(frame) {
  setFocusPolicy(Qt::StrongFocus);
  setFont(toFont(frame.layoutRow.font));
  if (frame.layoutRow.fill) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toColor(*frame.layoutRow.fill));
    setPalette(palette);
  }
}

TableFrameWidget::~TableFrameWidget() = default;

void TableFrameWidget::addColumn(FormObjectImpl& column) {
  column.column = int(m_columns.size());
  m_columns.push_back(&column);
  m_fonts.push_back(toFont(column.layoutRow.valueFont));
  // Rows read before the column came lack its field: they are read again
  // when next shown.
  if (m_cursor.isOpen()) {
    chooseFields();
    m_rows.reset(std::max(1, visibleSlots()), m_read);
  }
}

QRect TableFrameWidget::fieldRect(int column, int slot) const {
  const Twips& record = m_frame.layoutRow.record;
  const Twips& field = m_columns[std::size_t(column)]->layoutRow.rect;
  return toPixels(Twips{field.x, record.y + slot * record.h + field.y, field.w, field.h});
}

int TableFrameWidget::visibleSlots() const {
  const Twips& record = m_frame.layoutRow.record;
  if (record.h <= 0) return 0;
  return std::max(0, (m_frame.layoutRow.rect.h - record.y) / record.h);
}

Status TableFrameWidget::openTable() {
  m_fields.clear();
  Status opened = m_cursor.open(fromView(m_frame.layoutRow.table));
  if (!m_frame.layoutRow.rangedOnOpen) reload();
  return opened;
}

Status TableFrameWidget::setRange(const QVariant& first, const QVariant& low,
                                  const QVariant& high) {
  if (!m_cursor.isOpen()) {
    m_fields.clear();
    if (Status opened = m_cursor.open(fromView(m_frame.layoutRow.table)); !opened) {
      reload();
      return opened;
    }
  }
  Status ranged = (!low.isValid() && !high.isValid()) ? m_cursor.setRange(first)
                                                      : m_cursor.setRange(first, low, high);
  reload();
  return ranged;
}

QList<int> TableFrameWidget::shownFields() const {
  QList<int> fields;
  for (std::size_t column = 0; column < m_columns.size(); ++column) {
    const int field = columnField(int(column));
    if (field >= 0 && !fields.contains(field)) fields << field;
  }
  return fields;
}

void TableFrameWidget::chooseFields() {
  m_read = shownFields();
  m_places.clear();
  for (std::size_t column = 0; column < m_columns.size(); ++column)
    m_places.push_back(int(m_read.indexOf(columnField(int(column)))));
}

void TableFrameWidget::reload() {
  // A page is one screen of the fields shown, so the first frame reads and
  // converts only what it shows.
  chooseFields();
  m_rows.reset(std::max(1, visibleSlots()), m_read);
  m_top = 0;
  m_current = m_rows.has(0) ? 0 : -1;
  update();
  announceRows();
}

int TableFrameWidget::shownRows() const {
  return int(std::clamp<qint64>(m_rows.count() - m_top, 0, visibleSlots()));
}

QString TableFrameWidget::cellText(int index, int column) const {
  const QVariantList* cells = row(index);
  if (!cells || column < 0 || column >= columnCount()) return {};
  const int place = columnPlace(column);
  if (place < 0 || place >= cells->size()) return {};
  if (m_cursor.definition().fields[columnField(column)].type == FieldType::Graphic) {
    const QString named =
        std::size_t(column) < m_pictureNames.size() ? m_pictureNames[std::size_t(column)] : QString();
    return named.isEmpty() ? tr("Picture") : named;
  }
  return fieldText((*cells)[place]);
}

void TableFrameWidget::setPictureName(int column, const QString& name) {
  if (column < 0 || column >= columnCount()) return;
  m_pictureNames.resize(m_columns.size());
  m_pictureNames[std::size_t(column)] = name;
}

QString TableFrameWidget::columnTitle(int column) const {
  if (column < 0 || column >= columnCount()) return {};
  const ObjectSpec& layout = m_columns[std::size_t(column)]->layoutRow;
  return fromView(layout.text.empty() ? layout.bind : layout.text);
}

void TableFrameWidget::announceRows() {
  if (!QAccessible::isActive()) return;
  QAccessibleTableModelChangeEvent reset(this, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&reset);
}

void TableFrameWidget::announceCurrentCell() {
  if (!QAccessible::isActive() || m_current < 0 || m_columns.empty()) return;
  const int child = (m_current - m_top) * columnCount() + std::max(0, m_currentColumn);
  QAccessibleEvent selected(this, QAccessible::Selection);
  selected.setChild(child);
  QAccessible::updateAccessibility(&selected);
  if (!hasFocus()) return;
  QAccessibleEvent focused(this, QAccessible::Focus);
  focused.setChild(child);
  QAccessible::updateAccessibility(&focused);
}

int TableFrameWidget::fieldIndex(const QString& name) const {
  return m_cursor.isOpen() ? m_cursor.definition().indexOf(name) : -1;
}

const QVariantList* TableFrameWidget::row(int index) const { return m_rows.row(index); }

void TableFrameWidget::setCurrentRow(int index) {
  const qint64 row = m_rows.clamp(index);
  if (row < 0) return;
  const int top = m_top;
  m_current = int(row);
  scrollTo(m_current);
  update();
  if (m_top != top) announceRows();
  announceCurrentCell();
}

void TableFrameWidget::scrollTo(int index) {
  const int slotCount = std::max(1, visibleSlots());
  if (index < m_top) m_top = index;
  if (index >= m_top + slotCount) m_top = index - slotCount + 1;
}

QVariant TableFrameWidget::fieldValue(const QString& field) const {
  const QVariantList* current = row(m_current);
  const int index = fieldIndex(field);
  if (!current || index < 0) return {};
  if (const qsizetype place = m_read.indexOf(index); place >= 0)
    return place < current->size() ? current->at(place) : QVariant();
  // A field no column shows is read when asked for, from the row that still
  // holds what the page shows: another process may have moved the rows
  // since the page was read, and the nearest such row is the current one.
  QList<int> asked = m_read;
  asked << index;
  const int near = std::max(1, visibleSlots());
  const qint64 from = std::max<qint64>(0, m_current - near);
  auto rows = m_cursor.rangeRows(from, int(m_current - from) + near + 1, asked);
  if (!rows) return {};
  const auto holdsShown = [&](qint64 at) {
    const qint64 place = at - from;
    if (at < from || place >= rows->size()) return false;
    const QVariantList& now = (*rows)[place];
    for (qsizetype i = 0; i < m_read.size(); ++i)
      if (i >= current->size() || now.value(i) != current->at(i)) return false;
    return true;
  };
  for (qint64 step = 0; step <= near; ++step) {
    for (const qint64 at : {qint64(m_current) - step, qint64(m_current) + step}) {
      if (holdsShown(at)) return (*rows)[at - from].value(m_read.size());
    }
  }
  return {};
}

QVariant TableFrameWidget::columnValue(int column) const {
  return fieldValue(fromView(m_columns[std::size_t(column)]->layoutRow.bind));
}

bool TableFrameWidget::moveToFirstField() {
  if (m_columns.empty() || m_current < 0) return false;
  const bool moved = m_currentColumn != 0 || !hasFocus();
  setFocus(Qt::OtherFocusReason);
  focusCell(m_current, 0);
  return moved;
}

TableFrameWidget::Hit TableFrameWidget::hitTest(const QPoint& pos) const {
  Hit hit;
  if (m_frame.layoutRow.header.h > 0 && toPixels(m_frame.layoutRow.header).contains(pos))
    return hit;
  const Twips& record = m_frame.layoutRow.record;
  for (int slot = 0; slot < visibleSlots(); ++slot) {
    const QRect band =
        toPixels(Twips{0, record.y + slot * record.h, m_frame.layoutRow.rect.w, record.h});
    if (!band.contains(pos)) continue;
    hit.slot = slot;
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
      if (fieldRect(int(column), slot).contains(pos)) hit.column = int(column);
    }
    break;
  }
  return hit;
}

std::pair<FormObjectImpl*, int> TableFrameWidget::objectAt(const QPoint& pos) const {
  const Hit hit = hitTest(pos);
  const int index = hit.slot < 0 ? -1 : m_top + hit.slot;
  if (!m_rows.has(index)) return {nullptr, -1};
  return {hit.column >= 0 ? m_columns[std::size_t(hit.column)] : &m_frame, index};
}

TableFrameWidget::Cell TableFrameWidget::currentCell() const {
  if (m_columns.empty()) return {nullptr, m_current, rect()};
  const int column = std::max(0, m_currentColumn);
  const int slot = m_current < 0 ? 0 : m_current - m_top;
  return {m_columns[std::size_t(column)], m_current, fieldRect(column, slot)};
}

void TableFrameWidget::enterRow() {
  if (m_columns.empty()) return;
  if (m_current < 0 && m_rows.has(0)) return;
  const Cell cell = currentCell();
  FormObjectImpl* target = cell.column;
  if (!m_form.handlerFor(target, Event::MouseDouble)) {
    for (FormObjectImpl* column : m_columns) {
      if (m_form.handlerFor(column, Event::MouseDouble)) {
        target = column;
        break;
      }
    }
  }
  m_form.raise(target, Event::MouseDouble, mapToGlobal(cell.rect.center()), m_current);
}

void TableFrameWidget::focusCell(int index, int column) {
  const bool changed = index != m_current || column != m_currentColumn;
  if (index >= 0) setCurrentRow(index);
  m_currentColumn = column;
  update();
  if (changed) announceCurrentCell();
  if (!changed || column < 0 || m_arriving) return;
  m_arriving = true;
  QPointer<TableFrameWidget> alive(this);
  m_form.raise(m_columns[std::size_t(column)], Event::Arrive, {}, m_current);
  if (alive) m_arriving = false;
}

void TableFrameWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_form.commitEntries();
  m_pressed = hitTest(event->position().toPoint());
  const int index = m_pressed.slot < 0 ? -1 : m_top + m_pressed.slot;
  setFocus(Qt::MouseFocusReason);
  // The clicked row is current before any handler runs.
  if (m_rows.has(index))
    focusCell(index, m_pressed.column >= 0 ? m_pressed.column : m_currentColumn);
}

void TableFrameWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const Hit pressed = m_pressed;
  m_pressed = {};
  const Hit released = hitTest(event->position().toPoint());
  if (released.slot != pressed.slot || released.column != pressed.column) return;
  const int index = released.slot < 0 ? -1 : m_top + released.slot;
  const bool onRow = m_rows.has(index);
  FormObjectImpl* target =
      onRow && released.column >= 0 ? m_columns[std::size_t(released.column)] : &m_frame;
  m_form.raise(target, Event::MouseClick, event->globalPosition().toPoint(), onRow ? index : -1);
}

void TableFrameWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  const Hit hit = hitTest(event->position().toPoint());
  if (hit.slot < 0 || hit.column < 0) return;
  const int index = m_top + hit.slot;
  const bool onRow = m_rows.has(index);
  // An empty frame still answers on its first record row.
  if (!onRow && !(!m_rows.has(0) && hit.slot == 0)) return;
  if (onRow) focusCell(index, hit.column);
  m_form.raise(m_columns[std::size_t(hit.column)], Event::MouseDouble,
               event->globalPosition().toPoint(), onRow ? index : -1);
}

void TableFrameWidget::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  const int slotCount = std::max(1, visibleSlots());
  int top = std::max(0, m_top - steps * kWheelRows);
  // Past the end the range is counted, to stop with its last screen full.
  if (top > m_top && !m_rows.has(top + slotCount - 1))
    top = std::clamp(int(m_rows.count()) - slotCount, 0, top);
  m_top = std::max(0, top);
  update();
  announceRows();
}

void TableFrameWidget::keyPressEvent(QKeyEvent* event) {
  const int slotCount = std::max(1, visibleSlots());
  int index = m_current;
  int column = m_currentColumn < 0 ? 0 : m_currentColumn;
  switch (event->key()) {
    case Qt::Key_Up:
      index -= 1;
      break;
    case Qt::Key_Down:
      index += 1;
      break;
    case Qt::Key_PageUp:
      index -= slotCount;
      break;
    case Qt::Key_PageDown:
      index += slotCount;
      break;
    case Qt::Key_Home:
      index = 0;
      break;
    case Qt::Key_End:
      index = int(m_rows.count()) - 1;
      break;
    case Qt::Key_Left:
      column = std::max(0, column - 1);
      break;
    case Qt::Key_Right:
      column = std::min(int(m_columns.size()) - 1, column + 1);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return enterRow();
    default:
      return QWidget::keyPressEvent(event);
  }
  const qint64 row = m_rows.clamp(index);
  if (row < 0 || m_columns.empty()) return;
  focusCell(int(row), column);
}

void TableFrameWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
  // Arriving by the keyboard lands on the current row's cell.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
    if (m_current >= 0 && !m_columns.empty()) {
      m_currentColumn = -1;
      focusCell(m_current, 0);
    }
  }
}

void TableFrameWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TableFrameWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Kept cells were drawn in the old font or style.
  const QEvent::Type type = event->type();
  if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::PaletteChange)
    m_cells.clear();
}

void TableFrameWidget::paintHeader(QPainter& painter) {
  const Twips& header = m_frame.layoutRow.header;
  if (header.h <= 0) return;
  const QRect band = toPixels(header);
  painter.setPen(Qt::black);
  for (const FormObjectImpl* column : m_columns) {
    const Twips& rect = column->layoutRow.rect;
    const QRect cell = toPixels(Twips{rect.x, header.y, rect.w, header.h});
    painter.setFont(toFont(column->layoutRow.font));
    painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     fromView(column->layoutRow.text));
  }
  painter.drawLine(band.bottomLeft(), band.bottomRight());
}

QRect TableFrameWidget::rowBand(int slot) const {
  const Twips& record = m_frame.layoutRow.record;
  return toPixels(Twips{record.x, record.y + slot * record.h, record.w, record.h}) & rect();
}

void TableFrameWidget::paintCurrentRow(QPainter& painter, const QRect& band) {
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  painter.fillRect(band, palette().color(group, QPalette::Highlight));
}

// The one colour under a cell, when the cell lies alone on it: the current
// row's band, else the column's fill, else the frame's.
std::optional<QColor> TableFrameWidget::cellGround(int column, const QRect& field,
                                                   const QRect& band, bool highlighted) const {
  if (!standsAlone(column)) return std::nullopt;
  if (highlighted) {
    if (!band.contains(field)) return std::nullopt;
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    return palette().color(group, QPalette::Highlight);
  }
  const ObjectSpec& layout = m_columns[std::size_t(column)]->layoutRow;
  if (layout.fill) return toColor(*layout.fill);
  if (m_frame.layoutRow.fill) return toColor(*m_frame.layoutRow.fill);
  return std::nullopt;
}

// Whether a column's field lies within its record row, clear of the header
// and of every other column, so nothing else is drawn under it.
bool TableFrameWidget::standsAlone(int column) const {
  if (m_alone.size() != m_columns.size()) {
    const Twips& record = m_frame.layoutRow.record;
    const Twips& header = m_frame.layoutRow.header;
    const QRect row(0, 0, record.w, record.h);
    m_alone.assign(m_columns.size(), false);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
      const Twips& r = m_columns[i]->layoutRow.rect;
      const QRect own(r.x - record.x, r.y, r.w, r.h);
      bool alone = row.contains(own) && (header.h <= 0 || header.y + header.h <= record.y);
      for (std::size_t j = 0; alone && j < m_columns.size(); ++j) {
        const Twips& o = m_columns[j]->layoutRow.rect;
        alone = j == i || !own.intersects(QRect(o.x - record.x, o.y, o.w, o.h));
      }
      m_alone[i] = alone;
    }
  }
  return m_alone[std::size_t(column)];
}

int TableFrameWidget::columnField(int column) const {
  if (m_fields.size() != m_columns.size()) {
    m_fields.clear();
    for (const FormObjectImpl* object : m_columns)
      m_fields.push_back(fieldIndex(fromView(object->layoutRow.bind)));
  }
  return m_fields[std::size_t(column)];
}

void TableFrameWidget::paintCell(QPainter& painter, const QRegion& painted, const QRect& field,
                                 const QRect& band, int column, const QVariantList& cells,
                                 bool highlighted) {
  const FormObjectImpl* object = m_columns[std::size_t(column)];
  const int index = columnField(column);
  const int place = columnPlace(column);
  // The column's fill is part of the pixels a cell keeps.
  const bool filled = object->layoutRow.fill && !highlighted;
  if (place < 0 || place >= cells.size()) {
    if (filled) painter.fillRect(field, toColor(*object->layoutRow.fill));
    return;
  }
  const QVariant& value = cells[place];
  const bool graphic = m_cursor.definition().fields[index].type == FieldType::Graphic;
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor ink = highlighted ? palette().color(group, QPalette::HighlightedText)
                                 : toColor(object->layoutRow.ink);
  CellImages::Key key;
  if (graphic)
    key.picture = value.toByteArray();
  else
    key.text = fieldText(value);
  const auto content = [&](QPainter& on) {
    if (filled) on.fillRect(field, toColor(*object->layoutRow.fill));
    if (graphic) return drawCrisp(on, this, field, m_pictures.image(key.picture), false);
    on.setFont(m_fonts[std::size_t(column)]);
    on.setPen(ink);
    const QRect textRect = field.adjusted(1, 0, -1, 0);
    const QString text =
        value.typeId() == QMetaType::QDate
            ? fittingDateText(value.toDate(), QLocale::system(), on.fontMetrics(), textRect.width())
            : key.text;
    on.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  const std::optional<QColor> ground = cellGround(column, field, band, highlighted);
  if (ground) {
    key.column = column;
    key.ink = ink.rgba();
    key.ground = ground->rgba();
  }
  m_cells.draw(painter, field, ground ? &key : nullptr, painted, content);
}

void TableFrameWidget::setEmptyText(const QString& text) {
  if (text == m_emptyText) return;
  m_emptyText = text;
  update();
  QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&changed);
}

// In the rows' own area, in the frame's font, grey as a hint is: the frame
// keeps its design and the text goes when the first row comes.
void TableFrameWidget::paintEmptyText(QPainter& painter) {
  const Twips& record = m_frame.layoutRow.record;
  const QRect area = rect().intersected(
      toPixels(Twips{0, record.y, m_frame.layoutRow.rect.w, m_frame.layoutRow.rect.h - record.y}));
  const int margin = painter.fontMetrics().averageCharWidth();
  painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
  painter.drawText(area.adjusted(margin, margin, -margin, -margin),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_emptyText);
}

void TableFrameWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  paintHeader(painter);
  if (!emptyText().isEmpty()) paintEmptyText(painter);
  for (int slot = 0; slot < visibleSlots(); ++slot) {
    const QVariantList* cells = row(m_top + slot);
    if (!cells) break;
    const bool highlighted =
        m_top + slot == m_current && (m_frame.layoutRow.showsCurrentRow || hasFocus());
    const QRect band = highlighted ? rowBand(slot) : QRect();
    if (highlighted) paintCurrentRow(painter, band);
    for (std::size_t column = 0; column < m_columns.size(); ++column) {
      const QRect field = fieldRect(int(column), slot);
      paintCell(painter, event->region(), field, band, int(column), *cells, highlighted);
      if (m_top + slot == m_current && int(column) == m_currentColumn && hasFocus()) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(field.adjusted(0, 0, -1, -1));
      }
    }
  }
  paintFrame(painter, rect(), int(m_frame.layoutRow.frame), toColor(m_frame.layoutRow.ink));
}

}  // namespace host

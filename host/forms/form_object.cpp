#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "host/forms/field_text.h"
#include "host/forms/form.h"
#include "host/forms/form_impl.h"
#include "host/forms/object_widgets.h"
#include "host/forms/table_frame_widget.h"

namespace host {
namespace {

bool isFrame(const FormObjectImpl* m) {
  return m && m->layoutRow.kind == Kind::TableFrame && m->role == FormObjectImpl::Role::Object &&
         m->frame;
}

// The frame view that a table frame or one of its columns stands in.
TableFrameWidget* frameOf(const FormObjectImpl* m) {
  return m && m->role == FormObjectImpl::Role::Object ? m->frame : nullptr;
}

}  // namespace

QString FormObject::name() const { return m ? m->name : QString(); }
Kind FormObject::kind() const { return m ? m->layoutRow.kind : Kind::Box; }

int FormObject::frameStyle() const { return m ? m->frameStyle : 0; }

void FormObject::setFrameStyle(int style) {
  if (!m) return;
  m->frameStyle = style;
  if (auto* box = qobject_cast<BoxWidget*>(m->widget)) box->setFrameStyle(style);
}

bool FormObject::isVisible() const { return m && m->widget && !m->widget->isHidden(); }

void FormObject::setVisible(bool visible) {
  if (m && m->widget && m->role == FormObjectImpl::Role::Object) m->widget->setVisible(visible);
}

QString FormObject::text() const {
  if (!m) return {};
  if (m->label) return m->label->text();
  if (auto* label = qobject_cast<QLabel*>(m->widget)) return label->text();
  if (auto* button = qobject_cast<QPushButton*>(m->widget)) return button->text();
  return QString::fromUtf8(m->layoutRow.text.data(), qsizetype(m->layoutRow.text.size()));
}

void FormObject::setText(const QString& text) {
  if (!m) return;
  if (m->label) return m->label->setText(text);
  if (auto* label = qobject_cast<QLabel*>(m->widget)) return label->setText(text);
  if (auto* button = qobject_cast<QPushButton*>(m->widget)) return button->setText(text);
}

void FormObject::setToolTip(const QString& text) {
  if (m && m->widget) m->widget->setToolTip(text);
}

void FormObject::setAccessibleName(const QString& text) {
  if (!m || !m->widget) return;
  if (m->layoutRow.kind == Kind::Column && frameOf(m)) {
    m->frame->setPictureName(m->column, text);
    return;
  }
  m->widget->setAccessibleName(text);
}

QVariant FormObject::value() const {
  if (!m) return {};
  if (m->layoutRow.kind == Kind::Column && frameOf(m)) return m->frame->columnValue(m->column);
  if (!m->entry) return {};
  // The value being typed is the field's value until it is committed.
  if (m->entry->text() != fieldText(m->committed)) return m->entry->text();
  return m->committed.isValid() ? m->committed : QVariant(QString());
}

void FormObject::setValue(const QVariant& value) {
  if (!m) return;
  if (m->entry) return m->form->storeValue(m, value);
  if (m->layoutRow.kind == Kind::Text) setText(value.toString());
}

void FormObject::run(Event event) {
  if (m) m->form->raise(m, event);
}

Status FormObject::setRange(const QVariant& first, const QVariant& low, const QVariant& high) {
  if (!isFrame(m))
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("\"%1\" is not a table frame").arg(name()));
  return m->frame->setRange(first, low, high);
}

QVariant FormObject::fieldValue(const QString& field) const {
  return frameOf(m) ? m->frame->fieldValue(field) : QVariant();
}

int FormObject::currentRow() const { return frameOf(m) ? m->frame->currentRow() : -1; }

void FormObject::setCurrentRow(int row) {
  if (frameOf(m)) m->frame->setCurrentRow(row);
}

int FormObject::rowCount() const { return frameOf(m) ? m->frame->rowCount() : 0; }

void FormObject::setEmptyText(const QString& text) {
  if (isFrame(m)) m->frame->setEmptyText(text);
}

QString FormObject::tableName() const {
  if (!frameOf(m)) return {};
  const ObjectSpec& frame = isFrame(m) ? m->layoutRow : m->parent->layoutRow;
  return fromView(frame.table);
}

void FormObject::moveTo() {
  if (!m) return;
  if (isFrame(m)) {
    // A frame with no row still takes the keyboard, on no cell.
    if (!m->frame->moveToFirstField()) m->frame->setFocus(Qt::OtherFocusReason);
  } else if (m->entry) {
    m->entry->setFocus(Qt::OtherFocusReason);
  } else if (m->widget && m->widget->focusPolicy() != Qt::NoFocus) {
    m->widget->setFocus(Qt::OtherFocusReason);
  }
}

bool FormObject::action(int code) {
  return frameOf(m) && code == kMoveToFirstField && m->frame->moveToFirstField();
}

QWidget* FormObject::widget() const { return m ? m->widget : nullptr; }

}  // namespace host

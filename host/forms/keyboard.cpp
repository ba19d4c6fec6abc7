#include "host/forms/keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <utility>
#include <vector>

#include "host/forms/form_impl.h"
#include "host/forms/form_window.h"
#include "host/forms/table_frame_widget.h"

namespace host {
namespace {

QPushButton* buttonNamed(FormImpl& form, std::string_view name) {
  FormObjectImpl* object = name.empty() ? nullptr : form.find(fromView(name));
  return object ? qobject_cast<QPushButton*>(object->widget) : nullptr;
}

// The widget of an object that the keyboard reaches, if any.
QWidget* focusTarget(const FormObjectImpl& object) {
  if (object.entry) return object.entry;
  if (object.layoutRow.kind == Kind::Button || object.layoutRow.kind == Kind::TableFrame)
    return object.widget;
  return nullptr;
}

void orderTabsVisually(FormImpl& form) {
  std::vector<QWidget*> targets;
  for (const auto& object : form.objects) {
    if (QWidget* target = focusTarget(*object)) targets.push_back(target);
  }
  auto place = [&form](const QWidget* widget) {
    const QPoint at = widget->mapTo(form.window, QPoint());
    return std::pair(at.y(), at.x());
  };
  std::stable_sort(targets.begin(), targets.end(),
                   [&](const QWidget* a, const QWidget* b) { return place(a) < place(b); });
  for (std::size_t i = 1; i < targets.size(); ++i) QWidget::setTabOrder(targets[i - 1], targets[i]);
}

void popUpAtFocus(FormImpl& form) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || focused->window() != form.window) focused = form.pageWidget;
  FormObjectImpl* target = form.objectAt(focused);
  if (!target) target = &form.formObject;
  QPoint at = focused->mapToGlobal(focused->rect().center());
  int row = -1;
  if (auto* frame = qobject_cast<TableFrameWidget*>(focused)) {
    const TableFrameWidget::Cell cell = frame->currentCell();
    if (cell.column) target = cell.column;
    row = cell.row;
    at = frame->mapToGlobal(cell.rect.center());
  }
  form.dispatch(target, Event::MouseRightDown, {}, at, row);
}

class KeyFilter : public QObject {
 public:
  explicit KeyFilter(FormImpl& form) : QObject(form.self), m_form(form) {}

  // Keys that no widget of the window took reach the window itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_form.window || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier)) return false;
    QPushButton* button = nullptr;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      button = qobject_cast<QPushButton*>(QApplication::focusWidget());
      if (!button || button->window() != m_form.window)
        button = buttonNamed(m_form, m_form.page.confirmButton);
    } else if (key->key() == Qt::Key_Escape) {
      button = buttonNamed(m_form, m_form.page.cancelButton);
    }
    if (!button || !button->isEnabled() || !button->isVisible()) return false;
    button->click();
    return true;
  }

 private:
  FormImpl& m_form;
};

}  // namespace

void focusFirst(FormImpl& form) {
  if (form.window->focusWidget()) return;
  for (QWidget* next = form.window->nextInFocusChain(); next && next != form.window;
       next = next->nextInFocusChain()) {
    if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
        next->isVisibleTo(form.window)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void installKeyboard(FormImpl& form) {
  orderTabsVisually(form);
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    auto* shortcut = new QShortcut(keys, form.window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, form.self, [&form] { popUpAtFocus(form); });
  }
  form.window->installEventFilter(new KeyFilter(form));
  // The tooltips of the confirm and cancel buttons name their keys.
  for (const auto& [name, key] : {std::pair(form.page.confirmButton, Qt::Key_Return),
                                  std::pair(form.page.cancelButton, Qt::Key_Escape)}) {
    if (QPushButton* button = buttonNamed(form, name); button && button->toolTip().isEmpty())
      button->setToolTip(QStringLiteral("%1 (%2)").arg(
          button->text(), QKeySequence(key).toString(QKeySequence::NativeText)));
  }
}

}  // namespace host

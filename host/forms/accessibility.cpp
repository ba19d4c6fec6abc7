#include "host/forms/accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>
#include <map>
#include <utility>

#include "host/forms/form_impl.h"
#include "host/forms/form_window.h"
#include "host/forms/frame_accessible.h"
#include "host/forms/object_widgets.h"
#include "host/forms/table_frame_widget.h"

namespace host {
namespace {

constexpr char kRadioProperty[] = "vardeckRadio";
constexpr char kGroupProperty[] = "vardeckGroup";

// A box of a group: a radio button, checked while its frame is sunken; its
// press action clicks it as the mouse would.
class RadioBoxAccessible : public QAccessibleWidget {
 public:
  explicit RadioBoxAccessible(BoxWidget* box) : QAccessibleWidget(box, QAccessible::RadioButton) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = static_cast<BoxWidget*>(widget())->frameStyle() == int(Frame::Sunken);
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) emit static_cast<BoxWidget*>(widget())->pressedByAccessibility();
  }
  // Of its up and down pictures, only the one shown is read.
  int childCount() const override { return int(shownChildren().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = shownChildren();
    return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index])
                                              : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return int(shownChildren().indexOf(qobject_cast<QWidget*>(child ? child->object() : nullptr)));
  }

 private:
  QList<QWidget*> shownChildren() const {
    QList<QWidget*> shown;
    for (QWidget* child : widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisibleTo(widget())) shown.append(child);
    return shown;
  }
};

// A form's window: a frame, or a dialog for the forms opened over it. A
// pop-up menu open over it is one of its children: Qt lists no pop-up among
// the application's windows, so a screen reader would find no way to it.
class FormWindowAccessible : public QAccessibleWidget {
 public:
  explicit FormWindowAccessible(FormWindow* window) : QAccessibleWidget(window) {}
  QAccessible::Role role() const override {
    return widget()->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
  }
  int childCount() const override {
    return QAccessibleWidget::childCount() + int(openMenus().size());
  }
  QAccessibleInterface* child(int index) const override {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    const QList<QMenu*> menus = openMenus();
    return index - own < menus.size() ? QAccessible::queryAccessibleInterface(menus[index - own])
                                      : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const int own = QAccessibleWidget::indexOfChild(child); own >= 0) return own;
    const int at = int(openMenus().indexOf(qobject_cast<QMenu*>(child ? child->object() : nullptr)));
    return at < 0 ? -1 : QAccessibleWidget::childCount() + at;
  }

 private:
  QList<QMenu*> openMenus() const {
    QList<QMenu*> open;
    for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
      if (menu->isVisible()) open.append(menu);
    return open;
  }
};

QAccessibleInterface* makeAccessible(const QString&, QObject* object) {
  if (auto* window = qobject_cast<FormWindow*>(object)) return new FormWindowAccessible(window);
  if (auto* frame = qobject_cast<TableFrameWidget*>(object)) return new FrameAccessible(frame);
  if (auto* box = qobject_cast<BoxWidget*>(object); box && box->property(kRadioProperty).toBool())
    return new RadioBoxAccessible(box);
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget && widget->property(kGroupProperty).toBool())
    return new QAccessibleWidget(widget, QAccessible::Grouping);
  if (auto* picture = qobject_cast<PictureWidget*>(object))
    return new QAccessibleWidget(picture, QAccessible::Graphic);
  return nullptr;
}

void installFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(makeAccessible);
    return true;
  }();
  (void)installed;
}

// The boxes of each group move into one transparent grouping widget of
// their joint rectangle, so that a screen reader hears them as one group.
void groupBoxes(FormImpl& form) {
  std::map<QString, std::vector<FormObjectImpl*>> groups;
  for (const auto& object : form.objects) {
    if (object->layoutRow.kind == Kind::Box && !object->layoutRow.group.empty() && !object->parent)
      groups[fromView(object->layoutRow.group)].push_back(object.get());
  }
  for (const auto& [name, boxes] : groups) {
    // Read in the order they are drawn, top to bottom, whatever the layout
    // table's order: children are read in the order they are added.
    std::vector<FormObjectImpl*> drawn = boxes;
    std::stable_sort(drawn.begin(), drawn.end(), [](const auto* a, const auto* b) {
      const QPoint pa = a->widget->geometry().topLeft(), pb = b->widget->geometry().topLeft();
      return std::pair(pa.y(), pa.x()) < std::pair(pb.y(), pb.x());
    });
    QRect joint;
    for (const FormObjectImpl* box : drawn) joint |= box->widget->geometry();
    auto* grouping = new QWidget(form.pageWidget);
    grouping->setObjectName(name);
    grouping->setProperty(kGroupProperty, true);
    grouping->setAccessibleName(name);
    grouping->setGeometry(joint);
    for (FormObjectImpl* box : drawn) {
      const QRect at = box->widget->geometry().translated(-joint.topLeft());
      box->widget->setParent(grouping);
      box->widget->setGeometry(at);
      box->widget->setProperty(kRadioProperty, true);
      box->widget->setAccessibleName(fromView(box->layoutRow.text));
      if (box->layoutRow.visible) box->widget->show();
      QObject::connect(static_cast<BoxWidget*>(box->widget), &BoxWidget::pressedByAccessibility,
                       form.self, [&form, box] { form.raise(box, Event::MouseClick); });
    }
  }
}

// What a picture shows: its own text, else the text of the box it is in.
QString pictureName(const FormObjectImpl& picture) {
  if (!picture.layoutRow.text.empty()) return fromView(picture.layoutRow.text);
  if (picture.parent && !picture.parent->layoutRow.text.empty())
    return QStringLiteral("%1 picture").arg(fromView(picture.parent->layoutRow.text));
  return QStringLiteral("Picture");
}

}  // namespace

void describeForAccessibility(FormImpl& form) {
  installFactory();
  for (const auto& object : form.objects) {
    if (object->label && object->entry) object->label->setBuddy(object->entry);
    if (object->layoutRow.kind == Kind::Picture)
      object->widget->setAccessibleName(pictureName(*object));
    if (object->layoutRow.kind == Kind::TableFrame)
      object->widget->setAccessibleName(fromView(object->layoutRow.text));
  }
  groupBoxes(form);
}

}  // namespace host

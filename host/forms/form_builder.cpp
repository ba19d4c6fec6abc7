#include "host/forms/form_builder.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>

#include "host/forms/accessibility.h"
#include "host/forms/form_impl.h"
#include "host/forms/keyboard.h"
#include "host/forms/measures.h"
#include "host/forms/mouse_router.h"
#include "host/forms/object_widgets.h"
#include "host/forms/table_frame_widget.h"

namespace host {
namespace {

Twips offset(const Twips& rect, const Twips& by) {
  return {rect.x + by.x, rect.y + by.y, rect.w, rect.h};
}

// Where an object stands: its page rectangle in twips, and its widget's
// parent with that parent's page position in pixels.
struct Placement {
  Twips page;
  QWidget* parent = nullptr;
  QPoint parentOrigin;

  QRect geometry() const { return toPixels(page).translated(-parentOrigin); }
  QRect within(const Twips& pagePart, const QRect& container) const {
    return toPixels(pagePart).translated(-parentOrigin - container.topLeft());
  }
};

void setInk(QWidget* widget, const Rgb& ink) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, toColor(ink));
  palette.setColor(QPalette::ButtonText, toColor(ink));
  widget->setPalette(palette);
}

Qt::Alignment alignment(Align align) {
  return align == Align::Center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
}

using Factory = Status (*)(FormImpl&, FormObjectImpl&, const Placement&);

Status makeBox(FormImpl&, FormObjectImpl& object, const Placement& where) {
  const ObjectSpec& layoutRow = object.layoutRow;
  std::optional<QColor> fill;
  if (layoutRow.fill) fill = toColor(*layoutRow.fill);
  auto* box = new BoxWidget(where.parent, fill, int(layoutRow.frame), toColor(layoutRow.ink));
  box->setGeometry(where.geometry());
  object.widget = box;
  object.frameStyle = int(layoutRow.frame);
  return Status::ok();
}

Status makeButton(FormImpl& form, FormObjectImpl& object, const Placement& where) {
  auto* button = new QPushButton(fromView(object.layoutRow.text), where.parent);
  button->setFont(toFont(object.layoutRow.font));
  setInk(button, object.layoutRow.ink);
  button->setGeometry(where.geometry());
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, form.self, [&form, &object] {
    // Pressing a button leaves the field that was being edited; a value the
    // field refused keeps the press from counting, except Cancel's.
    const bool cancels = object.name == fromView(form.page.cancelButton);
    if (!form.commitEntries(!cancels) && !cancels) return;
    form.raise(&object, Event::MouseClick, QCursor::pos());
  });
  object.widget = button;
  return Status::ok();
}

Status makeText(FormImpl&, FormObjectImpl& object, const Placement& where) {
  const ObjectSpec& layoutRow = object.layoutRow;
  auto* label = new TextWidget(fromView(layoutRow.text), where.parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(toFont(layoutRow.font));
  setInk(label, layoutRow.ink);
  label->setAlignment(alignment(layoutRow.align));
  if (layoutRow.fill) {
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, toColor(*layoutRow.fill));
    label->setPalette(palette);
  }
  label->setGeometry(where.geometry());
  object.widget = label;
  return Status::ok();
}

Status makePicture(FormImpl& form, FormObjectImpl& object, const Placement& where) {
  QPixmap pixmap = object.layoutRow.xpm ? QPixmap(object.layoutRow.xpm) : QPixmap();
  if (object.layoutRow.xpm && pixmap.isNull())
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("Form %1: the picture of \"%2\" is not a valid XPM image")
                             .arg(fromView(form.page.formName), object.name));
  auto* picture = new PictureWidget(where.parent, std::move(pixmap));
  picture->setGeometry(where.geometry());
  object.widget = picture;
  return Status::ok();
}

Status makeLabeledField(FormImpl& form, FormObjectImpl& object, const Placement& where) {
  const ObjectSpec& layoutRow = object.layoutRow;
  std::optional<QColor> fill;
  if (layoutRow.fill) fill = toColor(*layoutRow.fill);
  auto* group = new BoxWidget(where.parent, fill, int(layoutRow.frame), toColor(layoutRow.ink));
  const QRect groupRect = where.geometry();
  group->setGeometry(groupRect);

  object.maxLength = layoutRow.maxLength;
  auto* label = new QLabel(fromView(layoutRow.text), group);
  label->setTextFormat(Qt::PlainText);
  label->setFont(toFont(layoutRow.font));
  setInk(label, layoutRow.ink);
  label->setGeometry(where.within(layoutRow.label, groupRect));

  auto* entry = new QLineEdit(group);
  entry->setFont(toFont(layoutRow.valueFont));
  entry->setStyleSheet(QStringLiteral(
      "QLineEdit { background: white; color: black; border: 1px solid black; padding: 0 1px; }"));
  entry->setGeometry(where.within(layoutRow.entry, groupRect));
  entry->setReadOnly(layoutRow.readOnly);
  entry->setContextMenuPolicy(Qt::PreventContextMenu);
  QObject::connect(entry, &QLineEdit::returnPressed, form.self,
                   [&form, &object] { form.commitEntry(&object); });

  object.widget = group;
  object.label = label;
  object.entry = entry;
  object.committed = QString();
  return Status::ok();
}

Status makeTableFrame(FormImpl& form, FormObjectImpl& object, const Placement& where) {
  auto* frame = new TableFrameWidget(form, object, where.parent);
  frame->setGeometry(where.geometry());
  object.widget = frame;
  object.frame = frame;
  object.frameStyle = int(object.layoutRow.frame);
  // A frame whose table cannot open shows no rows; its next range says why.
  (void)frame->openTable();
  return Status::ok();
}

// A column has no widget of its own to click: a stand-in at its field in the
// first record row gives tests and code the field's place in the frame.
Status makeColumn(FormImpl& form, FormObjectImpl& object, const Placement&) {
  if (!object.parent || object.parent->layoutRow.kind != Kind::TableFrame)
    return Status::error(Status::Code::Invalid,
                         QStringLiteral("Form %1: column \"%2\" does not stand in a table frame")
                             .arg(fromView(form.page.formName), object.name));
  TableFrameWidget* frame = object.parent->frame;
  object.frame = frame;
  frame->addColumn(object);
  auto* standIn = new QWidget(frame);
  standIn->setAttribute(Qt::WA_TransparentForMouseEvents);
  standIn->setGeometry(frame->fieldRect(object.column, 0));
  object.widget = standIn;
  return Status::ok();
}

const std::map<Kind, Factory>& factories() {
  static const std::map<Kind, Factory> registry{
      {Kind::Box, makeBox},
      {Kind::Button, makeButton},
      {Kind::Text, makeText},
      {Kind::Picture, makePicture},
      {Kind::LabeledField, makeLabeledField},
      {Kind::TableFrame, makeTableFrame},
      {Kind::Column, makeColumn},
  };
  return registry;
}

}  // namespace

Status buildObjects(FormImpl& form) {
  const QString formName = fromView(form.page.formName);
  auto refuse = [&formName](Status::Code code, const QString& what) {
    return Status::error(code, QStringLiteral("Form %1: %2").arg(formName, what));
  };
  QHash<const FormObjectImpl*, Twips> pageRects;
  for (const ObjectSpec& layoutRow : form.layout) {
    auto object = std::make_unique<FormObjectImpl>();
    object->form = &form;
    object->layoutRow = layoutRow;
    object->name = fromView(layoutRow.name);
    if (!object->name.isEmpty() && form.find(object->name))
      return refuse(Status::Code::Invalid,
                    QStringLiteral("the name \"%1\" is used twice").arg(object->name));

    Placement where{layoutRow.rect, form.pageWidget, {}};
    if (!layoutRow.parent.empty()) {
      object->parent = form.byName.value(fromView(layoutRow.parent).toLower(), nullptr);
      if (!object->parent)
        return refuse(Status::Code::NotFound, QStringLiteral("unknown parent \"%1\" of \"%2\"")
                                                  .arg(fromView(layoutRow.parent), object->name));
      const Twips parentRect = pageRects.value(object->parent);
      where.page = offset(layoutRow.rect, parentRect);
      where.parent = object->parent->widget;
      where.parentOrigin = toPixels(parentRect).topLeft();
    }
    const auto factory = factories().find(layoutRow.kind);
    if (factory == factories().end())
      return refuse(Status::Code::Unsupported,
                    QStringLiteral("no kind of object for \"%1\"").arg(object->name));
    FormObjectImpl* made = object.get();
    form.objects.push_back(std::move(object));
    if (!made->name.isEmpty()) form.byName.insert(made->name.toLower(), made);
    if (Status built = factory->second(form, *made, where); !built) return built;
    pageRects.insert(made, where.page);
    made->widget->setObjectName(made->name);
    if (!layoutRow.visible) made->widget->setVisible(false);
    form.byWidget.insert(made->widget, made);
  }
  describeForAccessibility(form);
  installMouseRouter(form);
  installKeyboard(form);
  return Status::ok();
}

}  // namespace host

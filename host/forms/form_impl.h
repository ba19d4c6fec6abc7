#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "host/forms/form.h"

class QLabel;
class QLineEdit;

namespace host {

class FormDataModel;
class FormWindow;
class TableFrameWidget;

// The layout tables' texts are UTF-8 string views.
inline QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// One object of a built form. The form object and the page are objects too,
// so handlers and object() reach them by name like any other.
struct FormObjectImpl {
  enum class Role { Object, Page, FormItself };

  FormImpl* form = nullptr;
  Role role = Role::Object;
  ObjectSpec layoutRow;
  QString name;
  FormObjectImpl* parent = nullptr;  // none: on the page
  QWidget* widget = nullptr;
  int frameStyle = 0;

  // LabeledField
  QLabel* label = nullptr;
  QLineEdit* entry = nullptr;
  QVariant committed;  // the value as last committed or set
  bool committing = false;
  QString refused;    // the typed text last refused as too long
  int maxLength = 0;  // most characters: the row's, else the bound field's width

  // TableFrame: its view; Column: its frame's view and its place in it.
  TableFrameWidget* frame = nullptr;
  int column = -1;
};

struct FormImpl {
  FormImpl(Form* self, const PageSpec& page, std::span<const ObjectSpec> layout);
  ~FormImpl();

  Form* self;
  PageSpec page;
  std::vector<ObjectSpec> layout;

  FormObjectImpl formObject;
  FormObjectImpl pageObject;
  std::vector<std::unique_ptr<FormObjectImpl>> objects;  // in layout order
  QHash<QString, FormObjectImpl*> byName;                // lower-case names
  QHash<const QWidget*, FormObjectImpl*> byWidget;

  struct Registration {
    QString object;
    Event event;
    Handler handler;
  };
  std::vector<Registration> handlers;

  FormWindow* window = nullptr;  // owned
  QWidget* pageWidget = nullptr;
  std::unique_ptr<FormDataModel> data;
  bool built = false;
  QStringList unknownNames;  // asked of object() and not in the form
  bool shown = false;
  bool closing = false;
  bool returned = false;
  QString result;

  FormObjectImpl* find(const QString& name) const;
  const Handler* handlerFor(const FormObjectImpl* object, Event event) const;
  // The object that contains `object` for bubbling events: its parent, the
  // page, the form.
  FormObjectImpl* container(FormObjectImpl* object);
  // The object a widget (or one of its unnamed children) stands for.
  FormObjectImpl* objectAt(const QWidget* widget);

  // Runs the handler for `event` and then, unless the handler ran it, the
  // default handling. Mouse events bubble: the nearest container with a
  // handler gets them; a right press goes to the form object first.
  void dispatch(FormObjectImpl* target, Event event, std::function<void()> defaultAction = {},
                QPoint globalPos = {}, int row = -1);
  // What the user's action does for `event` on `target`, for run() and for
  // the widgets' own events.
  void raise(FormObjectImpl* target, Event event, QPoint globalPos = {}, int row = -1);

  // Fields: the value being typed becomes the committed one (changeValue).
  // A value longer than the field holds is refused with a stop box (once for
  // the same text, none when `tell` is false) and stays typed; answers false then.
  bool commitEntry(FormObjectImpl* field, bool tell = true);
  bool commitEntries(bool tell = true);
  void showBoundValues();
  void storeValue(FormObjectImpl* field, const QVariant& value);
  void showValue(FormObjectImpl* field, const QVariant& value);

  void showWindow(bool modal);
  void hideWindow();
};

}  // namespace host

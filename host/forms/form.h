#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "host/forms/layout.h"
#include "paradox/status.h"

class QWidget;

namespace host {

class DeferredTransaction;
class Form;
struct FormObjectImpl;

enum class Event {
  Open,
  Close,
  Arrive,
  PushButton,
  ChangeValue,
  MouseClick,
  MouseDouble,
  MouseRightDown,
};

// A handle on one object of a built form, found by name; the runtime's
// properties of it. An invalid handle (no such object) answers empty values
// and ignores changes.
// The navigation action that moves a table frame to its current row's first
// field (FormObject::action).
constexpr int kMoveToFirstField = 2816;

class FormObject {
 public:
  FormObject() = default;
  bool isValid() const { return m != nullptr; }
  QString name() const;  // "Name"
  Kind kind() const;

  int frameStyle() const;  // Box: 10 sunken, 11 raised, ...
  void setFrameStyle(int style);
  bool isVisible() const;
  void setVisible(bool visible);
  QString text() const;  // Text objects, captions, labels
  void setText(const QString& text);
  void setToolTip(const QString& text);
  // What a screen reader reads for the object: a frame's name (say, what
  // its rows are), a column's picture cells (which have no text of their
  // own), any other object's name.
  void setAccessibleName(const QString& text);
  QVariant value() const;  // LabeledField: its value
  void setValue(const QVariant& value);

  // Runs this object's handler for `event` (and the default handling after
  // it) exactly as the user's action would, e.g. a click's mouseClick.
  void run(Event event);

  // Table frames. The range is on the frame's table's key: the first key
  // field equal to `first`, the second from `low` to `high`. The frame then
  // shows the rows of that range afresh and makes the first one current.
  Status setRange(const QVariant& first, const QVariant& low, const QVariant& high);
  QVariant fieldValue(const QString& field) const;  // of the current row; invalid when none
  int currentRow() const;                           // -1 when the frame shows no row
  void setCurrentRow(int row);
  int rowCount() const;
  // What the frame says in its rows while it shows none; empty: nothing.
  void setEmptyText(const QString& text);
  QString tableName() const;  // the table the frame shows, for a cursor on it
  // Gives the object the keyboard: an entry, a button, or a frame's current
  // row (its first field).
  void moveTo();
  // Sends the frame one navigation action; answers whether it did anything.
  // kMoveToFirstField is the one it knows.
  bool action(int code);

  // The widget that stands for the object: for tests that drive it, never
  // for form code.
  QWidget* widget() const;

 private:
  friend class Form;
  explicit FormObject(FormObjectImpl* impl) : m(impl) {}
  FormObjectImpl* m = nullptr;
};

// What a handler is told about the event it handles.
class EventInfo {
 public:
  Event event() const { return m_event; }
  FormObject target() const { return m_target; }  // the object the event is for
  QPoint globalPos() const { return m_globalPos; }
  int row() const { return m_row; }  // table frame record row, else -1
  // Runs the host's default handling now; it then does not run again after
  // the handler.
  void doDefault();

 private:
  friend class Form;
  friend struct FormImpl;
  Event m_event = Event::Open;
  FormObject m_target;
  QPoint m_globalPos;
  int m_row = -1;
  std::function<void()> m_default;
  bool m_defaultDone = false;
};

using Handler = std::function<void(EventInfo&)>;

// The page of a form and the form's own properties.
struct PageSpec {
  std::string_view formName;  // e.g. "kilnset"
  // The form object's name, for handlers of the form itself (e.g.
  // "AccessForm"); empty: the form name.
  std::string_view formObject = {};
  std::string_view title = {};  // window title; empty: none of its own
  std::string_view pageName;    // e.g. "thePage"
  int width = 0, height = 0;    // twips
  Rgb colour = kPageGrey;
  // The table whose first row the bound fields show and edit, e.g.
  // ":WORK:PROINI.DB"; empty for none.
  std::string_view dataModel = {};
  // The buttons that Enter and Escape press (Enter only when the focus is on
  // no other button); empty for none.
  std::string_view confirmButton = {};
  std::string_view cancelButton = {};
};

// A form: a page of objects built from a layout table, plus handlers
// registered by object name. Page methods are the members of a subclass;
// handlers are lambdas that call them.
//
// Events: a handler registered for the form's own name (the form object) or
// for the page's name sees the page's and form's events; a form's
// mouseRightDown sees a right press on any of its objects first. After a
// handler the host's default handling runs unless the handler ran it first.
// ChangeValue is raised when a new value of a field is committed (leaving
// the field, Enter, or endEdit); its default handling stores the value in
// the data model's row, which is posted by endEdit and when the form closes.
// setValue() stores a value as that default would, without a changeValue.
//
// Order: show() raises open on the form object, then on the page; the
// page's default handling shows the window. close() commits the field being
// edited, then raises close on the page, then on the form object, whose
// default posts the data model's row and hides the window (the window's
// close control does the same). A button's click is a mouseClick whose
// default handling raises pushButton. Mouse events go to the nearest object
// with a handler for them: the object, its containers, the page, the form
// (a click on a picture reaches its box); info.target() is the object hit.
// For table frames info.row() is the row of the frame's range, -1 for none.
//
// Widgets, for tests: a LabeledField's widget() is its group, whose one
// QLineEdit is the entry; a Column's widget() is a stand-in at its field in
// the first record row, in the frame's coordinates, that lets clicks through
// to the frame. Table frames scroll by the wheel and the keys, no scroll bar.
//
// Table frames: a Column's rect gives x and width relative to the frame and
// y and height within the record row. Graphic fields show as pictures, dates
// in the system's short date format. The frame edits nothing. A click makes
// the clicked row current before any handler runs; a double-click on a
// column field raises that column's mouseDouble (on the first record row
// also when the frame has no rows, with currentRow() -1); a double-click
// below the last row or on the header raises nothing.
class Form : public QObject {
  Q_OBJECT
 public:
  Form(const PageSpec& page, std::span<const ObjectSpec> layout);
  ~Form() override;

  // Registers a handler. Refused (when the form is built) for an object that
  // the layout does not have; the form then does not build.
  void on(std::string_view object, Event event, Handler handler);

  // Runs `action` when `keys` are pressed anywhere in the form's window.
  void onShortcut(const QKeySequence& keys, std::function<void()> action);

  // Makes the widgets, binds the data model and checks the handlers. An
  // unknown parent, a duplicate name or a handler for a missing object
  // answers a failure that names it.
  Status build();

  const PageSpec& page() const;
  QString title() const;
  // The object of that name, without regard to case. A built form that has
  // none answers an empty handle, warns, and keeps the name for
  // unknownNames(): the code that asked has misspelt it.
  FormObject object(std::string_view name) const;
  // Every name object() was asked for and the form lacks, once each; a
  // form's test checks it is empty after driving the handlers.
  QStringList unknownNames() const;

  // Shows the form: a top-level window whose client area is exactly the page
  // (the main window), or application-modal over the active window (dialogs,
  // through openForm).
  void show();
  void showModal();
  // Closes the window: runs the page's close handler first.
  void close();
  bool isShown() const;

  // Commits the value being typed (raising that field's changeValue) and
  // posts the data model's row. Answers the post's outcome.
  Status endEdit();

  // The data model's posts begin `transaction` first, which decides whether
  // they go ahead; set after build().
  void postWithin(DeferredTransaction* transaction);

  // Hands back the form's result and ends a wait on it.
  void formReturn(const QString& result);
  bool hasReturned() const;
  QString result() const;

  QWidget* window() const;  // the top-level widget

  // A page larger than `room` (a client area the screen holds) scrolls in a
  // window of at most that size, the focused object kept in view; a page
  // that fits keeps a client area of exactly its size.
  void fitWithin(const QSize& room);

 signals:
  void returned(const QString& result);
  void closed();

 private:
  friend struct FormImpl;
  friend class FormObject;
  static FormObject handle(FormObjectImpl* impl) { return FormObject(impl); }
  std::unique_ptr<struct FormImpl> m;
};

}  // namespace host

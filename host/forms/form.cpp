#include "host/forms/form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>

#include "host/forms/field_text.h"
#include "host/forms/form_builder.h"
#include "host/forms/form_data_model.h"
#include "host/forms/form_impl.h"
#include "host/forms/form_window.h"
#include "host/forms/keyboard.h"
#include "host/forms/measures.h"
#include "host/messages/messages.h"

namespace host {
namespace {

// A field named by its label, without the colons and spaces after it.
QString fieldCaption(const FormObjectImpl& field) {
  QString label = fromView(field.layoutRow.text).trimmed();
  while (label.endsWith(u':')) label.chop(1);
  return label.isEmpty() ? QStringLiteral("The field") : QStringLiteral("\"%1\"").arg(label);
}

bool bubbles(Event event) {
  return event == Event::MouseClick || event == Event::MouseDouble ||
         event == Event::MouseRightDown;
}

}  // namespace

FormImpl::FormImpl(Form* form, const PageSpec& pageSpec, std::span<const ObjectSpec> rows)
    : self(form), page(pageSpec), layout(rows.begin(), rows.end()) {
  formObject.form = this;
  formObject.role = FormObjectImpl::Role::FormItself;
  formObject.name = fromView(page.formObject.empty() ? page.formName : page.formObject);
  pageObject.form = this;
  pageObject.role = FormObjectImpl::Role::Page;
  pageObject.name = fromView(page.pageName);
}

FormImpl::~FormImpl() = default;

FormObjectImpl* FormImpl::find(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  if (name.compare(formObject.name, Qt::CaseInsensitive) == 0)
    return const_cast<FormObjectImpl*>(&formObject);
  if (name.compare(pageObject.name, Qt::CaseInsensitive) == 0)
    return const_cast<FormObjectImpl*>(&pageObject);
  return byName.value(name.toLower(), nullptr);
}

const Handler* FormImpl::handlerFor(const FormObjectImpl* object, Event event) const {
  if (!object) return nullptr;
  // Most registrations name another object: their names tell, with no lookup.
  for (const Registration& registration : handlers) {
    if (registration.event == event &&
        registration.object.compare(object->name, Qt::CaseInsensitive) == 0 &&
        find(registration.object) == object)
      return &registration.handler;
  }
  return nullptr;
}

FormObjectImpl* FormImpl::container(FormObjectImpl* object) {
  if (object == &formObject) return nullptr;
  if (object == &pageObject) return &formObject;
  return object->parent ? object->parent : &pageObject;
}

FormObjectImpl* FormImpl::objectAt(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (FormObjectImpl* object = byWidget.value(widget, nullptr)) return object;
    if (widget == pageWidget) return &pageObject;
    if (widget == window) return &formObject;
  }
  return nullptr;
}

void FormImpl::dispatch(FormObjectImpl* target, Event event, std::function<void()> defaultAction,
                        QPoint globalPos, int row) {
  EventInfo info;
  info.m_event = event;
  info.m_target = Form::handle(target);
  info.m_globalPos = globalPos;
  info.m_row = row;
  info.m_default = std::move(defaultAction);

  QPointer<Form> alive(self);
  // A copy: the handler may register others, or end the form.
  auto call = [&](FormObjectImpl* object) {
    const Handler* handler = handlerFor(object, event);
    if (!handler) return false;
    Handler copy = *handler;
    copy(info);
    return true;
  };
  if (event == Event::MouseRightDown && target != &formObject) {
    call(&formObject);
    if (!alive) return;
  }
  if (bubbles(event)) {
    for (FormObjectImpl* object = target; object; object = container(object)) {
      if (event == Event::MouseRightDown && object == &formObject) break;
      if (call(object)) break;
      if (!alive) return;
    }
  } else {
    call(target);
  }
  if (!alive) return;
  info.doDefault();
}

void FormImpl::raise(FormObjectImpl* target, Event event, QPoint globalPos, int row) {
  switch (event) {
    case Event::MouseClick:
      if (target->layoutRow.kind == Kind::Button && target->role == FormObjectImpl::Role::Object) {
        dispatch(
            target, event, [this, target] { raise(target, Event::PushButton); }, globalPos, row);
        return;
      }
      break;
    case Event::ChangeValue:
      if (target->entry) {
        const QVariant typed = target->entry->text();
        dispatch(target, event, [this, target, typed] { storeValue(target, typed); });
        return;
      }
      break;
    case Event::Open:
      if (target == &pageObject) {
        const bool modal = window->isModal();
        dispatch(target, event, [this, modal] { showWindow(modal); });
        return;
      }
      break;
    case Event::Close:
      if (target == &formObject || target == &pageObject) {
        self->close();
        return;
      }
      break;
    default:
      break;
  }
  dispatch(target, event, {}, globalPos, row);
}

bool FormImpl::commitEntry(FormObjectImpl* field, bool tell) {
  if (!field->entry || field->committing) return true;
  const QString typed = field->entry->text();
  if (typed == fieldText(field->committed)) return true;
  const int most = field->maxLength;
  if (most > 0 && typed.size() > most) {
    // Never cut: the user shortens it. A closing form drops it.
    if (!tell || closing || typed == field->refused) return false;
    field->refused = typed;
    msgStop(QStringLiteral("Error"), QStringLiteral("%1 holds at most %2 characters, and the "
                                                    "value typed has %3. Nothing was changed.")
                                         .arg(fieldCaption(*field))
                                         .arg(most)
                                         .arg(typed.size()));
    if (field->entry) field->entry->setFocus(Qt::OtherFocusReason);
    return false;
  }
  field->committing = true;
  QPointer<Form> alive(self);
  raise(field, Event::ChangeValue);
  if (alive) field->committing = false;
  return true;
}

bool FormImpl::commitEntries(bool tell) {
  bool all = true;
  for (const auto& object : objects) all = commitEntry(object.get(), tell) && all;
  return all;
}

void FormImpl::storeValue(FormObjectImpl* field, const QVariant& value) {
  const QString bind = fromView(field->layoutRow.bind);
  if (bind.isEmpty() || !data) {
    field->committed = value;
    showValue(field, value);
    return;
  }
  // Said at once: the typed value stays in view, and a value the row holds
  // but cannot post (one too long) fails the post again.
  if (Status stored = data->store(bind, value); !stored) messages().status(stored.message());
  // Every view of the field shows the one value.
  for (const auto& object : objects) {
    if (object->entry && fromView(object->layoutRow.bind).compare(bind, Qt::CaseInsensitive) == 0) {
      object->committed = value;
      showValue(object.get(), value);
    }
  }
}

void FormImpl::showValue(FormObjectImpl* field, const QVariant& value) {
  if (!field->entry) return;
  const QString text = fieldText(value);
  if (field->entry->text() != text) field->entry->setText(text);
}

void FormImpl::showBoundValues() {
  for (const auto& object : objects) {
    if (!object->entry || object->layoutRow.bind.empty()) continue;
    const QString bind = fromView(object->layoutRow.bind);
    // A bound field holds what its field holds, unless its row says less.
    if (object->layoutRow.maxLength == 0 && data) object->maxLength = data->width(bind);
    object->committed = data ? data->value(bind) : QVariant();
    showValue(object.get(), object->committed);
  }
}

void FormImpl::showWindow(bool modal) {
  if (modal) window->setWindowModality(Qt::ApplicationModal);
  window->show();
  window->activateWindow();
  focusFirst(*this);
}

void FormImpl::hideWindow() { window->hide(); }

Form::Form(const PageSpec& page, std::span<const ObjectSpec> layout)
    : m(std::make_unique<FormImpl>(this, page, layout)) {
  m->window = new FormWindow([this] { close(); });
  // A form without a title of its own is titled after the program, not its file.
  m->window->setWindowTitle(page.title.empty() ? QStringLiteral("Vardeck") : fromView(page.title));
  m->window->setContextMenuPolicy(Qt::PreventContextMenu);
  QPalette palette = m->window->palette();
  palette.setColor(QPalette::Window, toColor(page.colour));
  m->window->setPalette(palette);
  m->pageWidget = new QWidget(m->window);
  m->pageWidget->setAutoFillBackground(true);
  m->pageWidget->setPalette(palette);
  const QRect pageRect = toPixels(Twips{0, 0, page.width, page.height});
  m->pageWidget->setGeometry(pageRect);
  m->window->setFixedSize(pageRect.size());
  // The client area is the page: the window manager is told there is no
  // larger size to offer, so it draws no maximize button.
  m->window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint);
  m->formObject.widget = m->window;
  m->pageObject.widget = m->pageWidget;
}

Form::~Form() { delete m->window; }

void Form::fitWithin(const QSize& room) {
  const QSize page = m->pageWidget->size();
  const QSize most = room.expandedTo(QSize(1, 1));
  if (page.boundedTo(most) == page ||
      qobject_cast<QScrollArea*>(m->pageWidget->parentWidget()->parentWidget()))
    return;
  auto* scroll = new QScrollArea(m->window);
  // A bar across takes room from the page's height, one down from its
  // width: the window grows by them where the screen has room.
  const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
  QSize fitted = page;
  if (page.width() > most.width()) fitted.rheight() += bar;
  if (page.height() > most.height()) fitted.rwidth() += bar;
  fitted = fitted.boundedTo(most);
  scroll->setFrameShape(QFrame::NoFrame);
  // Only the objects on the page take the keyboard, never the area itself.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidget(m->pageWidget);
  scroll->setGeometry(QRect(QPoint(), fitted));
  m->window->setFixedSize(fitted);
  // The focused object's top-left corner is kept in view: where reading starts.
  QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
    if (!now || !scroll->widget() || !scroll->widget()->isAncestorOf(now)) return;
    const QPoint at = now->mapTo(scroll->widget(), QPoint());
    scroll->ensureVisible(at.x(), at.y(), 8, 8);
  });
}

void Form::on(std::string_view object, Event event, Handler handler) {
  m->handlers.push_back({fromView(object), event, std::move(handler)});
}

void Form::onShortcut(const QKeySequence& keys, std::function<void()> action) {
  auto* shortcut = new QShortcut(keys, m->window);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, this, std::move(action));
}

Status Form::build() {
  if (m->built) return Status::ok();
  if (Status built = buildObjects(*m); !built) return built;
  for (const FormImpl::Registration& registration : m->handlers) {
    if (!m->find(registration.object))
      return Status::error(
          Status::Code::NotFound,
          QStringLiteral("Form %1: a handler for \"%2\", which the form does not have")
              .arg(fromView(m->page.formName), registration.object));
  }
  if (!m->page.dataModel.empty()) {
    m->data = std::make_unique<FormDataModel>(fromView(m->page.dataModel));
    // A model that cannot open shows empty fields; each store then says why.
    (void)m->data->open();
    m->showBoundValues();
  }
  m->built = true;
  return Status::ok();
}

const PageSpec& Form::page() const { return m->page; }
QString Form::title() const { return fromView(m->page.title); }

FormObject Form::object(std::string_view name) const {
  const QString wanted = fromView(name);
  FormObjectImpl* found = m->find(wanted);
  if (!found && m->built && !wanted.isEmpty() &&
      !m->unknownNames.contains(wanted, Qt::CaseInsensitive)) {
    qWarning("Form %s has no object \"%s\"", qPrintable(fromView(m->page.formName)),
             qPrintable(wanted));
    m->unknownNames << wanted;
  }
  return FormObject(found);
}

QStringList Form::unknownNames() const { return m->unknownNames; }

void Form::show() {
  if (!m->built) {
    if (Status built = build(); !built) {
      qWarning("%s", qPrintable(built.message()));
      return;
    }
  }
  if (m->data && !m->data->isOpen()) {
    // A model that cannot open shows empty fields; each store then says why.
    (void)m->data->open();
    m->showBoundValues();
  }
  m->shown = true;
  m->raise(&m->formObject, Event::Open);
  m->raise(&m->pageObject, Event::Open);
}

void Form::showModal() {
  m->window->setWindowFlag(Qt::Dialog);
  m->window->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  m->window->setWindowModality(Qt::ApplicationModal);
  show();
}

void Form::close() {
  if (!m->shown || m->closing) return;
  m->closing = true;
  QPointer<Form> alive(this);
  m->commitEntries();
  if (!alive) return;
  m->dispatch(&m->pageObject, Event::Close);
  if (!alive) return;
  m->dispatch(&m->formObject, Event::Close, [this] {
    if (m->data) {
      // The form goes whatever the table says; the user learns what was not posted.
      if (Status closed = m->data->close(); !closed) messages().status(closed.message());
    }
    m->hideWindow();
    m->shown = false;
  });
  if (!alive) return;
  m->closing = false;
  if (!m->shown) emit closed();
}

bool Form::isShown() const { return m->shown; }

Status Form::endEdit() {
  QPointer<Form> alive(this);
  const bool committed = m->commitEntries();
  if (!alive) return Status::ok();
  if (!committed)
    return Status::error(Status::Code::TooLong,
                         QStringLiteral("A value too long for its field was not committed"));
  if (!m->data) return Status::ok();
  return m->data->post();
}

void Form::postWithin(DeferredTransaction* transaction) {
  if (m->data) m->data->postWithin(transaction);
}

void Form::formReturn(const QString& result) {
  m->returned = true;
  m->result = result;
  emit returned(result);
}

bool Form::hasReturned() const { return m->returned; }
QString Form::result() const { return m->result; }
QWidget* Form::window() const { return m->window; }

void EventInfo::doDefault() {
  if (m_defaultDone) return;
  m_defaultDone = true;
  if (m_default) m_default();
}

}  // namespace host

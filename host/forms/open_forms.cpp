#include "host/forms/open_forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonObject>
#include <QPluginLoader>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <map>
#include <memory>
#include <vector>

#include "host/forms/form_plugin.h"
#include "host/forms/window_placement.h"
#include "host/messages/messages.h"

namespace host {
namespace {

struct OpenForms {
  QString directory;
  QPointer<Form> mainForm;
  std::vector<std::unique_ptr<Form>> dialogs;
  // Loaded plug-ins stay loaded: their forms' code lives in them.
  std::map<QString, std::unique_ptr<QPluginLoader>> loaders;
  std::function<void(Form&)> openedHook;
};

OpenForms& state() {
  static OpenForms forms;
  return forms;
}

// "kilnset.fsl", ":WORK:KILNSET", "dir/tweakel" all name "kilnset"/"tweakel".
QString baseName(const QString& name) {
  QString base = name;
  const qsizetype cut =
      std::max({base.lastIndexOf(u'/'), base.lastIndexOf(u'\\'), base.lastIndexOf(u':')});
  if (cut >= 0) base = base.mid(cut + 1);
  const qsizetype dot = base.lastIndexOf(u'.');
  if (dot > 0) base.truncate(dot);
  return base;
}

QString formNameOf(const QPluginLoader& loader) {
  const QJsonObject metaData = loader.metaData();
  if (metaData.value(QStringLiteral("IID")).toString() != QLatin1String(VARDECK_FORM_PLUGIN_IID))
    return {};
  return metaData.value(QStringLiteral("MetaData"))
      .toObject()
      .value(QStringLiteral("form"))
      .toString();
}

Result<FormPlugin*> findPlugin(const QString& name) {
  const QString wanted = baseName(name);
  const QDir dir(formsDirectory());
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files, QDir::Name)) {
    const QString path = file.absoluteFilePath();
    auto& loader = state().loaders[path];
    if (!loader) loader = std::make_unique<QPluginLoader>(path);
    if (formNameOf(*loader).compare(wanted, Qt::CaseInsensitive) != 0) continue;
    QObject* instance = loader->instance();
    auto* plugin = qobject_cast<FormPlugin*>(instance);
    if (!plugin)
      return Status::error(Status::Code::Damaged,
                           QStringLiteral("The form %1 could not be loaded from %2: %3")
                               .arg(name, path, loader->errorString()));
    return plugin;
  }
  return Status::error(Status::Code::NotFound,
                       QStringLiteral("There is no form %1 in %2").arg(name, dir.absolutePath()));
}

void placeOver(Form& dialog, const Form* owner) {
  QWidget* window = dialog.window();
  if (!owner || !owner->window()) return;
  window->winId();
  owner->window()->winId();
  if (window->windowHandle() && owner->window()->windowHandle())
    window->windowHandle()->setTransientParent(owner->window()->windowHandle());
  dialog.fitWithin(clientRoom(owner->window()));
  placeDialogOver(window, owner->window());
}

}  // namespace

Result<Form*> openForm(const QString& name, DeferredTransaction* posting) {
  Result<FormPlugin*> plugin = findPlugin(name);
  if (!plugin) return plugin.status();
  std::unique_ptr<Form> form = (*plugin)->createForm();
  if (!form)
    return Status::error(Status::Code::Damaged,
                         QStringLiteral("The form %1 made no form").arg(name));
  if (Status built = form->build(); !built) return built;
  if (posting) form->postWithin(posting);
  Form* opened = form.get();
  state().dialogs.push_back(std::move(form));
  placeOver(*opened, state().mainForm);
  opened->showModal();
  if (state().openedHook) state().openedHook(*opened);
  return opened;
}

QString waitForm(Form* form) {
  if (!form) return {};
  QPointer<Form> waited(form);
  if (!form->hasReturned() && form->isShown()) {
    QEventLoop loop;
    QObject::connect(form, &Form::returned, &loop, &QEventLoop::quit);
    QObject::connect(form, &Form::closed, &loop, &QEventLoop::quit);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return waited && waited->hasReturned() ? waited->result() : QString();
}

void closeForm(Form* form) {
  auto& dialogs = state().dialogs;
  for (auto it = dialogs.begin(); it != dialogs.end(); ++it) {
    if (it->get() != form) continue;
    std::unique_ptr<Form> owned = std::move(*it);
    dialogs.erase(it);
    owned->close();
    // Without a window manager nothing gives the keyboard back to the window
    // the dialog stood over.
    if (Form* main = state().mainForm; main && main->window()->isVisible() && dialogs.empty())
      main->window()->activateWindow();
    else if (!dialogs.empty() && dialogs.back()->isShown())
      dialogs.back()->window()->activateWindow();
    return;
  }
}

Form* findOpenForm(const QString& title) {
  if (title.isEmpty()) return nullptr;
  if (state().mainForm && state().mainForm->title() == title) return state().mainForm;
  for (const auto& dialog : state().dialogs) {
    if (dialog->title() == title) return dialog.get();
  }
  return nullptr;
}

void registerMainForm(Form* form) {
  state().mainForm = form;
  setMessageWindow(form ? form->window() : nullptr);
}

Form* mainForm() { return state().mainForm; }

void setFormsDirectory(const QString& directory) { state().directory = directory; }

QString formsDirectory() {
  if (!state().directory.isEmpty()) return state().directory;
  return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/" VARDECK_FORMS_FROM_BIN));
}

void setFormOpenedHook(std::function<void(Form&)> hook) { state().openedHook = std::move(hook); }

}  // namespace host

// A stand-in for the user at the real main window: runs one project command
// through the real forms and dialogs in the working directory (the current
// directory), as the user's presses and typing would, and prints on stdout,
// flushed at once, everything the user is shown. The robustness tests run it
// in child processes, kill it, run two at once, and read the tables after.
//
//   vardeck_robot build PATTERN NAME [CREATOR [DESCRIPTION]]
//   vardeck_robot change NAME       double-clicks NAME's row in the browser
//   vardeck_robot rename NEW_NAME   F2, types the name, confirms
//   vardeck_robot change-rename NAME NEW_NAME   both, in one run
//   vardeck_robot open              Open on the current project's first table
//   vardeck_robot make-table PATH   a small table of our own at PATH
//   vardeck_robot check             reads every row of every table here
//
// Lines printed: "shown<TAB>kind<TAB>title<TAB>text", "building", "renaming",
// "opened<TAB>path<TAB>rows", "checked<TAB>table<TAB>rows",
// "damaged<TAB>table<TAB>reason", "changed-away<TAB>project" when another
// process changed the current project straight after this one did, and last
// "done".

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "forms/main/main_form.h"
#include "host/forms/open_forms.h"
#include "host/messages/messages.h"
#include "host/tables/cursor.h"
#include "host/windows/window_service.h"
#include "paradox/foreign_table.h"

namespace {

void say(const QStringList& fields) {
  std::fputs(fields.join('\t').toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Prints each box; answers "No" to the one question, so a build does not go
// on into the browser.
class PrintingMessages : public host::MessageService {
 public:
  void stop(const QString& title, const QString& text) override {
    say({"shown", "stop", title, text});
  }
  void information(const QString& title, const QString& text) override {
    say({"shown", "information", title, text});
  }
  QString question(const QString& title, const QString& text) override {
    say({"shown", "question", title, text});
    return "No";
  }
  void status(const QString& text) override { say({"shown", "status", "", text}); }
  QString popupMenu(const QList<host::MenuItem>&, const QPoint&) override { return {}; }
  QString password(const QString&, const QString&) override { return {}; }
  std::optional<QString> value(const QString&, const QString&) override { return std::nullopt; }
};

// Reads every row of a table, as the host's table window would page through it.
void readWhole(const QString& path) {
  auto table = host::ForeignTable::open(path);
  if (!table) {
    say({"damaged", path, table.status().message()});
    return;
  }
  for (qint64 row = 0; row < table.value()->rowCount(); ++row) {
    if (auto values = table.value()->row(row); !values) {
      say({"damaged", path, values.status().message()});
      return;
    }
  }
  say({"opened", path, QString::number(table.value()->rowCount())});
}

class PrintingWindows : public host::WindowService {
 public:
  void openTable(const QString& path) override { readWhole(path); }
  void openQuery(const QString& path) override { say({"window", "query", path}); }
  void restructureTable(const QString& path) override { say({"window", "restructure", path}); }
  void createTable(const QString& name) override { say({"window", "create", name}); }
  void runForm(const QString& path) override { say({"window", "form", path}); }
  void designForm(const QString& path) override { say({"window", "design-form", path}); }
  void newForm() override { say({"window", "new-form"}); }
  void viewReport(const QString& path) override { say({"window", "report", path}); }
  void designReport(const QString& path) override { say({"window", "design-report", path}); }
  void newReport() override { say({"window", "new-report"}); }
};

QLineEdit* entry(host::Form& form, std::string_view field) {
  QWidget* widget = form.object(field).widget();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit;
  return widget ? widget->findChild<QLineEdit*>() : nullptr;
}

// Clicks into the field and types `text` over what it holds.
void typeInto(host::Form& form, std::string_view field, const QString& text) {
  QLineEdit* edit = entry(form, field);
  if (!edit) {
    say({"missing", QString::fromUtf8(field.data(), field.size())});
    return;
  }
  QTest::mouseClick(edit, Qt::LeftButton);
  edit->selectAll();
  // One key event per character, carrying its text: QTest's own key clicks
  // know only ASCII keys.
  for (const QChar character : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
    QApplication::sendEvent(edit, &release);
  }
}

// Drives the dialog named `formName` once it opens and its wait has begun;
// a dialog still open after `drive` (a stop box, say) is cancelled as the
// user would.
void whenOpened(const char* formName, std::function<void(host::Form&)> drive) {
  host::setFormOpenedHook([formName, drive](host::Form& form) {
    if (QString::fromUtf8(form.page().formName.data(), form.page().formName.size())
            .compare(formName, Qt::CaseInsensitive) != 0) {
      return;
    }
    QTimer::singleShot(0, &form, [&form, drive] {
      drive(form);
      if (!form.hasReturned()) form.object("butCancel").run(host::Event::PushButton);
    });
  });
}

void build(mainform::MainForm& main, const QStringList& args) {
  const QString creator = args.value(2);
  const QString description = args.value(3);
  whenOpened("kilnset", [&](host::Form& form) {
    typeInto(form, "fDirectory", args.value(0));
    typeInto(form, "fProjectName", args.value(1));
    typeInto(form, "fCreator", creator);
    typeInto(form, "fProjectDesc", description);
    say({"building"});
    form.object("butBuild").run(host::Event::PushButton);
  });
  main.BuildProject();
}

void change(mainform::MainForm& main, const QString& name) {
  whenOpened("pickmere", [name](host::Form& form) {
    host::FormObject list = form.object("PROJLIST");
    for (int row = 0; row < list.rowCount(); ++row) {
      list.setCurrentRow(row);
      if (list.fieldValue("Project").toString() == name) {
        form.object("Project").run(host::Event::MouseDouble);
        return;
      }
    }
    say({"missing", name});
  });
  main.ChangeProject();
}

void rename(mainform::MainForm& main, const QString& newName) {
  whenOpened("tweakel", [newName](host::Form& form) {
    typeInto(form, "CurrentProject1", newName);
    say({"renaming"});
    form.object("butConfirm").run(host::Event::PushButton);
  });
  main.ModifyProject();
}

void openFirstTable(mainform::MainForm& main) {
  if (main.object("OBJTBL").rowCount() == 0) {
    say({"missing", "a table in the list"});
    return;
  }
  main.object("OBJTBL").setCurrentRow(0);
  main.object("butOpen").run(host::Event::PushButton);
}

int makeTable(const QString& path) {
  const host::TableDef def{"", {{"Name", host::FieldType::Alpha, 50}}, 1};
  if (host::Status made = host::createTable(path, def); !made) {
    say({"failed", made.message()});
    return 1;
  }
  return 0;
}

// Every table file of the working directory must open and read to its end.
int check() {
  int damaged = 0;
  const QStringList names = QDir::current().entryList({"*.db", "*.DB"}, QDir::Files);
  for (const QString& name : names) {
    host::TableCursor cursor;
    host::Status status = cursor.open(name);
    qint64 rows = 0;
    while (status && !cursor.eot()) {
      ++rows;
      status = cursor.nextRecord();
    }
    if (!status) {
      say({"damaged", name, status.message()});
      ++damaged;
    } else {
      say({"checked", name, QString::number(rows)});
    }
  }
  return damaged == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString command = args.isEmpty() ? QString() : args.takeFirst();

  PrintingMessages messages;
  host::installMessageService(&messages);
  PrintingWindows windows;
  host::installWindowService(&windows);

  int status = 0;
  if (command == "check") {
    status = check();
  } else if (command == "make-table" && args.size() == 1) {
    status = makeTable(args[0]);
  } else if (command == "build" || command == "change" || command == "rename" ||
             command == "change-rename" || command == "open") {
    mainform::MainForm main;
    if (host::Status built = main.build(); !built) {
      say({"failed", built.message()});
      return 2;
    }
    host::registerMainForm(&main);
    main.show();
    if (command == "build" && args.size() >= 2) {
      build(main, args);
    } else if (command == "change" && args.size() == 1) {
      change(main, args[0]);
    } else if (command == "rename" && args.size() == 1) {
      rename(main, args[0]);
    } else if (command == "change-rename" && args.size() == 2) {
      change(main, args[0]);
      // The other process may change the shared current project between
      // this change and the read that follows it; say so, to be tried again.
      if (main.CurrentProj() == args[0]) {
        rename(main, args[1]);
      } else {
        say({"changed-away", main.CurrentProj()});
      }
    } else if (command == "open") {
      openFirstTable(main);
    } else {
      status = 2;
    }
    host::setFormOpenedHook({});
  } else {
    status = 2;
  }
  if (status == 2)
    std::fputs("usage: vardeck_robot build|change|rename|change-rename|open|make-table|check ...\n",
               stderr);
  say({"done"});
  host::installWindowService(nullptr);
  host::installMessageService(nullptr);
  return status;
}

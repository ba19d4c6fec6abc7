#include "host/windows/changing_query.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <memory>

#include "host/messages/messages.h"
#include "host/query/qbe_change.h"
#include "host/query/qbe_run.h"
#include "host/windows/view_task.h"

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ChangingQuery", text); }

// Works out the changes (or makes them, unless `dryRun`) on a task of its
// own, then hands them to `done`.
void runTask(const QString& path, const query::QbeSettings& settings, bool dryRun,
             const std::function<void(const query::QbeChanges&)>& done) {
  auto changes = std::make_shared<query::QbeChanges>();
  const QString title = tr("Query %1").arg(QFileInfo(path).fileName());
  new ViewTask(
      QApplication::activeWindow(),
      (dryRun ? tr("Working out what the query %1 changes...")
              : tr("Making the changes of the query %1..."))
          .arg(QFileInfo(path).fileName()),
      [path, settings, dryRun, changes](const TaskProgress& progress) -> Status {
        auto parsed = query::readQbeFile(path);
        if (!parsed) return parsed.status();
        auto ran = query::runChangingQbe(*parsed, QFileInfo(path).absolutePath(), dryRun, progress,
                                         {}, settings);
        if (!ran) return ran.status();
        *changes = *ran;
        return Status::ok();
      },
      [title, changes, done](const Status& status) {
        if (!status) {
          if (status.code() != Status::Code::Cancelled) messages().stop(title, status.message());
          return;
        }
        done(*changes);
      });
}

}  // namespace

void runChangingQuery(const QString& path, const query::QbeSettings& settings) {
  const QString title = tr("Query %1").arg(QFileInfo(path).fileName());
  runTask(path, settings, true, [path, settings, title](const query::QbeChanges& planned) {
    const QString counts = query::changeCounts(planned).join(QLatin1Char('\n'));
    if (messages().question(
            title, tr("The query changes tables:\n%1\n\nMake these changes?").arg(counts)) !=
        QLatin1String("Yes"))
      return;
    runTask(path, settings, false, [title](const query::QbeChanges& made) {
      messages().information(
          title, tr("Changed:\n%1").arg(query::changeCounts(made).join(QLatin1Char('\n'))));
    });
  });
}

}  // namespace host

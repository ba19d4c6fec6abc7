#include "host/windows/table_opening.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "host/messages/messages.h"
#include "paradox/paradox_post.h"

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("TableOpening", text); }

QString titleFor(const QString& path) { return tr("Table %1").arg(QFileInfo(path).fileName()); }

}  // namespace

QString tableFileProblem(const QString& path) {
  const QFileInfo file(path);
  if (path.isEmpty()) return tr("No table was named.");
  if (!file.exists()) return tr("The table \"%1\" does not exist.").arg(path);
  if (file.isDir()) return tr("\"%1\" is a folder, not a table.").arg(path);
  if (!file.isReadable()) {
    return tr("The table \"%1\" cannot be read: it is locked or you may not read it.").arg(path);
  }
  return {};
}

std::unique_ptr<ForeignTable> openTableForWindow(const QString& path, ForeignOpenOptions& options) {
  if (const QString problem = tableFileProblem(path); !problem.isEmpty()) {
    messages().stop(titleFor(path), problem);
    return nullptr;
  }
  // A post that a crash interrupted is finished (or cleared) before the
  // table is read, so the window never shows its files half replaced.
  if (auto recovered = paradox::recoverInterruptedPost(path); !recovered) {
    messages().stop(titleFor(path), recovered.status().message());
    return nullptr;
  }
  auto opened = ForeignTable::open(path, options);
  if (!opened && opened.status().code() == Status::Code::Refused) {
    const QString name = QFileInfo(path).fileName();
    const QString password = messages().password(
        tr("Password"),
        tr("The table %1 is protected by a password. Enter its password:").arg(name));
    if (password.isEmpty()) return nullptr;
    ForeignOpenOptions withPassword = options;
    withPassword.password = password;
    opened = ForeignTable::open(path, withPassword);
    if (!opened && opened.status().code() == Status::Code::Refused) {
      messages().stop(
          tr("Wrong password"),
          tr("That is not the password of the table %1. The table was not opened.").arg(name));
      return nullptr;
    }
    if (opened) options = withPassword;
  }
  if (!opened) {
    const QString reason = opened.status().message();
    messages().stop(titleFor(path),
                    reason.isEmpty() ? tr("The table \"%1\" cannot be opened.").arg(path) : reason);
    return nullptr;
  }
  return std::move(opened).value();
}

}  // namespace host

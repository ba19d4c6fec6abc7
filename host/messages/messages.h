#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <optional>

class QWidget;

namespace host {

struct MenuItem {
  enum class Kind { Fixed, Command, Separator };
  Kind kind = Kind::Command;
  QString text;
};

// Everything the program tells or asks the user goes through the one
// installed service: the program installs the Qt one, a test one that
// records what was shown and answers from a script.
class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual void stop(const QString& title, const QString& text) = 0;
  virtual void information(const QString& title, const QString& text) = 0;
  // Answers "Yes" or "No".
  virtual QString question(const QString& title, const QString& text) = 0;
  // Shown without a wait; goes by itself.
  virtual void status(const QString& text) = 0;
  // Shown at `globalPos`; answers the chosen command's text, or empty text.
  virtual QString popupMenu(const QList<MenuItem>& items, const QPoint& globalPos) = 0;
  // Asks for a secret (a table's password); answers empty text when refused.
  virtual QString password(const QString& title, const QString& text) = 0;
  // Asks for a value (a query's ~ variable); nothing when refused.
  virtual std::optional<QString> value(const QString& title, const QString& text) = 0;
};

// The installed service; the Qt one unless another was installed.
MessageService& messages();
// Installs `service` (not owned) for the rest of the process, or until the
// next call; nullptr puts the Qt one back.
void installMessageService(MessageService* service);
// The service installed by installMessageService; nullptr for the Qt one.
MessageService* installedMessageService();
// The window the Qt service's boxes stand over and whose bottom shows the
// status line: the main form's (the forms register it). Without one, status
// lines go to the standard error.
void setMessageWindow(QWidget* window);

// The runtime's names for the calls the forms make.
inline void msgStop(const QString& title, const QString& text) { messages().stop(title, text); }
inline void msgInfo(const QString& title, const QString& text) {
  messages().information(title, text);
}
inline QString msgQuestion(const QString& title, const QString& text) {
  return messages().question(title, text);
}
inline void message(const QString& text) { messages().status(text); }

}  // namespace host

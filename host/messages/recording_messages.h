#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "host/messages/messages.h"

namespace host {

// A message service for tests: records each box, status line and menu, and
// answers questions, menus and password prompts from scripted queues (an
// empty queue answers "No", empty text and empty text). Installs itself for
// its lifetime.
class RecordingMessages : public MessageService {
 public:
  struct Shown {
    QString kind;  // "stop", "information", "question", "status", "menu", "password", "value"
    QString title;
    QString text;  // for a menu: the items' texts joined by '\n', separators as "-"
  };

  RecordingMessages();
  ~RecordingMessages() override;

  QList<Shown> shown;
  QStringList answers;      // for question()
  QStringList menuChoices;  // for popupMenu()
  QStringList passwords;    // for password()
  QStringList values;       // for value(); an empty queue refuses

  // Texts of what was shown of one kind, in order.
  QStringList texts(const QString& kind) const;
  void clear() { shown.clear(); }

  void stop(const QString& title, const QString& text) override;
  void information(const QString& title, const QString& text) override;
  QString question(const QString& title, const QString& text) override;
  void status(const QString& text) override;
  QString popupMenu(const QList<MenuItem>& items, const QPoint& globalPos) override;
  QString password(const QString& title, const QString& text) override;
  std::optional<QString> value(const QString& title, const QString& text) override;

 private:
  MessageService* m_previous;  // put back when this one goes
};

}  // namespace host

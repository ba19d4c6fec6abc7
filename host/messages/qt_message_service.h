#pragma once

#include <QPointer>
#include <QDialog>
#include <QWidget>

#include "host/messages/messages.h"

namespace host {

class StatusStrip;

// The real boxes, menus and status line of Qt.
class QtMessageService : public MessageService {
 public:
  ~QtMessageService() override;
  void setWindow(QWidget* window);

  void stop(const QString& title, const QString& text) override;
  void information(const QString& title, const QString& text) override;
  QString question(const QString& title, const QString& text) override;
  void status(const QString& text) override;
  QString popupMenu(const QList<MenuItem>& items, const QPoint& globalPos) override;
  QString password(const QString& title, const QString& text) override;
  std::optional<QString> value(const QString& title, const QString& text) override;

 private:
  QWidget* owner() const;
  int runBox(QDialog& box);
  QPointer<QWidget> m_window;
  QPointer<QWidget> m_answered;  // the window the last box answered stood over
  QPointer<StatusStrip> m_strip;
};

}  // namespace host

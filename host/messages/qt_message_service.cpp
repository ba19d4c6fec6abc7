#include "host/messages/qt_message_service.h"

#include <QApplication>
#include <QHash>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>

#include "host/messages/status_strip.h"

namespace host {
namespace {

// Runs a box and gives the keyboard back to the window it stood over, which
// without a window manager nothing else does.
int runBox(QDialog& box) {
  QPointer<QWidget> over = box.parentWidget() ? box.parentWidget()->window() : nullptr;
  const int answer = box.exec();
  if (over && over->isVisible()) over->activateWindow();
  return answer;
}

}  // namespace

QtMessageService::~QtMessageService() = default;

void QtMessageService::setWindow(QWidget* window) {
  if (m_window == window) return;
  delete m_strip;
  m_window = window;
}

QWidget* QtMessageService::owner() const {
  if (QWidget* active = QApplication::activeModalWidget()) return active;
  if (QWidget* active = QApplication::activeWindow()) return active;
  return m_window;
}

void QtMessageService::stop(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, owner());
  box.setTextFormat(Qt::PlainText);
  runBox(box);
}

void QtMessageService::information(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, owner());
  box.setTextFormat(Qt::PlainText);
  runBox(box);
}

QString QtMessageService::question(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner());
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Yes);
  return runBox(box) == QMessageBox::Yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

void QtMessageService::status(const QString& text) {
  if (!m_window) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return;
  }
  if (!m_strip) m_strip = new StatusStrip(m_window);
  m_strip->showMessage(text);
}

QString QtMessageService::popupMenu(const QList<MenuItem>& items, const QPoint& globalPos) {
  QMenu menu(owner());
  QHash<const QAction*, QString> commands;
  for (const MenuItem& item : items) {
    // Lines come from tables: an & in them is text, not a shortcut's mark.
    QString shown = item.text;
    shown.replace(u'&', QStringLiteral("&&"));
    switch (item.kind) {
      case MenuItem::Kind::Fixed:
        menu.addAction(shown)->setEnabled(false);
        break;
      case MenuItem::Kind::Command:
        commands.insert(menu.addAction(shown), item.text);
        break;
      case MenuItem::Kind::Separator:
        menu.addSeparator();
        break;
    }
  }
  const QAction* chosen = menu.exec(globalPos);
  return commands.value(chosen);
}

QString QtMessageService::password(const QString& title, const QString& text) {
  QInputDialog box(owner());
  box.setWindowTitle(title);
  box.setLabelText(text);
  box.setTextEchoMode(QLineEdit::Password);
  return runBox(box) == QDialog::Accepted ? box.textValue() : QString();
}

std::optional<QString> QtMessageService::value(const QString& title, const QString& text) {
  QInputDialog box(owner());
  box.setWindowTitle(title);
  box.setLabelText(text);
  if (runBox(box) != QDialog::Accepted) return std::nullopt;
  return box.textValue();
}

}  // namespace host

#include "host/messages/qt_message_service.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "host/messages/status_strip.h"

namespace host {
namespace {

bool shown(const QWidget* window) { return window && window->isVisible(); }

}  // namespace

// Runs a box and gives the keyboard back to the window it stood over, which
// without a window manager nothing else does. A box the same command shows
// next, before events are handled again, stands over that window too: it
// may not be active yet.
int QtMessageService::runBox(QDialog& box) {
  QPointer<QWidget> over = box.parentWidget() ? box.parentWidget()->window() : nullptr;
  const int answer = box.exec();
  if (shown(over)) {
    over->activateWindow();
    m_answered = over;
    QTimer::singleShot(0, over, [this] { m_answered = nullptr; });
  }
  return answer;
}

QtMessageService::~QtMessageService() = default;

void QtMessageService::setWindow(QWidget* window) {
  if (m_window == window) return;
  delete m_strip;
  m_window = window;
}

QWidget* QtMessageService::owner() const {
  if (QWidget* active = QApplication::activeModalWidget(); shown(active)) return active;
  QWidget* active = QApplication::activeWindow();
  if (shown(m_answered)) return m_answered;
  if (shown(active)) return active;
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
  QAction* first = nullptr;
  for (const MenuItem& item : items) {
    // Lines come from tables: an & in them is text, not a shortcut's mark.
    QString shown = item.text;
    shown.replace(u'&', QStringLiteral("&&"));
    switch (item.kind) {
      case MenuItem::Kind::Fixed:
        // A fixed line (a name, a path) reads left to right in a layout
        // that runs right to left too: isolated, its brackets and slashes
        // keep their places.
        if (QGuiApplication::isRightToLeft())
          shown = QChar(0x2066) + shown + QChar(0x2069);  // LRI ... PDI
        menu.addAction(shown)->setEnabled(false);
        break;
      case MenuItem::Kind::Command: {
        QAction* action = menu.addAction(shown);
        if (!first) first = action;
        commands.insert(action, item.text);
        break;
      }
      case MenuItem::Kind::Separator:
        menu.addSeparator();
        break;
    }
  }
  // The first command is current from the start, so the keyboard and a
  // screen reader begin on a line that can be chosen, not on a fixed one.
  if (first) QTimer::singleShot(0, &menu, [&menu, first] { menu.setActiveAction(first); });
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

#include "host/messages/status_strip.h"

#include <QAccessible>
#include <QEvent>
#include <QScreen>

#include "host/frame_geometry.h"

namespace host {
namespace {

constexpr int kShownMilliseconds = 4000;

}  // namespace

StatusStrip::StatusStrip(QWidget* window)
    : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), m_window(window) {
  setAutoFillBackground(true);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setTextFormat(Qt::PlainText);
  setIndent(3);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleDescription(QStringLiteral("Status line"));
  // Names the strip's own window, so it is told apart from the forms.
  setWindowTitle(QStringLiteral("Vardeck status"));
  hide();
  m_timer.setSingleShot(true);
  m_timer.setInterval(kShownMilliseconds);
  connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
  // The strip is a window of its own: it goes with the one it reports for.
  if (window) {
    connect(window, &QObject::destroyed, this, &QObject::deleteLater);
    window->installEventFilter(this);
  }
}

void StatusStrip::showMessage(const QString& text) {
  if (!m_window) return;
  setText(text);
  // A label's name is what a screen reader reads; setting it tells it too.
  setAccessibleName(text);
  m_waiting = !m_window->isVisible();
  if (!m_waiting) appear();
}

void StatusStrip::appear() {
  place();
  show();
  raise();
  QAccessibleEvent shown(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&shown);
  m_timer.start();
}

void StatusStrip::place() {
  const QRect owner = m_window->frameGeometry();
  const QRect area = m_window->screen() ? m_window->screen()->availableGeometry() : QRect();
  QRect strip(owner.left(), owner.bottom() + 1, owner.width(), sizeHint().height());
  if (!area.isEmpty() && strip.bottom() > area.bottom()) strip.moveBottom(owner.top() - 1);
  setGeometry(keptInside(strip, area));
}

bool StatusStrip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window) {
    switch (event->type()) {
      case QEvent::Show:
        if (m_waiting) {
          m_waiting = false;
          appear();
        }
        break;
      case QEvent::Move:
      case QEvent::Resize:
        if (isVisible()) place();
        break;
      case QEvent::Hide:
        hide();
        break;
      default:
        break;
    }
  }
  return QLabel::eventFilter(watched, event);
}

}  // namespace host

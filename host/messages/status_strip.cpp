#include "host/messages/status_strip.h"

#include <QAccessible>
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
  setAccessibleName(QStringLiteral("Status"));
  // Names the strip's own window, so it is told apart from the forms.
  setWindowTitle(QStringLiteral("Vardeck status"));
  hide();
  m_timer.setSingleShot(true);
  m_timer.setInterval(kShownMilliseconds);
  connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
  // The strip is a window of its own: it goes with the one it reports for.
  if (window) connect(window, &QObject::destroyed, this, &QObject::deleteLater);
}

void StatusStrip::showMessage(const QString& text) {
  if (!m_window) return;
  setText(text);
  const QRect owner = m_window->frameGeometry();
  const QRect area = m_window->screen() ? m_window->screen()->availableGeometry() : QRect();
  QRect strip(owner.left(), owner.bottom() + 1, owner.width(), sizeHint().height());
  if (!area.isEmpty() && strip.bottom() > area.bottom()) strip.moveBottom(owner.top() - 1);
  setGeometry(keptInside(strip, area));
  show();
  raise();
  QAccessibleEvent shown(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&shown);
  m_timer.start();
}

}  // namespace host

#include "host/forms/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>

#include "host/forms/open_forms.h"

namespace host {
namespace {

constexpr int kGap = 8;
constexpr int kCascadeStep = 24;
constexpr int kCascadeLength = 8;

// The room on each side of the owner's frame, in the order tried.
std::array<QRect, 4> sidesOf(const QRect& owner, const QRect& area) {
  return {
      QRect(QPoint(owner.right() + 1 + kGap, area.top()), area.bottomRight()),
      QRect(area.topLeft(), QPoint(owner.left() - 1 - kGap, area.bottom())),
      QRect(QPoint(area.left(), owner.bottom() + 1 + kGap), area.bottomRight()),
      QRect(area.topLeft(), QPoint(area.right(), owner.top() - 1 - kGap)),
  };
}

// Where the first window stands in a side, next to the owner (level with its
// top edge beside it, with its left edge below or above it), and which way
// each next one is offset: away from the owner.
QRect firstIn(const QRect& side, int index, const QRect& owner, const QSize& size) {
  QRect frame(QPoint(), size);
  switch (index) {
    case 0:
      frame.moveTopLeft(QPoint(side.left(), owner.top()));
      break;
    case 1:
      frame.moveTopRight(QPoint(side.right(), owner.top()));
      break;
    case 2:
      frame.moveTopLeft(QPoint(owner.left(), side.top()));
      break;
    default:
      frame.moveBottomLeft(QPoint(owner.left(), side.bottom()));
      break;
  }
  return keptInside(frame, side);
}

// Which way each next window is offset: away from the owner and down where
// the side has room, else the way it has.
QPoint cascadeStep(int index, const QRect& first, const QRect& side) {
  const int away = index == 1 ? -kCascadeStep : kCascadeStep;
  const int down = index == 3 ? -kCascadeStep : kCascadeStep;
  for (const QPoint step :
       {QPoint(away, down), QPoint(away, -down), QPoint(-away, down), QPoint(-away, -down),
        QPoint(0, down), QPoint(0, -down), QPoint(away, 0), QPoint(-away, 0)}) {
    if (side.contains(first.translated(step))) return step;
  }
  return {};
}

QRect availableAround(const QWidget* widget) {
  const QScreen* screen = widget ? widget->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The window system's frame around a window that is not shown yet, taken to
// be the owner's: without a window manager both are none.
QMargins frameMarginsOf(const QWidget* shown) {
  const QRect frame = shown->frameGeometry();
  const QRect client = shown->geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

QSize frameSizeOf(QWidget* window, const QMargins& margins) {
  if (!window->testAttribute(Qt::WA_Resized)) window->adjustSize();
  return window->size().grownBy(margins);
}

// Hands the keyboard to a window as it shows, and back to its owner as it goes.
class KeyboardHandOver : public QObject {
 public:
  KeyboardHandOver(QWidget* window, const QWidget* owner) : QObject(window), m_owner(owner) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show) {
      window->activateWindow();
    } else if (event->type() == QEvent::Hide && m_owner && m_owner->isVisible()) {
      const_cast<QWidget*>(m_owner.data())->activateWindow();
    }
    return false;
  }

 private:
  QPointer<const QWidget> m_owner;
};

}  // namespace

QRect centredOver(const QRect& owner, const QSize& size, const QRect& area) {
  QRect frame(QPoint(), size);
  frame.moveCenter(owner.center());
  return keptInside(frame, area);
}

QRect besideOwner(const QRect& owner, const QSize& size, const QRect& area, int cascade) {
  const std::array<QRect, 4> sides = sidesOf(owner, area);
  int chosen = -1;
  for (int index = 0; index < int(sides.size()); ++index) {
    if (sides[index].width() >= size.width() && sides[index].height() >= size.height()) {
      chosen = index;
      break;
    }
  }
  QSize fitted = size;
  if (chosen < 0) {
    const auto roomiest =
        std::max_element(sides.begin(), sides.end(), [](const QRect& a, const QRect& b) {
          return qint64(std::max(0, a.width())) * std::max(0, a.height()) <
                 qint64(std::max(0, b.width())) * std::max(0, b.height());
        });
    chosen = int(roomiest - sides.begin());
    fitted = size.boundedTo(roomiest->size().expandedTo(QSize(1, 1)));
  }
  const QRect& side = sides[std::size_t(chosen)];
  const QRect first = firstIn(side, chosen, owner, fitted);
  // Each step of the cascade that still lies in the side; past the last, start again.
  const QPoint step = cascadeStep(chosen, first, side);
  int steps = 1;
  while (!step.isNull() && steps < kCascadeLength && side.contains(first.translated(step * steps)))
    ++steps;
  return first.translated(step * (cascade % steps));
}

QSize clientRoom(const QWidget* owner) {
  const QRect area = availableAround(owner);
  return owner ? area.size().shrunkBy(frameMarginsOf(owner)) : area.size();
}

void placeDialogOver(QWidget* dialog, const QWidget* owner) {
  if (!dialog || !owner) return;
  const QMargins margins = frameMarginsOf(owner);
  const QRect frame =
      centredOver(owner->frameGeometry(), frameSizeOf(dialog, margins), availableAround(owner));
  dialog->move(frame.topLeft());
}

void placeBesideMainWindow(QWidget* window) {
  const Form* main = mainForm();
  const QWidget* owner = main ? main->window() : nullptr;
  if (!window || !owner || !owner->isVisible()) return;
  static int placed = 0;
  const QMargins margins = frameMarginsOf(owner);
  const QRect area = availableAround(owner);
  QRect frame = besideOwner(owner->frameGeometry(), frameSizeOf(window, margins), area, placed++);
  const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
  const QSize client = frame.size().shrunkBy(margins).expandedTo(least);
  // A window that cannot be made small enough for any side stays whole on
  // the screen, over the main window if it must.
  frame = keptInside(QRect(frame.topLeft(), client.grownBy(margins)), area);
  if (client != window->size()) window->resize(client);
  window->move(frame.topLeft());
  window->installEventFilter(new KeyboardHandOver(window, owner));
}

}  // namespace host

#include "host/windows/grid_end_keys.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace host {

namespace {

class EndKeys final : public QObject {
 public:
  EndKeys(QObject* parent, std::function<void()> first, std::function<void()> last)
      : QObject(parent), m_first(std::move(first)), m_last(std::move(last)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() != Qt::ControlModifier) return false;
    if (key->key() == Qt::Key_Home) return m_first(), true;
    if (key->key() == Qt::Key_End) return m_last(), true;
    return false;
  }

 private:
  std::function<void()> m_first;
  std::function<void()> m_last;
};

}  // namespace

void routeGridEndKeys(QAbstractItemView* grid, std::function<void()> first,
                      std::function<void()> last) {
  grid->installEventFilter(new EndKeys(grid, std::move(first), std::move(last)));
}

}  // namespace host

#include "host/frame_geometry.h"

namespace host {

QRect keptInside(const QRect& frame, const QRect& area) {
  if (area.isEmpty()) return frame;
  QRect kept = frame;
  if (kept.right() > area.right()) kept.moveRight(area.right());
  if (kept.bottom() > area.bottom()) kept.moveBottom(area.bottom());
  if (kept.left() < area.left()) kept.moveLeft(area.left());
  if (kept.top() < area.top()) kept.moveTop(area.top());
  return kept;
}

}  // namespace host

#pragma once

#include <QRect>

namespace host {

// `frame` moved just enough to lie wholly inside `area`; a frame larger than
// the area keeps its size and stands at the area's top-left corner.
QRect keptInside(const QRect& frame, const QRect& area);

}  // namespace host

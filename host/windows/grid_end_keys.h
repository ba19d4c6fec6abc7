#pragma once

#include <functional>

class QAbstractItemView;

namespace host {

// Ctrl+Home and Ctrl+End on `grid` go to the first and the last record of
// the table, not of the rows the grid holds at the moment.
void routeGridEndKeys(QAbstractItemView* grid, std::function<void()> first,
                      std::function<void()> last);

}  // namespace host

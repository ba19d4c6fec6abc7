#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "host/frame_geometry.h"

class QWidget;

namespace host {

// A dialog's frame of `size` centred over `owner`'s frame, kept inside `area`.
QRect centredOver(const QRect& owner, const QSize& size, const QRect& area);

// Where a window's frame of `size` goes beside `owner`'s frame within `area`:
// to its right when there is room, else left, below or above, cascaded by
// `step` times `cascade` within that side. Never over the owner: a window too
// large for every side is made smaller to fit the roomiest one.
QRect besideOwner(const QRect& owner, const QSize& size, const QRect& area, int cascade);

// The largest client area whose frame, taken to be as wide as `owner`'s,
// lies wholly on the screen `owner` is on.
QSize clientRoom(const QWidget* owner);

// Centres a form's dialog window over its owner's window, on the screen the
// owner is on. Before it is shown, so the window opens there.
void placeDialogOver(QWidget* dialog, const QWidget* owner);

// Puts one of the host's own windows beside the main window, each new one
// offset from the last, on the main window's screen. Without a main window
// it stays where the window system puts it. The window takes the keyboard
// when it shows and gives it back to the main window when it goes, which
// without a window manager nothing else does.
void placeBesideMainWindow(QWidget* window);

}  // namespace host

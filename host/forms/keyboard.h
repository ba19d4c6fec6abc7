#pragma once

namespace host {

struct FormImpl;

// The keyboard's ways to the form's commands, for a built form:
// - the Menu key and Shift+F10 raise mouseRightDown at the focused object
//   (a table frame's current cell), so the same pop-up menu comes up;
// - Enter presses the focused button, else the page's confirm button;
//   Escape presses its cancel button; their tooltips name the keys;
// - Tab goes through the entries, buttons and table frames in their visual
//   order, top to bottom and left to right.
void installKeyboard(FormImpl& form);

// Puts the focus on the first object in Tab order when the window has none,
// so that the keyboard reaches the form as soon as it shows.
void focusFirst(FormImpl& form);

}  // namespace host

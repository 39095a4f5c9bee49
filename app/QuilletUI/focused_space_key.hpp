#pragma once

namespace quillet::ui {

// Lets Space press the button that the keyboard brought the focus to, in every window of the
// process, instead of the window's shortcut on Space (play and pause).
//
// Qt gives a window's shortcuts the keys that the focused item does not claim, and Qt Quick
// Controls' buttons do not claim Space, although they take it: a person who tabbed to Shuffle, a
// menu button or a page's Play and pressed Space would play or pause instead. Space is therefore
// claimed for a button, a menu button or a combo box that has the focus from the keyboard (Tab,
// Shift+Tab or a shortcut: its visual focus); one that has it from a click leaves Space to the
// shortcut, as before. Call once, on the main thread, with the application made.
void letTheFocusedControlTakeSpace();

}  // namespace quillet::ui

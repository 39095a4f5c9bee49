#pragma once

namespace quillet::ui {

// Makes the app's own style, QuilletStyle (Fusion with every control's text shown as plain text),
// the style of every QML engine of this process, whatever the environment
// (QT_QUICK_CONTROLS_STYLE, which some desktops set for all programs) or the command line
// ("-style") ask for: under another style the stock controls would read the names of the
// network and the server as markup. With it go the wheel of desktop lists (WheelScrolling) and the
// keys of desktop menus (MenuKeys).
// Call it once the application exists, before the first engine loads a QML file.
void useAppStyle();

}  // namespace quillet::ui

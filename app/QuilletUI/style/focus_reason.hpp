#pragma once

#include <QtCore/qnamespace.h>

namespace quillet::ui {

// How the keys go back to a control that had them by `reason` when what took them goes away (a
// menu, a sheet, a pushed page): as they came when they came from the keyboard, so that it shows
// its focus and takes Space again; else as from a popup, which shows no focus.
constexpr Qt::FocusReason focusReasonGivenBack(Qt::FocusReason reason) {
    const bool fromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                              reason == Qt::ShortcutFocusReason;
    return fromKeyboard ? reason : Qt::PopupFocusReason;
}

}  // namespace quillet::ui

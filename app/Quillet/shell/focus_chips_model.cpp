/*
 * Mirrors the focus as chip texts and compares each new reading with the last, so that changed is
 * emitted only when something differs.
 */
#include "app/Quillet/shell/focus_chips_model.hpp"

#include "app/Quillet/shell/focus_texts.hpp"

namespace quillet::app {

FocusChipsModel::FocusChipsModel(LibraryActions& actions, QObject* parent)
    : QObject(parent), actions_(actions) {
    refresh();
}

void FocusChipsModel::refresh() {
    const kit::ListQuery& focus = actions_.focus();
    QStringList chips = focusChipTexts(focus);
    if (focus.isFiltered() == filtered_ && chips == chips_) return;
    filtered_ = focus.isFiltered();
    chips_ = std::move(chips);
    emit changed();
}

void FocusChipsModel::clear() {
    // The refresh that follows updates the strip without waiting for the page to call it.
    actions_.setFocus(kit::ListQuery());
    refresh();
}

}  // namespace quillet::app

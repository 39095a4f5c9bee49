/*
 * Sends the undo request and turns its outcome into a library refresh or an alert. The track in a
 * successful reply is not used; the refresh brings the new state.
 */
#include "app/Quillet/editors/tag_edit_undo.hpp"

#include <QCoreApplication>

namespace quillet::app {

void undoLastTagEdit(const kit::schemas::Track& track, LibraryActions& actions) {
    actions.server().undoTagEdit(
        track.id, [actions = &actions](std::expected<kit::schemas::Track, kit::LinkError> result) {
            if (result) {
                actions->refreshLibrary();
                return;
            }
            actions->alert(QCoreApplication::translate("Quillet", "Cannot undo"),
                           result.error().description());
        });
}

}  // namespace quillet::app

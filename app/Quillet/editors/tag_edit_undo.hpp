#pragma once

#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// Asks the server to undo the last tag edit of `track` and returns at once. Once undone the
// library refreshes; when the server cannot undo, the user is told with the alert "Cannot undo"
// and the error's description. `actions` (the app model) must outlive the request.
void undoLastTagEdit(const kit::schemas::Track& track, LibraryActions& actions);

}  // namespace quillet::app

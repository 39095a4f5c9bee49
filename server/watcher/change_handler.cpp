/*
 * Turns batches of changed paths into callbacks for the music folders concerned. The callbacks run
 * inside the call that causes them, one after another, so a slow callback holds up the caller.
 */
#include "server/watcher/change_handler.hpp"

#include "core/log/log.hpp"
#include "server/watcher/relevant.hpp"

namespace quillet::watcher {

ChangeHandler::ChangeHandler(std::vector<std::filesystem::path> roots, ChangeCallback callback)
    : roots_(std::move(roots)), callback_(std::move(callback)) {}

void ChangeHandler::error(const std::string& message) const {
    log::get("watch")->warn("file watch error error={}", message);
}

void ChangeHandler::rescan() const {
    for (const auto& root : roots_)
        callback_(root);
}

void ChangeHandler::changed(const std::vector<std::filesystem::path>& paths) const {
    // Marking first and calling afterwards folds any number of paths under one root into a single
    // call, and makes the order that of the roots, not of the paths.
    std::vector<bool> marked(roots_.size(), false);
    for (const auto& path : paths) {
        if (!relevant(path)) continue;
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            if (lies_under(path, roots_[i])) {
                marked[i] = true;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        if (marked[i]) callback_(roots_[i]);
    }
}

}  // namespace quillet::watcher

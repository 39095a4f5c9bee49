#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillet::watcher {

// Called once per music folder that a delivery affects, with that folder as configured.
using ChangeCallback = std::function<void(const std::filesystem::path& root)>;

// Turns what the debouncer delivers into calls of the change callback. Runs on the watcher's
// thread only; it owns its copy of the roots.
class ChangeHandler {
  public:
    ChangeHandler(std::vector<std::filesystem::path> roots, ChangeCallback callback);

    // The watch reported an error: logged, nothing else.
    void error(const std::string& message) const;

    // Events were lost: every root must be scanned again, so each gets one call, in order.
    void rescan() const;

    // One call per root that a relevant path lies under. A path counts for the first root in
    // order that holds it; paths under no root are ignored.
    void changed(const std::vector<std::filesystem::path>& paths) const;

  private:
    std::vector<std::filesystem::path> roots_;
    ChangeCallback callback_;
};

}  // namespace quillet::watcher

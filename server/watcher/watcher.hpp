#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/watcher/change_handler.hpp"

namespace quillet::watcher {

// A running watch over the music folders. Holding it keeps the watch alive; destroying it (or
// stop) ends its thread and closes the kernel's watch. The change callback runs on that thread,
// never on the caller's, and must not block. Move-only.
class Watcher {
  public:
    Watcher(Watcher&&) noexcept;
    Watcher& operator=(Watcher&&) noexcept;
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher();

    // Hands every change noticed so far to the handler at once, without waiting for the debounce
    // time, and returns after that. The first call also waits until the folders are watched.
    // For tests and anything else that needs a known moment.
    void flush();

    // Watches again those of `roots` that are music folders of this watch and are not watched
    // now (they went away and came back, or could not be watched at the start), as a scan that
    // found them online asks. A folder watched again counts as changed, since files may have
    // landed in it unseen; one that still cannot be watched stays unwatched without a word.
    // Returns at once; the watcher's thread does the work (a later flush waits for it).
    void watch_again(std::vector<std::filesystem::path> roots);

    // Ends the thread and closes the watch; nothing is delivered afterwards.
    void stop();

    struct Control;

  private:
    friend std::expected<Watcher, std::string> watch(std::vector<std::filesystem::path> roots,
                                                     std::chrono::milliseconds debounce,
                                                     ChangeCallback callback);
    Watcher(std::unique_ptr<Control> control, std::thread thread);

    std::unique_ptr<Control> control_;
    std::thread thread_;
};

// Starts watching the folder trees under `roots` and calls `callback` once per root that a batch
// of changes affects, after the changes have been quiet for `debounce`, and once for every root
// when the kernel lost events. The folders are watched on the watcher's own thread, so this
// returns before a large tree is walked; a root that cannot be watched is logged there and left
// out. An error only when the watch itself cannot be set up.
std::expected<Watcher, std::string> watch(std::vector<std::filesystem::path> roots,
                                          std::chrono::milliseconds debounce,
                                          ChangeCallback callback);

}  // namespace quillet::watcher

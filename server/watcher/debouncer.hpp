#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillet::watcher {

// What the debouncer hands to the change handler at one time.
struct Delivery {
    std::vector<std::string> errors;
    bool rescan = false;
    std::vector<std::filesystem::path> paths;  // in the order they first changed

    bool empty() const { return errors.empty() && !rescan && paths.empty(); }
};

// Gathers change events per path and releases them once they have been quiet for the debounce
// time: when any path is due, every due path goes out in one batch, so a folder copied in one go
// gives few batches. A rescan notice waits for the same quiet time (lost events come in storms);
// errors go out at the next look. Time is passed in, so tests drive it. Used by one thread.
class Debouncer {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Debouncer(Clock::duration quiet) : quiet_(quiet) {}

    void changed(const std::filesystem::path& path, Clock::time_point now);
    void rescan(Clock::time_point now);
    void error(std::string message);

    // What is due at `now`; the rest stays.
    Delivery take_due(Clock::time_point now);
    // Everything pending, due or not.
    Delivery take_all();

    // When the next thing falls due; nothing when nothing is pending.
    std::optional<Clock::time_point> next_due() const;

  private:
    struct Pending {
        std::filesystem::path path;
        Clock::time_point last;
    };

    Clock::duration quiet_;
    std::vector<Pending> pending_;
    std::unordered_map<std::string, std::size_t> index_;  // path text -> place in pending_
    std::optional<Clock::time_point> rescan_since_;
    std::vector<std::string> errors_;
};

}  // namespace quillet::watcher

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

// Gathers change events per path and releases them together once the whole watch has been quiet
// for the debounce time: a folder copied in, renamed or deleted gives one batch, and so one scan
// request, however long the copy took. (Released one by one as each went quiet, the paths of a
// copy of thousands of files would come out as a stream of batches over the length of the copy,
// each finding the scan loop idle after the scan before and starting a scan of its own.)
//
// Changes that never pause for that long hold nothing back for ever: once something has waited
// for kLongestHold quiet times, the paths that have been quiet for the debounce time go out, and
// the next such batch waits as long again. A path still changing always waits until it is quiet.
//
// A rescan notice waits for the same quiet as a path (lost events come in storms); errors go out
// at the next look. Time is passed in, so tests drive it. Used by one thread.
class Debouncer {
  public:
    using Clock = std::chrono::steady_clock;

    // In quiet times: a minute with the server's five seconds.
    static constexpr int kLongestHold = 12;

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

    bool nothing_pending() const { return pending_.empty() && !rescan_last_; }
    // The last change of anything pending.
    Clock::time_point last_change() const;
    // When what is quiet may go out although other paths still change.
    std::optional<Clock::time_point> hold_ends() const;
    void reindex();

    Clock::duration quiet_;
    std::vector<Pending> pending_;
    std::unordered_map<std::string, std::size_t> index_;  // path text -> place in pending_
    std::optional<Clock::time_point> rescan_last_;
    // Since when something has been held back: the first change after the last delivery, or
    // that delivery itself when it left something pending.
    std::optional<Clock::time_point> holding_since_;
    std::vector<std::string> errors_;
};

}  // namespace quillet::watcher

#include "server/watcher/watcher.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/io/background_priority.hpp"
#include "core/io/file_descriptor.hpp"
#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "core/text/utf8.hpp"
#include "server/watcher/debouncer.hpp"
#include "server/watcher/inotify_tree.hpp"
#include "server/watcher/relevant.hpp"

namespace quillet::watcher {

// What the caller's thread tells the watcher's thread: requests are counted under the lock and
// announced through an eventfd that the thread polls beside the inotify descriptor.
struct Watcher::Control {
    io::UniqueFileDescriptor wake;
    std::mutex mutex;
    std::condition_variable answered;
    bool stopping = false;
    bool finished = false;  // the thread has ended (stopped, or its poll failed)
    std::uint64_t flushes_asked = 0;
    std::uint64_t flushes_done = 0;
    std::vector<std::filesystem::path> watch_again;  // asked for, not yet done

    void signal() const {
        const std::uint64_t one = 1;
        // Only fails when the counter is about to overflow, and then the thread is woken already.
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    }
};

namespace {

using Clock = Debouncer::Clock;

void deliver(const Delivery& delivery, const ChangeHandler& handler) {
    for (const auto& error : delivery.errors)
        handler.error(error);
    if (delivery.rescan) handler.rescan();
    if (!delivery.paths.empty()) handler.changed(delivery.paths);
}

void note(Noticed&& noticed, Debouncer& debouncer, Clock::time_point now) {
    for (auto& error : noticed.errors)
        debouncer.error(std::move(error));
    if (noticed.lost) debouncer.rescan(now);
    // Only what the handler would pass on: a hidden file written for minutes (a rewrite's
    // temporary copy) must not hold back the changes around it.
    for (const auto& path : noticed.changed) {
        if (relevant(path)) debouncer.changed(path, now);
    }
}

int poll_timeout(const Debouncer& debouncer) {
    const auto due = debouncer.next_due();
    if (!due) return -1;
    const auto now = Clock::now();
    if (*due <= now) return 0;
    // Rounded up, so a wake-up never comes a little early and finds nothing due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*due - now).count());
}

// Watches again the asked roots that are roots of this watch and are not watched now.
void rewatch(InotifyTree& tree, const std::vector<std::filesystem::path>& roots,
             const std::vector<std::filesystem::path>& asked, Debouncer& debouncer) {
    for (const auto& root : asked) {
        if (std::ranges::find(roots, root) == roots.end() || tree.watches_root(root)) continue;
        Noticed noticed;
        if (!tree.add_root(root, noticed)) continue;
        noticed.changed.push_back(root);
        log::get("watch")->info("watching folder again root={}", log::escaped(root.native()));
        note(std::move(noticed), debouncer, Clock::now());
    }
}

// The watcher's thread: watches the roots, then reads events, debounces them and delivers until
// told to stop.
void run(Watcher::Control& control, InotifyTree tree, std::vector<std::filesystem::path> roots,
         Debouncer debouncer, ChangeHandler handler) {
    ::pthread_setname_np(::pthread_self(), "quillet-watch");
    // Watching a large tree lists every folder in it, beside the start-up scan; requests go first.
    if (auto lowered = io::lower_to_background_priority(); !lowered) {
        log::get("watch")->warn("cannot lower the watcher's priority error={}", lowered.error());
    }
    for (const auto& root : roots) {
        Noticed noticed;
        if (auto added = tree.add_root(root, noticed); !added) {
            log::get("watch")->warn("cannot watch folder; nightly rescan only root={} error={}",
                                    text::decode_utf8_lossy(root.string()), added.error());
        }
        note(std::move(noticed), debouncer, Clock::now());
    }
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{tree.fd(), POLLIN, 0},
                                  pollfd{control.wake.get(), POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), poll_timeout(debouncer)) < 0 && errno != EINTR) {
            handler.error(io::error_text(errno));
            return;
        }
        if (fds[0].revents & POLLIN) {
            Noticed noticed;
            tree.read_events(noticed);
            note(std::move(noticed), debouncer, Clock::now());
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(control.wake.get(), &count, sizeof count);
            std::uint64_t asked = 0;
            std::vector<std::filesystem::path> watch_again;
            {
                std::lock_guard lock(control.mutex);
                if (control.stopping) return;
                asked = control.flushes_asked;
                watch_again = std::exchange(control.watch_again, {});
            }
            rewatch(tree, roots, watch_again, debouncer);
            if (asked != control.flushes_done) {
                // The events of everything the caller did before asking are queued already.
                Noticed noticed;
                tree.read_events(noticed);
                note(std::move(noticed), debouncer, Clock::now());
                deliver(debouncer.take_all(), handler);
                {
                    std::lock_guard lock(control.mutex);
                    control.flushes_done = asked;
                }
                control.answered.notify_all();
                continue;
            }
        }
        deliver(debouncer.take_due(Clock::now()), handler);
    }
}

}  // namespace

Watcher::Watcher(std::unique_ptr<Control> control, std::thread thread)
    : control_(std::move(control)), thread_(std::move(thread)) {}

Watcher::Watcher(Watcher&&) noexcept = default;

Watcher& Watcher::operator=(Watcher&& other) noexcept {
    if (this != &other) {
        stop();
        control_ = std::move(other.control_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

Watcher::~Watcher() {
    stop();
}

void Watcher::flush() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(control_->mutex);
    const std::uint64_t ticket = ++control_->flushes_asked;
    control_->signal();
    control_->answered.wait(lock,
                            [&] { return control_->flushes_done >= ticket || control_->finished; });
}

void Watcher::watch_again(std::vector<std::filesystem::path> roots) {
    if (!thread_.joinable() || roots.empty()) return;
    {
        std::lock_guard lock(control_->mutex);
        for (auto& root : roots)
            control_->watch_again.push_back(std::move(root));
    }
    control_->signal();
}

void Watcher::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(control_->mutex);
        control_->stopping = true;
    }
    control_->signal();
    thread_.join();
}

std::expected<Watcher, std::string> watch(std::vector<std::filesystem::path> roots,
                                          std::chrono::milliseconds debounce,
                                          ChangeCallback callback) {
    auto tree = InotifyTree::open();
    if (!tree) return std::unexpected(tree.error());
    auto control = std::make_unique<Watcher::Control>();
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) return std::unexpected(io::error_text(errno));
    control->wake = io::UniqueFileDescriptor(wake);
    ChangeHandler handler(roots, std::move(callback));
    try {
        std::thread thread([&control = *control, tree = std::move(*tree), roots = std::move(roots),
                            debouncer = Debouncer(debounce),
                            handler = std::move(handler)]() mutable {
            run(control, std::move(tree), std::move(roots), std::move(debouncer),
                std::move(handler));
            {
                std::lock_guard lock(control.mutex);
                control.finished = true;
            }
            control.answered.notify_all();
        });
        return Watcher(std::move(control), std::move(thread));
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace quillet::watcher

#include "server/library/scanner/background_checkpoints.hpp"

#include <pthread.h>

#include <string>

#include "server/core/log/log.hpp"

namespace quillet::library::scan {

namespace {

// SQLite's default: a commit that leaves this many pages in the log checkpoints it.
constexpr int kUsualCheckpointPages = 1000;
// The writer's own threshold meanwhile. A log is started again from its beginning only after a
// checkpoint that the writer ran itself, so without one it would grow by the size of the whole
// scan; at this size (about 40 MB) the background has already copied most of it.
constexpr int kBackstopPages = 10000;

// Sets the writer's threshold; nothing to report when it cannot (the threshold only decides
// when SQLite checkpoints, never what is stored).
void set_checkpoint_pages(db::Pool& pool, int pages) {
    auto db = pool.write();
    (void)db->exec("PRAGMA wal_autocheckpoint = " + std::to_string(pages));
}

}  // namespace

BackgroundCheckpoints::BackgroundCheckpoints(db::Pool& pool) : pool_(pool) {
    set_checkpoint_pages(pool_, kBackstopPages);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

BackgroundCheckpoints::~BackgroundCheckpoints() {
    thread_.request_stop();
    {
        std::lock_guard lock(mutex_);
        if (running_ != nullptr) running_->interrupt();
    }
    thread_.join();
    set_checkpoint_pages(pool_, kUsualCheckpointPages);
}

void BackgroundCheckpoints::committed() {
    {
        std::lock_guard lock(mutex_);
        ++commits_;
    }
    wake_.notify_one();
}

void BackgroundCheckpoints::run(std::stop_token stop) {
    ::pthread_setname_np(::pthread_self(), "scan-checkpoint");
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [&] { return commits_ >= kCommitsPerCheckpoint; })) return;
            commits_ = 0;
        }
        // A reader connection serves: a passive checkpoint never takes the writer's lock and
        // never waits for other connections.
        auto db = pool_.read();
        {
            std::lock_guard lock(mutex_);
            if (stop.stop_requested()) return;
            running_ = &*db;
        }
        auto done = db->exec("PRAGMA wal_checkpoint(PASSIVE)");
        std::lock_guard lock(mutex_);
        running_ = nullptr;
        if (!done && !stop.stop_requested()) {
            log::get("scanner")->warn("background checkpoint failed error={}",
                                      done.error().message);
        }
    }
}

}  // namespace quillet::library::scan

#include "server/catalogue/background_checkpoints.hpp"

#include <pthread.h>

#include <string>

#include "core/log/log.hpp"
#include "server/catalogue/statements.hpp"

namespace quillet::catalogue {

namespace {

// SQLite's default: a commit that leaves this many pages in the log checkpoints it.
constexpr int kUsualCheckpointPages = 1000;
// The size of the log at which the writer checkpoints meanwhile. A log is started again from its
// beginning only after a checkpoint that the writer ran itself, so without one it would grow by
// the size of the whole scan; by this size the background has already copied most of it.
constexpr std::int64_t kBackstopBytes = std::int64_t{40} << 20;

// Sets the writer's threshold; nothing to report when it cannot (the threshold only decides
// when SQLite checkpoints, never what is stored).
void set_checkpoint_pages(db::Pool& pool, std::int64_t pages) {
    auto db = pool.write();
    (void)db->exec("PRAGMA wal_autocheckpoint = " + std::to_string(pages));
}

std::int64_t backstop_pages(db::Pool& pool) {
    auto db = pool.write();
    const auto page_size = fetch_integer(*db, "PRAGMA page_size");
    return kBackstopBytes / (page_size && *page_size > 0 ? *page_size : 4096);
}

}  // namespace

BackgroundCheckpoints::BackgroundCheckpoints(db::Pool& pool) : pool_(pool) {
    set_checkpoint_pages(pool_, backstop_pages(pool_));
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

}  // namespace quillet::catalogue

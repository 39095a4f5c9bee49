#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "server/catalogue/pool.hpp"

namespace quillet::catalogue {

// Copies the write-ahead log into the database file on a thread of its own while a scan writes
// its batches, so that the writer only appends to the log. SQLite's own checkpoints run inside
// the commit that crosses the log's threshold: on a scan they cost the single writer a large part
// of its time, copying and syncing pages, and the readers of files wait behind it.
//
// While it lives, the writer connection checkpoints only when the log grows very large; the
// destructor stops an unfinished checkpoint (the next one takes it up again) and gives the writer
// back SQLite's usual threshold, so whatever the log still holds is checkpointed by a later commit.
class BackgroundCheckpoints {
  public:
    // Commits after which a checkpoint runs; a batch of a scan writes a few hundred kilobytes to
    // the log, so a checkpoint copies a few megabytes, about what SQLite's own threshold lets
    // gather.
    static constexpr int kCommitsPerCheckpoint = 8;

    explicit BackgroundCheckpoints(db::Pool& pool);
    ~BackgroundCheckpoints();
    BackgroundCheckpoints(const BackgroundCheckpoints&) = delete;
    BackgroundCheckpoints& operator=(const BackgroundCheckpoints&) = delete;

    // Called after each commit of the writer.
    void committed();

  private:
    void run(std::stop_token stop);

    db::Pool& pool_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    int commits_ = 0;
    // The reader connection running a checkpoint, so that the destructor can interrupt it.
    sqlite::Database* running_ = nullptr;
    std::jthread thread_;
};

}  // namespace quillet::catalogue

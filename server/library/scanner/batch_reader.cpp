/*
 * Worker threads read files ahead of the caller, and next() hands the results back in batches in
 * file order, whatever order the reads finish in. A worker claims the next index under the mutex,
 * reads outside it and parks the result in a ring of slots. next() waits until the oldest batch is
 * complete, empties its slots and so lets the workers move on. With fewer than two files or no
 * threads allowed, next() reads the files itself. It is meant for one caller at a time, since it
 * looks at handed_ before taking the lock.
 */
#include "server/library/scanner/batch_reader.hpp"

#include <pthread.h>

#include <algorithm>

namespace quillet::library::scan {

BatchReader::BatchReader(std::span<const FileEntry> files, Shape shape, ReadFile read)
    : files_(files), shape_(shape), read_(std::move(read)) {
    shape_.batch_size = std::max<std::size_t>(shape_.batch_size, 1);
    shape_.ahead = std::max<std::size_t>(shape_.ahead, 1);
    const std::size_t threads = files_.size() > 1 ? std::min(shape_.threads, files_.size()) : 0;
    if (threads == 0) return;
    slots_.resize(std::min(files_.size(), shape_.batch_size * shape_.ahead));
    ready_.assign(shape_.ahead, 0);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

BatchReader::~BatchReader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    readers_wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

// The last batch may be short: 10 files in batches of 4 give 4, 4 and 2.
std::size_t BatchReader::size_of(std::size_t batch) const {
    return std::min(shape_.batch_size, files_.size() - batch * shape_.batch_size);
}

void BatchReader::run() {
    ::pthread_setname_np(::pthread_self(), "scan-reader");
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            // This window keeps the ring from overwriting itself: with batches of 4 and 2 ahead,
            // indexes 0 to 7 may be claimed at first, and index 8, which reuses slot 0, only once
            // batch 0 is handed out.
            readers_wake_.wait(lock, [&] {
                return stopping_ || taken_ >= files_.size() ||
                       taken_ < (handed_ + shape_.ahead) * shape_.batch_size;
            });
            if (stopping_ || taken_ >= files_.size()) return;
            index = taken_++;
        }
        auto parsed = read_(files_[index]);
        std::lock_guard lock(mutex_);
        slots_[index % slots_.size()] = std::move(parsed);
        const std::size_t batch = index / shape_.batch_size;
        if (++ready_[batch % shape_.ahead] == size_of(batch)) batch_ready_.notify_one();
    }
}

std::optional<BatchReader::Batch> BatchReader::next() {
    const std::size_t first = handed_ * shape_.batch_size;
    if (first >= files_.size()) return std::nullopt;
    const std::size_t batch = handed_;
    Batch out;
    out.files = size_of(batch);
    if (threads_.empty()) {
        for (std::size_t i = first; i < first + out.files; ++i) {
            if (auto parsed = read_(files_[i])) out.parsed.push_back(std::move(*parsed));
        }
        ++handed_;
        return out;
    }
    {
        std::unique_lock lock(mutex_);
        batch_ready_.wait(lock, [&] { return ready_[batch % shape_.ahead] == out.files; });
        for (std::size_t i = first; i < first + out.files; ++i) {
            auto& slot = slots_[i % slots_.size()];
            if (slot) out.parsed.push_back(std::move(*slot));
            slot.reset();
        }
        ready_[batch % shape_.ahead] = 0;
        ++handed_;
    }
    readers_wake_.notify_all();
    return out;
}

}  // namespace quillet::library::scan

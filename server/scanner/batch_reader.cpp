/*
 * Reads files on several threads and returns the results in order. Readers claim ranges of files
 * in run, parse them without the lock in read_range, and store them in a ring of slots; next waits
 * for the oldest batch to be complete, empties its slots and so lets the readers move on. The
 * counters, slots and failure are shared under mutex_. One condition variable wakes the readers,
 * the other wakes next.
 */
#include "server/scanner/batch_reader.hpp"

#include <pthread.h>

#include <algorithm>
#include <string_view>

namespace quillet::scanner {

BatchReader::BatchReader(std::span<const FileEntry> files, Shape shape, ReadFile read,
                         std::stop_token stop)
    : files_(files), shape_(shape), read_(std::move(read)), stop_(std::move(stop)) {
    // Both values serve as divisors and set the size of the window, so zero would divide by zero
    // or leave nothing to read.
    shape_.batch_size = std::max<std::size_t>(shape_.batch_size, 1);
    shape_.ahead = std::max<std::size_t>(shape_.ahead, 1);
    const std::size_t threads = files_.size() > 1 ? std::min(shape_.threads, files_.size()) : 0;
    if (threads == 0) return;
    slots_.resize(std::min(files_.size(), shape_.batch_size * shape_.ahead));
    ready_.assign(shape_.ahead, 0);
    on_stop_.emplace(stop_, [this] { stop_reading(); });
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

BatchReader::~BatchReader() {
    // Destroying the callback waits for a call running on another thread, so none can touch the
    // members while they are torn down.
    on_stop_.reset();
    stop_reading();
    for (auto& thread : threads_)
        thread.join();
}

void BatchReader::stop_reading() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    readers_wake_.notify_all();
    batch_ready_.notify_all();
}

std::size_t BatchReader::size_of(std::size_t batch) const {
    // The last batch may be short: of 257 files in tens, batch 25 has 7. The batch must exist, or
    // the subtraction wraps around.
    return std::min(shape_.batch_size, files_.size() - batch * shape_.batch_size);
}

namespace {

std::string_view folder_of(const FileEntry& file) {
    const auto slash = file.rel_path.rfind('/');
    return std::string_view(file.rel_path).substr(0, slash == std::string::npos ? 0 : slash);
}

}  // namespace

void BatchReader::run() {
    ::pthread_setname_np(::pthread_self(), "scan-reader");
    for (;;) {
        std::size_t first = 0;
        std::size_t end = 0;
        {
            std::unique_lock lock(mutex_);
            const auto window = [&] {
                return std::min(files_.size(), (handed_ + shape_.ahead) * shape_.batch_size);
            };
            readers_wake_.wait(
                lock, [&] { return stopping_ || taken_ >= files_.size() || taken_ < window(); });
            if (stopping_ || taken_ >= files_.size()) return;
            // A reader takes the files of one folder together, so that the readers work on
            // different albums side by side rather than all waiting for one album's cover.
            first = taken_;
            end = first + 1;
            while (end < window() && end - first < kMaxRun &&
                   folder_of(files_[end]) == folder_of(files_[first])) {
                ++end;
            }
            // Claimed before the lock is released, so no two readers get the same file.
            taken_ = end;
        }
        try {
            read_range(first, end);
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            stop_reading();
            return;
        }
    }
}

void BatchReader::read_range(std::size_t first, std::size_t end) {
    for (std::size_t index = first; index < end; ++index) {
        if (stop_.stop_requested()) return;
        auto parsed = read_(files_[index]);
        std::lock_guard lock(mutex_);
        slots_[index % slots_.size()] = std::move(parsed);
        const std::size_t batch = index / shape_.batch_size;
        // Only the reader that completes the batch signals, and one wake-up is enough because only
        // next waits here.
        if (++ready_[batch % shape_.ahead] == size_of(batch)) batch_ready_.notify_one();
    }
}

std::optional<BatchReader::Batch> BatchReader::next() {
    const std::size_t first = handed_ * shape_.batch_size;
    if (first >= files_.size()) return std::nullopt;
    const std::size_t batch = handed_;
    const std::size_t count = size_of(batch);
    Batch out;
    out.first = first;
    out.files.reserve(count);
    if (threads_.empty()) {
        for (std::size_t i = first; i < first + count; ++i) {
            if (stop_.stop_requested()) return std::nullopt;
            out.files.push_back(read_(files_[i]));
        }
        ++handed_;
        return out;
    }
    {
        std::unique_lock lock(mutex_);
        batch_ready_.wait(lock, [&] { return ready_[batch % shape_.ahead] == count || stopping_; });
        // A failure comes before a batch that is already complete, which is then not handed out.
        if (failure_) std::rethrow_exception(failure_);
        if (ready_[batch % shape_.ahead] != count) return std::nullopt;
        for (std::size_t i = first; i < first + count; ++i) {
            auto& slot = slots_[i % slots_.size()];
            out.files.push_back(std::move(slot));
            // A moved-from optional still holds a value, so it is cleared explicitly.
            slot.reset();
        }
        // The batch that is `ahead` places later uses the same counter, so it must be zero before
        // handed_ opens the window to it.
        ready_[batch % shape_.ahead] = 0;
        ++handed_;
    }
    readers_wake_.notify_all();
    return out;
}

}  // namespace quillet::scanner

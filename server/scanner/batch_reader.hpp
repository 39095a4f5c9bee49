#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "server/catalogue/scanned_file.hpp"
#include "server/scanner/folder_walk.hpp"

namespace quillet::scanner {

// Reads the files of one scan on a few reader threads while the scan's own thread writes their
// rows. Files are taken in walk order, a folder's files together, and batches come back whole and
// in walk order, so the rows are written exactly as if the files had been read one after another.
// The readers stay at most `ahead` batches in front of the batch being handed out, which bounds the
// parsed records held in memory.
//
// Threads: the constructor starts the readers (named "scan-reader"); `next` and the destructor
// belong to the thread that made the reader. The destructor lets each reader finish the file in
// hand and joins them all. With no reader threads, `next` reads its batch itself.
//
// A stop requested through `stop` ends the reading between files: `next` then gives nothing, as
// after the last batch, and the caller tells the two apart by its token. An exception thrown by
// `read` never leaves a reader thread: the readers stop and `next` throws it on its own thread.
class BatchReader {
  public:
    using ReadFile = std::function<std::optional<catalogue::ScannedFile>(const FileEntry&)>;

    struct Shape {
        std::size_t batch_size = 100;
        std::size_t ahead = 4;
        std::size_t threads = 4;
    };

    struct Batch {
        std::size_t first = 0;  // index of the batch's first file
        // One entry per file of the batch, in walk order; nothing for a file that could not be
        // read.
        std::vector<std::optional<catalogue::ScannedFile>> files;
    };

    BatchReader(std::span<const FileEntry> files, Shape shape, ReadFile read,
                std::stop_token stop = {});
    ~BatchReader();
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    // The next batch, waiting until all its files are read; nothing after the last one or once a
    // stop was requested. Throws what a reader's `read` threw.
    std::optional<Batch> next();

  private:
    // Most files one reader takes at once from a folder.
    static constexpr std::size_t kMaxRun = 32;

    void run();
    void read_range(std::size_t first, std::size_t end);
    void stop_reading();
    std::size_t size_of(std::size_t batch) const;

    std::span<const FileEntry> files_;
    Shape shape_;
    ReadFile read_;

    std::mutex mutex_;
    std::condition_variable readers_wake_;
    std::condition_variable batch_ready_;
    std::size_t taken_ = 0;   // files handed to readers
    std::size_t handed_ = 0;  // batches handed out by next()
    bool stopping_ = false;
    std::exception_ptr failure_;  // the first exception a reader met
    std::vector<std::optional<catalogue::ScannedFile>>
        slots_;                       // ring of `ahead` batches, by file index
    std::vector<std::size_t> ready_;  // files read, per batch of the ring

    std::stop_token stop_;
    std::optional<std::stop_callback<std::function<void()>>> on_stop_;
    std::vector<std::thread> threads_;
};

}  // namespace quillet::scanner

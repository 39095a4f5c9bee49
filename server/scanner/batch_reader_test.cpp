#include "server/scanner/batch_reader.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quillet::scanner {
namespace {

// Files in folders of uneven size; reading fails for every seventh and takes longer for some, so
// the readers finish out of order.
std::vector<FileEntry> files(std::size_t count) {
    std::vector<FileEntry> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(FileEntry{
            .rel_path = "f" + std::to_string(i / (1 + i % 5)) + "/" + std::to_string(i) + ".flac",
            .size = i,
            .mtime = 0});
    }
    return out;
}

std::optional<catalogue::ScannedFile> read(const FileEntry& file) {
    if (file.size % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (file.size % 7 == 0) return std::nullopt;
    catalogue::ScannedFile parsed;
    parsed.rel_path = file.rel_path;
    parsed.size = file.size;
    return parsed;
}

TEST(BatchReader, HandsOutWholeBatchesInWalkOrderWhateverTheReadersDo) {
    const auto list = files(257);
    for (const std::size_t threads : {0, 1, 4}) {
        std::atomic<std::size_t> furthest{0};
        std::atomic<bool> too_far{false};
        std::atomic<std::size_t> handed{0};
        BatchReader reader(list, {.batch_size = 10, .ahead = 3, .threads = threads},
                           [&](const FileEntry& file) {
                               // Never more than `ahead` batches in front of the one handed out
                               // (one more while this test has not yet counted the last one).
                               if (file.size >= (handed + 4) * 10) too_far = true;
                               furthest = std::max<std::size_t>(furthest, file.size);
                               return read(file);
                           });
        std::size_t next = 0;
        while (auto batch = reader.next()) {
            ASSERT_EQ(batch->first, next) << threads;
            ASSERT_EQ(batch->files.size(), std::min<std::size_t>(10, list.size() - next));
            for (std::size_t i = 0; i < batch->files.size(); ++i) {
                const std::size_t index = next + i;
                EXPECT_EQ(batch->files[i].has_value(), index % 7 != 0) << index;
                if (batch->files[i]) {
                    EXPECT_EQ(batch->files[i]->rel_path, list[index].rel_path);
                }
            }
            next += batch->files.size();
            handed = next / 10;
        }
        EXPECT_EQ(next, list.size());
        EXPECT_EQ(furthest, list.size() - 1);
        EXPECT_FALSE(too_far) << threads;
    }
}

TEST(BatchReader, StopsItsReadersWhenDroppedHalfway) {
    const auto list = files(500);
    std::atomic<int> reads{0};
    {
        BatchReader reader(list, {.batch_size = 10, .ahead = 2, .threads = 4},
                           [&](const FileEntry& file) {
                               ++reads;
                               return read(file);
                           });
        ASSERT_TRUE(reader.next());
    }
    // The readers stop at the read-ahead window: at most three batches were ever read.
    EXPECT_LE(reads, 30);
}

// An exception from reading a file (running out of memory over it) used to leave a reader
// thread and end the process. It stops the readers and comes out of next() on the scan's thread.
TEST(BatchReader, AnExceptionInAReaderComesOutOfNextOnTheCallersThread) {
    const auto list = files(200);
    for (const std::size_t threads : {0, 4}) {
        BatchReader reader(list, {.batch_size = 10, .ahead = 2, .threads = threads},
                           [](const FileEntry& file) {
                               if (file.size == 15) throw std::bad_alloc();
                               return read(file);
                           });
        EXPECT_THROW(
            {
                while (reader.next()) {
                }
            },
            std::bad_alloc)
            << threads;
    }
}

// A stop request ends the reading between files: next() then gives nothing, and no reader starts
// another file.
TEST(BatchReader, AStopRequestEndsTheReadingBetweenFiles) {
    const auto list = files(300);
    for (const std::size_t threads : {0, 4}) {
        std::stop_source stop;
        std::atomic<int> reads{0};
        BatchReader reader(
            list, {.batch_size = 10, .ahead = 3, .threads = threads},
            [&](const FileEntry& file) {
                if (++reads == 25) stop.request_stop();
                return read(file);
            },
            stop.get_token());
        std::size_t handed = 0;
        while (auto batch = reader.next())
            handed += batch->files.size();
        EXPECT_TRUE(stop.stop_requested()) << threads;
        EXPECT_LE(handed, 30u) << threads;
        EXPECT_LE(reads, 25 + static_cast<int>(threads)) << threads;
    }
}

}  // namespace
}  // namespace quillet::scanner

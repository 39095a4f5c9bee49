#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "server/catalogue/connection.hpp"

namespace quillet::catalogue::db {

// The catalogue's connections: one writer and a fixed number of readers, each behind its own
// mutex. Any thread may take a connection; a guard gives exclusive use of it until it is dropped.
class Pool {
  public:
    struct Slot;

    // Exclusive use of one connection. A guard dropped while an exception unwinds marks its slot
    // as poisoned; reads then prefer the other readers.
    class Guard {
      public:
        // `changes` (for the writer) is counted up when the guard is made and when it is dropped.
        Guard(Slot& slot, std::unique_lock<std::mutex> lock, std::size_t index,
              std::atomic<std::uint64_t>* changes = nullptr);
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard();

        sqlite::Database& operator*() const;
        sqlite::Database* operator->() const;
        // The reader's number in creation order (0 for the writer).
        std::size_t index() const { return index_; }

      private:
        Slot* slot_;
        std::unique_lock<std::mutex> lock_;
        std::size_t index_;
        int exceptions_;
        std::atomic<std::uint64_t>* changes_;
    };

    // Opens the writer (creating and migrating the file), then `readers` readers (at least one).
    static Result<Pool> open(const std::filesystem::path& path, std::size_t readers);

    Pool(Pool&&) noexcept;
    Pool& operator=(Pool&&) noexcept;
    ~Pool();

    // The lowest-numbered free reader that is not poisoned; when there is none, waits for the
    // reader picked round-robin by a shared counter. Never fails.
    Guard read();
    // Waits for the writer. Never fails.
    Guard write();
    // The writer for rows that no browse, search or info reply shows (zones, players, the play
    // history): dropping it leaves the generation as it is, so kept replies stay kept.
    Guard write_unseen();

    std::size_t reader_count() const;

    // The catalogue's change generation: grows each time a writer guard is taken, again when it
    // is dropped (after what it committed), and with `mark_changed`. A read that took the
    // generation before it began saw at least everything committed up to that value, so a result
    // kept under it stays right until the generation moves on.
    std::uint64_t generation() const;
    // For state kept beside the database that replies show (what is written in memory only).
    void mark_changed();
    // The generation while no writer that changes what replies show is at work; none while one
    // is (it may have committed without having moved the generation yet). A read that begins
    // after one call and ends before another that both give G saw the catalogue exactly as it
    // was at G.
    std::optional<std::uint64_t> settled_generation() const;

  private:
    struct State;
    explicit Pool(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillet::catalogue::db

/*
 * Lends out SQLite connections, each behind its own mutex, as guards that hold the lock for as
 * long as they live. The writer's guard and `mark_changed` share one counter, and its parity is
 * the state that `settled_generation` reads: odd while a guard from `write` lives, even otherwise.
 * That works because the writer's mutex admits one such guard at a time. A guard's destructor body
 * runs before its lock member is released, so the count has moved before the next holder gets in.
 */
#include "server/catalogue/pool.hpp"

#include <exception>
#include <vector>

namespace quillet::catalogue::db {

struct Pool::Slot {
    explicit Slot(sqlite::Database connection) : db(std::move(connection)) {}
    std::mutex mutex;
    sqlite::Database db;
    std::atomic<bool> poisoned{false};
};

struct Pool::State {
    // The writer is declared first so that it closes last: the last connection to close
    // checkpoints the write-ahead log.
    std::unique_ptr<Slot> writer;
    std::vector<std::unique_ptr<Slot>> readers;
    std::atomic<std::size_t> next_reader{0};
    // Even while no writer is at work: the writer's guard counts it up when taken and again when
    // dropped, `mark_changed` by two.
    std::atomic<std::uint64_t> generation{2};
};

Pool::Guard::Guard(Slot& slot, std::unique_lock<std::mutex> lock, std::size_t index,
                   std::atomic<std::uint64_t>* changes)
    : slot_(&slot),
      lock_(std::move(lock)),
      index_(index),
      exceptions_(std::uncaught_exceptions()),
      changes_(changes) {
    if (changes_) changes_->fetch_add(1, std::memory_order_acq_rel);
}

Pool::Guard::~Guard() {
    // The defaulted move copies the plain pointers and empties just the lock, so the lock tells
    // which guard still counts. Without this test a move would count twice: 2 becomes 3 on taking,
    // 4 at the moved-from guard and 5 at the real one, which leaves the parity odd with no writer
    // at work.
    if (!lock_.owns_lock()) return;  // moved from
    // Compared with the count at construction, so a guard made and dropped normally during an
    // outer unwinding does not poison its slot.
    if (std::uncaught_exceptions() > exceptions_) slot_->poisoned = true;
    // Whatever the writer committed is in the file now; readers from here on see it.
    if (changes_) changes_->fetch_add(1, std::memory_order_acq_rel);
}

sqlite::Database& Pool::Guard::operator*() const {
    return slot_->db;
}
sqlite::Database* Pool::Guard::operator->() const {
    return &slot_->db;
}

Pool::Pool(std::unique_ptr<State> state) : state_(std::move(state)) {}
Pool::Pool(Pool&&) noexcept = default;
Pool& Pool::operator=(Pool&&) noexcept = default;
Pool::~Pool() = default;

Result<Pool> Pool::open(const std::filesystem::path& path, std::size_t readers) {
    auto state = std::make_unique<State>();
    auto writer = db::open(path);
    if (!writer) return std::unexpected(writer.error());
    state->writer = std::make_unique<Slot>(std::move(*writer));
    if (readers == 0) readers = 1;
    for (std::size_t i = 0; i < readers; ++i) {
        auto reader = open_reader(path);
        if (!reader) return std::unexpected(reader.error());
        state->readers.push_back(std::make_unique<Slot>(std::move(*reader)));
    }
    return Pool(std::move(state));
}

Pool::Guard Pool::read() {
    auto& readers = state_->readers;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        std::unique_lock lock(readers[i]->mutex, std::try_to_lock);
        if (lock.owns_lock() && !readers[i]->poisoned)
            return Guard(*readers[i], std::move(lock), i);
    }
    // `open` makes at least one reader, so the remainder is defined; with three readers a counter
    // of 4 picks reader 1. The reader picked here may be a poisoned one.
    const std::size_t i = state_->next_reader.fetch_add(1) % readers.size();
    return Guard(*readers[i], std::unique_lock(readers[i]->mutex), i);
}

Pool::Guard Pool::write() {
    return Guard(*state_->writer, std::unique_lock(state_->writer->mutex), 0, &state_->generation);
}

Pool::Guard Pool::write_unseen() {
    return Guard(*state_->writer, std::unique_lock(state_->writer->mutex), 0);
}

std::uint64_t Pool::generation() const {
    return state_->generation.load(std::memory_order_acquire);
}

void Pool::mark_changed() {
    state_->generation.fetch_add(2, std::memory_order_acq_rel);
}

std::optional<std::uint64_t> Pool::settled_generation() const {
    const std::uint64_t generation = state_->generation.load(std::memory_order_acquire);
    if (generation % 2 != 0) return std::nullopt;
    return generation;
}

std::size_t Pool::reader_count() const {
    return state_->readers.size();
}

}  // namespace quillet::catalogue::db

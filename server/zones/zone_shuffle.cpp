/*
 * Shuffles a zone's queue and puts it back in order. apply_shuffle numbers the slots by their
 * present places before moving them; restore_order sorts by those numbers, then clears them. After
 * a shuffle the kept slot is at index 0 and current_index is left for the caller to set, whereas
 * restore_order moves current_index along with its slot.
 */
#include <algorithm>
#include <random>

#include "server/zones/zone.hpp"

namespace quillet::zones {

namespace {

// One generator per thread, seeded from the operating system: orders cannot be replayed.
std::mt19937_64& thread_generator() {
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    return generator;
}

}  // namespace

void Zone::apply_shuffle(std::size_t keep) {
    if (queue.empty()) return;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        queue[i].original_position = static_cast<std::int64_t>(i);
    }
    // A keep past the end means the last slot: 99 in a queue of 4 gives 3. The empty check above
    // stops size() - 1 from wrapping round.
    const std::size_t k = std::min(keep, queue.size() - 1);
    const Slot kept = queue[k];
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(k));
    if (queue.size() >= 2) {
        // Forward Fisher-Yates: every order of the other slots is equally likely.
        auto& generator = thread_generator();
        for (std::size_t i = 0; i < queue.size(); ++i) {
            std::uniform_int_distribution<std::size_t> pick(0, i);
            std::swap(queue[i], queue[pick(generator)]);
        }
    }
    queue.insert(queue.begin(), kept);
}

void Zone::restore_order() {
    std::optional<Slot> current;
    if (const Slot* slot = current_slot()) current = *slot;
    // Slots without a place go last. Two of them compare as equal, so the stable sort leaves them
    // in their present order.
    std::stable_sort(queue.begin(), queue.end(), [](const Slot& a, const Slot& b) {
        if (!a.original_position) return false;
        if (!b.original_position) return true;
        return *a.original_position < *b.original_position;
    });
    if (current) {
        // This search has to come before the places are cleared, because the place is what tells
        // repeated tracks apart.
        const auto found = std::find(queue.begin(), queue.end(), *current);
        current_index = static_cast<std::size_t>(found - queue.begin());
    }
    for (Slot& slot : queue)
        slot.original_position.reset();
}

}  // namespace quillet::zones

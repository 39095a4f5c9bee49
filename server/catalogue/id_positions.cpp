/*
 * Maps ids to their list positions through either a table over the id range or a sorted array; the
 * constructor fills one of them and position() uses whichever it filled.
 */
#include "server/catalogue/id_positions.hpp"

#include <algorithm>

namespace quillet::catalogue {

IdPositions::IdPositions(std::span<const std::int64_t> ids) {
    if (ids.empty()) return;
    const auto [low, high] = std::ranges::minmax(ids);
    const auto range = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    // Three ids allow a range below 4108, so 1, 500 and 1000000000 are sorted instead. Positions
    // must also stay below kNone, which marks gaps.
    if (range < 4 * ids.size() + 4096 && ids.size() < kNone) {
        first_ = low;
        table_.assign(range + 1, kNone);
        for (std::size_t i = 0; i < ids.size(); ++i)
            table_[static_cast<std::uint64_t>(ids[i]) - static_cast<std::uint64_t>(low)] =
                static_cast<std::uint32_t>(i);
        return;
    }
    sorted_.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        sorted_.emplace_back(ids[i], i);
    std::ranges::sort(sorted_);
}

std::size_t IdPositions::position(std::int64_t id) const {
    if (!table_.empty()) {
        // An id below first_ wraps to a huge offset and fails the size check.
        const auto offset = static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
        if (offset >= table_.size() || table_[offset] == kNone) return none;
        return table_[offset];
    }
    auto found =
        std::ranges::lower_bound(sorted_, id, {}, &std::pair<std::int64_t, std::size_t>::first);
    return found != sorted_.end() && found->first == id ? found->second : none;
}

}  // namespace quillet::catalogue

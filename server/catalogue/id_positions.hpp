#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace quillet::catalogue {

// The positions of ids in a list (each id once), for joining rows by id in memory. Row ids are
// nearly always a dense range, so a table over the range answers in one step; ids spread far
// apart (more than a few times the number of ids) are found by binary search instead.
class IdPositions {
  public:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    IdPositions() = default;
    explicit IdPositions(std::span<const std::int64_t> ids);

    // The positions of the items' ids, each read by `id_of(item)`.
    template <class Items, class IdOf>
    static IdPositions of(const Items& items, IdOf id_of) {
        std::vector<std::int64_t> ids;
        ids.reserve(std::size(items));
        for (const auto& item : items)
            ids.push_back(id_of(item));
        return IdPositions(ids);
    }

    // The position of `id` in the list, or `none`.
    std::size_t position(std::int64_t id) const;

  private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    std::int64_t first_ = 0;
    std::vector<std::uint32_t> table_;  // by id − first_; kNone where no id
    std::vector<std::pair<std::int64_t, std::size_t>> sorted_;  // (id, position) when spread
};

// Values laid out by position in one array: those of position i are
// values[starts[i], starts[i + 1]), in the order they came.
struct GroupedValues {
    std::vector<std::uint32_t> starts;  // one more than the positions
    std::vector<std::int64_t> values;

    std::span<const std::int64_t> at(std::size_t i) const {
        return std::span(values).subspan(starts[i], starts[i + 1] - starts[i]);
    }
};

// Groups the rows' values by `position_of(row)` (below `positions`, or IdPositions::none for a
// row to leave out): counted first, then placed.
template <class Rows, class PositionOf, class ValueOf>
GroupedValues group_by_position(std::size_t positions, const Rows& rows, PositionOf position_of,
                                ValueOf value_of) {
    GroupedValues out;
    out.starts.assign(positions + 1, 0);
    for (const auto& row : rows) {
        if (const std::size_t at = position_of(row); at != IdPositions::none) ++out.starts[at + 1];
    }
    for (std::size_t i = 1; i < out.starts.size(); ++i)
        out.starts[i] += out.starts[i - 1];
    out.values.resize(out.starts.back());
    std::vector<std::uint32_t> next(out.starts.begin(), out.starts.end() - 1);
    for (const auto& row : rows) {
        if (const std::size_t at = position_of(row); at != IdPositions::none)
            out.values[next[at]++] = value_of(row);
    }
    return out;
}

}  // namespace quillet::catalogue

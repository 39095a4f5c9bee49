/*
 * Groups albums that look alike and says how they differ. find_duplicates puts albums with equal
 * base_title keys into buckets, joins those with linked album artists through a union-find table,
 * and turns each component of two or more into a group. make_group then orders the members and
 * picks the kind and the differences, and a last pass orders the groups. Members are moved from
 * the input into their group, which works because an album is in one bucket and one component.
 */
#include "server/catalogue/duplicate_groups.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace quillet::catalogue::admin {

namespace {

// Brackets are not told apart by type, here or in closes: base_title only counts depth, so a round
// bracket can close a square one.
bool opens(char32_t c) {
    switch (c) {
        case U'(':
        case U'[':
        case U'{':
        case U'\u3008':
        case U'\u300A':
        case U'\u300C':
        case U'\u300E':
        case U'\u3010':
        case U'\uFF08':
            return true;
        default:
            return false;
    }
}

bool closes(char32_t c) {
    switch (c) {
        case U')':
        case U']':
        case U'}':
        case U'\u3009':
        case U'\u300B':
        case U'\u300D':
        case U'\u300F':
        case U'\u3011':
        case U'\uFF09':
            return true;
        default:
            return false;
    }
}

// The root of `index` in the union-find table; every entry on the way is pointed at the root.
std::size_t find(std::vector<std::size_t>& parents, std::size_t index) {
    std::size_t root = index;
    while (parents[root] != root)
        root = parents[root];
    // With the chain 0 -> 1 -> 2, find(0) points 0 straight at 2 and stops at 1, which already
    // points at the root.
    while (parents[index] != root)
        index = std::exchange(parents[index], root);
    return root;
}

// Album artists are linked when one album has none or one normalised name contains the other
// (which also links "The Band" with "Band").
bool linked(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return true;
    // A name of punctuation alone normalises to the empty string, which is found in every string,
    // so it links like a missing artist.
    return a->find(*b) != std::string::npos || b->find(*a) != std::string::npos;
}

// Treats a missing text as an empty one, so a missing label and a label of bare punctuation count
// as equal.
std::string normalized(const std::optional<std::string>& text) {
    return text ? text::normalize(*text) : std::string();
}

// Sorts the members (largest first) and decides the group's kind and differences.
model::DuplicateGroup make_group(std::vector<model::DuplicateMember> members) {
    // The lower id breaks a tie in size, so the order does not depend on the input order, and
    // neither does the first member, whose title names the group.
    std::ranges::stable_sort(members, [](const auto& a, const auto& b) {
        return a.sizeBytes != b.sizeBytes ? a.sizeBytes > b.sizeBytes : a.id < b.id;
    });
    const model::DuplicateMember& first = members.front();

    // A member's folders are distinct, so a folder seen twice is shared by two members.
    std::unordered_set<std::string_view> folders;
    bool split = false;
    // With the folders {kob} and {kob, other}, the second kob is not inserted, so split becomes
    // true and then stays true.
    for (const auto& member : members) {
        for (const auto& folder : member.folders)
            split = !folders.insert(folder).second || split;
    }
    // Comparing with the first member is enough: if two members differ from each other, at least
    // one of them differs from the first.
    auto differs = [&](auto value) {
        return std::ranges::any_of(members,
                                   [&](const auto& m) { return value(m) != value(first); });
    };
    const bool other_quality = differs([](const auto& m) { return m.quality; });
    const bool other_count = differs([](const auto& m) { return m.trackCount; });

    model::DuplicateGroup group;
    // A shared folder decides first, even when quality and track count differ; a copy needs both
    // of those to be equal.
    group.kind = split                            ? model::duplicate_kind::split
                 : !other_quality && !other_count ? model::duplicate_kind::copy
                                                  : model::duplicate_kind::version;
    group.title = first.title;
    auto note = [&](bool condition, std::string_view text) {
        if (condition) group.differences.emplace_back(text);
    };
    namespace texts = model::duplicate_difference;
    note(differs([](const auto& m) { return text::normalize(m.title); }), texts::title);
    note(differs([](const auto& m) { return normalized(m.artist); }), texts::album_artist);
    note(differs([](const auto& m) { return m.year; }), texts::year);
    note(differs([](const auto& m) { return normalized(m.label); }), texts::label);
    note(other_quality, texts::quality);
    note(other_count, texts::track_count);
    note(split, texts::split_folder);
    // Moved only now, because differs walks members and would have nothing to compare after the
    // move.
    group.members = std::move(members);
    return group;
}

int kind_rank(std::string_view kind) {
    if (kind == model::duplicate_kind::split) return 0;
    if (kind == model::duplicate_kind::copy) return 1;
    return 2;
}

}  // namespace

std::string base_title(std::string_view title) {
    std::string kept;
    int depth = 0;
    for (std::size_t offset = 0; offset < title.size();) {
        const auto c = text::next_code_point(title, offset);
        if (c.valid && opens(c.value)) {
            ++depth;
        } else if (c.valid && closes(c.value)) {
            // A closer without an opener must not push the depth below 0, or the text after it
            // would be dropped: "A ) B" has to give "ab".
            depth = std::max(depth - 1, 0);
        } else if (depth == 0) {
            // An invalid sequence lands here too, so outside brackets its bytes are passed on to
            // normalize.
            kept.append(title.substr(offset, c.length));
        }
        offset += c.length;
    }
    std::string key = text::normalize(kept);
    return key.empty() ? text::normalize(title) : key;
}

model::DuplicateReport find_duplicates(std::vector<model::DuplicateMember> members) {
    // Only albums of one base title are compared, so the pairwise test costs the square of a
    // bucket, not of the library.
    std::map<std::string, std::vector<std::size_t>> buckets;
    for (std::size_t i = 0; i < members.size(); ++i)
        buckets[base_title(members[i].title)].push_back(i);

    model::DuplicateReport report;
    for (const auto& [key, bucket] : buckets) {
        const std::size_t n = bucket.size();
        if (n < 2) continue;
        std::vector<std::optional<std::string>> artists;
        artists.reserve(n);
        for (std::size_t index : bucket) {
            const auto& artist = members[index].artist;
            artists.push_back(artist ? std::optional(text::normalize(*artist)) : std::nullopt);
        }
        // The table is indexed by position in the bucket, and bucket[i] leads back to the album.
        std::vector<std::size_t> parents(n);
        std::iota(parents.begin(), parents.end(), std::size_t{0});
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                if (!linked(artists[i], artists[j])) continue;
                // Joins the two trees root to root; when both albums already share a root, it is
                // set to itself and nothing changes.
                const std::size_t root = find(parents, i);
                parents[root] = find(parents, j);
            }
        }
        // Components by root, members in bucket order.
        std::vector<std::vector<std::size_t>> components(n);
        for (std::size_t i = 0; i < n; ++i)
            components[find(parents, i)].push_back(bucket[i]);
        for (const auto& component : components) {
            if (component.size() < 2) continue;
            std::vector<model::DuplicateMember> group;
            group.reserve(component.size());
            for (std::size_t index : component)
                group.push_back(std::move(members[index]));
            // The size is read before the group is moved away on the next line.
            report.albumsInvolved += static_cast<std::int64_t>(group.size());
            report.groups.push_back(make_group(std::move(group)));
        }
    }

    std::vector<std::pair<int, std::string>> keys;
    std::vector<std::size_t> order(report.groups.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (const auto& group : report.groups)
        keys.emplace_back(kind_rank(group.kind), text::to_lower(group.title));
    // Positions are sorted instead of the groups, so keys[a] keeps belonging to group a. Groups of
    // equal rank and title stay in the key order of the buckets.
    std::ranges::stable_sort(order,
                             [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<model::DuplicateGroup> sorted;
    sorted.reserve(order.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(report.groups[index]));
    report.groups = std::move(sorted);
    return report;
}

}  // namespace quillet::catalogue::admin

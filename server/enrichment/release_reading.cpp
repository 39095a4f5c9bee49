/*
 * Reads a MusicBrainz release object into three shapes: a candidate, a short summary and a flat
 * list of tracks. The public functions do not depend on each other and share no state; they walk
 * the JSON with null-tolerant helpers, so an absent or mistyped value ends in a default. The local
 * functions hold the rules where several sources compete, such as the year, the genres, the label
 * and the track count.
 */
#include "server/enrichment/release_reading.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "server/enrichment/text_rules.hpp"
#include "server/enrichment/web_access.hpp"

namespace quillet::enrichment {

namespace {

// Reads the year from the first four bytes of the date. Only a missing or non-string date falls
// back to the release group; an empty one stops here and gives no year, being shorter than four
// bytes.
std::optional<std::int64_t> year_of(const Json& release) {
    std::optional<std::string> date = text_of(member(release, "date"));
    if (!date) date = text_of(at(release, {"release-group", "first-release-date"}));
    if (!date || date->size() < 4) return std::nullopt;
    // The fourth byte must end a character.
    if (date->size() > 4 && (static_cast<unsigned char>((*date)[4]) & 0xC0) == 0x80)
        return std::nullopt;
    std::string_view head = std::string_view(*date).substr(0, 4);
    bool negative = false;
    // The sign uses up one of the four bytes, so "-123-01" has the head "-123" and gives -123. It
    // is removed by hand because from_chars does not accept a plus.
    if (head.starts_with('+') || head.starts_with('-')) {
        negative = head[0] == '-';
        head.remove_prefix(1);
    }
    // Past this check there are only three or four digits left, so from_chars can neither fail nor
    // overflow.
    if (head.empty() || !std::ranges::all_of(head, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(head.data(), head.data() + head.size(), value);
    return negative ? -value : value;
}

std::vector<std::string> genres_of(const Json& release, const std::vector<std::string>& extra) {
    std::vector<std::pair<std::int64_t, std::string>> pairs;
    // Both lists go into one and are ranked together, with a missing count read as 0.
    for (const Json* list : {member(release, "genres"), at(release, {"release-group", "genres"})}) {
        const auto* entries = array_of(list);
        if (!entries) continue;
        for (const auto& entry : *entries) {
            auto name = text_of(member(entry, "name"));
            if (!name) continue;
            pairs.emplace_back(integer_of(member(entry, "count")).value_or(0), std::move(*name));
        }
    }
    // The sort is stable, so at equal counts the release's own genres stay ahead of those of its
    // release group.
    std::ranges::stable_sort(pairs, [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    // Genres without a positive count are dropped. The extra names have no count and are added
    // after the counted ones, so they only fill places that are left.
    for (const auto& [count, name] : pairs)
        if (count > 0) names.push_back(title_case(name));
    for (const auto& name : extra)
        names.push_back(title_case(name));
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (auto& name : names) {
        // title_case raises only the first letter of a word, so "Hip HOP" and "Hip Hop" are still
        // different texts here; lower case makes them one, and the first spelling is kept.
        auto lower = text::to_lower(name);
        if (std::ranges::find(seen, lower) != seen.end()) continue;
        seen.push_back(std::move(lower));
        out.push_back(std::move(name));
        if (out.size() == 3) break;
    }
    return out;
}

// Passes over unnamed entries and "[no label]", so a real label later in the list is found.
std::optional<std::string> label_of(const Json& release) {
    const auto* infos = array_of(member(release, "label-info"));
    if (!infos) return std::nullopt;
    for (const auto& info : *infos) {
        auto name = text_of(at(info, {"label", "name"}));
        if (name && *name != "[no label]") return name;
    }
    return std::nullopt;
}

// A count on the release itself wins. Otherwise the media are added up, each by its own count or
// else by the length of its track list; a medium with neither adds nothing.
std::int64_t track_count_of(const Json& release) {
    if (auto count = integer_of(member(release, "track-count"))) return *count;
    std::int64_t total = 0;
    if (const auto* media = array_of(member(release, "media"))) {
        for (const auto& medium : *media) {
            if (auto count = integer_of(member(medium, "track-count"))) {
                total += *count;
            } else if (const auto* tracks = array_of(member(medium, "tracks"))) {
                total += static_cast<std::int64_t>(tracks->size());
            }
        }
    }
    return total;
}

}  // namespace

model::ReleaseCandidate candidate_from_release(const Json& release, std::string_view source,
                                               std::string_view coverart) {
    model::ReleaseCandidate c;
    c.id = text_of(member(release, "id")).value_or("");
    c.title = text_of(member(release, "title")).value_or("");
    c.artist = credit(member(release, "artist-credit"));
    if (auto date = text_of(member(release, "date")); date && !date->empty()) c.date = date;
    c.country = text_of(member(release, "country"));
    // Only the first entry is read, so label and catalogue number belong together. Unlike
    // label_of, this passes "[no label]" on.
    if (const auto* infos = array_of(member(release, "label-info")); infos && !infos->empty()) {
        const Json& first = infos->front();
        c.label = text_of(at(first, {"label", "name"}));
        c.catalogNumber = text_of(member(first, "catalog-number"));
    }
    c.trackCount = track_count_of(release);
    const auto* media = array_of(member(release, "media"));
    // At least one disc is reported even for an empty media array, where release_info gives 0.
    c.discCount = std::max<std::int64_t>(1, media ? static_cast<std::int64_t>(media->size()) : 0);
    c.source = std::string(source);
    // The address is built from the id alone, without asking whether a cover exists; without an id
    // it stays unset.
    if (!c.id.empty()) c.coverUrl = fmt::format("{}/release/{}/front-250", coverart, c.id);
    c.url = fmt::format("{}/release/{}", musicbrainz_site, c.id);
    return c;
}

ReleaseInfo release_info(const Json& release, const std::vector<std::string>& extra) {
    ReleaseInfo info;
    info.year = year_of(release);
    info.title = text_of(member(release, "title")).value_or("");
    info.artist = credit(member(release, "artist-credit"));
    info.genres = genres_of(release, extra);
    info.label = label_of(release);
    const auto* media = array_of(member(release, "media"));
    info.media_count = media ? static_cast<std::int64_t>(media->size()) : 1;
    return info;
}

std::vector<ReleaseTrack> release_tracks(const Json& release) {
    std::vector<ReleaseTrack> out;
    const auto* media = array_of(member(release, "media"));
    if (!media) return out;
    for (const auto& medium : *media) {
        const auto* tracks = array_of(member(medium, "tracks"));
        if (!tracks) continue;
        const std::int64_t disc = integer_of(member(medium, "position")).value_or(1);
        for (const auto& track : *tracks) {
            const Json* recording = member(track, "recording");
            ReleaseTrack t;
            t.disc = disc;
            t.position = integer_of(member(track, "position")).value_or(0);
            // An empty title still counts as given; only a missing or mistyped one leads to the
            // recording's title.
            t.title = text_of(member(track, "title"))
                          .or_else([&] { return text_of(member(recording, "title")); })
                          .value_or("");
            const Json* own_credit = member(track, "artist-credit");
            // The track's own credit wins whenever it is an array, even an empty one, which then
            // gives an empty artist.
            t.artist =
                credit(own_credit && own_credit->is_array() ? own_credit
                                                            : member(recording, "artist-credit"));
            t.recording_id = text_of(member(recording, "id")).value_or("");
            // A JSON null is not an integer, so it too falls back to the recording's length.
            t.length_ms = integer_of(member(track, "length")).or_else([&] {
                return integer_of(member(recording, "length"));
            });
            out.push_back(std::move(t));
        }
    }
    return out;
}

}  // namespace quillet::enrichment

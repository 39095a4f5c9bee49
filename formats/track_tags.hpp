#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::formats {

// The tags of one track in the library's one vocabulary (Vorbis comment names).
struct TrackTags {
    std::optional<std::string> title;
    std::optional<std::string> artist;  // every ARTIST value, joined for display
    std::vector<std::string> artists;
    std::optional<std::string> album;
    std::optional<std::string> album_artist;
    std::optional<std::int64_t> track_no;
    std::optional<std::int64_t> disc_no;
    std::optional<std::int64_t> year;
    std::vector<std::string> genres;
    std::optional<std::string> label;
    std::vector<std::string> composers;
    std::optional<std::string> artist_sort;
    std::optional<std::string> album_artist_sort;
    std::optional<double> rg_track_gain;
    std::optional<double> rg_track_peak;
    std::optional<double> rg_album_gain;
    std::optional<double> rg_album_peak;
    std::optional<std::string> mb_track_id;
    std::optional<std::string> mb_album_id;
    std::optional<std::string> mb_artist_id;
    std::optional<std::string> mb_album_artist_id;

    bool operator==(const TrackTags&) const = default;
};

using TagList = std::vector<std::pair<std::string, std::string>>;

// Maps upper-case Vorbis comment pairs, in file order, to a record. Never fails.
TrackTags from_vorbis(const TagList& entries);

// The leading decimal digits of the trimmed text, when they make a number of at least 1.
std::optional<std::int64_t> leading_int(std::string_view text);

// The leading decimal number of the trimmed text ("-6.20 dB" gives -6.2).
std::optional<double> number(std::string_view text);

}  // namespace quillet::formats

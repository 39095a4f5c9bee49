/*
 * Turns a flat list of tag pairs into one typed record. Each field is read through values(), so
 * blank entries count as absent throughout; on top of it a field takes the first value, the joined
 * values or a split list without duplicates. Numbers and years are then parsed from the first
 * usable text, and a text that does not parse leaves the field empty instead of raising an error.
 */
#include "formats/track_tags.hpp"

#include <charconv>
#include <initializer_list>

#include "core/text/unicode.hpp"

namespace quillet::formats {

namespace {

// Compares with ASCII digits directly. Unlike std::isdigit it may be given the negative char
// values that UTF-8 bytes can have.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Folds just A to Z, so non-ASCII letters match only when their bytes are equal. The size check
// first keeps b[i] in range.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The trimmed, non-blank values of one key, in order.
std::vector<std::string_view> values(const TagList& entries, std::string_view key) {
    // The views refer to the strings in entries, so callers copy what they keep. Keys are compared
    // exactly, and a lower-case "artist" is not found.
    std::vector<std::string_view> out;
    for (const auto& [k, v] : entries) {
        if (k != key) continue;
        const std::string_view trimmed = text::trim(v);
        if (!trimmed.empty()) out.push_back(trimmed);
    }
    return out;
}

// Skips blank entries: TITLE "  " followed by TITLE "Song" gives "Song".
std::optional<std::string> first(const TagList& entries, std::string_view key) {
    const auto all = values(entries, key);
    if (all.empty()) return std::nullopt;
    return std::string(all.front());
}

// Neither splits nor removes duplicates: "A; B" and "b" become "A; B; b".
std::optional<std::string> joined(const TagList& entries, std::string_view key) {
    const auto all = values(entries, key);
    if (all.empty()) return std::nullopt;
    std::string out;
    for (const auto value : all) {
        if (!out.empty()) out += "; ";
        out += value;
    }
    return out;
}

// Splits at semicolons, trims, and drops empty pieces and repeats that differ in ASCII case alone.
// The first spelling stays: "Rock;;rock; Pop " gives Rock and Pop.
std::vector<std::string> split_list(const std::vector<std::string_view>& all) {
    std::vector<std::string> out;
    for (const auto value : all) {
        std::size_t start = 0;
        // The last piece sets start to size() + 1, which ends the loop. After a trailing semicolon
        // start equals size(), which substr allows, and the empty piece is dropped.
        while (start <= value.size()) {
            auto end = value.find(';', start);
            if (end == std::string_view::npos) end = value.size();
            const std::string_view piece = text::trim(value.substr(start, end - start));
            // Moved on before the continue below; otherwise an empty piece would be read forever.
            start = end + 1;
            if (piece.empty()) continue;
            bool seen = false;
            for (const auto& taken : out)
                seen = seen || equal_ascii_nocase(taken, piece);
            if (!seen) out.emplace_back(piece);
        }
    }
    return out;
}

// The order of keys decides, not the order in the file. A blank value does not stop the search.
std::optional<std::string> first_of(const TagList& entries,
                                    std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        if (auto value = first(entries, key)) return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> year_of(const TagList& entries) {
    // The key is chosen by having a value, not by holding a year: DATE "n.d." hides YEAR "1999"
    // and the result is empty.
    const auto date = first_of(entries, {"DATE", "ORIGINALDATE", "YEAR", "ORIGINALYEAR"});
    if (!date || date->size() < 4) return std::nullopt;
    // Slides a four-character window to the first four digits in a row: "c. 1975" gives 1975 and
    // "12345" gives 1234.
    for (std::size_t i = 0; i + 4 <= date->size(); ++i) {
        const std::string_view four = std::string_view(*date).substr(i, 4);
        if (!(is_digit(four[0]) && is_digit(four[1]) && is_digit(four[2]) && is_digit(four[3]))) {
            continue;
        }
        const std::int64_t year =
            (four[0] - '0') * 1000 + (four[1] - '0') * 100 + (four[2] - '0') * 10 + (four[3] - '0');
        if (year >= 1000 && year <= 2999) return year;
        // The first four digits settle the matter, so "0999 2001" gives nothing rather than 2001.
        return std::nullopt;
    }
    return std::nullopt;
}

// Tries the first non-blank value alone; if it does not parse, later ones are not looked at.
std::optional<double> number_of(const TagList& entries, std::string_view key) {
    const auto value = first(entries, key);
    return value ? number(*value) : std::nullopt;
}

std::optional<std::int64_t> int_of(const TagList& entries, std::string_view key) {
    const auto value = first(entries, key);
    return value ? leading_int(*value) : std::nullopt;
}

}  // namespace

// "03/12" stops at the slash and gives 3. A sign is not a digit, so "+3" gives nothing.
std::optional<std::int64_t> leading_int(std::string_view input) {
    const std::string_view trimmed = text::trim(input);
    std::size_t n = 0;
    while (n < trimmed.size() && is_digit(trimmed[n]))
        ++n;
    if (n == 0) return std::nullopt;
    std::int64_t value = 0;
    const auto [ptr, error] = std::from_chars(trimmed.data(), trimmed.data() + n, value);
    // Digits that overflow 64 bits set error, and the lower bound turns "0" into no value.
    if (error != std::errc() || ptr != trimmed.data() + n || value < 1) return std::nullopt;
    return value;
}

std::optional<double> number(std::string_view input) {
    const std::string_view trimmed = text::trim(input);
    std::size_t n = 0;
    // Takes every leading digit, sign and point, so that malformed text such as "1.2.3" is refused
    // as a whole below instead of being read as 1.2.
    while (n < trimmed.size() &&
           (is_digit(trimmed[n]) || trimmed[n] == '+' || trimmed[n] == '-' || trimmed[n] == '.')) {
        ++n;
    }
    std::string_view prefix = trimmed.substr(0, n);
    // Optional sign, digits, optional fraction, at least one digit; nothing else in the prefix.
    std::size_t p = 0;
    if (p < prefix.size() && (prefix[p] == '+' || prefix[p] == '-')) ++p;
    std::size_t digits = 0;
    while (p < prefix.size() && is_digit(prefix[p]))
        ++p, ++digits;
    if (p < prefix.size() && prefix[p] == '.') {
        ++p;
        while (p < prefix.size() && is_digit(prefix[p]))
            ++p, ++digits;
    }
    if (digits == 0 || p != prefix.size()) return std::nullopt;
    // std::from_chars does not accept a leading plus. The prefix has at least one digit here, so
    // front() is valid.
    if (prefix.front() == '+') prefix.remove_prefix(1);
    double value = 0;
    const auto [ptr, error] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
    if (error != std::errc() || ptr != prefix.data() + prefix.size()) return std::nullopt;
    return value;
}

TrackTags from_vorbis(const TagList& entries) {
    TrackTags tags;
    tags.artist = joined(entries, "ARTIST");
    const auto artists = values(entries, "ARTISTS");
    // ARTISTS replaces ARTIST for the list but not for the display string: ARTIST "X" with ARTISTS
    // "Y; Z" gives artist "X" and artists Y and Z.
    tags.artists = split_list(artists.empty() ? values(entries, "ARTIST") : artists);
    tags.album_artist = joined(entries, "ALBUMARTIST");
    // The spelling with a space is tried when ALBUMARTIST is absent or blank; values of the two
    // keys are not mixed.
    if (!tags.album_artist) tags.album_artist = joined(entries, "ALBUM ARTIST");
    tags.title = first(entries, "TITLE");
    tags.album = first(entries, "ALBUM");
    tags.track_no = int_of(entries, "TRACKNUMBER");
    tags.disc_no = int_of(entries, "DISCNUMBER");
    tags.year = year_of(entries);
    tags.genres = split_list(values(entries, "GENRE"));
    tags.label = first_of(entries, {"LABEL", "ORGANIZATION", "PUBLISHER"});
    tags.composers = split_list(values(entries, "COMPOSER"));
    tags.artist_sort = first(entries, "ARTISTSORT");
    tags.album_artist_sort = first(entries, "ALBUMARTISTSORT");
    tags.rg_track_gain = number_of(entries, "REPLAYGAIN_TRACK_GAIN");
    tags.rg_track_peak = number_of(entries, "REPLAYGAIN_TRACK_PEAK");
    tags.rg_album_gain = number_of(entries, "REPLAYGAIN_ALBUM_GAIN");
    tags.rg_album_peak = number_of(entries, "REPLAYGAIN_ALBUM_PEAK");
    // Identifiers are copied as trimmed text, without a check that they are UUIDs.
    tags.mb_track_id = first(entries, "MUSICBRAINZ_TRACKID");
    tags.mb_album_id = first(entries, "MUSICBRAINZ_ALBUMID");
    tags.mb_artist_id = first(entries, "MUSICBRAINZ_ARTISTID");
    tags.mb_album_artist_id = first(entries, "MUSICBRAINZ_ALBUMARTISTID");
    return tags;
}

}  // namespace quillet::formats

/*
 * Reduces the server's album, track, artist and section records to smaller objects with a fixed
 * set of members. Lookups go through `copied`, which answers null for what is missing, and the
 * other helpers accept that null in turn, so the projections themselves test nothing.
 */
#include "mcp/projections.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "mcp/arguments.hpp"

namespace quillet::mcp::tools {

namespace {

std::optional<std::int64_t> json_integer(const Json& value) {
    // Numeric strings are no numbers here.
    return value.is_number_integer() ? integer_value(value) : std::nullopt;
}

Json seconds(const Json& duration_ms) {
    const auto ms = json_integer(duration_ms);
    // Whole seconds, cut off rather than rounded: 215999 ms gives 215 and 999 ms gives 0.
    return ms ? Json(*ms / 1000) : Json();
}

bool has_cover(const Json& record) {
    // Any value but null counts, an empty string included.
    return !copied(record, "artwork").is_null();
}

std::string kilohertz(const Json& sample_rate) {
    // A rate that is missing or no integer counts as 0 and gives "0". Dividing by 1000.0 keeps the
    // fraction: 44100 gives "44.1".
    const double khz = static_cast<double>(json_integer(sample_rate).value_or(0)) / 1000.0;
    // The shortest digits that read back as the same double, never with an exponent.
    std::array<char, 64> buffer{};
    // 64 characters are enough for any 64-bit rate: at most 16 digits stand before the point, so
    // the call cannot run out of room.
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), khz, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

Json copied(const Json& record, const char* key) {
    if (!record.is_object()) return Json();
    // operator[] on a const object requires the key to exist, so the member is looked up with
    // find.
    const auto found = record.find(key);
    return found == record.end() ? Json() : *found;
}

std::string quality(const Json& bits, const Json& sample_rate) {
    // The bit depth keeps its JSON form: null is written as null, and the string "24" keeps its
    // quotes.
    return compact(bits) + "/" + kilohertz(sample_rate);
}

// Inside the function `album` is the record, as the parameter hides the function's name.
Json album(const Json& album) {
    const Json artist = copied(album, "artist");
    return Json{
        {"artist", copied(artist, "name")},
        {"artistId", copied(artist, "id")},
        {"hasCover", has_cover(album)},
        {"id", copied(album, "id")},
        {"label", copied(album, "label")},
        {"quality", quality(copied(album, "maxBitsPerSample"), copied(album, "maxSampleRate"))},
        {"seconds", seconds(copied(album, "durationMs"))},
        {"title", copied(album, "title")},
        {"tracks", copied(album, "trackCount")},
        {"year", copied(album, "year")},
    };
}

Json track(const Json& track) {
    const Json format = copied(track, "format");
    return Json{
        {"album", copied(track, "album")},
        {"albumArtist", copied(track, "albumArtist")},
        {"artist", copied(track, "artist")},
        {"available", copied(track, "available")},
        {"composer", copied(track, "composer")},
        {"discNo", copied(track, "discNo")},
        {"favorite", copied(track, "favorite")},
        {"file", copied(track, "fileName")},
        {"folder", copied(track, "folder")},
        {"genres", copied(track, "genres")},
        {"hasCover", has_cover(track)},
        {"id", copied(track, "id")},
        {"quality", quality(copied(format, "bitsPerSample"), copied(format, "sampleRate"))},
        {"seconds", seconds(copied(track, "durationMs"))},
        {"tagsIncomplete", copied(track, "tagsIncomplete")},
        {"title", copied(track, "title")},
        {"trackNo", copied(track, "trackNo")},
        {"year", copied(track, "year")},
    };
}

Json artist_summary(const Json& artist) {
    return Json{
        {"albums", copied(artist, "albumCount")},
        {"id", copied(artist, "id")},
        {"name", copied(artist, "name")},
        {"tracks", copied(artist, "trackCount")},
    };
}

// No parameter hides `album` here, so it names the projection above.
Json section_summary(const Json& section) {
    return Json{
        {"albums", map_list(copied(section, "albums"), album)},
        {"reason", copied(section, "reason")},
        {"title", copied(section, "title")},
    };
}

Json map_list(const Json& value, Json (*projection)(const Json&)) {
    Json out = Json::array();
    if (value.is_array())
        for (const Json& element : value)
            out.push_back(projection(element));
    return out;
}

}  // namespace quillet::mcp::tools

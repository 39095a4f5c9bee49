#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/read_error.hpp"

// Who made an album and background on an artist, as fetched from MusicBrainz, Wikidata and
// Wikipedia. The catalogue keeps both as JSON text: `serialize` gives the text it stores (the
// same bytes as the HTTP answer), `deserialize` reads it back.
namespace quillet::model {

struct CreditName {
    std::string name;
    std::optional<std::string> mbid;
    std::optional<std::int64_t> artistId;  // the catalogue artist, when there is one
    std::optional<std::string> detail;     // instrument, vocal type, credited-as name
    std::vector<std::string> tracks;       // track positions; empty for the whole album
};

struct CreditGroup {
    std::string role;
    std::vector<CreditName> names;
};

struct TrackCredits {
    std::optional<std::int64_t> trackId;
    std::string position;  // "1", or "2-3" on a release with several media
    std::string title;
    std::vector<CreditGroup> credits;
};

struct AlbumCredits {
    std::int64_t albumId = 0;
    std::string releaseId;
    std::string releaseUrl;
    std::vector<CreditGroup> album;
    std::vector<TrackCredits> tracks;
    std::int64_t fetchedAt = 0;

    std::string serialize() const;
    // Failures carry the reader's message with line and column, and no path.
    static std::expected<AlbumCredits, json::ReadError> deserialize(std::string_view text);
};

struct ExternalLink {
    std::string kind;  // "musicbrainz", "official", "wikidata", "wikipedia", ...
    std::string url;
};

struct ArtistAbout {
    std::int64_t artistId = 0;
    std::optional<std::string> mbid;
    std::optional<std::string> kind;
    std::optional<std::string> country;
    std::optional<std::string> begin;
    std::optional<std::string> end;
    std::optional<std::string> disambiguation;
    std::optional<std::string> bio;
    std::optional<std::string> bioLang;  // "zh-Hant" or "en"
    std::optional<std::string> bioSource;
    std::vector<ExternalLink> links;
    std::optional<std::string> note;  // why information is missing
    std::int64_t fetchedAt = 0;

    std::string serialize() const;
    // Failures carry the reader's message with line and column, and no path.
    static std::expected<ArtistAbout, json::ReadError> deserialize(std::string_view text);
};

}  // namespace quillet::model

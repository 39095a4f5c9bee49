#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/album.hpp"
#include "model/track.hpp"

// The For You feed: pages of rows, mixes and recommendation rows.
namespace quillet::model {

struct Mix {
    std::string id;
    std::string title;
    std::string subtitle;
    std::vector<Track> tracks;
    std::vector<std::string> artwork;  // up to four distinct artwork hashes of its tracks
};

struct FeedSection {
    std::string id;
    std::string kind;  // "albums" or "mixes"
    std::string title;
    std::string reason;
    std::vector<Album> albums;
    std::vector<Mix> mixes;
};

struct FeedPage {
    std::vector<FeedSection> sections;
    std::optional<std::int64_t> nextPage;  // none on the last page
};

struct RecommendationSection {
    std::string id;
    std::string title;
    std::string reason;
    std::vector<Album> albums;
};

}  // namespace quillet::model

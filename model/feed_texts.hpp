#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Titles, reasons and mix subtitles of the For You feed and the recommendation rows, in English
// and Traditional Chinese.
namespace quillet::model {

enum class FeedLanguage { english, traditional_chinese };

// Traditional Chinese when the requested language begins with "zh", English otherwise.
FeedLanguage feed_language(std::string_view requested);

struct RowText {
    std::string title;
    std::string reason;
};

// Rows of the feed besides the recommendation rows.
RowText daily_mixes_row(FeedLanguage language);
RowText more_like_row(FeedLanguage language, std::string_view album_title);
RowText genre_row(FeedLanguage language, std::string_view genre_name);
RowText like_artist_row(FeedLanguage language, std::string_view artist_name);
RowText unfinished_row(FeedLanguage language);
RowText deep_cuts_row(FeedLanguage language);
RowText hires_row(FeedLanguage language);
RowText decade_row(FeedLanguage language, std::int64_t first_year);
RowText explore_row(FeedLanguage language);

// "Daily Mix {number}" in both languages, numbered from 1.
std::string daily_mix_title(std::size_t number);
// The genre, then up to three of the mix's artists: "Jazz · A, B, C and more".
std::string daily_mix_subtitle(FeedLanguage language, std::string_view genre,
                               std::span<const std::string> artists);
std::string_view deep_cuts_subtitle(FeedLanguage language);

// What makes albums like a played one, in the order the reason names them.
struct AlbumLikeness {
    bool same_artist = false;
    bool similar_genres = false;
    std::optional<std::string> label;  // the shared label
    std::uint64_t shared_people = 0;   // musicians or writers credited on both
    bool played_together = false;
};

// The likeness as one phrase ("the same artist, the label ECM"); "a similar era" for nothing.
std::string likeness_phrase(FeedLanguage language, const AlbumLikeness& likeness);

// Recommendation rows.
RowText because_you_played_row(FeedLanguage language, std::string_view album_title,
                               const AlbumLikeness& likeness);
RowText because_you_listen_row(FeedLanguage language, std::string_view artist_name);
RowText picked_row(FeedLanguage language);
RowText rediscover_row(FeedLanguage language);
RowText new_in_library_row(FeedLanguage language);
// The `new` row when nothing else can be recommended and it holds the newest albums instead.
RowText newest_albums_row(FeedLanguage language);

}  // namespace quillet::model

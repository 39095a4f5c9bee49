/*
 * Builds the display strings of feed rows from constant English and Chinese pairs. A public row
 * function passes its pair to a row helper, which picks the language, fills in a name or year
 * where the title has a placeholder, and returns owned strings. Rows whose reason also takes an
 * argument format both halves themselves, and the played-album row first gets its reason from
 * likeness_phrase. Nothing here keeps state, so the functions can be called in any order.
 */
#include "model/feed_texts.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quillet::model {

namespace {

// Both members view string literals, which live as long as the program, so copies of this struct
// can be passed about freely. The two languages must take the same arguments in the same order,
// because callers format whichever one is chosen with one argument list.
struct Texts {
    std::string_view english;
    std::string_view chinese;

    // Any value other than traditional_chinese gets English, so a new enumerator would read as
    // English until it is handled here.
    std::string_view in(FeedLanguage language) const {
        return language == FeedLanguage::traditional_chinese ? chinese : english;
    }
};

struct RowTexts {
    Texts title;
    Texts reason;
};

// Copies both texts without formatting, so a "{}" in either would be shown literally.
RowText row(FeedLanguage language, const RowTexts& texts) {
    return {std::string(texts.title.in(language)), std::string(texts.reason.in(language))};
}

// Formats the title only. The reason is copied as it stands, so a pair with a placeholder in its
// reason cannot use this overload.
template <class Arg>
RowText row(FeedLanguage language, const RowTexts& texts, const Arg& title_arg) {
    // The pattern is chosen at run time, so fmt::runtime is needed and the compiler cannot check
    // it; a pattern asking for more arguments than it gets throws fmt::format_error. Braces inside
    // the argument itself are printed unchanged.
    return {fmt::format(fmt::runtime(texts.title.in(language)), title_arg),
            std::string(texts.reason.in(language))};
}

// The Chinese list mark takes no space after it, unlike the English comma.
std::string_view separator(FeedLanguage language) {
    return language == FeedLanguage::traditional_chinese ? "、" : ", ";
}

constexpr RowTexts daily_mixes = {
    {"Your Daily Mixes", "你的每日精選"},
    {"Mixed from the genres you play most: songs you love plus ones you have not heard, "
     "refreshed daily.",
     "依你最常聽的類型混合：喜歡的歌加上還沒聽過的歌，每天更新。"},
};
constexpr RowTexts more_like = {
    {"More like {}", "更多像《{}》的"},
    {"Similar to an album you have been playing.", "和這張你最近常聽的專輯相似。"},
};
constexpr RowTexts genre_best = {
    {"Best of {}", "{} 精選"},
    {"The albums that fit you best in a genre you play a lot.",
     "你常聽的類型裡，最對你胃口的專輯。"},
};
constexpr RowTexts like_artist = {
    {"If you like {}", "喜歡 {} 的人也會聽"},
    {"Other artists with similar genres, labels or people behind them.",
     "類型、廠牌或創作者相近的其他藝人。"},
};
constexpr RowTexts unfinished = {
    {"Albums you started", "還沒聽完的專輯"},
    {"You played some of these, but not all of them.", "聽過幾首、還沒聽完的專輯。"},
};
constexpr RowTexts deep_cuts = {
    {"Deep cuts", "深度挖掘"},
    {"Songs you have not played yet, from albums you love.", "你最愛的專輯裡，還沒聽過的歌。"},
};
constexpr RowTexts hires = {
    {"Hi-Res 24-bit picks", "Hi-Res 24-bit 精選"},
    {"High-resolution albums worth hearing through your DAC.", "適合用 DAC 好好聽的高解析專輯。"},
};
constexpr RowTexts decade = {
    {"The {}s", "{} 年代"},
    {"Music from the same decade.", "同一個年代的音樂。"},
};
constexpr RowTexts explore = {
    {"Explore something different", "隨機探索"},
    {"Corners of your library you have not played, a new set every day.",
     "你的音樂庫裡還沒聽過的角落，每天換一批。"},
};
// Takes the genre first and the joined artist names second, in both languages.
constexpr Texts daily_mix_subtitle_text = {"{} · {} and more", "{} · {} 等"};
constexpr Texts deep_cuts_subtitle_text = {"Hidden tracks on your favourite albums",
                                           "最愛專輯裡的隱藏曲目"};

// The reason's placeholder receives a whole phrase from likeness_phrase, so the text around it
// must read well with any of those fragments.
constexpr RowTexts because_you_played = {
    {"Because you played {}", "因為你聽了《{}》"},
    {"Albums like it, mainly for {}.", "和它相似的專輯，主要因為{}。"},
};
// Title and reason each take the artist's name.
constexpr RowTexts because_you_listen = {
    {"Because you listen to {}", "因為你常聽 {}"},
    {"More albums by {} that you have not played much yet.", "{} 其他你還沒怎麼聽過的專輯。"},
};
constexpr RowTexts picked = {
    {"Picked for you", "為你挑選"},
    {"Albums you have not played that match the artists, genres, labels, people and years you "
     "play most.",
     "你還沒聽過、但和你常聽的藝人、類型、廠牌、創作者與年代相近的專輯。"},
};
constexpr RowTexts rediscover = {
    {"Rediscover", "重新發現"},
    {"Albums you used to play a lot but have not played for over a month.",
     "你以前常聽、但已經超過一個月沒聽的專輯。"},
};
// The 30 days are only wording here. Whatever selects the albums has to keep to the same span for
// the reason to hold.
constexpr RowTexts new_in_library = {
    {"New in your library", "音樂庫新加入"},
    {"Added to your library in the last 30 days and not played yet.",
     "最近 30 天加入、還沒聽過的專輯。"},
};
constexpr Texts newest_albums_reason = {
    "Play some music and this page will learn what you like. Until then: the newest albums.",
    "多聽一些音樂，這一頁就會學會你的喜好；在那之前，先看最新加入的專輯。"};

// Fragments for likeness_phrase: they are joined in the middle of a sentence, so they carry no
// capital at the start and no full stop.
constexpr Texts same_artist = {"the same artist", "同一位藝人"};
constexpr Texts similar_genres = {"similar genres", "相近的類型"};
constexpr Texts same_label = {"the label {}", "同廠牌 {}"};
constexpr Texts played_together = {"you often play them together", "你常一起聽"};
constexpr Texts shared_people = {"{} shared musicians or writers", "{} 位相同的創作者或樂手"};
constexpr Texts similar_era = {"a similar era", "相近的年代"};

}  // namespace

// The comparison is case-sensitive and looks at the first two characters only: "zh-Hant" and "zh"
// give Chinese, while "ZH" and an empty request give English.
FeedLanguage feed_language(std::string_view requested) {
    return requested.starts_with("zh") ? FeedLanguage::traditional_chinese : FeedLanguage::english;
}

RowText daily_mixes_row(FeedLanguage language) {
    return row(language, daily_mixes);
}
RowText more_like_row(FeedLanguage language, std::string_view album_title) {
    return row(language, more_like, album_title);
}
RowText genre_row(FeedLanguage language, std::string_view genre_name) {
    return row(language, genre_best, genre_name);
}
RowText like_artist_row(FeedLanguage language, std::string_view artist_name) {
    return row(language, like_artist, artist_name);
}
RowText unfinished_row(FeedLanguage language) {
    return row(language, unfinished);
}
RowText deep_cuts_row(FeedLanguage language) {
    return row(language, deep_cuts);
}
RowText hires_row(FeedLanguage language) {
    return row(language, hires);
}
// The year is printed as given, with no rounding: 1990 gives "The 1990s", and 1994 would give "The
// 1994s". The caller must pass the first year of the decade.
RowText decade_row(FeedLanguage language, std::int64_t first_year) {
    return row(language, decade, first_year);
}
RowText explore_row(FeedLanguage language) {
    return row(language, explore);
}

std::string daily_mix_title(std::size_t number) {
    return fmt::format("Daily Mix {}", number);
}

std::string daily_mix_subtitle(FeedLanguage language, std::string_view genre,
                               std::span<const std::string> artists) {
    // subspan requires a count within the span, so the minimum covers mixes with fewer than three
    // artists. Four artists A to D give "A, B, C"; two give "A, B".
    const std::string names =
        fmt::format("{}", fmt::join(artists.subspan(0, std::min<std::size_t>(artists.size(), 3)),
                                    separator(language)));
    return fmt::format(fmt::runtime(daily_mix_subtitle_text.in(language)), genre, names);
}

// The view points at a literal, so it stays valid after the call.
std::string_view deep_cuts_subtitle(FeedLanguage language) {
    return deep_cuts_subtitle_text.in(language);
}

// Checks the likenesses in a fixed order, which is the order they are read in. With same_artist,
// label "ECM" and two shared people, the English result is "the same artist, the label ECM, 2
// shared musicians or writers".
std::string likeness_phrase(FeedLanguage language, const AlbumLikeness& likeness) {
    std::string reasons;
    // Puts the separator before every phrase but the first, so none is left at the end.
    const auto add = [&](std::string phrase) {
        if (!reasons.empty()) reasons += separator(language);
        reasons += phrase;
    };
    if (likeness.same_artist) add(std::string(same_artist.in(language)));
    if (likeness.similar_genres) add(std::string(similar_genres.in(language)));
    if (likeness.label) add(fmt::format(fmt::runtime(same_label.in(language)), *likeness.label));
    if (likeness.shared_people > 0)
        add(fmt::format(fmt::runtime(shared_people.in(language)), likeness.shared_people));
    if (likeness.played_together) add(std::string(played_together.in(language)));
    // Must come after all the checks: it fills the gap only when none of them added a phrase, so
    // the reason never ends in "mainly for ." with nothing named.
    if (reasons.empty()) reasons = similar_era.in(language);
    return reasons;
}

RowText because_you_played_row(FeedLanguage language, std::string_view album_title,
                               const AlbumLikeness& likeness) {
    return {fmt::format(fmt::runtime(because_you_played.title.in(language)), album_title),
            fmt::format(fmt::runtime(because_you_played.reason.in(language)),
                        likeness_phrase(language, likeness))};
}

RowText because_you_listen_row(FeedLanguage language, std::string_view artist_name) {
    return {fmt::format(fmt::runtime(because_you_listen.title.in(language)), artist_name),
            fmt::format(fmt::runtime(because_you_listen.reason.in(language)), artist_name)};
}
RowText picked_row(FeedLanguage language) {
    return row(language, picked);
}
RowText rediscover_row(FeedLanguage language) {
    return row(language, rediscover);
}
RowText new_in_library_row(FeedLanguage language) {
    return row(language, new_in_library);
}
// Shares its title with new_in_library_row and differs only in the reason, so rewording that title
// changes both rows.
RowText newest_albums_row(FeedLanguage language) {
    return {std::string(new_in_library.title.in(language)),
            std::string(newest_albums_reason.in(language))};
}

}  // namespace quillet::model

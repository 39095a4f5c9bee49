/*
 * Pins the exact wording of the feed texts in both languages. The row cases call the public
 * functions and compare title and reason with literals, so any change of wording, punctuation or
 * phrase order has to be repeated here. Separate tests cover the choice of language and the mix
 * titles and subtitles.
 */
#include "model/feed_texts.hpp"

#include <gtest/gtest.h>

namespace quillet::model {
namespace {

constexpr auto en = FeedLanguage::english;
constexpr auto zh = FeedLanguage::traditional_chinese;

// The last two cases mark the limits of the prefix check: an empty request falls back to English,
// and upper-case "ZH" is not recognised.
TEST(FeedTexts, LanguageFollowsTheRequestedPrefix) {
    EXPECT_EQ(feed_language("zh-Hant"), zh);
    EXPECT_EQ(feed_language("zh"), zh);
    EXPECT_EQ(feed_language("en"), en);
    EXPECT_EQ(feed_language(""), en);
    EXPECT_EQ(feed_language("ZH"), en);
}

// One table covers rows with a placeholder in the title, in both halves, and in a reason built
// from a likeness. The empty likeness `{}` reaches the "a similar era" fallback.
TEST(FeedTexts, RowsFillTheirPlaceholders) {
    const struct {
        RowText text;
        const char* title;
        const char* reason;
    } cases[] = {
        {more_like_row(en, "Nights"), "More like Nights",
         "Similar to an album you have been playing."},
        {more_like_row(zh, "Nights"), "更多像《Nights》的", "和這張你最近常聽的專輯相似。"},
        {genre_row(zh, "爵士"), "爵士 精選", "你常聽的類型裡，最對你胃口的專輯。"},
        {like_artist_row(en, "澄月"), "If you like 澄月",
         "Other artists with similar genres, labels or people behind them."},
        {decade_row(en, 1990), "The 1990s", "Music from the same decade."},
        {decade_row(zh, 1990), "1990 年代", "同一個年代的音樂。"},
        {because_you_listen_row(zh, "澄月"), "因為你常聽 澄月", "澄月 其他你還沒怎麼聽過的專輯。"},
        {newest_albums_row(en), "New in your library",
         "Play some music and this page will learn what you like. Until then: the newest "
         "albums."},
        {because_you_played_row(en, "Nights", {}), "Because you played Nights",
         "Albums like it, mainly for a similar era."},
        {because_you_played_row(en, "N", {.same_artist = true, .label = "ECM", .shared_people = 2}),
         "Because you played N",
         "Albums like it, mainly for the same artist, the label ECM, 2 shared musicians or "
         "writers."},
        {because_you_played_row(zh, "N",
                                {.similar_genres = true, .label = "ECM", .played_together = true}),
         "因為你聽了《N》", "和它相似的專輯，主要因為相近的類型、同廠牌 ECM、你常一起聽。"},
        // Shared people come before playing together.
        {because_you_played_row(en, "N", {.shared_people = 1, .played_together = true}),
         "Because you played N",
         "Albums like it, mainly for 1 shared musicians or writers, you often play them "
         "together."},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    for (const auto& c : cases) {
        EXPECT_EQ(c.text.title, c.title);
        EXPECT_EQ(c.text.reason, c.reason);
    }
}

// Four artists show the cut after three, and two show that a shorter list is taken whole. The
// closing words appear in both cases, whether or not names were dropped.
TEST(FeedTexts, MixSubtitlesNameAtMostThreeArtists) {
    const std::vector<std::string> artists = {"A", "B", "C", "D"};
    EXPECT_EQ(daily_mix_subtitle(en, "Jazz", artists), "Jazz · A, B, C and more");
    EXPECT_EQ(daily_mix_subtitle(zh, "爵士", std::span(artists).first(2)), "爵士 · A、B 等");
    EXPECT_EQ(daily_mix_title(2), "Daily Mix 2");
    EXPECT_EQ(deep_cuts_subtitle(zh), "最愛專輯裡的隱藏曲目");
}

}  // namespace
}  // namespace quillet::model

#include "server/recommendations/feed_page.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "server/recommendations/recommendation_sections.hpp"
#include "server/recommendations/recommendations_fixture.hpp"

namespace quillet::recommendations {
namespace {

using testing::day_seconds;
using Ids = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;
namespace records = quillet::model;

constexpr std::int64_t now = 20000 * day_seconds;

// Artist P's album P1 was half played yesterday; Q's album Q1 partly 40 days ago. P2, P3 and Q2
// are unplayed, R1 is of another genre and era, and N1 (no artist) came in ten days ago.
struct Listener : testing::Library {
    std::int64_t g = write.genre("G");
    std::int64_t h = write.genre("H");
    std::int64_t p = write.artist("P");
    std::int64_t q = write.artist("Q");
    std::int64_t r = write.artist("R");
    Ids p1_tracks;
    Ids q1_tracks;
    std::int64_t p1 = album({.title = "P1", .artist = p, .year = 1990}, 10, &p1_tracks, {g});
    std::int64_t p2 = album({.title = "P2", .artist = p, .year = 1991}, 10, nullptr, {g});
    std::int64_t p3 = album({.title = "P3", .artist = p}, 10, nullptr, {g});
    std::int64_t q1 = album({.title = "Q1", .artist = q, .year = 1990}, 10, &q1_tracks, {g});
    std::int64_t q2 = album({.title = "Q2", .artist = q, .year = 2005}, 10);
    std::int64_t r1 = album({.title = "R1", .artist = r, .year = 1970}, 10, nullptr, {h}, 24);
    std::int64_t n1 = album({.title = "N1", .added_at = now - 10 * day_seconds}, 2);

    Listener() {
        for (int i = 0; i < 5; ++i)
            write.play(p1_tracks[i], now - day_seconds + i, 1.0);
        for (int i = 0; i < 4; ++i)
            write.play(q1_tracks[i], now - 40 * day_seconds + i, 1.0);
    }
};

Texts ids_of(const std::vector<records::FeedSection>& sections) {
    Texts ids;
    for (const auto& s : sections)
        ids.push_back(s.id);
    return ids;
}

template <class Albums>
std::set<std::int64_t> album_set(const Albums& albums) {
    std::set<std::int64_t> ids;
    for (const auto& a : albums)
        ids.insert(a.id);
    return ids;
}

TEST(RecommendationSections, RowsOfAListenerWorkedOutByHand) {
    Listener c;
    auto rows = recommendations_in(*c.library, "en", now);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 3u);
    // P1 anchors: P2 (5.74) and P3 (5.0) share its artist and genre. P's own row has nothing
    // left (P1 is half played), so Q's follows, by year. Nothing fits the taste or is to be
    // rediscovered (Q1 is taken); N1 is new.
    const auto& album = (*rows)[0];
    EXPECT_EQ(album.id, fmt::format("album-{}", c.p1));
    EXPECT_EQ(album.title, "Because you played P1");
    EXPECT_EQ(album.reason, "Albums like it, mainly for the same artist, similar genres.");
    EXPECT_EQ(catalogue::testing::names_of(album.albums), (Texts{"P2", "P3"}));
    const auto& artist = (*rows)[1];
    EXPECT_EQ(artist.id, fmt::format("artist-{}", c.q));
    EXPECT_EQ(artist.title, "Because you listen to Q");
    EXPECT_EQ(artist.reason, "More albums by Q that you have not played much yet.");
    EXPECT_EQ(catalogue::testing::names_of(artist.albums), (Texts{"Q1", "Q2"}));
    EXPECT_EQ((*rows)[2].id, "new");
    EXPECT_EQ((*rows)[2].reason, "Added to your library in the last 30 days and not played yet.");
    EXPECT_EQ(catalogue::testing::names_of((*rows)[2].albums), (Texts{"N1"}));

    rows = recommendations_in(*c.library, "zh-Hant", now);
    ASSERT_TRUE(rows);
    EXPECT_EQ((*rows)[0].title, "因為你聽了《P1》");
    EXPECT_EQ((*rows)[0].reason, "和它相似的專輯，主要因為同一位藝人、相近的類型。");
    EXPECT_EQ((*rows)[1].title, "因為你常聽 Q");
    for (const char* lang : {"ZH", "z", ""})
        EXPECT_EQ(recommendations_in(*c.library, lang, now)->front().title,
                  "Because you played P1");
}

TEST(RecommendationSections, AnchorWithinTwentyOneDays) {
    for (const std::int64_t age : {1814400, 1814401}) {
        testing::Library c;
        const auto artist = c.write.artist("S");
        Ids tracks;
        c.album({.title = "Loved", .artist = artist}, 4, &tracks);
        c.album({.title = "Other", .artist = artist}, 4);
        c.write.favorite(tracks[1]);
        c.write.play(tracks[0], now - age, 1.0);
        auto rows = recommendations_in(*c.library, "en", now);
        ASSERT_TRUE(rows);
        ASSERT_FALSE(rows->empty());
        EXPECT_EQ(rows->front().title,
                  age == 1814400 ? "Because you played Loved" : "Because you listen to S");
    }
}

TEST(RecommendationSections, WithoutHistory) {
    testing::Library c;
    EXPECT_TRUE(recommendations_in(*c.library, "en", now)->empty());
    for (int i = 0; i < 14; ++i)
        c.album({.title = fmt::format("Old{:02}", i), .added_at = 1000 + i}, 1);
    auto rows = recommendations_in(*c.library, "en", now);
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ((*rows)[0].id, "new");
    EXPECT_EQ((*rows)[0].reason,
              "Play some music and this page will learn what you like. Until then: the newest "
              "albums.");
    EXPECT_EQ(catalogue::testing::names_of((*rows)[0].albums),
              (Texts{"Old13", "Old12", "Old11", "Old10", "Old09", "Old08", "Old07", "Old06",
                     "Old05", "Old04", "Old03", "Old02"}));
    // Exactly 30 days old counts as new.
    c.album({.title = "Fresh", .added_at = now - 2592000}, 1);
    rows = recommendations_in(*c.library, "en", now);
    EXPECT_EQ((*rows)[0].reason, "Added to your library in the last 30 days and not played yet.");
    EXPECT_EQ(catalogue::testing::names_of((*rows)[0].albums), Texts{"Fresh"});
}

TEST(FeedPage, SectionOrderOfAListener) {
    Listener c;
    auto page = feed_page(*c.library, "en", 0, now);
    ASSERT_TRUE(page) << page.error().message;
    // "more like" Q1 (the second seed); the genre row of G; like-artist-Q holds P1, P2 and P3,
    // all in the genre row, and is dropped; the "unfinished", "hires", decade and "explore"
    // rows have fewer than three albums. P1 and Q1 leave eleven deep cuts.
    EXPECT_EQ(ids_of(page->sections),
              (Texts{fmt::format("album-{}", c.p1), "daily-mixes", fmt::format("artist-{}", c.q),
                     "new", fmt::format("more-{}", c.q1)}));
    EXPECT_EQ(page->nextPage, 1);
    const auto& mixes = page->sections[1];
    EXPECT_EQ(mixes.kind, "mixes");
    EXPECT_EQ(mixes.title, "Your Daily Mixes");
    ASSERT_EQ(mixes.mixes.size(), 1u);
    EXPECT_EQ(mixes.mixes[0].id, fmt::format("mix-{}", c.g));
    EXPECT_EQ(mixes.mixes[0].title, "Daily Mix 1");
    EXPECT_EQ(mixes.mixes[0].tracks.size(), 30u);
    const auto& more = page->sections[4];
    EXPECT_EQ(more.title, "More like Q1");
    EXPECT_EQ(catalogue::testing::names_of(more.albums), (Texts{"Q2", "P2", "P3"}));

    auto next = feed_page(*c.library, "zh-Hant", 1, now);
    ASSERT_TRUE(next);
    EXPECT_EQ(ids_of(next->sections), (Texts{fmt::format("genre-{}", c.g), "deep-cuts"}));
    EXPECT_FALSE(next->nextPage);
    EXPECT_EQ(next->sections[0].title, "G 精選");
    EXPECT_EQ(album_set(next->sections[0].albums),
              (std::set<std::int64_t>{c.p1, c.p2, c.p3, c.q1}));
    EXPECT_EQ(next->sections[0].albums[2].id, c.q1);  // P's third album waits
    const auto& deep = next->sections[1];
    EXPECT_EQ(deep.title, "深度挖掘");
    EXPECT_EQ(deep.mixes.at(0).subtitle, "最愛專輯裡的隱藏曲目");
    EXPECT_EQ(deep.mixes.at(0).tracks.size(), 11u);

    auto past = feed_page(*c.library, "en", INT64_MAX, now);
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->sections.empty());
    EXPECT_FALSE(past->nextPage);
}

records::FeedSection albums_row(std::string id, Ids ids) {
    records::FeedSection section{.id = std::move(id), .kind = "albums"};
    for (auto album : ids)
        section.albums.push_back({.id = album});
    return section;
}

TEST(FeedPage, RepeatedRowsAreDropped) {
    const Ids ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const struct {
        std::vector<records::FeedSection> sections;
        Texts kept;
    } cases[] = {
        // 8 of 10 in one earlier row: dropped; 7: kept.
        {{albums_row("a", {1, 2, 3, 4, 5, 6, 7, 8}), albums_row("b", ten)}, {"a"}},
        {{albums_row("a", {1, 2, 3, 4, 5, 6, 7}), albums_row("b", ten)}, {"a", "b"}},
        // 4 and 4 over two earlier rows: kept.
        {{albums_row("a", {1, 2, 3, 4}), albums_row("b", {5, 6, 7, 8}), albums_row("c", ten)},
         {"a", "b", "c"}},
        // A dropped row still counts: c repeats only b, which repeated a.
        {{albums_row("a", {1, 2, 3, 4, 5}), albums_row("b", {1, 2, 3, 4, 30}),
          albums_row("c", {1, 2, 3, 30, 40})},
         {"a"}},
        {{albums_row("a", {1, 2, 3, 4, 5}), albums_row("b", {1, 2, 3, 4, 30}),
          albums_row("c", {30, 1, 2, 3, 4})},
         {"a"}},
        // The first albums row stays whatever it holds; a later empty one goes; mixes stay.
        {{albums_row("a", {}), albums_row("b", {}),
          records::FeedSection{.id = "m", .kind = "mixes"}},
         {"a", "m"}},
    };
    for (auto c : cases) {
        drop_repeated_rows(c.sections);
        EXPECT_EQ(ids_of(c.sections), c.kept);
    }
}

TEST(FeedPage, PagesOfFive) {
    const auto sections = [](int n) {
        std::vector<records::FeedSection> out;
        for (int i = 0; i < n; ++i)
            out.push_back({.id = std::to_string(i)});
        return out;
    };
    const struct {
        int sections;
        std::int64_t page;
        Texts ids;
        std::optional<std::int64_t> next;
    } cases[] = {
        {0, 0, {}, std::nullopt},
        {5, 0, {"0", "1", "2", "3", "4"}, std::nullopt},
        {6, 0, {"0", "1", "2", "3", "4"}, 1},
        {6, 1, {"5"}, std::nullopt},
        {10, 7, {}, std::nullopt},
        {10, 2, {}, std::nullopt},
        {11, -3, {"0", "1", "2", "3", "4"}, 1},
        // Pages whose first section number does not fit in 64 bits.
        {11, INT64_MAX / 5 + 1, {}, std::nullopt},
        {11, INT64_MAX, {}, std::nullopt},
        {11, INT64_MIN, {"0", "1", "2", "3", "4"}, 1},
    };
    for (const auto& c : cases) {
        const auto page = cut_page(sections(c.sections), c.page);
        EXPECT_EQ(ids_of(page.sections), c.ids) << c.sections << " " << c.page;
        EXPECT_EQ(page.nextPage, c.next) << c.sections << " " << c.page;
    }
}

}  // namespace
}  // namespace quillet::recommendations

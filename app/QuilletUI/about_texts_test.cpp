/*
 * Checks artistFacts and linkTitle against literal strings. The first test copies each row of a
 * table into a fresh ArtistAbout and compares the joined line; the second passes linkTitle kinds
 * inside and outside its table. The expected texts are the English sources, so they hold only
 * while no translation replaces them.
 */
#include "app/QuilletUI/about_texts.hpp"

#include <gtest/gtest.h>

namespace quillet::ui {
namespace {

TEST(ArtistFacts, JoinsKindCountryLifeSpanAndDisambiguation) {
    using Text = std::optional<std::string>;
    const struct {
        Text kind, country, begin, end, disambiguation;
        const char* facts;
    } cases[] = {
        {"Person", "GB", "1942-06-18", "2016-01-10", "singer",
         "Person · GB · 1942-06-18 – 2016-01-10 · singer"},
        {"Group", {}, "1962", {}, {}, "Group · Since 1962"},
        // An end without a begin gives no life span.
        {{}, "DE", {}, "1999", {}, "DE"},
        {"Choir", {}, {}, {}, {}, "Choir"},
        {"Orchestra", {}, {}, {}, {}, "Orchestra"},
        {"Character", {}, {}, {}, "fictional", "Character · fictional"},
        {{}, {}, {}, {}, {}, ""},
        {"", {}, {}, {}, {}, ""},
    };
    for (const auto& c : cases) {
        kit::schemas::ArtistAbout about;
        about.kind = c.kind;
        about.country = c.country;
        about.begin = c.begin;
        about.end = c.end;
        about.disambiguation = c.disambiguation;
        // The expected text has a dash and a dot outside ASCII, hence fromUtf8; streaming it names
        // the failing row.
        EXPECT_EQ(artistFacts(about), QString::fromUtf8(c.facts)) << c.facts;
    }
}

TEST(LinkTitle, KnownKindsUseTheTableAndOthersAreCapitalised) {
    EXPECT_EQ(linkTitle("official"), "Official Site");
    EXPECT_EQ(linkTitle("musicbrainz"), "MusicBrainz");
    EXPECT_EQ(linkTitle("discogs"), "Discogs");
    EXPECT_EQ(linkTitle("bandcamp"), "Bandcamp");
    EXPECT_EQ(linkTitle("youtube"), "YouTube");
    EXPECT_EQ(linkTitle("soundcloud"), "Soundcloud");
    // The capital letters miss the entry "youtube", so this goes to the word-by-word fallback,
    // which also lowers the inner "T".
    EXPECT_EQ(linkTitle("YouTube"), "Youtube");
    EXPECT_EQ(linkTitle("social network"), "Social Network");
}

}  // namespace
}  // namespace quillet::ui

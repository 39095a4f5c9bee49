/*
 * Pins down the rules for turning tag pairs into a record, using lists held in memory and no
 * files. Most tests go through from_vorbis, so they check the choice of key and the parsing
 * together. The integer and number rules are also tested directly on leading_int and number, where
 * a refused text must give an empty optional.
 */
#include "formats/track_tags.hpp"

#include <gtest/gtest.h>

namespace quillet::formats {
namespace {

// Compares whole records, so a field that gained a default value in from_vorbis alone would fail
// here.
TEST(TrackTags, EmptyListGivesAnEmptyRecord) {
    EXPECT_EQ(from_vorbis({}), TrackTags{});
}

TEST(TrackTags, ArtistsDisplayAndLists) {
    struct Case {
        TagList entries;
        std::optional<std::string> artist;
        std::vector<std::string> artists;
    };
    // The first case shows the difference between the two fields: the display string keeps all the
    // text, while the list splits it and drops "b" as a repeat of "B". ARTISTS alone leaves the
    // display string empty, and lower-case keys are ignored.
    const std::vector<Case> cases = {
        {{{"ARTIST", "A; B"}, {"ARTIST", "b"}}, "A; B; b", {"A", "B"}},
        {{{"ARTISTS", "X"}}, std::nullopt, {"X"}},
        {{{"ARTIST", "X"}, {"ARTISTS", "Y; Z"}}, "X", {"Y", "Z"}},
        {{{"artist", "lower"}}, std::nullopt, {}},
        {{{"ARTIST", "  "}, {"ARTISTS", " "}}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const TrackTags tags = from_vorbis(c.entries);
        EXPECT_EQ(tags.artist, c.artist);
        EXPECT_EQ(tags.artists, c.artists);
    }
}

TEST(TrackTags, FirstValuesFallbacksAndLists) {
    // One list covers many fields, so it also shows that keys do not disturb each other. The blank
    // TITLE, ALBUMARTIST and LABEL must each give way, to the next value or to the next key. "c1"
    // repeats "C1" across two COMPOSER entries, so duplicates are removed over all values and not
    // within each one.
    const TrackTags tags = from_vorbis({{"TITLE", "  "},
                                        {"TITLE", "Song"},
                                        {"TITLE", "Other"},
                                        {"ALBUMARTIST", "   "},
                                        {"ALBUM ARTIST", "V"},
                                        {"GENRE", "Rock;;rock; Pop "},
                                        {"COMPOSER", "C1"},
                                        {"COMPOSER", "c1;C2"},
                                        {"LABEL", " "},
                                        {"ORGANIZATION", "Label A"},
                                        {"PUBLISHER", "Label B"},
                                        {"ALBUM", " Album "},
                                        {"ARTISTSORT", "Sort, The"},
                                        {"ALBUMARTISTSORT", "VSort"},
                                        {"MUSICBRAINZ_TRACKID", "not-a-uuid"},
                                        {"MUSICBRAINZ_ALBUMID", "a"},
                                        {"MUSICBRAINZ_ARTISTID", "b"},
                                        {"MUSICBRAINZ_ALBUMARTISTID", "c"}});
    EXPECT_EQ(tags.title, "Song");
    EXPECT_EQ(tags.album, "Album");
    EXPECT_EQ(tags.album_artist, "V");
    EXPECT_EQ(tags.genres, (std::vector<std::string>{"Rock", "Pop"}));
    EXPECT_EQ(tags.composers, (std::vector<std::string>{"C1", "C2"}));
    EXPECT_EQ(tags.label, "Label A");
    EXPECT_EQ(tags.artist_sort, "Sort, The");
    EXPECT_EQ(tags.album_artist_sort, "VSort");
    EXPECT_EQ(tags.mb_track_id, "not-a-uuid");
    EXPECT_EQ(tags.mb_album_id, "a");
    EXPECT_EQ(tags.mb_artist_id, "b");
    EXPECT_EQ(tags.mb_album_artist_id, "c");
    // Several ALBUMARTIST values are joined.
    EXPECT_EQ(from_vorbis({{"ALBUMARTIST", "P"}, {"ALBUMARTIST", "Q"}}).album_artist, "P; Q");
}

TEST(TrackTags, IntegerRule) {
    // The two long numbers mark the upper limit: 9223372036854775807 is the largest 64-bit value
    // and is kept, while the twenty nines overflow and are refused rather than clamped.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"3/12", 3},
        {"07", 7},
        {" 12 ", 12},
        {"03/12", 3},
        {"0", std::nullopt},
        {"+3", std::nullopt},
        {"A1", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"", std::nullopt}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(leading_int(text), value) << text;
    EXPECT_EQ(from_vorbis({{"TRACKNUMBER", "03/12"}, {"DISCNUMBER", "2"}}).track_no, 3);
    EXPECT_EQ(from_vorbis({{"TRACKNUMBER", "03/12"}, {"DISCNUMBER", "2"}}).disc_no, 2);
}

TEST(TrackTags, NumberRule) {
    // Units may follow with or without a space. In "1-2" and "1.2.3" the extra characters belong
    // to the number's own alphabet, so the whole text is refused. Exact comparison works because
    // the parser and the literals both round to the nearest double.
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"-6.20 dB", -6.2},  {"+0.5dB", 0.5},      {"0.988", 0.988},        {"-7.21 dB", -7.21},
        {"3", 3.0},          {".5", 0.5},          {"1.2.3", std::nullopt}, {"+-1", std::nullopt},
        {".", std::nullopt}, {"dB", std::nullopt}, {"", std::nullopt},      {"1-2", std::nullopt}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(number(text), value) << text;
    const TrackTags tags = from_vorbis({{"REPLAYGAIN_TRACK_GAIN", "-7.21 dB"},
                                        {"REPLAYGAIN_TRACK_PEAK", "0.988"},
                                        {"REPLAYGAIN_ALBUM_GAIN", "+1.5 dB"},
                                        {"REPLAYGAIN_ALBUM_PEAK", "1"}});
    EXPECT_EQ(tags.rg_track_gain, -7.21);
    EXPECT_EQ(tags.rg_track_peak, 0.988);
    EXPECT_EQ(tags.rg_album_gain, 1.5);
    EXPECT_EQ(tags.rg_album_peak, 1.0);
}

TEST(TrackTags, YearRule) {
    struct Case {
        TagList entries;
        std::optional<std::int64_t> year;
    };
    // Values outside 1000 to 2999 give no year. The cases with two keys differ in one point: a
    // blank DATE lets YEAR through, while the unreadable "n.d." blocks it.
    const std::vector<Case> cases = {
        {{{"DATE", "2021-03-04"}}, 2021},
        {{{"DATE", "c. 1975"}}, 1975},
        {{{"DATE", "0999"}}, std::nullopt},
        {{{"DATE", "3000"}}, std::nullopt},
        {{{"DATE", "12345"}}, 1234},
        {{{"DATE", "n.d."}, {"YEAR", "1999"}}, std::nullopt},
        {{{"ORIGINALDATE", "1969-10-22"}}, 1969},
        {{{"DATE", " "}, {"YEAR", "1999"}}, 1999},
        {{{"ORIGINALYEAR", "1980"}}, 1980},
        {{{"DATE", "99"}}, std::nullopt},
        {{{"DATE", "0999 2001"}}, std::nullopt},
    };
    // The failure message reads the first entry, so each case needs at least one.
    for (const auto& c : cases)
        EXPECT_EQ(from_vorbis(c.entries).year, c.year) << c.entries[0].second;
}

}  // namespace
}  // namespace quillet::formats

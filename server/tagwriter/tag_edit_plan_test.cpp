/*
 * Checks four building blocks of tag editing: how a requested edit and a file's present tags
 * become a list of planned changes, how pictures are packed into bytes and read back, how a cover
 * request is interpreted, and how a cover is put into words. The planning cases sit in one table
 * whose rows go through a shared helper, while the other tests call their functions directly. No
 * catalogue or audio file is involved.
 */
#include <gtest/gtest.h>

// Edits are written with designated initialisers naming only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "server/tagwriter/cover.hpp"
#include "server/tagwriter/tag_edit_plan.hpp"

namespace quillet::tagwriter {
namespace {

using Strings = std::vector<std::string>;

// One planned entry: the old and new text as shown to the user, with no value standing for an
// absent field, and the change for the file. That change holds the comment key, the values to
// write under it (none clears the field), and the alternative keys that go with it, such as YEAR
// beside DATE.
struct Expect {
    std::string field;
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;
    tagwriter::FieldChange change;
};

void expect_plan(const model::TagEdit& edit, const formats::TrackTags& current,
                 const std::vector<Expect>& expected, const char* name) {
    const auto planned = plan(edit, current);
    // The size must be asserted, not merely expected, because the loop below indexes both lists. A
    // failed assertion leaves only this helper, so the remaining cases still run.
    ASSERT_EQ(planned.size(), expected.size()) << name;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        EXPECT_EQ(planned[i].field, expected[i].field) << name;
        EXPECT_EQ(planned[i].old_value, expected[i].old_value) << name;
        EXPECT_EQ(planned[i].new_value, expected[i].new_value) << name;
        EXPECT_EQ(planned[i].change, expected[i].change) << name;
    }
}

TEST(TagEditPlan, FieldRules) {
    formats::TrackTags song;
    song.title = "Song";
    formats::TrackTags lower;
    lower.title = "song";
    formats::TrackTags five;
    five.track_no = 5;
    formats::TrackTags y1999;
    y1999.year = 1999;
    formats::TrackTags ab;
    ab.artists = {"A", "B"};
    formats::TrackTags rock;
    rock.genres = {"Rock"};

    struct Case {
        const char* name;
        model::TagEdit edit;
        formats::TrackTags current;
        std::vector<Expect> expected;
    };
    // Values are trimmed and blank list entries dropped before comparing, so " A ", "", "B" equals
    // A, B and plans nothing. Lists are compared entry by entry, not by their joined text: the
    // single artist "A; B" replaces A and B although both read "A; B". An empty text, a zero
    // number or the year -1 clears a field. Clearing the year also names ORIGINALDATE and
    // ORIGINALYEAR, which setting one leaves alone.
    const Case cases[] = {
        {"nothing asked", {}, song, {}},
        {"trimmed equal", {.title = "  Song "}, song, {}},
        {"case differs",
         {.title = "  Song "},
         lower,
         {{"title", "song", "Song", {"TITLE", {"Song"}, {}}}}},
        {"empty against absent", {.title = ""}, {}, {}},
        {"empty clears",
         {.title = " "},
         song,
         {{"title", "Song", std::nullopt, {"TITLE", {}, {}}}}},
        {"number zero clears",
         {.trackNo = 0},
         five,
         {{"trackNo", "5", std::nullopt, {"TRACKNUMBER", {}, {}}}}},
        {"number zero against absent", {.trackNo = 0}, {}, {}},
        {"same year", {.year = 1999}, y1999, {}},
        {"new year",
         {.year = 2001},
         y1999,
         {{"year", "1999", "2001", {"DATE", {"2001"}, {"YEAR"}}}}},
        {"year cleared",
         {.year = -1},
         y1999,
         {{"year", "1999", std::nullopt, {"DATE", {}, {"YEAR", "ORIGINALDATE", "ORIGINALYEAR"}}}}},
        {"year 99 kept as written",
         {.year = 99},
         {},
         {{"year", std::nullopt, "99", {"DATE", {"99"}, {"YEAR"}}}}},
        {"cleaned list equal", {.artists = Strings{" A ", "", "B"}}, ab, {}},
        {"order matters",
         {.artists = Strings{"B", "A"}},
         ab,
         {{"artists", "A; B", "B; A", {"ARTIST", {"B", "A"}, {"ARTISTS"}}}}},
        {"joined value is not split",
         {.artists = Strings{"A; B"}},
         ab,
         {{"artists", "A; B", "A; B", {"ARTIST", {"A; B"}, {"ARTISTS"}}}}},
        {"empty list clears",
         {.genres = Strings{}},
         rock,
         {{"genres", "Rock", std::nullopt, {"GENRE", {}, {}}}}},
        {"empty list against none", {.genres = Strings{" "}}, {}, {}},
        {"album artist",
         {.albumArtist = "X"},
         {},
         {{"albumArtist", std::nullopt, "X", {"ALBUMARTIST", {"X"}, {"ALBUM ARTIST"}}}}},
        {"label",
         {.label = "L"},
         {},
         {{"label", std::nullopt, "L", {"LABEL", {"L"}, {"ORGANIZATION", "PUBLISHER"}}}}},
        {"fixed order",
         {.title = "T", .discNo = 2, .composers = Strings{"C"}},
         {},
         {{"title", std::nullopt, "T", {"TITLE", {"T"}, {}}},
          {"discNo", std::nullopt, "2", {"DISCNUMBER", {"2"}, {}}},
          {"composers", std::nullopt, "C", {"COMPOSER", {"C"}, {}}}}},
    };
    for (const auto& c : cases)
        expect_plan(c.edit, c.current, c.expected, c.name);
}

TEST(PicturePacking, RoundTripsAndStopsAtDamage) {
    using Bytes = std::vector<std::uint8_t>;
    const Bytes packed = pack_pictures({Bytes{'a', 'b', 'c'}, Bytes{}});
    // Each picture is its length in four bytes, highest byte first, followed by its data. An empty
    // picture still takes its four length bytes, so the number of pictures survives the round
    // trip.
    EXPECT_EQ(packed, (Bytes{0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0}));
    EXPECT_EQ(unpack_pictures(packed), (std::vector<Bytes>{{'a', 'b', 'c'}, {}}));
    // The length promises 9 bytes and only 2 follow, so this picture is dropped.
    EXPECT_TRUE(unpack_pictures(Bytes{0, 0, 0, 9, 'a', 'b'}).empty());
    // The whole picture before the damage is kept; the two bytes left over are too few for a
    // length and end the reading.
    EXPECT_EQ(unpack_pictures(Bytes{0, 0, 0, 1, 'x', 0, 0}), (std::vector<Bytes>{{'x'}}));
    EXPECT_TRUE(pack_pictures({}).empty());
}

TEST(CoverRequest, PictureTextWinsOverRemove) {
    EXPECT_TRUE(std::holds_alternative<CoverRequest::Set>(CoverRequest::from("abc", true).value));
    // An empty picture text counts as no picture, so the remove flag decides.
    EXPECT_TRUE(std::holds_alternative<CoverRequest::Remove>(CoverRequest::from("", true).value));
    EXPECT_TRUE(
        std::holds_alternative<CoverRequest::Remove>(CoverRequest::from(std::nullopt, true).value));
    EXPECT_TRUE(std::holds_alternative<CoverRequest::Keep>(CoverRequest::from("", false).value));
}

TEST(CoverDescription, KindAndRoundedKilobytes) {
    // Kilobytes are rounded up: 123456 / 1024 is about 120.6 and gives 121, and 1025 bytes already
    // give 2. A type without a short name here, such as image/gif, is shown as it stands.
    EXPECT_EQ(describe_cover("image/jpeg", 600, 600, 123456), "600\u00d7600 JPEG, 121 KB");
    EXPECT_EQ(describe_cover("image/png", 1, 2, 1024), "1\u00d72 PNG, 1 KB");
    EXPECT_EQ(describe_cover("image/gif", 1, 2, 1025), "1\u00d72 image/gif, 2 KB");
}

}  // namespace
}  // namespace quillet::tagwriter

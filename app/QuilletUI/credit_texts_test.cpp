/*
 * Pins the exact display texts of credits, in their untranslated English form, including the edge
 * cases: unknown roles, empty details, no names and lists around the cut-off. `credited` builds
 * the names that the last two tests format.
 */
#include "app/QuilletUI/credit_texts.hpp"

#include <gtest/gtest.h>

namespace quillet::ui {
namespace {

namespace schemas = kit::schemas;

// The first rows go through the table, where several keys may lead to one title; the later ones
// miss it and show the fallback, down to an empty role, which stays empty.
TEST(CreditRoleTitle, KnownKeysUseTheTableAndOthersAreCapitalisedWordByWord) {
    const struct {
        const char* role;
        const char* title;
    } cases[] = {
        {"composer", "Composer"},
        {"performing orchestra", "Orchestra"},
        {"chorus master", "Chorus Master"},
        {"vocal", "Vocals"},
        {"instrument", "Musicians"},
        {"co-producer", "Co-producer"},
        {"mix", "Mixing"},
        {"engineer", "Engineer"},
        {"audio", "Engineer"},
        {"sound", "Engineer"},
        {"design", "Design"},
        {"graphic design", "Design"},
        {"liner notes", "Liner Notes"},
        // Exact, case-sensitive keys: anything else is capitalised.
        {"Composer", "Composer"},
        {"COMPOSER", "Composer"},
        {"vocal and guitar", "Vocal And Guitar"},
        {"mIXED  uP", "Mixed  Up"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The role is printed on failure, as the loop reports the same line for every row.
        EXPECT_EQ(creditRoleTitle(QString::fromUtf8(c.role)), QString::fromUtf8(c.title)) << c.role;
    }
}

TEST(TrackList, OnePositionIsATrackMoreAreTracksAndPastEightTheListIsCut) {
    EXPECT_EQ(trackList({}), std::nullopt);
    EXPECT_EQ(trackList({"A2"}), "Track A2");
    EXPECT_EQ(trackList({"1", "3"}), "Tracks 1, 3");
    // Eight, nine and ten positions test both sides of the limit: eight are written in full, while
    // nine and ten give the same text.
    EXPECT_EQ(trackList({"1", "2", "3", "4", "5", "6", "7", "8"}), "Tracks 1, 2, 3, 4, 5, 6, 7, 8");
    EXPECT_EQ(trackList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
              "Tracks 1, 2, 3, 4, 5, 6, 7, 8…");
    EXPECT_EQ(trackList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}),
              "Tracks 1, 2, 3, 4, 5, 6, 7, 8…");
    // Positions are the server's text; a placeholder-like position is not expanded.
    EXPECT_EQ(trackList({"%1"}), "Track %1");
}

// Sets the three fields that the credit texts read; anything else in the record keeps its default.
schemas::CreditName credited(std::string name, std::optional<std::string> detail,
                             std::vector<std::string> tracks) {
    schemas::CreditName result;
    result.name = std::move(name);
    result.detail = std::move(detail);
    result.tracks = std::move(tracks);
    return result;
}

// The detail comes before the tracks, and the name "N" does not appear in the line, which holds
// only what stands under it.
TEST(CreditDetailLine, JoinsTheDetailAndTheTracksThatArePresent) {
    EXPECT_EQ(creditDetailLine(credited("N", "piano", {"1", "3"})), "piano · Tracks 1, 3");
    EXPECT_EQ(creditDetailLine(credited("N", "piano", {})), "piano");
    EXPECT_EQ(creditDetailLine(credited("N", std::nullopt, {"B1"})), "Track B1");
    EXPECT_EQ(creditDetailLine(credited("N", std::nullopt, {})), "");
    // An empty detail still counts: no line without tracks, a leading separator with them.
    EXPECT_EQ(creditDetailLine(credited("N", "", {})), "");
    EXPECT_EQ(creditDetailLine(credited("N", "", {"2"})), " · Track 2");
}

// The tracks passed here must leave no trace in the result. "A" without a detail gets no brackets,
// while "B" with an empty one gets an empty pair.
TEST(CreditNamesText, WritesEachNameWithItsDetailInBrackets) {
    EXPECT_EQ(creditNamesText({credited("N", "piano", {"1", "3"})}), "N (piano)");
    EXPECT_EQ(creditNamesText({credited("A", std::nullopt, {"1"}), credited("B", "", {}),
                               credited("C", "cello", {})}),
              "A, B (), C (cello)");
    // A group without names gives an empty text, with no stray separator.
    EXPECT_EQ(creditNamesText({}), "");
}

}  // namespace
}  // namespace quillet::ui

/*
 * Checks that records, free JSON values and one-ofs compare by content and that equal values hash
 * alike. Most cases start from one sample or one parsed value, change a single thing and compare
 * again, so a failure points at the field or rule involved.
 */
#include "app/QuilletKit/types/value_semantics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::kit {
namespace {

// "é" precomposed (U+00E9) and as "e" with a combining acute accent (U+0065 U+0301).
constexpr std::string_view precomposed = "Caf\xC3\xA9";
// Six bytes against five for the precomposed form, so a bytewise comparison would tell them apart.
constexpr std::string_view decomposed = "Cafe\xCC\x81";

// A track with plain ASCII texts and its optional extras left at their defaults, for tests to copy
// and alter.
schemas::Track sample_track() {
    return schemas::Track{.addedAt = 1,
                          .artist = "Alpha",
                          .artists = {{.id = 1, .name = "Alpha"}},
                          .durationMs = 1000,
                          .fileName = "01.flac",
                          .folder = "A",
                          .format = {.bitsPerSample = 16,
                                     .channels = 2,
                                     .codec = "flac",
                                     .md5 = "ab",
                                     .sampleRate = 44100,
                                     .totalSamples = 44100},
                          .genres = {"Rock"},
                          .id = 7,
                          .title = "Love Song"};
}

TEST(Equality, TextsCompareByCanonicalEquivalence) {
    schemas::Track a = sample_track();
    schemas::Track b = sample_track();
    a.title = precomposed;
    b.title = decomposed;
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash_value(a), hash_value(b));
    std::unordered_set<schemas::Track> set{a};
    // The lookup needs both halves: an equal hash to reach the bucket and equality to match the
    // stored element.
    EXPECT_TRUE(set.contains(b));

    // Dropping the accent is a real difference; only the way it is encoded is ignored.
    b.title = "Cafe";
    EXPECT_NE(a, b);

    const JsonValue free_a(JsonValue::Object{{"name", JsonValue(precomposed)}});
    const JsonValue free_b(JsonValue::Object{{"name", JsonValue(decomposed)}});
    EXPECT_EQ(free_a, free_b);
    EXPECT_EQ(hash_value(free_a), hash_value(free_b));
}

TEST(Equality, EveryFieldCountsAndListsKeepTheirOrder) {
    const schemas::Track a = sample_track();
    schemas::Track b = a;
    b.favorite = true;
    EXPECT_NE(a, b);

    schemas::Track two_genres = a;
    two_genres.genres = {"Rock", "Jazz"};
    schemas::Track swapped = a;
    swapped.genres = {"Jazz", "Rock"};
    EXPECT_NE(two_genres, swapped);

    schemas::TrackTagResult unset{.title = "t", .trackId = 1};
    schemas::TrackTagResult empty = unset;
    // A set but empty text is not the same as an unset one. The hash differs too, as the optional
    // adds a marker of 1 instead of 0.
    empty.message = "";
    EXPECT_NE(unset, empty);
    EXPECT_NE(hash_value(unset), hash_value(empty));

    schemas::QueueEntry no_auto{.position = 0, .track = a};
    schemas::QueueEntry auto_false = no_auto;
    // An explicit false likewise differs from no value.
    auto_false.auto_ = false;
    EXPECT_NE(no_auto, auto_false);
}

TEST(Equality, NumbersCompareByValue) {
    schemas::ReplayGain zero{.trackGain = 0.0};
    schemas::ReplayGain minus_zero{.trackGain = -0.0};
    EXPECT_EQ(zero, minus_zero);
    EXPECT_EQ(hash_value(zero), hash_value(minus_zero));

    schemas::ZoneState nan_volume{.volume = std::numeric_limits<double>::quiet_NaN()};
    // NaN equals nothing, so a record holding one is unequal even to itself.
    EXPECT_NE(nan_volume, nan_volume);
}

TEST(Equality, SignalPathsCompareByContent) {
    const JsonValue path =
        parse_json(R"({"stages":[{"kind":"decoder","bits":24}],"exclusive":true})").value();
    // The same content with keys in another order, both in the outer object and inside the stage.
    const JsonValue reordered =
        parse_json(R"({"exclusive":true,"stages":[{"bits":24,"kind":"decoder"}]})").value();
    const JsonValue changed =
        parse_json(R"({"exclusive":true,"stages":[{"bits":16,"kind":"decoder"}]})").value();
    schemas::ZoneState a{.signalPath = path};
    schemas::ZoneState b{.signalPath = reordered};
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash_value(a), hash_value(b));
    b.signalPath = changed;
    EXPECT_NE(a, b);
    // Three ways to differ from a full path are tried in turn: a changed number deep inside, no
    // path at all, and an empty object.
    b.signalPath.reset();
    EXPECT_NE(a, b);
    b.signalPath = JsonValue(JsonValue::Object{});
    EXPECT_NE(a, b);

    // The signal path is equal here, so only positionMs can make the difference.
    schemas::ZoneState moved = a;
    moved.positionMs = 1;
    EXPECT_NE(a, moved);
}

TEST(Equality, OneOfsCompareByShapeAndFields) {
    // Both payloads are built without any values, so the position of the alternative has to tell
    // them apart, in the comparison and in the hash.
    const schemas::ZoneCommand next{schemas::ZoneCommand::Case5Payload{}};
    const schemas::ZoneCommand previous{schemas::ZoneCommand::Case6Payload{}};
    EXPECT_NE(next, previous);
    EXPECT_NE(hash_value(next), hash_value(previous));
    const schemas::ZoneCommand seek{schemas::ZoneCommand::Case7Payload{.positionMs = 5}};
    EXPECT_EQ(seek, schemas::ZoneCommand{schemas::ZoneCommand::Case7Payload{.positionMs = 5}});
    EXPECT_NE(seek, schemas::ZoneCommand{schemas::ZoneCommand::Case7Payload{.positionMs = 6}});
}

}  // namespace
}  // namespace quillet::kit

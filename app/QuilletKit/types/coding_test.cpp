/*
 * Checks JSON coding by running whole records through it as raw texts. Many failure cases take one
 * valid track or zone text, change or drop a single key through the helpers, decode the result and
 * compare the error's kind and path. The success tests look at decoded properties, or encode a
 * record and compare the text or read it back. For the one-of types the position of an alternative
 * in its variant is itself checked, so reordering alternatives changes the expected indexes and
 * error positions. Tests share only constant texts and stateless helpers, so they can run in any
 * order.
 */
#include "app/QuilletKit/types/coding.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::kit {
namespace {

// A valid track that the other tests alter. It mixes set optionals (album, year) with null ones
// (albumArtist, discNo), and replayGain is an empty object because the key itself is required. One
// failure case searches for the exact text "size":1000, so changing that number or its spacing
// breaks the case.
constexpr std::string_view track_json =
    R"({"addedAt":1700000000,"album":"First Light","albumArtist":null,"albumId":3,)"
    R"("artist":"Alpha","artists":[{"id":1,"name":"Alpha"}],"artwork":null,"available":true,)"
    R"("composer":null,"discNo":null,"durationMs":185000,"favorite":false,"fileName":"01.flac",)"
    R"("folder":"A","format":{"bitsPerSample":16,"channels":2,"codec":"flac","md5":"ab12",)"
    R"("sampleRate":44100,"totalSamples":8158500},"genres":["Rock"],"id":7,)"
    R"("metadataDamaged":false,"replayGain":{},"size":1000,"tagsIncomplete":false,)"
    R"("title":"Love Song","trackNo":1,"year":2001})";

// A valid zone with its optional keys null. The repeat value is "one" and the state "paused",
// neither of them the value an encoded zone shows by default, so a key that was skipped in
// decoding would be noticed.
constexpr std::string_view zone_json =
    R"({"autoplay":null,"currentIndex":null,"currentTrack":null,"id":"mac-1","name":"Desk",)"
    R"("playerId":"mac-1","playerOnline":true,"positionMs":5000,"queueLength":0,)"
    R"("queueVersion":3,"repeat":"one","shuffle":false,"signalPath":null,"state":"paused",)"
    R"("volume":null})";

// Uses EXPECT rather than ASSERT because an ASSERT returns without a value and so cannot stand in
// a function that returns one. A text that does not parse marks the test as failed and yields a
// null value, letting the caller run on.
JsonValue parsed(std::string_view text) {
    auto value = parse_json(text);
    EXPECT_TRUE(value) << value.error().to_string();
    return value ? *value : JsonValue();
}

// `object` with `key` set to `value`, or removed when `value` is none.
JsonValue with(const JsonValue& object, std::string_view key, std::optional<JsonValue> value) {
    // Copies every member but `key`, then appends the new value, so a replaced key moves to the
    // end of the object. Decoding finds members by key and is not affected. The argument must be
    // an object, as the result of as_object is dereferenced unchecked.
    JsonValue::Object members;
    for (const auto& member : *object.as_object()) {
        if (member.first != key) members.push_back(member);
    }
    if (value) members.emplace_back(std::string(key), *value);
    return JsonValue(std::move(members));
}

// The two ways to say "nothing" differ here: `{}` is an empty optional and removes the key, while
// `nullptr` becomes a set optional holding JSON null. The first leads to key not found on a
// required key, the second to value not found.
JsonValue track_with(std::string_view key, std::optional<JsonValue> value) {
    return with(parsed(track_json), key, std::move(value));
}

// Swaps the sense of a decode: an error comes back as a value, and a success as none, which the
// caller then reports as a missing failure.
template <class T>
std::optional<DecodeError> failure_of(const JsonValue& json) {
    auto result = decode<T>(json);
    if (result) return std::nullopt;
    return result.error();
}

// One row of the failure table. The record type differs from row to row, so the decode is wrapped
// in a function that hides it. `path` is compared with the text form of the error path and is
// empty when the record itself is the bad value.
struct FailureCase {
    std::string name;
    std::function<std::optional<DecodeError>()> decode;
    DecodeErrorKind kind;
    std::string path;
};

// The lambdas capture by reference, which holds because they are called in the loop below while
// `track` and `two_artists` are still alive.
TEST(Decoding, FailsWithTheKindAndPathOfTheFirstBadValue) {
    const JsonValue track = parsed(track_json);
    // The first artist is complete and the second lacks its name, so the expected path
    // artists[1].name shows both that positions count from zero and that decoding got past the
    // good element.
    const JsonValue::Array two_artists{parsed(R"({"id":1,"name":"A"})"), parsed(R"({"id":2})")};
    const std::vector<FailureCase> cases{
        {"missing required key",
         [&] { return failure_of<schemas::Track>(track_with("title", {})); },
         DecodeErrorKind::keyNotFound, "title"},
        {"null in required key",
         [&] { return failure_of<schemas::Track>(track_with("artists", nullptr)); },
         DecodeErrorKind::valueNotFound, "artists"},
        {"text for an integer", [&] { return failure_of<schemas::Track>(track_with("id", "7")); },
         DecodeErrorKind::typeMismatch, "id"},
        {"text in an optional integer",
         [&] { return failure_of<schemas::Track>(track_with("year", "2001")); },
         DecodeErrorKind::typeMismatch, "year"},
        {"fraction for an integer",
         [&] { return failure_of<schemas::Track>(track_with("durationMs", 1.5)); },
         DecodeErrorKind::dataCorrupted, "durationMs"},
        {"integer beyond 64 bits",
         [&] {
             // The number is 2^63, one more than a signed 64-bit integer can hold, so it is put in
             // as text and left to the parser. The 11 is the length of "size":1000 with its
             // quotes; the replacement must cover exactly that, or the JSON around it is damaged.
             return failure_of<schemas::Track>(
                 parsed(std::string(track_json)
                            .replace(std::string(track_json).find("\"size\":1000"), 11,
                                     "\"size\":9223372036854775808")));
         },
         DecodeErrorKind::dataCorrupted, "size"},
        {"missing replay gain",
         [&] { return failure_of<schemas::Track>(track_with("replayGain", {})); },
         DecodeErrorKind::keyNotFound, "replayGain"},
        {"format without md5",
         [&] {
             // Rebuilds the inner format object without md5 and puts it back into the track, so
             // the error path has to join both keys with a dot.
             return failure_of<schemas::Track>(
                 track_with("format", with(*track.find("format"), "md5", {})));
         },
         DecodeErrorKind::keyNotFound, "format.md5"},
        {"bad element of a list",
         [&] { return failure_of<schemas::Track>(track_with("artists", JsonValue(two_artists))); },
         DecodeErrorKind::keyNotFound, "artists[1].name"},
        {"key differing in letter case",
         [&] { return failure_of<schemas::ArtistRef>(parsed(R"({"id":1,"Name":"A"})")); },
         DecodeErrorKind::keyNotFound, "name"},
        {"array for a record", [&] { return failure_of<schemas::Track>(parsed("[]")); },
         DecodeErrorKind::typeMismatch, ""},
        {"null for a record", [&] { return failure_of<schemas::Track>(JsonValue()); },
         DecodeErrorKind::valueNotFound, ""},
        {"number for a boolean",
         [&] { return failure_of<schemas::Track>(track_with("favorite", 1)); },
         DecodeErrorKind::typeMismatch, "favorite"},
        {"enumeration text in another letter case",
         [&] {
             // The capital letter is the point: raw texts match exactly, so "Playing" is corrupt
             // data although it is a string.
             return failure_of<schemas::ZoneState>(with(parsed(zone_json), "state", "Playing"));
         },
         DecodeErrorKind::dataCorrupted, "state"},
        {"unknown repeat mode",
         [&] { return failure_of<schemas::ZoneState>(with(parsed(zone_json), "repeat", "none")); },
         DecodeErrorKind::dataCorrupted, "repeat"},
        {"number for an enumeration",
         [&] { return failure_of<schemas::ZoneState>(with(parsed(zone_json), "state", 1)); },
         DecodeErrorKind::typeMismatch, "state"},
        {"current track that fails",
         [&] {
             // currentTrack is optional, but that only excuses a missing or null key. A track that
             // is present must decode in full, and its failure ends the decode of the zone instead
             // of leaving the property unset.
             return failure_of<schemas::ZoneState>(
                 with(parsed(zone_json), "currentTrack", track_with("replayGain", {})));
         },
         DecodeErrorKind::keyNotFound, "currentTrack.replayGain"},
        {"api version beyond 32 bits",
         [&] {
             // 2147483648 is 2^31, one above the largest signed 32-bit integer. It would fit a
             // 64-bit property, so this checks the range of the narrower type.
             return failure_of<schemas::ServerInfo>(parsed(
                 R"({"albumCount":0,"apiVersion":2147483648,"mode":"local","name":"n",)"
                 R"("scanning":false,"serverId":"s","sources":[],"trackCount":0,"version":"v"})"));
         },
         DecodeErrorKind::dataCorrupted, "apiVersion"},
        {"unknown server mode",
         [&] {
             // The same server record with an apiVersion in range, so decoding gets as far as the
             // mode, whose text matches no enumerator.
             return failure_of<schemas::ServerInfo>(parsed(
                 R"({"albumCount":0,"apiVersion":1,"mode":"cloud","name":"n",)"
                 R"("scanning":false,"serverId":"s","sources":[],"trackCount":0,"version":"v"})"));
         },
         DecodeErrorKind::dataCorrupted, "mode"},
        {"facet value as a number",
         [&] {
             // The bit depth looks like a number, but a facet value is text, and a number is not
             // converted to it.
             return failure_of<schemas::Facets>(
                 parsed(R"({"bits":[{"count":2,"value":16}],"folders":[],"genres":[],"labels":[],)"
                        R"("sampleRates":[],"years":[]})"));
         },
         DecodeErrorKind::typeMismatch, "bits[0].value"},
        {"album objects where tracks belong",
         [&] {
             // The object in appearsOn has several track keys missing, among them artist and
             // fileName. The expected path therefore also fixes the reading order: artist must be
             // the first missing required key that is reached.
             return failure_of<schemas::ArtistDetail>(parsed(
                 R"({"albums":[],"appearsOn":[{"addedAt":1,"durationMs":1,"id":1,)"
                 R"("maxBitsPerSample":16,"maxSampleRate":44100,"title":"t","trackCount":1}],)"
                 R"("artist":{"albumCount":1,"id":1,"name":"a","trackCount":1}})"));
         },
         DecodeErrorKind::keyNotFound, "appearsOn[0].artist"},
        {"unknown tag status deep in a result",
         [&] {
             // The first result has a known status and the second has not, so the path must carry
             // the list position as well as the key.
             return failure_of<schemas::TagEditResult>(parsed(
                 R"({"dryRun":true,"results":[{"changes":[],"status":"changed","title":"a",)"
                 R"("trackId":1},{"changes":[],"status":"failed","title":"b","trackId":2}]})"));
         },
         DecodeErrorKind::dataCorrupted, "results[1].status"},
        {"null score",
         [&] {
             // A double takes any number, but null is no number: a required key holding it is
             // reported as value not found, not as a type mismatch.
             return failure_of<schemas::ReleaseCandidate>(
                 parsed(R"({"artist":"a","discCount":1,"id":"i","recognizedTracks":0,"score":null,)"
                        R"("source":"search","title":"t","trackCount":1,"url":"u"})"));
         },
         DecodeErrorKind::valueNotFound, "score"},
    };
    // The ASSERT must come first, since the lines after it dereference the error. Each message
    // carries the case name, because a failure inside the loop would otherwise not tell which row
    // it belongs to.
    for (const FailureCase& c : cases) {
        const std::optional<DecodeError> error = c.decode();
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->kind, c.kind) << c.name << ": " << error->to_string();
        EXPECT_EQ(error->path_text(), c.path) << c.name;
    }
}

// Gives records outside the playback types the same treatment: wrong kinds are refused, and empty
// objects pass where no key is required.
TEST(Decoding, AdminAndRequestRecordsFollowTheSameRules) {
    // tagsIncomplete is a count in this record, while a track has a boolean under the same name,
    // so `true` has to be a type mismatch here.
    auto review = decode_json<schemas::AlbumReviewRow>(
        R"({"folder":"A","id":1,"metadataDamaged":0,"quality":"16/44.1","tagsIncomplete":true,)"
        R"("title":"t","trackCount":1,"tracksWithoutGenre":0,"unavailable":0})");
    ASSERT_FALSE(review);
    EXPECT_EQ(review.error().kind, DecodeErrorKind::typeMismatch);
    EXPECT_EQ(review.error().path_text(), "tagsIncomplete");

    // An empty edit object is valid and equals a default edit, but the edit key itself may not be
    // left out, as the next decode shows.
    auto empty_edit = decode_json<schemas::TagEditRequest>(R"({"edit":{},"trackIds":[1]})");
    ASSERT_TRUE(empty_edit);
    EXPECT_EQ(empty_edit->edit, schemas::TagEdit{});
    EXPECT_FALSE(decode_json<schemas::TagEditRequest>(R"({"trackIds":[1]})"));
    // An update has no required keys, so "{}" decodes to the default record. Calling value() on a
    // failed result would throw, which also fails the test.
    EXPECT_EQ(decode_json<schemas::PlaylistUpdate>("{}").value(), schemas::PlaylistUpdate{});
    EXPECT_FALSE(decode_json<schemas::NewPlaylist>(R"({"trackIds":[]})"));

    // Combines a null optional (scan) with a key the record does not declare (running). Neither
    // may stop the decode, and scan must end up unset.
    auto status = decode_json<schemas::AdminStatus>(
        R"({"acoustidKeySet":true,"health":{"albums":0,"albumsWithoutCover":0,)"
        R"("albumsWithoutLabel":0,"albumsWithoutYear":0,"artists":0,"databaseBytes":0,)"
        R"("metadataDamaged":0,"musicBytes":0,"tagsIncomplete":0,"tracks":0,)"
        R"("tracksWithoutGenre":0,"unavailableTracks":0},"lastScans":[],"scan":null,)"
        R"("uptimeSecs":1,"running":{"sourceId":1}})");
    ASSERT_TRUE(status) << status.error().to_string();
    EXPECT_FALSE(status->scan);
}

// Wraps the command in a list so that the paths start with [0]. The seek alternative accepts the
// command and fails on the absent positionMs; others already fail on the command text. Both kinds
// of line must appear below the summary, indented by two spaces.
TEST(Decoding, ErrorTextNamesTheKindThePathAndEachAlternative) {
    auto result = decode_json<std::vector<schemas::ZoneCommand>>(R"([{"command":"seek"}])");
    ASSERT_FALSE(result);
    const std::string text = result.error().to_string();
    // Finding the text at position 0 with rfind limited to position 0 is a starts-with test that
    // never searches further.
    EXPECT_EQ(text.rfind("value not found at [0]: ", 0), 0u) << text;
    EXPECT_NE(text.find("\n  key not found at [0].positionMs: "), std::string::npos) << text;
    EXPECT_NE(text.find("\n  data corrupted at [0].command: "), std::string::npos) << text;
}

// Covers empty input, an unclosed object, a trailing comma, content after the value and a cut-off
// literal. The path is empty in each case because parsing fails before any key is read.
TEST(Decoding, MalformedJsonIsCorruptData) {
    for (std::string_view text : {"", "{", R"({"id":1,})", "[1] 2", "nul"}) {
        auto result = decode_json<schemas::ArtistRef>(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().kind, DecodeErrorKind::dataCorrupted) << text;
        EXPECT_TRUE(result.error().path.empty());
    }
}

// Decodes the track once as it stands, with some optionals null, and once with the optional keys
// removed and an unknown one added. Encoding the second must bring back neither the unknown key
// nor a null.
TEST(Decoding, OptionalKeysMissingOrNullAreUnsetAndUnknownKeysIgnored) {
    auto with_nulls = decode<schemas::Track>(parsed(track_json));
    JsonValue without = parsed(track_json);
    for (const char* key :
         {"album", "albumArtist", "albumId", "artwork", "composer", "discNo", "trackNo", "year"})
        without = with(without, key, {});
    without = with(without, "comment", "added by a newer server");
    auto absent = decode<schemas::Track>(without);
    ASSERT_TRUE(with_nulls && absent);
    EXPECT_FALSE(absent->album || absent->albumArtist || absent->albumId || absent->artwork ||
                 absent->composer || absent->discNo || absent->trackNo || absent->year);
    EXPECT_FALSE(with_nulls->albumArtist.has_value());
    EXPECT_EQ(with_nulls->album, "First Light");
    EXPECT_EQ(to_json_text(encode(*absent)).find("comment"), std::string::npos);
    EXPECT_EQ(to_json_text(encode(*absent)).find("null"), std::string::npos);
}

// Integers are judged by value, not by spelling: 1.0 reads as 1 and 1e1 as 10. In the other
// direction the integer 1 is accepted for the double score.
TEST(Decoding, WholeNumbersReadAsDoublesAndIntegralNumbersAsIntegers) {
    auto candidate = decode_json<schemas::ReleaseCandidate>(
        R"({"artist":"a","discCount":1.0,"id":"i","recognizedTracks":0,"score":1,)"
        R"("source":"search","title":"t","trackCount":1e1,"url":"u"})");
    ASSERT_TRUE(candidate) << candidate.error().to_string();
    EXPECT_EQ(candidate->score, 1.0);
    EXPECT_EQ(candidate->discCount, 1);
    EXPECT_EQ(candidate->trackCount, 10);
}

TEST(Decoding, ZoneStateKeepsItsOptionalsAndSignalPath) {
    auto plain = decode_json<schemas::ZoneState>(zone_json);
    ASSERT_TRUE(plain) << plain.error().to_string();
    EXPECT_EQ(plain->_repeat, schemas::RepeatMode::one);
    EXPECT_EQ(plain->state, schemas::PlayState::paused);
    EXPECT_FALSE(plain->autoplay || plain->volume || plain->signalPath || plain->currentTrack);

    const JsonValue zone = parsed(zone_json);
    auto loud = decode<schemas::ZoneState>(with(zone, "volume", 37.5));
    ASSERT_TRUE(loud);
    EXPECT_EQ(loud->volume, 37.5);
    // Zero is a set volume and must not be confused with an unset one, so the muted zone has to
    // differ from the plain zone.
    auto muted = decode<schemas::ZoneState>(with(zone, "volume", 0));
    ASSERT_TRUE(muted);
    EXPECT_EQ(muted->volume, 0.0);
    EXPECT_NE(*muted, *plain);

    // A signal path is free-form, so objects, text, lists, booleans and numbers must come through
    // unchanged. Null is left out of the list since at this level it would leave the property
    // unset; inside [1,null] it is kept.
    for (std::string_view path : {"{}", R"("text")", "[1,null]", "true", "2.5",
                                  R"({"stages":[{"kind":"decoder","bits":24}]})"}) {
        auto decoded = decode<schemas::ZoneState>(with(zone, "signalPath", parsed(path)));
        ASSERT_TRUE(decoded) << path;
        ASSERT_TRUE(decoded->signalPath) << path;
        EXPECT_EQ(*decoded->signalPath, parsed(path));
        EXPECT_NE(*decoded, *plain) << path;
    }
    auto with_track = decode<schemas::ZoneState>(with(zone, "currentTrack", parsed(track_json)));
    ASSERT_TRUE(with_track) << with_track.error().to_string();
    EXPECT_EQ(with_track->currentTrack->title, "Love Song");
}

// The properties not named here keep their defaults, which explains "stopped", the zeros and the
// false values in the expected text. The null inside signalPath is written because it is part of a
// set value, unlike unset optionals such as volume.
TEST(Encoding, WritesRepeatAsItsKeyAndLeavesUnsetOptionalsOut) {
    schemas::ZoneState zone{.id = "z",
                            .name = "Z",
                            .playerId = "z",
                            ._repeat = schemas::RepeatMode::all,
                            .signalPath = JsonValue(JsonValue::Array{1, nullptr, "x"})};
    EXPECT_EQ(encode_json(zone),
              R"({"id":"z","name":"Z","playerId":"z","playerOnline":false,"positionMs":0,)"
              R"("queueLength":0,"queueVersion":0,"repeat":"all","shuffle":false,)"
              R"("signalPath":[1,null,"x"],"state":"stopped"})");
    EXPECT_EQ(encode_json(schemas::TagChange{.field = "title"}), R"({"field":"title"})");
    // An empty required list is still written as [], in contrast to an unset optional, which has
    // no key at all.
    EXPECT_EQ(encode_json(schemas::TagEditResult{.dryRun = true}),
              R"({"dryRun":true,"results":[]})");
}

// Compares the two decoded records and the two writings, but not the input with the first writing:
// null optionals and spacing of the input are not kept, so those texts may differ. An ASSERT here
// only leaves this function, and the calling test goes on.
template <class T>
void expect_round_trip(std::string_view text) {
    auto first = decode_json<T>(text);
    ASSERT_TRUE(first) << first.error().to_string();
    const std::string written = encode_json(*first);
    auto second = decode_json<T>(written);
    ASSERT_TRUE(second) << written;
    EXPECT_EQ(*first, *second) << written;
    EXPECT_EQ(hash_value(*first), hash_value(*second));
    EXPECT_EQ(encode_json(*second), written);
}

// The inputs are chosen for nesting: a track inside a zone and inside a queue, lists within lists
// in the credits, free-form data with non-ASCII text, and a scan that is set.
TEST(Encoding, RecordsComeBackUnchangedFromAWriteAndARead) {
    expect_round_trip<schemas::Track>(track_json);
    expect_round_trip<schemas::ZoneState>(
        to_json_text(with(with(parsed(zone_json), "currentTrack", parsed(track_json)), "signalPath",
                          parsed(R"({"b":[1.5,-2,{"x":null}],"a":"é"})"))));
    expect_round_trip<schemas::AlbumCredits>(
        R"({"album":[{"names":[{"artistId":4,"name":"N","tracks":["1","2-3"]}],"role":"producer"}],)"
        R"("albumId":2,"fetchedAt":5,"releaseId":"r","releaseUrl":"u",)"
        R"("tracks":[{"credits":[],"position":"1","title":"t","trackId":null}]})");
    expect_round_trip<schemas::Queue>(
        std::string(R"({"currentIndex":0,"items":[{"auto":false,"position":0,"track":)") +
        std::string(track_json) + R"(}],"version":4,"zoneId":"z"})");
    expect_round_trip<schemas::AdminStatus>(
        R"({"acoustidKeySet":false,"health":{"albums":1,"albumsWithoutCover":0,)"
        R"("albumsWithoutLabel":0,"albumsWithoutYear":0,"artists":1,"databaseBytes":4,)"
        R"("metadataDamaged":0,"musicBytes":5,"tagsIncomplete":0,"tracks":1,)"
        R"("tracksWithoutGenre":0,"unavailableTracks":0},"lastScans":[],)"
        R"("scan":{"done":1,"full":true,"sourceId":1,"startedAt":2,"toRead":3},"uptimeSecs":9})");
}

// Payload names count from one and variant indexes from zero, so seek is Case7Payload at index 6.
// The positionMs given to play is simply an undeclared key and does not prevent the match.
TEST(ZoneCommand, DecodesTheOneShapeThatFits) {
    auto play = decode_json<schemas::ZoneCommand>(R"({"command":"play","positionMs":5})");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->value.index(), 0u);

    auto seek = decode_json<schemas::ZoneCommand>(R"({"command":"seek","positionMs":500})");
    ASSERT_TRUE(seek);
    EXPECT_EQ(std::get<schemas::ZoneCommand::Case7Payload>(seek->value).positionMs, 500);

    auto tracks = decode_json<schemas::ZoneCommand>(R"({"command":"playTracks","trackIds":[4,5]})");
    ASSERT_TRUE(tracks);
    EXPECT_FALSE(std::get<schemas::ZoneCommand::Case8Payload>(tracks->value).startIndex);
    EXPECT_EQ(encode_json(*tracks), R"({"command":"playTracks","trackIds":[4,5]})");

    auto repeat = decode_json<schemas::ZoneCommand>(R"({"command":"setRepeat","repeat":"all"})");
    ASSERT_TRUE(repeat);
    EXPECT_EQ(encode_json(*repeat), R"({"command":"setRepeat","repeat":"all"})");

    // 40 and 40.0 must give the same double, so that equal commands also have equal hashes
    // whichever way the number was spelled.
    auto volume = decode_json<schemas::ZoneCommand>(R"({"command":"setVolume","volume":40})");
    auto volume_double =
        decode_json<schemas::ZoneCommand>(R"({"command":"setVolume","volume":40.0})");
    ASSERT_TRUE(volume && volume_double);
    EXPECT_EQ(*volume, *volume_double);
    EXPECT_EQ(hash_value(*volume), hash_value(*volume_double));
}

// A one-of cannot tell which shape was meant, so even a known command with one bad argument
// reports every alternative. The 17 is the number of shapes and changes when one is added or
// removed.
TEST(ZoneCommand, AShapeWithABadArgumentFailsWithTheFailureOfEveryShape) {
    for (std::string_view text :
         {R"({"command":"seek"})", R"({"command":"addToQueue","trackIds":[5]})",
          R"({"command":"addToQueue","trackIds":[5],"mode":"later"})", R"({"command":"dance"})"}) {
        auto result = decode_json<schemas::ZoneCommand>(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().kind, DecodeErrorKind::valueNotFound);
        EXPECT_EQ(result.error().underlying.size(), 17u);
    }
    auto nested = decode_json<std::vector<schemas::ZoneCommand>>(
        R"([{"command":"play"},{"command":"seek"}])");
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().path_text(), "[1]");
    // Failures are stored in the order tried, so position 6 belongs to seek, the seventh shape.
    // Its path includes the list position, as the alternatives share the decode state of the
    // surrounding list.
    EXPECT_EQ(nested.error().underlying[6].kind, DecodeErrorKind::keyNotFound);
    EXPECT_EQ(nested.error().underlying[6].path_text(), "[1].positionMs");
}

// The type text selects the alternative, yet the rest must fit too: needNext without its trackId
// is refused. The indexes checked here follow the order of the variant's alternatives.
TEST(Messages, DecodeByTheirTypeAndEncodeBack) {
    auto need_next =
        decode_json<schemas::ClientMessage>(R"({"type":"player.needNext","trackId":4})");
    ASSERT_TRUE(need_next);
    EXPECT_EQ(need_next->value.index(), 2u);
    EXPECT_FALSE(decode_json<schemas::ClientMessage>(R"({"type":"player.needNext"})"));

    auto hello = decode_json<schemas::ClientMessage>(
        R"({"type":"player.hello","playerId":"mac-1","name":"Desk","kind":"mac"})");
    ASSERT_TRUE(hello);
    const auto& payload = std::get<schemas::ClientMessage::Case1Payload>(hello->value);
    EXPECT_FALSE(payload.outputDevice || payload.capabilities);

    auto changed = decode_json<schemas::ServerMessage>(R"({"type":"library.changed","extra":[1]})");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->value.index(), 11u);
    EXPECT_EQ(encode_json(*changed), R"({"type":"library.changed"})");

    // The command's own keys sit in the same object as type and zoneId rather than in a nested
    // one. The keys are in alphabetical order because the encoded text is compared with this
    // string character by character.
    const std::string command =
        R"({"command":"jumpTo","index":2,"type":"zone.command","zoneId":"z"})";
    auto zone_command = decode_json<schemas::ClientMessage>(command);
    ASSERT_TRUE(zone_command) << zone_command.error().to_string();
    const auto& held = std::get<schemas::ClientMessage::Case7Payload>(zone_command->value);
    EXPECT_EQ(held.zoneId, "z");
    EXPECT_EQ(std::get<schemas::ZoneCommand::Case10Payload>(held.zoneCommand.value).index, 2);
    EXPECT_EQ(encode_json(*zone_command), command);

    auto hello_state = decode_json<schemas::ServerMessage>(
        std::string(R"({"type":"zone.state","zone":)") + std::string(zone_json) + "}");
    ASSERT_TRUE(hello_state) << hello_state.error().to_string();
    EXPECT_EQ(hello_state->value.index(), 9u);

    // No alternative has this type, so there is one failure for each of the 14 message shapes.
    auto unknown = decode_json<schemas::ServerMessage>(R"({"type":"zone.removed"})");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().underlying.size(), 14u);

    EXPECT_FALSE(decode_json<schemas::PlayerCapabilities>(R"({"maxSampleRate":96000})"));
}

// Raw texts and property names can differ: the key "repeat" belongs to `_repeat`, and "new" to
// `new_`. Lookup goes by the JSON text, so "_repeat" finds nothing. The order of allCases is
// checked too, with buffering fourth.
TEST(Enumerations, MatchTheirRawTextsExactly) {
    EXPECT_EQ(fromRawValue<schemas::TagStatus>("error"), schemas::TagStatus::error);
    EXPECT_FALSE(fromRawValue<schemas::TagStatus>("Error"));
    EXPECT_EQ(rawValue(schemas::SmartPlaylist::recentlyPlayed), "recently-played");
    EXPECT_EQ(allCases<schemas::PlayState>().size(), 4u);
    EXPECT_EQ(allCases<schemas::PlayState>()[3], schemas::PlayState::buffering);
    EXPECT_EQ(codingKey<schemas::ZoneState>("repeat"), schemas::ZoneState::CodingKeys::_repeat);
    EXPECT_FALSE(codingKey<schemas::ZoneState>("_repeat"));
    EXPECT_FALSE(codingKey<schemas::ZoneState>("Repeat"));
    EXPECT_EQ(keyText<schemas::TagChange>(schemas::TagChange::CodingKeys::new_), "new");
}

}  // namespace
}  // namespace quillet::kit

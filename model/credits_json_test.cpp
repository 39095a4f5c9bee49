/*
 * Checks that album credits and artist background survive a round trip through stored text, and
 * pins the reader's messages and the composed schemas. Two sample builders and their hand-written
 * JSON feed the first test, which writes, reads back and writes again. Further tests feed text
 * that the writer would not produce: missing nullable keys, unknown keys, the positional array
 * form and malformed records. The failure cases run from one table through small helpers that turn
 * a read result into a string.
 */
#include "model/credits_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

// Covers both states of the optional fields: the first name has everything set, the second only a
// name, and the second track has neither trackId nor credits. Members left out of the designated
// initialisers keep their defaults and must show up as null or [] in full_credits_json.
AlbumCredits full_credits() {
    return {
        .albumId = 5,
        .releaseId = "R1",
        .releaseUrl = "https://musicbrainz.org/release/R1",
        .album = {{.role = "producer",
                   .names = {{.name = "Manfred",
                              .mbid = "M1",
                              .artistId = 9,
                              .detail = "as \"M\"",
                              .tracks = {"1", "2-3"}},
                             {.name = "澄月"}}}},
        .tracks = {{.trackId = 11,
                    .position = "1",
                    .title = "Opening",
                    .credits = {{.role = "instrument",
                                 .names = {{.name = "K", .detail = "piano", .tracks = {"1"}}}}}},
                   {.position = "2-3", .title = "Close"}},
        .fetchedAt = 1700000000};
}

constexpr std::string_view full_credits_json =
    R"({"albumId":5,"releaseId":"R1","releaseUrl":"https://musicbrainz.org/release/R1",)"
    R"("album":[{"role":"producer","names":[{"name":"Manfred","mbid":"M1","artistId":9,)"
    R"("detail":"as \"M\"","tracks":["1","2-3"]},{"name":"澄月","mbid":null,"artistId":null,)"
    R"("detail":null,"tracks":[]}]}],"tracks":[{"trackId":11,"position":"1","title":"Opening",)"
    R"("credits":[{"role":"instrument","names":[{"name":"K","mbid":null,"artistId":null,)"
    R"("detail":"piano","tracks":["1"]}]}]},{"trackId":null,"position":"2-3","title":"Close",)"
    R"("credits":[]}],"fetchedAt":1700000000})";

// Sets all thirteen fields, so no null appears in the expected text. The bio holds a real line
// break, to check that the writer escapes it.
ArtistAbout full_about() {
    return {.artistId = 7,
            .mbid = "A1",
            .kind = "Person",
            .country = "Taiwan",
            .begin = "1990-05",
            .end = "2020",
            .disambiguation = "singer",
            .bio = "澄月是一位歌手。\n第二行",
            .bioLang = "zh-Hant",
            .bioSource = "https://zh.wikipedia.org/wiki/x",
            .links = {{"official", "https://example.org"}, {"wikidata", "Q1"}},
            .note = "n",
            .fetchedAt = 1700000001};
}

// The \n inside the bio is a backslash and an n here, because the literal is raw: it is the
// escaped form of the line break in full_about().
constexpr std::string_view full_about_json =
    R"({"artistId":7,"mbid":"A1","kind":"Person","country":"Taiwan","begin":"1990-05",)"
    R"("end":"2020","disambiguation":"singer","bio":"澄月是一位歌手。\n第二行",)"
    R"("bioLang":"zh-Hant","bioSource":"https://zh.wikipedia.org/wiki/x",)"
    R"("links":[{"kind":"official","url":"https://example.org"},{"kind":"wikidata","url":"Q1"}],)"
    R"("note":"n","fetchedAt":1700000001})";

// The opposite case to full_about_json: the unset optionals are null, while links, being a vector,
// is [] and not null.
constexpr std::string_view bare_about_json =
    R"({"artistId":7,"mbid":null,"kind":null,"country":null,"begin":null,"end":null,)"
    R"("disambiguation":null,"bio":null,"bioLang":null,"bioSource":null,"links":[],)"
    R"("note":"No MusicBrainz match.","fetchedAt":3})";

// Stored text and HTTP answer must be the same bytes, so comparisons are made on whole strings and
// not on parsed values.
TEST(CreditsJson, WritesAndReadsBackTheSameBytes) {
    EXPECT_EQ(full_credits().serialize(), full_credits_json);
    // serialize() calls to_json, and the fixture's appended_json has to give the same text as
    // both.
    EXPECT_EQ(json::to_json(full_credits()), full_credits_json);
    EXPECT_EQ(appended_json(full_credits()), full_credits_json);
    EXPECT_EQ(full_about().serialize(), full_about_json);
    EXPECT_EQ(appended_json(full_about()), full_about_json);
    const ArtistAbout bare{.artistId = 7, .note = "No MusicBrainz match.", .fetchedAt = 3};
    EXPECT_EQ(bare.serialize(), bare_about_json);
    // A default value is still a complete record: plain strings give "", integers 0 and vectors
    // [], with no null because AlbumCredits itself has no optional field.
    EXPECT_EQ(json::to_json(AlbumCredits{}),
              R"({"albumId":0,"releaseId":"","releaseUrl":"","album":[],"tracks":[],)"
              R"("fetchedAt":0})");

    for (const std::string_view text : {full_credits_json}) {
        // The struct has no comparison operator, so equality is checked by writing the value again
        // and comparing the text.
        auto read = AlbumCredits::deserialize(text);
        // ASSERT rather than EXPECT: it leaves the test on failure, before read-> is used on a
        // result that holds an error.
        ASSERT_TRUE(read.has_value()) << read.error().to_string();
        EXPECT_EQ(read->serialize(), text);
    }
    // The bare text matters here, since it shows that an explicit null reads back as an unset
    // field and is written as null again.
    for (const std::string_view text : {full_about_json, bare_about_json}) {
        auto read = ArtistAbout::deserialize(text);
        ASSERT_TRUE(read.has_value()) << read.error().to_string();
        EXPECT_EQ(read->serialize(), text);
    }
}

// The first text is an ordinary literal, not a raw one, so that \r, \n and \t are real whitespace
// before the record; a line break also follows it. Its unknown key "old" has a nested value that
// must be skipped whole. One credit group is given as the array ["vocal",[]] inside an otherwise
// keyed record, so the two forms may be mixed.
TEST(CreditsJson, StoredTextMayLackNullableKeysAndCarryOthers) {
    // Absent nullable keys read as null and are written back; unknown keys are dropped.
    auto credits = AlbumCredits::deserialize(
        " \r\n\t{\"albumId\":1,\"releaseId\":\"R\",\"releaseUrl\":\"u\",\"old\":{\"a\":[1,{}]},"
        "\"album\":[{\"role\":\"mix\",\"names\":[{\"name\":\"N\",\"tracks\":[],\"x\":null}]}],"
        "\"tracks\":[{\"position\":\"1\",\"title\":\"T\",\"credits\":[[\"vocal\",[]]]}],"
        "\"fetchedAt\":2}\n");
    ASSERT_TRUE(credits.has_value()) << credits.error().to_string();
    // The text comes back normalised: the positional group has turned into an object with role and
    // names, and the whitespace is gone.
    EXPECT_EQ(credits->serialize(),
              R"({"albumId":1,"releaseId":"R","releaseUrl":"u","album":[{"role":"mix","names":)"
              R"([{"name":"N","mbid":null,"artistId":null,"detail":null,"tracks":[]}]}],)"
              R"("tracks":[{"trackId":null,"position":"1","title":"T","credits":[{"role":"vocal",)"
              R"("names":[]}]}],"fetchedAt":2})");

    // These three keys are the smallest object that reads, because the other ten fields are
    // optional.
    auto about = ArtistAbout::deserialize(R"({"artistId":7,"links":[],"fetchedAt":3})");
    ASSERT_TRUE(about.has_value()) << about.error().to_string();
    EXPECT_EQ(about->serialize(),
              R"({"artistId":7,"mbid":null,"kind":null,"country":null,"begin":null,"end":null,)"
              R"("disambiguation":null,"bio":null,"bioLang":null,"bioSource":null,"links":[],)"
              R"("note":null,"fetchedAt":3})");

    // The array form takes the fields in Record order and needs all thirteen: the id, nine nulls
    // from mbid to bioSource, then links, note and fetchedAt. Nulls cannot be left out here as
    // keys can, since position is what identifies a field.
    auto array_form = ArtistAbout::deserialize(
        R"([7,null,null,null,null,null,null,null,null,null,[["wikidata","Q"]],null,3])");
    ASSERT_TRUE(array_form.has_value()) << array_form.error().to_string();
    // The link is positional too, kind first and url second, so "Q" has to land in url.
    EXPECT_EQ(array_form->links.front().url, "Q");
}

// Success gives the fixed text "(read)", which lets the table below list an accepted input next to
// the rejected ones. The signature has to match the function pointer in the table.
std::string credits_failure(std::string_view text) {
    auto read = AlbumCredits::deserialize(text);
    return read ? "(read)" : read.error().to_string();
}

std::string about_failure(std::string_view text) {
    auto read = ArtistAbout::deserialize(text);
    return read ? "(read)" : read.error().to_string();
}

// A stored album text around one album-wide credit group.
std::string with_group(std::string_view group) {
    // The text before the group is 55 characters long, so a group starts at column 56. This is the
    // offset behind the columns expected below: the lone 5 is reported at column 56, and ["r"],
    // five characters long, at its closing bracket in column 60.
    return R"({"albumId":1,"releaseId":"R","releaseUrl":"u","album":[)" + std::string(group) +
           R"(],"tracks":[],"fetchedAt":2})";
}

// deserialize goes through read_stored, which clears the path of the error, so the messages run
// from the reason straight to line and column.
TEST(CreditsJson, StoredTextFailuresNameNoPath) {
    // Columns count from 1 and mark the last character consumed. A missing field is noticed at the
    // closing brace: {"role":"r","names":[{"name":"N"}]} has the inner brace as its 33rd
    // character, giving 55 + 33 = 88. A duplicate is noticed right after its key, 18 characters
    // in, giving 73. An array that is too long fails at the first extra element, the ninth
    // character of ["r",[],1], giving 64.
    const struct {
        // Chooses the record type to read, so album and artist cases share one table.
        std::string (*read)(std::string_view);
        // Owns its text because with_group returns a temporary; a string_view here would dangle
        // once the table is built.
        std::string text;
        // Wording is compared in full. Both 2.0 and 2e0 are refused for an integer field although
        // their value is whole, and both are reported as 2.0. In {"albumId":1} x the missing
        // releaseId is reported, not the trailing x, because the record is checked at its brace
        // first.
        const char* message;
    } cases[] = {
        {credits_failure, with_group(R"({"role":"r","names":[{"name":"N"}]})"),
         "missing field `tracks` at line 1 column 88"},
        {credits_failure, with_group(R"({"role":"a","role":"a","names":[]})"),
         "duplicate field `role` at line 1 column 73"},
        {credits_failure, with_group(R"(["r"])"),
         "invalid length 1, expected struct CreditGroup with 2 elements at line 1 column 60"},
        {credits_failure, with_group(R"(["r",[],1])"), "trailing characters at line 1 column 64"},
        {credits_failure, with_group(R"(["r",[]])"), "(read)"},
        {credits_failure, with_group("5"),
         "invalid type: integer `5`, expected struct CreditGroup at line 1 column 56"},
        {credits_failure, with_group(R"({"role":null,"names":[]})"),
         "invalid type: null, expected a string at line 1 column 67"},
        {credits_failure,
         R"({"albumId":1,"releaseId":"R","releaseUrl":"u","album":[],"tracks":[],"fetchedAt":2.0})",
         "invalid type: floating point `2.0`, expected i64 at line 1 column 84"},
        {credits_failure,
         R"({"albumId":1,"releaseId":"R","releaseUrl":"u","album":[],"tracks":[],"fetchedAt":2e0})",
         "invalid type: floating point `2.0`, expected i64 at line 1 column 84"},
        {credits_failure,
         R"({"albumId":1,"releaseId":"R","releaseUrl":"u","album":[],"tracks":[]})",
         "missing field `fetchedAt` at line 1 column 69"},
        {credits_failure, R"({"albumId":1,"releaseId":"R","releaseUrl":"u","album":null})",
         "invalid type: null, expected a sequence at line 1 column 58"},
        {credits_failure, R"([1,"R","u",[],[]])",
         "invalid length 5, expected struct AlbumCredits with 6 elements at line 1 column 17"},
        {credits_failure, R"({"albumId":1} x)", "missing field `releaseId` at line 1 column 13"},
        {credits_failure, R"({"albumId":1,)", "EOF while parsing a value at line 1 column 13"},
        {about_failure, R"({"artistId":7,"fetchedAt":3})",
         "missing field `links` at line 1 column 28"},
        {about_failure, R"({"artistId":7,"links":null,"fetchedAt":3})",
         "invalid type: null, expected a sequence at line 1 column 26"},
        {about_failure, R"({"artistId":7,"links":[{"kind":"x"}],"fetchedAt":3})",
         "missing field `url` at line 1 column 35"},
        {about_failure, R"({"artistId":7,"links":[["x"]],"fetchedAt":3})",
         "invalid length 1, expected struct ExternalLink with 2 elements at line 1 column 28"},
        {about_failure, R"([7,null,null,null,null,null,null,null,null,null,[],null])",
         "invalid length 12, expected struct ArtistAbout with 13 elements at line 1 column 56"},
        {about_failure, R"("about")",
         "invalid type: string \"about\", expected struct ArtistAbout at line 1 column 7"},
    };
    for (const auto& c : cases) {
        // c.read returns a std::string, so this compares contents and not pointers. The input is
        // printed on failure, since the loop gives no other hint of which case it was.
        EXPECT_EQ(c.read(c.text), c.message) << c.text;
    }
}

TEST(CreditsJson, Schemas) {
    // Shared by the expected schemas below for integer fields without a description; fields that
    // have one are written out, as the description sits in the same object.
    const std::string int64 = R"({"type": "integer", "format": "int64"})";
    // The required list holds name and tracks, the two fields that are not optional. It states
    // what the reader insists on, not what the writer emits, which includes the nullable keys too.
    EXPECT_EQ(json::compose<CreditName>().dump(), schema_text(R"({
      "type": "object", "description": "One person or group credited for a role.",
      "required": ["name", "tracks"],
      "properties": {
        "artistId": {"type": ["integer", "null"], "format": "int64", "description":
          "The artist in this library, when there is one (link to the artist page)."},
        "detail": {"type": ["string", "null"], "description":
          "Instrument, vocal type or other detail (`piano`, `lead vocals`)."},
        "mbid": {"type": ["string", "null"], "description": "MusicBrainz artist id."},
        "name": {"type": "string"},
        "tracks": {"type": "array", "items": {"type": "string"}, "description":
          "Track positions (`1`, `2-3`) this credit applies to; empty = the whole album."}
      }
    })"));
    // The \n sequences are JSON escapes inside a raw literal and stand for the line breaks in the
    // record's description.
    EXPECT_EQ(json::compose<CreditGroup>().dump(), schema_text(R"({
      "type": "object",
      "description": "People grouped by role. `role` is the MusicBrainz relationship type in English\n(`producer`, `instrument`, `vocal`, `composer`, `lyricist`, `mix`, `engineer`...);\nthe apps translate the common ones.",
      "required": ["role", "names"],
      "properties": {
        "names": {"type": "array", "items": {"$ref": "#/components/schemas/CreditName"}},
        "role": {"type": "string"}
      }
    })"));
    EXPECT_EQ(json::compose<TrackCredits>().dump(), schema_text(R"({
      "type": "object", "required": ["position", "title", "credits"],
      "properties": {
        "credits": {"type": "array", "items": {"$ref": "#/components/schemas/CreditGroup"}},
        "position": {"type": "string",
                     "description": "`1`, or `2-3` (disc-track) on multi-disc releases."},
        "title": {"type": "string"},
        "trackId": {"type": ["integer", "null"], "format": "int64",
                    "description": "The matching track in this library, if any."}
      }
    })"));
    // album refers to CreditGroup directly and tracks reaches it through TrackCredits, so both use
    // one group schema.
    EXPECT_EQ(json::compose<AlbumCredits>().dump(), schema_text(R"({
      "type": "object", "description": "Who made an album, from MusicBrainz.",
      "required": ["albumId", "releaseId", "releaseUrl", "album", "tracks", "fetchedAt"],
      "properties": {
        "album": {"type": "array", "items": {"$ref": "#/components/schemas/CreditGroup"},
                  "description": "Everyone on the album, grouped by role, with the tracks each one is on."},
        "albumId": )" + int64 + R"(,
        "fetchedAt": {"type": "integer", "format": "int64", "description": "Unix seconds."},
        "releaseId": {"type": "string"}, "releaseUrl": {"type": "string"},
        "tracks": {"type": "array", "items": {"$ref": "#/components/schemas/TrackCredits"}}
      }
    })"));
    EXPECT_EQ(json::compose<ExternalLink>().dump(), schema_text(R"({
      "type": "object", "required": ["kind", "url"],
      "properties": {
        "kind": {"type": "string", "description":
          "`official`, `wikipedia`, `wikidata`, `musicbrainz`, `discogs`, `bandcamp`..."},
        "url": {"type": "string"}
      }
    })"));
    // The counterpart of int64 for nullable strings without a description.
    const std::string text = R"({"type": ["string", "null"]})";
    EXPECT_EQ(json::compose<ArtistAbout>().dump(), schema_text(R"({
      "type": "object",
      "description": "Background on an artist: MusicBrainz facts and a Wikipedia summary.",
      "required": ["artistId", "links", "fetchedAt"],
      "properties": {
        "artistId": )" + int64 + R"(, "begin": )" + text + R"(,
        "bio": {"type": ["string", "null"],
                "description": "Plain-text summary from Wikipedia (CC BY-SA 4.0)."},
        "bioLang": {"type": ["string", "null"], "description": "Language of `bio`: `zh-Hant` or `en`."},
        "bioSource": {"type": ["string", "null"],
                      "description": "The Wikipedia article the summary comes from (attribution)."},
        "country": )" + text + R"(, "disambiguation": )" + text +
                                                               R"(, "end": )" + text + R"(,
        "fetchedAt": )" + int64 + R"(,
        "kind": {"type": ["string", "null"], "description": "`Person`, `Group`, `Orchestra`, `Choir`..."},
        "links": {"type": "array", "items": {"$ref": "#/components/schemas/ExternalLink"}},
        "mbid": )" + text + R"(,
        "note": {"type": ["string", "null"],
                 "description": "Why there is no information (no MusicBrainz match, offline...)."}
      }
    })"));

    using Names = std::vector<std::string>;
    // The record's own references come first, CreditGroup and TrackCredits, then what they lead
    // to: CreditName from the group, and CreditGroup with its CreditName from the track credits.
    // Names reached by two ways are listed twice.
    EXPECT_EQ(referenced_names<AlbumCredits>(),
              (Names{"CreditGroup", "TrackCredits", "CreditName", "CreditGroup", "CreditName"}));
    EXPECT_EQ(referenced_names<CreditGroup>(), Names{"CreditName"});
    EXPECT_EQ(referenced_names<TrackCredits>(), (Names{"CreditGroup", "CreditName"}));
    // links is the one field of ArtistAbout that holds another record; the rest are strings and
    // integers.
    EXPECT_EQ(referenced_names<ArtistAbout>(), Names{"ExternalLink"});
    EXPECT_EQ(referenced_names<CreditName>(), Names{});
}

}  // namespace
}  // namespace quillet::model

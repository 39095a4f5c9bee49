/*
 * Pins the JSON text and the schemas of the track types against exact expected strings. The text
 * tests run one fully filled and one nearly empty track through two ways of writing; the schema
 * test composes each record on its own and then checks which other records it refers to. A change
 * to a key, a description or the optional state of a member in track_json.hpp or track.hpp shows
 * up here.
 */
#include "model/track_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

// Compares whole strings, so a missing key, a changed order or a different number format each fail
// the test.
TEST(TrackJson, WritesEveryKeyInOrder) {
    EXPECT_EQ(json::to_json(full_track()), full_track_json);
    // No album, no tags, no genres and non-finite gains: every key is still there.
    EXPECT_EQ(json::to_json(minimal_track()), minimal_track_json);
}

// Uses the same two tracks and the same expected texts as the test above, so any difference
// between writing through appended_json and through to_json would fail here.
TEST(TrackJson, OneWriterServesFrameAndBodyBuffers) {
    EXPECT_EQ(appended_json(full_track()), full_track_json);
    EXPECT_EQ(appended_json(minimal_track()), minimal_track_json);
}

// Each expected schema follows from the member types alone, plus the descriptions given in the
// field lists.
TEST(TrackJson, Schemas) {
    // Of the 24 properties 16 are required; the other 8 (albumId, album, albumArtist, trackNo,
    // discNo, year, composer and artwork) are the optional members, whose type is a pair with
    // "null". `artists` and `genres` are required although they may be empty, since a vector is
    // written as an array in any case.
    EXPECT_EQ(json::compose<Track>().dump(), schema_text(R"({
      "type": "object",
      "required": ["id", "title", "artist", "artists", "genres", "durationMs", "format",
                   "replayGain", "folder", "fileName", "size", "available", "tagsIncomplete",
                   "metadataDamaged", "favorite", "addedAt"],
      "properties": {
        "addedAt": {"type": "integer", "format": "int64", "description": "Unix seconds."},
        "album": {"type": ["string", "null"]},
        "albumArtist": {"type": ["string", "null"]},
        "albumId": {"type": ["integer", "null"], "format": "int64"},
        "artist": {"type": "string",
                   "description": "Display string of the track artists, as tagged."},
        "artists": {"type": "array", "items": {"$ref": "#/components/schemas/ArtistRef"}},
        "artwork": {"type": ["string", "null"],
                    "description": "Content hash of the artwork; fetch with `/api/artwork/{hash}`."},
        "available": {"type": "boolean",
                      "description": "False when the file is missing or its source is offline."},
        "composer": {"type": ["string", "null"]},
        "discNo": {"type": ["integer", "null"], "format": "int64"},
        "durationMs": {"type": "integer", "format": "int64"},
        "favorite": {"type": "boolean"},
        "fileName": {"type": "string"},
        "folder": {"type": "string", "description": "Folder relative to the source root."},
        "format": {"$ref": "#/components/schemas/AudioFormat"},
        "genres": {"type": "array", "items": {"type": "string"}},
        "id": {"type": "integer", "format": "int64"},
        "metadataDamaged": {"type": "boolean",
          "description": "The metadata blocks are broken (the stream is still playable)."},
        "replayGain": {"$ref": "#/components/schemas/ReplayGain"},
        "size": {"type": "integer", "format": "int64"},
        "tagsIncomplete": {"type": "boolean",
          "description": "Tags were missing and filled from folder or file names."},
        "title": {"type": "string"},
        "trackNo": {"type": ["integer", "null"], "format": "int64"},
        "year": {"type": ["integer", "null"], "format": "int64"}
      }
    })"));
    // The smallest case: a record description, two plain members, both required.
    EXPECT_EQ(json::compose<ArtistRef>().dump(), schema_text(R"({
      "type": "object", "description": "Short artist reference.", "required": ["id", "name"],
      "properties": {"id": {"type": "integer", "format": "int64"}, "name": {"type": "string"}}
    })"));
    // The record's description and those of `codec` and `md5` must arrive unchanged. No member is
    // optional, so all six are required.
    EXPECT_EQ(json::compose<AudioFormat>().dump(), schema_text(R"({
      "type": "object", "description": "Audio format of a track, read from STREAMINFO.",
      "required": ["codec", "sampleRate", "bitsPerSample", "channels", "totalSamples", "md5"],
      "properties": {
        "bitsPerSample": {"type": "integer", "format": "int64"},
        "channels": {"type": "integer", "format": "int64"},
        "codec": {"type": "string", "description": "`flac`, `alac`, `wav` or `aiff`."},
        "md5": {"type": "string", "description":
          "FLAC: STREAMINFO MD5 of the decoded PCM (hex). Other formats: a content hash of the audio."},
        "sampleRate": {"type": "integer", "format": "int64"},
        "totalSamples": {"type": "integer", "format": "int64"}
      }
    })"));
    // Four optional members leave nothing to require, and the "required" key is then absent rather
    // than an empty array.
    EXPECT_EQ(json::compose<ReplayGain>().dump(), schema_text(R"({
      "type": "object",
      "properties": {
        "albumGain": {"type": ["number", "null"], "format": "double"},
        "albumPeak": {"type": ["number", "null"], "format": "double"},
        "trackGain": {"type": ["number", "null"], "format": "double"},
        "trackPeak": {"type": ["number", "null"], "format": "double"}
      }
    })"));
    // The expected names are the three targets of "$ref" in the Track schema. The vector
    // comparison checks their order too, and that none is listed twice.
    EXPECT_EQ(referenced_names<Track>(),
              (std::vector<std::string>{"ArtistRef", "AudioFormat", "ReplayGain"}));
    // Holds only an integer and a string, so it refers to no other record.
    EXPECT_TRUE(referenced_names<ArtistRef>().empty());
}

}  // namespace
}  // namespace quillet::model

/*
 * Supplies sample tracks and an album together with the exact JSON expected for each. Every value
 * and its text form a pair that must be changed together: a new field has to be set in the value
 * and added to the JSON at the right place. The samples favour values that are easily damaged on
 * the way, such as control characters, large integers and non-finite numbers.
 */
#include "model/model_fixture.hpp"

#include <limits>

namespace quillet::model::testing {

Track full_track() {
    Track t;
    t.id = 42;
    // The title holds quotes, a backslash, a tab, a newline and the control byte 1. The "/" ends
    // the hex escape, as it is no hex digit, and appears unescaped in the JSON.
    t.title = "Say \"Hi\" \\ Ça\tva\n\x01/";
    t.artist = "澄月 & Starloom";
    t.artists = {{7, "澄月"}, {8, "Starloom"}};
    t.albumId = 5;
    t.album = "Nights";
    t.albumArtist = "澄月";
    t.trackNo = 3;
    t.discNo = 1;
    t.year = 2021;
    t.composer = "K. Lin";
    t.genres = {"Jazz", "Ambient"};
    t.durationMs = 245000;
    t.format = {.codec = "flac",
                .sampleRate = 96000,
                .bitsPerSample = 24,
                .channels = 2,
                .totalSamples = 9007199254740993,  // 2^53 + 1
                .md5 = "0123456789abcdef0123456789abcdef"};
    // Covers number forms: 50.0 must keep its ".0", and 1e-7 is written with an exponent.
    t.replayGain = {.trackGain = -6.5, .trackPeak = 0.988, .albumGain = 50.0, .albumPeak = 1e-7};
    t.artwork = "ab12";
    t.folder = "Jazz/Nights";
    t.fileName = "03 Say Hi.flac";
    // A double would round this to 9007199254740992, so any detour through floating point changes
    // the text.
    t.size = 9007199254740993;
    t.available = true;
    t.tagsIncomplete = true;
    t.metadataDamaged = true;
    t.favorite = true;
    t.addedAt = 1700000000;
    return t;
}

// A const at namespace scope is normally private to its source file; the extern declaration in the
// included header is what lets other tests link to it.
const std::string_view full_track_json =
    R"({"id":42,"title":"Say \"Hi\" \\ Ça\tva\n\u0001/","artist":"澄月 & Starloom",)"
    R"("artists":[{"id":7,"name":"澄月"},{"id":8,"name":"Starloom"}],"albumId":5,)"
    R"("album":"Nights","albumArtist":"澄月","trackNo":3,"discNo":1,"year":2021,)"
    R"("composer":"K. Lin","genres":["Jazz","Ambient"],"durationMs":245000,)"
    R"("format":{"codec":"flac","sampleRate":96000,"bitsPerSample":24,"channels":2,)"
    R"("totalSamples":9007199254740993,"md5":"0123456789abcdef0123456789abcdef"},)"
    R"("replayGain":{"trackGain":-6.5,"trackPeak":0.988,"albumGain":50.0,"albumPeak":1e-7},)"
    R"("artwork":"ab12","folder":"Jazz/Nights","fileName":"03 Say Hi.flac",)"
    R"("size":9007199254740993,"available":true,"tagsIncomplete":true,)"
    R"("metadataDamaged":true,"favorite":true,"addedAt":1700000000})";

Track minimal_track() {
    Track t;
    t.id = 1;
    t.title = "";
    t.artist = "";
    t.format.codec = "wav";
    // JSON has no NaN or infinity, so this gain and the peak below are both expected as null, just
    // like the two values left unset.
    t.replayGain.trackGain = std::numeric_limits<double>::quiet_NaN();
    t.replayGain.albumPeak = std::numeric_limits<double>::infinity();
    return t;
}

// Absent fields are written as null and empty lists as [], so the keys are the same as for a full
// track.
const std::string_view minimal_track_json =
    R"({"id":1,"title":"","artist":"","artists":[],"albumId":null,"album":null,)"
    R"("albumArtist":null,"trackNo":null,"discNo":null,"year":null,"composer":null,)"
    R"("genres":[],"durationMs":0,"format":{"codec":"wav","sampleRate":0,"bitsPerSample":0,)"
    R"("channels":0,"totalSamples":0,"md5":""},"replayGain":{"trackGain":null,)"
    R"("trackPeak":null,"albumGain":null,"albumPeak":null},"artwork":null,"folder":"",)"
    R"("fileName":"","size":0,"available":false,"tagsIncomplete":false,)"
    R"("metadataDamaged":false,"favorite":false,"addedAt":0})";

// Designated initialisers must follow the order in which Album declares its members, or this does
// not compile.
Album full_album() {
    return {.id = 5,
            .title = "Nights",
            .artist = ArtistRef{7, "澄月"},
            .year = 2021,
            .label = "ECM",
            .artwork = "ab12",
            .trackCount = 9,
            .durationMs = 2400000,
            .maxSampleRate = 96000,
            .maxBitsPerSample = 24,
            .addedAt = 1700000000};
}

const std::string_view full_album_json =
    R"({"id":5,"title":"Nights","artist":{"id":7,"name":"澄月"},"year":2021,"label":"ECM",)"
    R"("artwork":"ab12","trackCount":9,"durationMs":2400000,"maxSampleRate":96000,)"
    R"("maxBitsPerSample":24,"addedAt":1700000000})";

}  // namespace quillet::model::testing

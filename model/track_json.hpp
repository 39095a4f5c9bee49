/*
 * Declares, at compile time, how the track types map to JSON by specialising Record for each of
 * them. A specialisation pairs every key with a pointer to a member, and the member's type decides
 * the rest: an optional becomes nullable and is left out of the schema's required list, a nested
 * record becomes a reference. The same tuple feeds the writer and the schema, so the two can't
 * drift apart in their keys.
 */
#pragma once

// JSON form and component schemas of the track record and its parts.
//
// Every record of the server is written by one writer into a std::string: the WebSocket frame
// buffer and the HTTP response body are both strings, so `json::append_json` serves both sinks
// and they get the same bytes by construction.

#include "core/json/record.hpp"
#include "model/track.hpp"

namespace quillet::json {

template <>
struct Record<model::ArtistRef> {
    using T = model::ArtistRef;
    // Also the last part of the schema reference: Track's `artists` items point to
    // #/components/schemas/ArtistRef. Renaming it changes the published references.
    static constexpr std::string_view name = "ArtistRef";
    static constexpr std::string_view description = "Short artist reference.";
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("name", &T::name),
    };
};

template <>
struct Record<model::AudioFormat> {
    using T = model::AudioFormat;
    static constexpr std::string_view name = "AudioFormat";
    static constexpr std::string_view description =
        "Audio format of a track, read from STREAMINFO.";
    // The third argument only adds a description to the member's schema; a field without it gets
    // the bare type.
    static constexpr auto fields = std::tuple{
        field("codec", &T::codec, {.description = "`flac`, `alac`, `wav` or `aiff`."}),
        field("sampleRate", &T::sampleRate),
        field("bitsPerSample", &T::bitsPerSample),
        field("channels", &T::channels),
        field("totalSamples", &T::totalSamples),
        field("md5", &T::md5,
              {.description = "FLAC: STREAMINFO MD5 of the decoded PCM (hex). Other formats: a "
                              "content hash of the audio."}),
    };
};

template <>
struct Record<model::ReplayGain> {
    using T = model::ReplayGain;
    // Without a `description` constant the schema simply has no such key. As all members here are
    // optional, its schema has no required list either.
    static constexpr std::string_view name = "ReplayGain";
    static constexpr auto fields = std::tuple{
        field("trackGain", &T::trackGain),
        field("trackPeak", &T::trackPeak),
        field("albumGain", &T::albumGain),
        field("albumPeak", &T::albumPeak),
    };
};

template <>
struct Record<model::Track> {
    using T = model::Track;
    static constexpr std::string_view name = "Track";
    // A member added to Track reaches clients only once it is listed here. The tests compare the
    // written text and the schema exactly, so a new, renamed or reordered key has to be carried
    // over to their expected texts as well.
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("title", &T::title),
        field("artist", &T::artist,
              {.description = "Display string of the track artists, as tagged."}),
        field("artists", &T::artists),
        field("albumId", &T::albumId),
        field("album", &T::album),
        field("albumArtist", &T::albumArtist),
        field("trackNo", &T::trackNo),
        field("discNo", &T::discNo),
        field("year", &T::year),
        field("composer", &T::composer),
        field("genres", &T::genres),
        field("durationMs", &T::durationMs),
        field("format", &T::format),
        field("replayGain", &T::replayGain),
        field("artwork", &T::artwork,
              {.description = "Content hash of the artwork; fetch with `/api/artwork/{hash}`."}),
        field("folder", &T::folder, {.description = "Folder relative to the source root."}),
        field("fileName", &T::fileName),
        field("size", &T::size),
        field("available", &T::available,
              {.description = "False when the file is missing or its source is offline."}),
        field("tagsIncomplete", &T::tagsIncomplete,
              {.description = "Tags were missing and filled from folder or file names."}),
        field("metadataDamaged", &T::metadataDamaged,
              {.description = "The metadata blocks are broken (the stream is still playable)."}),
        field("favorite", &T::favorite),
        field("addedAt", &T::addedAt, {.description = "Unix seconds."}),
    };
};

}  // namespace quillet::json

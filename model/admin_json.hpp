/*
 * Maps each admin struct to its JSON keys, and from the same table to its published schema. A
 * Record specialisation holds the schema name, an optional description and a tuple that pairs keys
 * with member pointers. The writer follows the tuple order, and so does the "required" list of the
 * schema. A struct member that is not in the tuple compiles without complaint but does not appear
 * in the JSON, so both have to be changed together.
 */
#pragma once

// JSON form and component schemas of the admin status, scan reports and the album review list.

#include "core/json/record.hpp"
#include "model/admin.hpp"

namespace quillet::json {

// The keys are given as text, independent of the C++ names: renaming a struct member leaves the
// JSON alone, while changing a key changes what clients receive.
template <>
struct Record<model::LibraryHealth> {
    using T = model::LibraryHealth;
    // Other schemas refer to this one by that name, as in "#/components/schemas/LibraryHealth", so
    // renaming it changes those references too.
    static constexpr std::string_view name = "LibraryHealth";
    static constexpr std::string_view description =
        "Counts that show what in the library needs attention.";
    // Field descriptions go into the schema only and do not show up in the written data. None of
    // these members is optional, so all twelve are listed as required.
    static constexpr auto fields = std::tuple{
        field("tracks", &T::tracks),
        field("albums", &T::albums),
        field("artists", &T::artists),
        field("unavailableTracks", &T::unavailableTracks,
              {.description = "Tracks whose file is missing or whose folder is offline."}),
        field("tagsIncomplete", &T::tagsIncomplete,
              {.description = "Title, artist or album missing in the file."}),
        field("metadataDamaged", &T::metadataDamaged,
              {.description = "Files with an ID3 prefix or damaged metadata (cannot be edited "
                              "until repaired)."}),
        field("albumsWithoutCover", &T::albumsWithoutCover),
        field("albumsWithoutYear", &T::albumsWithoutYear),
        field("albumsWithoutLabel", &T::albumsWithoutLabel),
        field("tracksWithoutGenre", &T::tracksWithoutGenre),
        field("musicBytes", &T::musicBytes,
              {.description = "Total size of the music files in bytes."}),
        field("databaseBytes", &T::databaseBytes,
              {.description = "Size of the database file in bytes."}),
    };
};

// Progress is `done` out of `toRead`. As `toRead` is 0 during the walk, a client has to check for
// that before it divides.
template <>
struct Record<model::ScanProgress> {
    using T = model::ScanProgress;
    static constexpr std::string_view name = "ScanProgress";
    static constexpr std::string_view description = "A scan that is running now.";
    static constexpr auto fields = std::tuple{
        field("sourceId", &T::sourceId),
        field("startedAt", &T::startedAt, {.description = "Unix seconds."}),
        field("full", &T::full, {.description = "A full scan re-reads every file."}),
        field("toRead", &T::toRead,
              {.description = "Files that need reading (new or changed); 0 while the folder is "
                              "still being walked."}),
        field("done", &T::done),
    };
};

// The counts of one scan, without the time it ended; ScanSummary adds that around it.
template <>
struct Record<model::ScanReport> {
    using T = model::ScanReport;
    static constexpr std::string_view name = "ScanReport";
    static constexpr std::string_view description = "Summary of one finished scan.";
    static constexpr auto fields = std::tuple{
        field("sourceId", &T::sourceId),
        field("online", &T::online),
        field("filesSeen", &T::filesSeen),
        field("added", &T::added),
        field("updated", &T::updated),
        field("moved", &T::moved),
        field("missing", &T::missing,
              {.description = "Tracks of this source whose file is currently missing (kept, "
                              "marked unavailable)."}),
        field("failed", &T::failed),
        field("durationMs", &T::durationMs),
    };
};

// `report` stays a nested object instead of being flattened, so its schema is a reference to
// ScanReport.
template <>
struct Record<model::ScanSummary> {
    using T = model::ScanSummary;
    static constexpr std::string_view name = "ScanSummary";
    static constexpr std::string_view description =
        "The result of the last finished scan of one music folder.";
    static constexpr auto fields = std::tuple{
        field("report", &T::report),
        field("finishedAt", &T::finishedAt, {.description = "Unix seconds."}),
        field("full", &T::full),
    };
};

// Has no description of its own, and its schema then carries no "description" member.
template <>
struct Record<model::AdminStatus> {
    using T = model::AdminStatus;
    static constexpr std::string_view name = "AdminStatus";
    // `scan` is the one optional member: it is left out of "required" and published as either a
    // ScanProgress or null. Its description is placed beside the reference, inside that first
    // alternative.
    static constexpr auto fields = std::tuple{
        field("health", &T::health),
        field("scan", &T::scan, {.description = "Present while a scan runs."}),
        field("lastScans", &T::lastScans),
        field("uptimeSecs", &T::uptimeSecs, {.description = "Seconds since the server started."}),
        field("acoustidKeySet", &T::acoustidKeySet),
    };
};

template <>
struct Record<model::AlbumReviewRow> {
    using T = model::AlbumReviewRow;
    static constexpr std::string_view name = "AlbumReviewRow";
    static constexpr std::string_view description = "One album in the review list.";
    // artist, year, label and artwork are optional in the struct, which makes their schema types
    // nullable, for example ["string", "null"]. They are missing from "required" although the
    // writer puts them out as null.
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("title", &T::title),
        field("artist", &T::artist),
        field("year", &T::year),
        field("label", &T::label),
        field("artwork", &T::artwork),
        field("trackCount", &T::trackCount),
        field("folder", &T::folder),
        field("tracksWithoutGenre", &T::tracksWithoutGenre),
        field("tagsIncomplete", &T::tagsIncomplete),
        field("metadataDamaged", &T::metadataDamaged),
        field("unavailable", &T::unavailable),
        field("quality", &T::quality,
              {.description = "Quality of the best track, e.g. \"24/96\"."}),
    };
};

template <>
struct Record<model::AlbumReviewPage> {
    using T = model::AlbumReviewPage;
    static constexpr std::string_view name = "AlbumReviewPage";
    // `total` is written as it was set and not derived from `items`, so a page can report 7 albums
    // while holding two.
    static constexpr auto fields = std::tuple{field("total", &T::total), field("items", &T::items)};
};

template <>
struct Record<model::RescanResult> {
    using T = model::RescanResult;
    static constexpr std::string_view name = "RescanResult";
    // `started` is written in both cases; a refused start reads {"started":false}, not an empty
    // object.
    static constexpr auto fields = std::tuple{field("started", &T::started)};
};

}  // namespace quillet::json

/*
 * Plain data carriers without behaviour, filled by their users and turned into JSON through the
 * Record specialisations in model/admin_json.hpp. AdminStatus gathers the health counts, a running
 * scan and finished scans, while AlbumReviewPage wraps the review rows. Numbers and flags start at
 * zero or false, so a default-constructed record can be written as it is.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Admin status, scan reports and the album review list.
namespace quillet::model {

// All members have the same type, so where the struct is filled by position a changed order swaps
// counts without a compile error.
struct LibraryHealth {
    std::int64_t tracks = 0;
    std::int64_t albums = 0;
    std::int64_t artists = 0;
    std::int64_t unavailableTracks = 0;
    std::int64_t tagsIncomplete = 0;
    std::int64_t metadataDamaged = 0;
    std::int64_t albumsWithoutCover = 0;
    std::int64_t albumsWithoutYear = 0;
    std::int64_t albumsWithoutLabel = 0;
    std::int64_t tracksWithoutGenre = 0;
    std::int64_t musicBytes = 0;
    std::int64_t databaseBytes = 0;
};

struct ScanProgress {
    std::int64_t sourceId = 0;
    std::int64_t startedAt = 0;
    bool full = false;
    std::int64_t toRead = 0;
    std::int64_t done = 0;
};

struct ScanReport {
    std::int64_t sourceId = 0;
    bool online = false;
    std::int64_t filesSeen = 0;
    std::int64_t added = 0;
    std::int64_t updated = 0;
    std::int64_t moved = 0;
    std::int64_t missing = 0;
    std::int64_t failed = 0;
    std::int64_t durationMs = 0;
};

struct ScanSummary {
    ScanReport report;
    std::int64_t finishedAt = 0;
    bool full = false;
};

struct AdminStatus {
    LibraryHealth health;
    // Empty when no scan is running; it is then written as null, not left out.
    std::optional<ScanProgress> scan;
    std::vector<ScanSummary> lastScans;
    std::int64_t uptimeSecs = 0;
    bool acoustidKeySet = false;
};

struct AlbumReviewRow {
    std::int64_t id = 0;
    std::string title;
    // The optional members tell "not known" from an empty text or a zero: empty ones are written
    // as null.
    std::optional<std::string> artist;
    std::optional<std::int64_t> year;
    std::optional<std::string> label;
    std::optional<std::string> artwork;
    std::int64_t trackCount = 0;
    std::string folder;
    std::int64_t tracksWithoutGenre = 0;
    std::int64_t tagsIncomplete = 0;
    std::int64_t metadataDamaged = 0;
    std::int64_t unavailable = 0;
    std::string quality;
};

struct AlbumReviewPage {
    std::int64_t total = 0;
    std::vector<AlbumReviewRow> items;
};

struct RescanResult {
    bool started = false;
};

}  // namespace quillet::model

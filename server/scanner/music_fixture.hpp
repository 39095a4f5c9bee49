#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/library.hpp"

// Test support: music folders of real FLAC files (made with sox, flac and metaflac) and a real
// catalogue to scan them into.
namespace quillet::scanner::testing {

using Tags = std::vector<std::pair<std::string, std::string>>;

// Writes a FLAC file at `path` (making its folders) with the given tags. Files of one `tone`
// carry the same audio, and so the same audio identity; different tones differ. Files come from
// a few encoded templates copied and tagged with metaflac, which keeps their padding, so a later
// tag change of the same length keeps the file's size. The file's time is set a minute back,
// so that scans see it as settled.
void write_flac(const std::filesystem::path& path, const Tags& tags = {}, int tone = 0);

// Writes `count` FLAC files `folder`/slow/0000.flac, ... that are slow to read and then fail: a
// valid head, then frame headers numbered 0 every 64 bytes for 1 MiB, each of which the
// first-frame search must check against the next 64 KiB (a fraction of a second per file). They
// are hard links of one file: 3000 of them are minutes of scanning on any machine, at little
// cost. A scan never stores a row for them.
void write_slow_music(const std::filesystem::path& folder, int count);

// Embeds the picture file as the front cover.
void embed_picture(const std::filesystem::path& flac, const std::filesystem::path& picture);

// Changes tags in place with metaflac (keeping the file's size when the padding allows).
void retag(const std::filesystem::path& flac, const Tags& tags);

// Sets the modification time to whole seconds since 1970.
void set_mtime(const std::filesystem::path& path, std::int64_t seconds);
std::int64_t mtime_of(const std::filesystem::path& path);

// Every row of a query, each column as text ("NULL" for null, integers in decimal).
using Rows = std::vector<std::vector<std::string>>;
Rows query(catalogue::Library& library, const std::string& sql);
// The single integer a query yields.
std::int64_t query_integer(catalogue::Library& library, const std::string& sql);

// A catalogue in a temporary folder with one source: the folder "music" beside it.
struct MusicLibrary {
    catalogue::testing::OpenCatalogue catalogue;
    std::filesystem::path music = make_folder(catalogue.folder.path() / "music");
    std::int64_t source = add(*catalogue.library, music);

    catalogue::Library& library() { return *catalogue.library; }
    // Scans the source, failing the test with the catalogue's error.
    model::ScanReport scan(bool full = false);
    // The id of the track row at that path of the source, or 0.
    std::int64_t track_id(const std::string& rel_path);
    bool available(const std::string& rel_path);

    static std::filesystem::path make_folder(const std::filesystem::path& path);
    static std::int64_t add(catalogue::Library& library, const std::filesystem::path& folder);
};

}  // namespace quillet::scanner::testing

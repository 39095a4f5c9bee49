#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/catalogue/library.hpp"

// Rows are written with designated initialisers naming only the fields a test cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Test and benchmark support: temporary folders and catalogue rows written the way the scanner
// writes them.
namespace quillet::catalogue::testing {

// A fresh folder under the test temporary folder, removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Writes zeros over the first `part` of the first page of `object` (a table or an index) in the
// catalogue file at `catalogue`, as a failing disk or a bad copy can. Pages still in the
// write-ahead log are read from there: checkpoint first when a server has the file open.
void zero_page(const std::filesystem::path& catalogue, const std::string& object,
               double part = 1.0);

struct AlbumRow {
    std::string title;
    std::optional<std::int64_t> artist;
    std::optional<std::int64_t> year;
    std::optional<std::string> label;
    std::optional<std::string> artwork;
    std::int64_t added_at = 1000;
};

struct TrackRow {
    std::int64_t source = 0;
    std::string folder;  // relative to the source root, "/"-separated
    std::string file_name = "track.flac";
    std::string title = "Title";
    std::string artist_display = "Artist";
    std::optional<std::int64_t> album;
    std::vector<std::int64_t> artists;    // role artist, in order
    std::vector<std::int64_t> composers;  // role composer
    std::vector<std::int64_t> genres;
    std::optional<std::string> composer;
    std::optional<std::int64_t> track_no;
    std::optional<std::int64_t> disc_no;
    std::optional<std::int64_t> year;
    std::int64_t duration_ms = 180000;
    std::int64_t sample_rate = 44100;
    std::int64_t bits = 16;
    std::optional<std::string> artwork;
    std::optional<double> track_gain;
    bool available = true;
    bool tags_incomplete = false;
    std::int64_t added_at = 1000;
    std::int64_t size = 1234;
    std::string format = "flac";
    std::string md5 = "00112233445566778899aabbccddeeff";  // the audio identity
    std::int64_t total_samples = 1000;
    bool metadata_damaged = false;
};

// Writes rows straight into a catalogue through the writer connection.
class CatalogueWriter {
  public:
    explicit CatalogueWriter(Library& library) : library_(library) {}

    std::int64_t source(const std::string& root, bool online = true);
    std::int64_t artist(const std::string& name, std::optional<std::string> sort_name = {});
    std::int64_t album(const AlbumRow& row);
    std::int64_t genre(const std::string& name);
    std::int64_t track(const TrackRow& row);
    void favorite(std::int64_t track_id);
    void play(std::int64_t track_id, std::int64_t played_at, double completion);
    // Runs statements on the writer, failing the test on error.
    void exec(const std::string& sql);

  private:
    std::int64_t insert(sqlite::Database& db, const std::string& sql, const auto&... values);
    Library& library_;
    int albums_ = 0;
};

// The titles (or names) of records, in order, for comparing lists in tests.
template <class Items>
std::vector<std::string> names_of(const Items& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        if constexpr (requires { item.title; }) {
            out.push_back(item.title);
        } else {
            out.push_back(item.name);
        }
    }
    return out;
}

// Opens the catalogue of `data_folder`, throwing on failure.
std::shared_ptr<Library> open_library(const std::filesystem::path& data_folder);

// A catalogue in a fresh temporary folder, with a writer for its rows.
struct OpenCatalogue {
    TempFolder folder;
    std::shared_ptr<Library> library = open_library(folder.path() / "data");
    CatalogueWriter write{*library};
};

}  // namespace quillet::catalogue::testing

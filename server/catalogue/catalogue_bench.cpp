// Query times over a synthetic catalogue of 100,000 tracks, 10,000 albums and 5,000 artists; every
// 20th track is a second copy of the audio of the track before it.
// Each benchmark runs one call per repetition; p50 and p99 are over the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue {
namespace {

constexpr int kArtists = 5'000;
constexpr int kAlbums = 10'000;
// Track ids run on from album to album, so 10,000 albums of 10 give ids 1 to 100,000.
constexpr int kTracksPerAlbum = 10;
constexpr int kGenres = 40;

// Lower-case ASCII only, since phrase() capitalises by arithmetic on the first letter. The search
// benchmarks rely on these words: "ov" occurs only in "love", and "river" is a word of its own.
constexpr std::array<std::string_view, 24> kWords = {
    "love", "night",  "blue",  "river", "song",   "light", "dance", "heart",
    "rain", "fire",   "dream", "road",  "stone",  "moon",  "sky",   "home",
    "gold", "winter", "ocean", "city",  "shadow", "ghost", "dawn",  "echo"};

// Turns a failed result into an exception, so that filling stops at the first error instead of
// leaving a smaller catalogue to be measured.
void check(const db::Result<void>& result) {
    if (!result) throw std::runtime_error(result.error().message);
}

template <class... Args>
void insert(sqlite::Database& db, std::string_view sql, const Args&... args) {
    // fill() repeats a few SQL texts for hundreds of thousands of rows, so the statement is taken
    // from the connection's cache rather than prepared for each row.
    auto statement = db.cached(sql);
    if (!statement) throw std::runtime_error(statement.error().message);
    check((*statement)->bind_all(args...));
    check((*statement)->run());
}

// Writes the product in decimal and pads it on the right with zeros to 32 characters: 1 gives
// 2654435761 and 22 zeros. Because of that padding n and 10n give the same text, so values stay
// distinct only while multiples of ten are left out, as fill() does for album artwork.
std::string fmt_hash(std::int64_t n) {
    std::string hex = std::to_string(n * 2654435761LL);
    hex.resize(32, '0');
    return hex;
}

// 32 hex digits, distinct for every n.
std::string audio_hash(std::int64_t n) {
    std::string hex(32, '0');
    // Fills in digits from the right, lowest first: 255 becomes 30 zeros and "ff". An int64 needs
    // at most 16 digits, so the loop cannot run past the front of the string; 0 leaves all zeros.
    for (auto digit = hex.rbegin(); n > 0; ++digit, n /= 16)
        *digit = "0123456789abcdef"[n % 16];
    return hex;
}

// Joins words drawn at random with single spaces, as in "Love river". The generator is passed by
// reference and advances with every word, so adding or reordering calls changes all the data made
// afterwards. At least one word is needed, because the first character is changed without a check.
std::string phrase(std::mt19937& random, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i > 0) text += ' ';
        text += kWords[random() % kWords.size()];
    }
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// Fills an empty catalogue in one transaction, writing sources, genres, artists and albums before
// the tracks that refer to them by id. The fixed seed makes the random draws repeat from run to
// run, so timings are taken over the same data. An error throws before the commit.
void fill(Library& library) {
    std::mt19937 random(42);
    auto db = library.pool().write();
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) throw std::runtime_error(transaction.error().message);
    // The tracks below name source 1 outright, which relies on this being the first source in the
    // table.
    insert(*db, "INSERT INTO sources (name, root) VALUES ('music', '/music')");
    for (int g = 1; g <= kGenres; ++g) {
        insert(*db, "INSERT INTO genres (id, name) VALUES (?, ?)", g, "Genre " + std::to_string(g));
    }
    for (int a = 1; a <= kArtists; ++a) {
        // The number keeps names distinct, since two words out of 24 repeat often among 5,000
        // artists.
        const std::string name = phrase(random, 2) + " " + std::to_string(a);
        insert(*db, "INSERT INTO artists (id, name, sort_name) VALUES (?, ?, ?)", a, name,
               a % 3 == 0 ? std::optional<std::string>("The " + name) : std::nullopt);
    }
    const std::array<std::int64_t, 5> rates = {44100, 48000, 88200, 96000, 192000};
    std::int64_t track = 0;
    for (int al = 1; al <= kAlbums; ++al) {
        // Deals albums out in turn, two to an artist: albums 1 and 5001 both go to artist 1.
        const int artist = (al - 1) % kArtists + 1;
        const std::string title = phrase(random, 3);
        // Years run from 1960 to 2019 and labels repeat every 200 albums, so both have many albums
        // per value. Every tenth album has no artwork.
        insert(*db,
               "INSERT INTO albums (id, group_key, title, album_artist_id, year, label, "
               "artwork_hash, added_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               al, "album-" + std::to_string(al), title, artist, 1960 + al % 60,
               "Label " + std::to_string(al % 200),
               al % 10 ? std::optional<std::string>(fmt_hash(al)) : std::nullopt,
               1'600'000'000 + al);
        const std::int64_t rate = rates[random() % rates.size()];
        // Rate and bit depth are chosen once per album, so all its tracks share one format: 16
        // bits at 44100 and 24 at the other rates.
        const std::int64_t bits = rate == 44100 ? 16 : 24;
        const int genre = static_cast<int>(random() % kGenres) + 1;
        for (int n = 1; n <= kTracksPerAlbum; ++n) {
            ++track;
            const std::string track_title = phrase(random, 2 + static_cast<int>(random() % 3));
            const std::string folder = "Genre " + std::to_string(genre) + "/Artist " +
                                       std::to_string(artist) + "/" + title;
            // Track 20 is given the hash of track 19, and both lie in album 2, so each pair of
            // copies falls within one album. Every 50th track is marked unavailable.
            insert(*db,
                   "INSERT INTO tracks (id, source_id, rel_path, folder, file_name, size, mtime, "
                   "title, artist_display, track_no, disc_no, duration_ms, sample_rate, bits, "
                   "channels, total_samples, flac_md5, stream_info, audio_offset, album_id, "
                   "available, added_at) VALUES (?, 1, ?, ?, ?, 30000000, 1, ?, ?, ?, 1, 240000, "
                   "?, ?, 2, 10000000, ?, zeroblob(34), 8192, ?, ?, ?)",
                   track, folder + "/" + std::to_string(n) + ".flac", folder,
                   std::to_string(n) + ".flac", track_title, "Artist " + std::to_string(artist), n,
                   rate, bits, audio_hash(track % 20 ? track : track - 1), al, track % 50 ? 1 : 0,
                   1'600'000'000 + track);
            insert(*db, "INSERT INTO track_artists VALUES (?, ?, 'artist', 0)", track, artist);
            // Every seventh track gets a second artist 18 places further on, wrapping at the end:
            // 4990 leads to 8. The shift keeps it different from the first artist.
            if (track % 7 == 0) {
                insert(*db, "INSERT INTO track_artists VALUES (?, ?, 'artist', 1)", track,
                       (artist + 17) % kArtists + 1);
            }
            insert(*db, "INSERT INTO track_genres VALUES (?, ?)", track, genre);
            // The second genre is the next one, with 40 wrapping to 1, so a track is never given
            // the same genre twice.
            if (track % 3 == 0) {
                insert(*db, "INSERT INTO track_genres VALUES (?, ?)", track, genre % kGenres + 1);
            }
            // The search row takes the track's id as its rowid, which ties a match back to its
            // track.
            insert(*db,
                   "INSERT INTO tracks_fts (rowid, title, artist, album, composer) "
                   "VALUES (?, ?, ?, ?, NULL)",
                   track, track_title, "Artist " + std::to_string(artist), title);
        }
    }
    check(transaction->commit());
    // Gathers statistics once all rows are in, so that the query planner sees the final table
    // sizes.
    check(db->exec("ANALYZE"));
}

// The catalogue is made once per run in a temporary folder, or kept and reused in the folder
// QUILLET_BENCH_CATALOGUE names (handy for looking at query plans with the sqlite3 shell). A kept
// catalogue is never changed: remove it after a change to fill().
Library& catalogue() {
    // Declared before the library so that it is destroyed after it: the catalogue is closed before
    // its folder is removed.
    static testing::TempFolder temporary;
    static std::shared_ptr<Library> library = [] {
        const char* kept = std::getenv("QUILLET_BENCH_CATALOGUE");
        const std::filesystem::path folder = kept ? kept : temporary.path() / "data";
        // Must be tested before opening, which creates the catalogue; tested afterwards, the file
        // would exist and fill() would be skipped.
        const bool fresh = !std::filesystem::exists(folder / "library.db");
        auto opened = testing::open_library(folder);
        if (fresh) fill(*opened);
        return opened;
    }();
    return *library;
}

// Sorts a copy and rounds to the nearest rank without interpolating. For 100 values p50 takes
// index 50 and p99 takes index 98, as 0.99 * 99 + 0.5 is 98.51. There must be at least one value,
// since size() - 1 would wrap on an empty list.
double percentile(const std::vector<double>& values, double p) {
    std::vector<double> sorted = values;
    std::ranges::sort(sorted);
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[index];
}

template <class Call>
void run(benchmark::State& state, Call call) {
    // Fetched before the timed loop, so the first benchmark to run does not count the building of
    // the catalogue.
    Library& library = catalogue();
    for (auto _ : state) {
        auto result = call(library);
        if (!result) state.SkipWithError(result.error().message.c_str());
        benchmark::DoNotOptimize(result);
    }
}

void AlbumsPageOf100(benchmark::State& state) {
    run(state, [](Library& l) { return l.albums({.limit = 100}); });
}
void TracksPageOf1000(benchmark::State& state) {
    run(state, [](Library& l) { return l.tracks({.limit = 1000}); });
}
void ArtistList(benchmark::State& state) {
    run(state, [](Library& l) { return l.artists({}); });
}
void Facets(benchmark::State& state) {
    run(state, [](Library& l) { return l.facets(); });
}
void SearchTwoCharacters(benchmark::State& state) {
    run(state, [](Library& l) { return l.search("ov", 50); });
}
void SearchThreeOrMoreCharacters(benchmark::State& state) {
    run(state, [](Library& l) { return l.search("river", 50); });
}

void DuplicateReport(benchmark::State& state) {
    run(state, [](Library& l) { return l.duplicate_albums(); });
}
void DuplicateFiles(benchmark::State& state) {
    run(state, [](Library& l) { return l.duplicate_files(); });
}
void LibraryHealth(benchmark::State& state) {
    run(state, [](Library& l) { return l.library_health(); });
}
void ReviewAnyIssuePageOf100(benchmark::State& state) {
    run(state, [](Library& l) { return l.review_albums("any", "", 0, 100); });
}
void ReviewSearchPageOf100(benchmark::State& state) {
    run(state, [](Library& l) { return l.review_albums("", "river", 0, 100); });
}

// One iteration per repetition makes each value handed to the statistics the time of a single
// call. With more iterations each value would be a mean, and p99 would hide slow calls.
void Percentiles(benchmark::internal::Benchmark* b) {
    b->Iterations(1)
        ->Repetitions(100)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.5); })
        ->ComputeStatistics("p99",
                            [](const std::vector<double>& v) { return percentile(v, 0.99); });
}

BENCHMARK(AlbumsPageOf100)->Apply(Percentiles);
BENCHMARK(TracksPageOf1000)->Apply(Percentiles);
BENCHMARK(ArtistList)->Apply(Percentiles);
BENCHMARK(Facets)->Apply(Percentiles);
BENCHMARK(SearchTwoCharacters)->Apply(Percentiles);
BENCHMARK(SearchThreeOrMoreCharacters)->Apply(Percentiles);
BENCHMARK(DuplicateReport)->Apply(Percentiles);
BENCHMARK(DuplicateFiles)->Apply(Percentiles);
BENCHMARK(LibraryHealth)->Apply(Percentiles);
BENCHMARK(ReviewAnyIssuePageOf100)->Apply(Percentiles);
BENCHMARK(ReviewSearchPageOf100)->Apply(Percentiles);

}  // namespace
}  // namespace quillet::catalogue

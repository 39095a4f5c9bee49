// Recommendation times over a synthetic catalogue of 100,000 tracks (10,000 albums, 2,000
// artists, 40 genres) with 20,000 plays in listening sessions over the past year, favourites and
// album credits. Each benchmark runs one call per repetition; p50 and p99 are over the
// repetitions.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/album_json.hpp"
#include "model/credits.hpp"
#include "model/feed_json.hpp"
#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/recommendation_rows.hpp"
#include "server/recommendations/album_model.hpp"
#include "server/recommendations/feed_page.hpp"
#include "server/recommendations/radio.hpp"
#include "server/recommendations/recommendation_sections.hpp"
#include "server/recommendations/similar_albums.hpp"
#include "server/recommendations/track_stats.hpp"

namespace quillet::recommendations {
namespace {

// At these sizes each artist has five albums and each of the 150 label names 66 or 67.
constexpr int kArtists = 2'000;
constexpr int kAlbums = 10'000;
constexpr int kTracksPerAlbum = 10;
constexpr int kGenres = 40;
constexpr int kPlays = 20'000;
// A fixed instant instead of the clock, so ages and recency come out the same on each run, also
// over a kept catalogue.
constexpr std::int64_t kNow = 1'700'000'000;

// Turns a failed result into an exception, so that filling stops at the first failed statement.
void check(const sqlite::Result<void>& result) {
    if (!result) throw std::runtime_error(result.error().message);
}

// Runs one statement with its arguments bound in order. The statement is looked up by its SQL
// text, so a loop repeating the same text does not prepare it again for each row.
template <class... Args>
void insert(sqlite::Database& db, std::string_view sql, const Args&... args) {
    auto statement = db.cached(sql);
    if (!statement) throw std::runtime_error(statement.error().message);
    (*statement)->reset();
    // Binding comes after the reset above: SQLite refuses new values on a statement that has run
    // and was not reset.
    check((*statement)->bind_all(args...));
    check((*statement)->run());
}

// One producer known by name only and one player who also has an mbid. As fill() calls this for
// multiples of four, album % 300 takes 75 values and artist % 500 takes 125, so about 33 credited
// albums share a producer and 20 share a player.
std::string credits_of(int album, int artist) {
    model::AlbumCredits credits;
    credits.albumId = album;
    credits.releaseId = "r";
    credits.album = {
        {.role = "producer", .names = {{.name = "Producer " + std::to_string(album % 300)}}},
        {.role = "performer",
         .names = {{.name = "Player", .mbid = "mb-" + std::to_string(artist % 500)}}}};
    return credits.serialize();
}

// Writes parents before the rows that name their ids: source, genres, artists, albums, tracks,
// then plays and favourites. Ids are given explicitly, because the play history below works out
// track ids from album numbers.
void fill(catalogue::Library& library) {
    // The fixed seed makes the draws repeat from run to run. A draw added or moved here changes
    // all the data drawn after it.
    std::mt19937 random(7);
    auto db = library.pool().write();
    // One transaction for all the rows; with a commit per insert SQLite would take far longer to
    // fill the catalogue.
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) throw std::runtime_error(transaction.error().message);
    insert(*db, "INSERT INTO sources (name, root) VALUES ('music', '/music')");
    for (int g = 1; g <= kGenres; ++g)
        insert(*db, "INSERT INTO genres (id, name) VALUES (?, ?)", g, "Genre " + std::to_string(g));
    for (int a = 1; a <= kArtists; ++a)
        insert(*db, "INSERT INTO artists (id, name) VALUES (?, ?)", a,
               "Artist " + std::to_string(a));
    std::int64_t track = 0;
    for (int al = 1; al <= kAlbums; ++al) {
        // Deals the albums out in turn: artist 1 gets albums 1, 2001, 4001, 6001 and 8001.
        const int artist = (al - 1) % kArtists + 1;
        // Years run from 1960 to 2023, and the added dates lie within the three years before kNow.
        insert(*db,
               "INSERT INTO albums (id, group_key, title, album_artist_id, year, label, added_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               al, "album-" + std::to_string(al), "Album " + std::to_string(al), artist,
               1960 + static_cast<int>(random() % 64), "Label " + std::to_string(al % 150),
               kNow - static_cast<std::int64_t>(random() % (3 * 365 * 86400)));
        if (al % 4 == 0) {
            insert(*db,
                   "INSERT INTO album_credits (album_id, release_id, fetched_at, data) VALUES "
                   "(?, 'r', 0, ?)",
                   al, credits_of(al, artist));
        }
        // The album's tracks share this genre. Tracks whose id is a multiple of three, three or
        // four per album, also get the next one, and genre 40 wraps round to 1, so the two always
        // differ.
        const int genre = static_cast<int>(random() % kGenres) + 1;
        for (int n = 1; n <= kTracksPerAlbum; ++n) {
            ++track;
            // Tracks 3, 6 and 9 of an album name another artist, for example 9 on an album of
            // artist 1. Durations run from 45 s to just under 345 s, and every fifth album is
            // 24-bit. Path and checksum come from the track number, so no two tracks share them.
            insert(*db,
                   "INSERT INTO tracks (id, source_id, rel_path, folder, file_name, size, mtime, "
                   "title, artist_display, track_no, disc_no, duration_ms, sample_rate, bits, "
                   "channels, total_samples, flac_md5, stream_info, audio_offset, album_id, "
                   "available, added_at) VALUES (?, 1, ?, 'f', 'n.flac', 30000000, 1, ?, ?, ?, 1, "
                   "?, 44100, ?, 2, 10000000, ?, zeroblob(34), 8192, ?, 1, 0)",
                   track, "f/" + std::to_string(track) + ".flac", "Track " + std::to_string(track),
                   "Artist " + std::to_string(n % 3 ? artist : (artist + 7) % kArtists + 1), n,
                   static_cast<std::int64_t>(45000 + random() % 300000), al % 5 ? 16 : 24,
                   std::to_string(track), al);
            insert(*db, "INSERT INTO track_genres VALUES (?, ?)", track, genre);
            if (track % 3 == 0)
                insert(*db, "INSERT INTO track_genres VALUES (?, ?)", track, genre % kGenres + 1);
        }
    }
    // Sessions of a few albums each, a few hours apart, mostly drawn from 800 favourite albums.
    std::int64_t at = kNow - 365 * 86400;
    // A session averages 20 plays and, with the gap before it, about 24,800 s, so 20,000 plays
    // cover about 287 of the 365 days and are expected to end before kNow.
    int plays = 0;
    while (plays < kPlays) {
        at += 3 * 3600 + static_cast<std::int64_t>(random() % 20000);
        const int albums_in_session = 1 + static_cast<int>(random() % 3);
        for (int s = 0; s < albums_in_session && plays < kPlays; ++s) {
            // Three draws in four come from albums 1 to 800, the fourth from the whole catalogue,
            // so some albums gather many plays and most get few or none.
            const int album = random() % 4 ? static_cast<int>(random() % 800) + 1
                                           : static_cast<int>(random() % kAlbums) + 1;
            for (int n = 0; n < kTracksPerAlbum && plays < kPlays; ++n, ++plays) {
                at += 200;
                // About one play in ten breaks off at a tenth of the track, so the history holds
                // skipped tracks besides full plays.
                const double completion = random() % 10 == 0 ? 0.1 : 1.0;
                // The track id follows from the numbering above: the first track of album 3 is 2 *
                // 10 + 0 + 1 = 21.
                insert(*db,
                       "INSERT INTO play_history (track_id, zone_id, played_at, completion) "
                       "VALUES (?, 'z', ?, ?)",
                       (album - 1) * kTracksPerAlbum + n + 1, at, completion);
            }
        }
    }
    // The playlist is looked up, not made, here: without one of kind 'favorites' the SELECT gives
    // no row and nothing is inserted. Each row has its own position, even when a track is drawn
    // twice.
    for (int f = 0; f < 300; ++f) {
        insert(*db,
               "INSERT INTO playlist_items (playlist_id, position, track_id) SELECT id, ?, ? FROM "
               "playlists WHERE kind = 'favorites' ORDER BY id LIMIT 1",
               f, static_cast<std::int64_t>(random() % (kAlbums * kTracksPerAlbum)) + 1);
    }
    check(transaction->commit());
    // Gathers the statistics SQLite's planner chooses indexes by. It comes last so that they
    // describe the full tables.
    check(db->exec("ANALYZE"));
}

// The allocator keeps freed memory as quillet-server sets it up (server_main.cpp), so that the
// figures are the server's.
const bool memory_kept = [] {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The constant exists for its initialiser, which sets the thresholds to 32 MiB and 64 MiB
    // before the benchmarks start.
    return true;
}();

// Made once per run in a temporary folder, or kept and reused in the folder
// QUILLET_BENCH_CATALOGUE names (for looking at query plans with the sqlite3 shell).
catalogue::Library& catalogue() {
    // Declared before the library, so it is destroyed after it: the database is closed while its
    // folder still exists.
    static catalogue::testing::TempFolder temporary;
    static std::shared_ptr<catalogue::Library> library = [] {
        const char* kept = std::getenv("QUILLET_BENCH_CATALOGUE");
        const std::filesystem::path folder = kept ? kept : temporary.path() / "data";
        // Looked up before opening, since opening may create the file. A folder that already has a
        // database is used as it is, so a changed constant or fill() takes effect there only once
        // the old file is deleted.
        const bool fresh = !std::filesystem::exists(folder / "library.db");
        auto opened = catalogue::testing::open_library(folder);
        if (fresh) fill(*opened);
        return opened;
    }();
    return *library;
}

// The value at the nearest rank, for a list that must not be empty. With 30 repetitions p50 takes
// index 0.5 * 29 + 0.5 = 15, the sixteenth smallest, and p99 takes index 29, the slowest.
double percentile(const std::vector<double>& values, double p) {
    std::vector<double> sorted = values;
    std::ranges::sort(sorted);
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5)];
}

// Times `call` over the shared catalogue. The catalogue is fetched before the loop, so building it
// in the first benchmark is not timed. An error marks the benchmark as failed instead of passing
// as a fast call.
template <class Call>
void run(benchmark::State& state, Call call) {
    catalogue::Library& library = catalogue();
    for (auto _ : state) {
        auto result = call(library);
        if (!result) state.SkipWithError(result.error().message.c_str());
        benchmark::DoNotOptimize(result);
    }
}

void ModelBuild(benchmark::State& state) {
    run(state, [](catalogue::Library& l) { return build_model(l, kNow); });
}
// The model's two halves: the catalogue's statements, and the arithmetic over their rows.
void ModelRowsRead(benchmark::State& state) {
    run(state, [](catalogue::Library& l) { return catalogue::read_model_rows(l); });
}
void ModelFromRows(benchmark::State& state) {
    // Read outside the loop, so that only the arithmetic is timed.
    const auto rows = catalogue::read_model_rows(catalogue());
    for (auto _ : state)
        benchmark::DoNotOptimize(model_from_rows(*rows, kNow));
}
void PlayStatRowsRead(benchmark::State& state) {
    run(state, [](catalogue::Library& l) { return catalogue::read_play_stat_rows(l); });
}
void PlayStatistics(benchmark::State& state) {
    run(state, [](catalogue::Library& l) { return track_stats(l, kNow); });
}
void FeedPage(benchmark::State& state) {
    run(state, [](catalogue::Library& l) { return feed_page(l, "en", 0, kNow); });
}
// Album 17 shares its artist with 2017, 4017, 6017 and 8017. Not being a multiple of four, it has
// no credits, so the shared-credits term adds nothing to these scores.
void SimilarAlbums(benchmark::State& state) {
    run(state, [](catalogue::Library& l) { return similar_albums(l, 17, 12, kNow); });
}
void RadioPicks(benchmark::State& state) {
    // A zone's autoplay: the current track and four before it, the queue excluded.
    const std::vector<std::int64_t> seeds = {125, 124, 123, 122, 121};
    // Tracks 121 to 125 are the first five of album 13.
    const std::set<std::int64_t> queued(seeds.begin(), seeds.end());
    run(state, [&](catalogue::Library& l) { return radio_tracks(l, seeds, queued, 10, kNow); });
}

// With QUILLET_BENCH_REPLIES set to a file name, one more benchmark writes every reply of the
// recommendations over the catalogue (feed pages, recommendation rows, similar albums, radio
// picks) and the play statistics to that file: the files of two builds must be equal byte for
// byte when a change only makes the recommendations faster.
template <class Value>
void write_json(std::ofstream& out, std::string_view name, const Value& value) {
    // One line per value with its name in front, so a comparison of two files shows which request
    // changed.
    std::string body;
    json::append_json(body, value);
    out << name << ' ' << body << '\n';
}

template <class Reply>
void write_reply(std::ofstream& out, std::string_view name, const Reply& reply) {
    // An error is written as a line too, so a reply that fails in one build and succeeds in
    // another shows up as a difference.
    if (!reply) {
        out << name << " error " << reply.error().message << '\n';
        return;
    }
    write_json(out, name, *reply);
}

void Replies(benchmark::State& state) {
    catalogue::Library& library = catalogue();
    // The variable is set here, as this benchmark is registered only when it is. An earlier file
    // is overwritten.
    std::ofstream out(std::getenv("QUILLET_BENCH_REPLIES"), std::ios::trunc);
    // Seventeen significant digits tell any two different doubles apart; the default six would
    // hide small changes.
    out.precision(17);
    for (auto _ : state) {
        // The second instant is 3 days and 7,000 s later, so the replies are also compared after
        // ages and dates have moved on.
        for (const std::int64_t now : {kNow, kNow + 3 * 86400 + 7000}) {
            const auto stats = track_stats(library, now);
            if (!stats) throw std::runtime_error(stats.error().message);
            for (const auto& s : *stats) {
                // A missing album or last play is written as -1, and the genres stand in brackets
                // because their number varies.
                out << "stat " << s.id << ' ' << s.album_id.value_or(-1) << ' ' << s.artist << ' '
                    << s.duration_ms << " [";
                for (const std::int64_t g : s.genres)
                    out << g << ' ';
                out << "] " << s.plays << ' ' << s.skips << ' ' << s.last_played.value_or(-1) << ' '
                    << s.favorite << '\n';
            }
            for (const std::string_view lang : {"en", "fr"}) {
                for (std::int64_t page = 0; page < 12; ++page) {
                    write_reply(out, "feed " + std::string(lang) + ' ' + std::to_string(page),
                                feed_page(library, lang, page, now));
                }
                const auto rows = recommendations_in(library, lang, now);
                if (rows) {
                    for (const auto& section : *rows)
                        write_json(out, "recommendations " + std::string(lang), section);
                }
            }
            // Takes 26 albums, from 1 to 9,926. As 397 leaves 1 when divided by 4, every fourth of
            // them has credits.
            for (std::int64_t album = 1; album <= kAlbums; album += 397)
                write_reply(out, "similar " + std::to_string(album),
                            similar_albums(library, album, 12, now));
            // Takes 21 seeds, each with two tracks from two further albums. The last, 99,981,
            // brings in 100,006, which is past the last track id, so an unknown seed is covered
            // too.
            for (std::int64_t seed = 1; seed <= kAlbums * kTracksPerAlbum; seed += 4999) {
                const std::vector<std::int64_t> seeds = {seed, seed + 11, seed + 25};
                const std::set<std::int64_t> queued(seeds.begin(), seeds.end());
                const auto picks = radio_tracks(library, seeds, queued, 10, now);
                out << "radio " << seed << ':';
                if (picks) {
                    for (const std::int64_t id : *picks)
                        out << ' ' << id;
                }
                out << '\n';
            }
        }
    }
}

// Registered by hand during start-up because it depends on the environment. One iteration is
// enough: a second would write all the lines again.
const bool replies_registered = [] {
    if (std::getenv("QUILLET_BENCH_REPLIES"))
        benchmark::RegisterBenchmark("Replies", Replies)->Iterations(1);
    return true;
}();

// Each repetition makes a single call, so the percentiles are over single calls; with more
// iterations a repetition would report their mean and hide the slow ones.
void Percentiles(benchmark::internal::Benchmark* b) {
    b->Iterations(1)
        ->Repetitions(30)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.5); })
        ->ComputeStatistics("p99",
                            [](const std::vector<double>& v) { return percentile(v, 0.99); });
}

BENCHMARK(ModelBuild)->Apply(Percentiles);
BENCHMARK(ModelRowsRead)->Apply(Percentiles);
BENCHMARK(ModelFromRows)->Apply(Percentiles);
BENCHMARK(PlayStatRowsRead)->Apply(Percentiles);
BENCHMARK(PlayStatistics)->Apply(Percentiles);
BENCHMARK(FeedPage)->Apply(Percentiles);
BENCHMARK(SimilarAlbums)->Apply(Percentiles);
BENCHMARK(RadioPicks)->Apply(Percentiles);

}  // namespace
}  // namespace quillet::recommendations

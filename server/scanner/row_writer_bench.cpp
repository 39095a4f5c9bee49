// The catalogue side of a scan on its own: rows of synthetic tracks written in transactions of a
// thousand, as a first scan writes them (ten tracks per album, a few genres and composers).

#include <benchmark/benchmark.h>

#include <string>

#include "lib/sqlite/database.hpp"
#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/row_writer.hpp"
#include "server/scanner/file_names.hpp"

namespace quillet::scanner {
namespace {

// Builds track n from its number alone, so runs write the same rows. Track 123 is in album 12:
// "Artist 1/Album 2 of Artist 1/4 - Song 123.flac", year 1972, "Genre 0" and, as 123 divides by 3,
// "Composer 12".
catalogue::ScannedFile track(int n) {
    const int album = n / 10;
    const std::string artist = "Artist " + std::to_string(album / 10);
    const std::string title = "Album " + std::to_string(album % 10) + " of " + artist;
    const std::string rel_path = artist + "/" + title + "/" + std::to_string(n % 10 + 1) +
                                 " - Song " + std::to_string(n) + ".flac";
    catalogue::ScannedFile p;
    auto parts = path_parts(rel_path);
    p.rel_path = rel_path;
    p.folder = parts.folder;
    p.file_name = parts.file_name;
    p.tags.title = "Song " + std::to_string(n) + " of " + title;
    p.title = *p.tags.title;
    p.tags.artist = artist;
    p.tags.artists = {artist};
    p.tags.album = title;
    p.tags.album_artist = artist;
    p.tags.year = 1960 + album % 60;
    p.tags.genres = {"Genre " + std::to_string(album % 12)};
    if (n % 3 == 0) p.tags.composers = {"Composer " + std::to_string(album % 50)};
    p.tags.track_no = n % 10 + 1;
    p.format = "flac";
    p.sample_rate = 44100;
    p.bits = 16;
    p.channels = 2;
    p.total_samples = 44100 * 200;
    p.audio_identity[0] = static_cast<std::uint8_t>(n);
    p.audio_offset = 8192;
    // Equal to audio_offset, as in a file whose metadata blocks run right up to the first frame.
    p.metadata_end = 8192;
    p.size = 30000000;
    p.mtime = 1700000000;
    return p;
}

constexpr int kBatch = 1000;

// Each iteration fills a new catalogue. The tracks are built before the loop, and the catalogue is
// set up and torn down with the timer paused, leaving the write handle, the rows and the commits
// to be timed.
void WriteNewTracks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<catalogue::ScannedFile> tracks;
    for (int n = 0; n < count; ++n)
        tracks.push_back(track(n));
    for (auto _ : state) {
        state.PauseTiming();
        {
            catalogue::testing::OpenCatalogue catalogue;
            const auto source = catalogue.write.source("/music");
            state.ResumeTiming();
            auto db = catalogue.library->pool().write();
            // 5000 tracks make 5 transactions and 20000 make 20; the min below bounds a last batch
            // that is not full.
            for (int first = 0; first < count; first += kBatch) {
                auto transaction = sqlite::Transaction::begin(*db);
                // Declared after the transaction, so it is destroyed first; finish() comes before
                // the commit, so its work belongs to the same transaction.
                catalogue::BatchWriter writer(*db, source);
                for (int n = first; n < std::min(count, first + kBatch); ++n) {
                    if (!writer.write_track(std::nullopt, tracks[n])) {
                        state.SkipWithError("write failed");
                    }
                }
                (void)writer.finish();
                (void)transaction->commit();
            }
            // Paused inside the block, so that closing the catalogue at its end is not timed.
            state.PauseTiming();
        }
        // The timer has to be running when the next iteration pauses it.
        state.ResumeTiming();
    }
    // Counted in tracks, so the rates of the two sizes can be compared directly.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(WriteNewTracks)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet::scanner

// Writing speed of the records the server sends most: a page of tracks.

#include <benchmark/benchmark.h>

#include <string>

#include "model/pages_json.hpp"

namespace quillet::model {
namespace {

// Builds 1000 tracks in albums of ten: i = 25 gets albumId 2 and trackNo 6. The quotes in each
// title make the writer escape, and the Chinese names add multi-byte text.
TrackPage thousand_tracks() {
    TrackPage page;
    // Larger than the number of items, as for one page out of a longer list.
    page.total = 25000;
    for (std::int64_t i = 0; i < 1000; ++i) {
        Track t;
        t.id = i + 1;
        t.title = "Track " + std::to_string(i) + " \"live\"";
        t.artist = "澄月 & Starloom";
        t.artists = {{7, "澄月"}, {8, "Starloom"}};
        t.albumId = i / 10;
        t.album = "Album " + std::to_string(i / 10);
        t.albumArtist = "澄月";
        t.trackNo = i % 10 + 1;
        t.discNo = 1;
        t.year = 2021;
        t.genres = {"Jazz", "Ambient"};
        t.durationMs = 245000 + i;
        t.format = {"flac", 96000, 24, 2, 23520000, "0123456789abcdef0123456789abcdef"};
        t.replayGain = {-6.53, 0.988321, -7.1, 0.99997};
        t.artwork = "0123456789abcdef0123456789abcdef";
        t.folder = "Jazz/Album " + std::to_string(i / 10);
        t.fileName = std::to_string(i % 10 + 1) + " Track.flac";
        t.size = 45000000 + i;
        t.available = true;
        t.addedAt = 1700000000 + i;
        page.items.push_back(std::move(t));
    }
    return page;
}

void WriteThousandTrackPage(benchmark::State& state) {
    // Built before the loop, so only the writing is timed.
    const TrackPage page = thousand_tracks();
    std::string out;
    for (auto _ : state) {
        // Clearing keeps the string's capacity, so later iterations do not pay for growing the
        // buffer.
        out.clear();
        json::append_json(out, page);
        // Keeps the compiler from dropping the output as unused.
        benchmark::DoNotOptimize(out.data());
    }
    // Every iteration writes the same page, so the last size times the iteration count is the
    // total written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(WriteThousandTrackPage)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillet::model

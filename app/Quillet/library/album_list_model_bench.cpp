// What a grid of many albums costs the main thread: turning a loaded list into cards, and
// reading every card's roles (what the grid's delegates do as they scroll into view).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "app/Quillet/library/album_list_model.hpp"
#include "app/Quillet/library/fake_library_actions_fixture.hpp"

namespace {

using namespace quillet;

// Makes albums with ids 1 to count and a repeatable mix of values. Every seventh lacks an artist
// and every fifth a cover, so id 35 has neither; id 6 gets 24 bits at 96000, and ids 3 to 5 share
// artist 1.
std::vector<kit::schemas::Album> albums(int count) {
    std::vector<kit::schemas::Album> out;
    for (int id = 1; id <= count; ++id) {
        kit::schemas::Album album;
        album.id = id;
        album.title = "Album " + std::to_string(id);
        if (id % 7 != 0)
            album.artist = kit::schemas::ArtistRef{id / 3, "Artist " + std::to_string(id / 3)};
        if (id % 5 != 0) album.artwork = "cover-" + std::to_string(id);
        album.maxBitsPerSample = id % 2 ? 16 : 24;
        album.maxSampleRate = id % 3 ? 44100 : 96000;
        out.push_back(std::move(album));
    }
    return out;
}

// QCoreApplication keeps referring to argc and argv, so they are static like the application
// itself, which both benchmarks share.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "quillet_app_albums_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void SetAlbums(benchmark::State& state) {
    application();
    app::testing::FakeLibraryActions library;
    const std::vector<kit::schemas::Album> list = albums(int(state.range(0)));
    for (auto _ : state) {
        // A fresh model for each pass, because setAlbums returns early when given the list it
        // already holds. The time therefore includes constructing the model and copying the list.
        app::AlbumListModel model{library};
        model.setAlbums(list);
        benchmark::DoNotOptimize(model.count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SetAlbums)->Arg(10000);

void ReadEveryCard(benchmark::State& state) {
    application();
    app::testing::FakeLibraryActions library;
    app::AlbumListModel model{library};
    // Filled once outside the timed loop, so only the reads are measured.
    model.setAlbums(albums(int(state.range(0))));
    const QList<int> roles = model.roleNames().keys();
    for (auto _ : state) {
        for (int row = 0; row < model.count(); ++row) {
            const QModelIndex index = model.index(row);
            for (const int role : roles)
                benchmark::DoNotOptimize(model.data(index, role));
        }
    }
    // Counts cards, not reads: 10000 cards with eight roles make 80000 data() calls per pass.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadEveryCard)->Arg(10000);

}  // namespace

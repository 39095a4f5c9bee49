// Files per second for reading a file's layout, tags and audio identity, and the time to
// write one artwork rendition set. Fixtures are made once with sox, flac, metaflac and ffmpeg.
#include <benchmark/benchmark.h>

#include "formats/audio_fixture.hpp"
#include "formats/flac_metadata.hpp"
#include "formats/formats.hpp"
#include "formats/track_tags.hpp"
#include "server/artwork/artwork_store.hpp"

namespace quillet::scanner {
namespace {

using formats::testing::quote;

// The benchmarks' input files, made in one temporary folder. The folder is declared first, so it
// is constructed before the members that use it and destroyed after them.
struct Fixtures {
    formats::testing::TempDir dir;
    std::filesystem::path flac_tags;
    std::filesystem::path flac_cover;
    std::filesystem::path wav24;
    formats::testing::Bytes cover_600;
    formats::testing::Bytes cover_2000;

    Fixtures() {
        const std::string tags =
            "--set-tag=TITLE=Title --set-tag=ARTIST=Artist --set-tag=ALBUM=Album "
            "--set-tag=ALBUMARTIST=Band --set-tag=DATE=2001 --set-tag=GENRE=Jazz "
            "--set-tag=TRACKNUMBER=3 --set-tag=REPLAYGAIN_TRACK_GAIN=-6.5 ";
        flac_tags = dir / "tags.flac";
        formats::testing::make_flac(flac_tags, {44100, 16, 2, 240.0});
        formats::testing::run("metaflac " + tags + quote(flac_tags.string()));
        formats::testing::make_image(dir / "cover600.jpg", 600, 600);
        formats::testing::make_image(dir / "cover2000.jpg", 2000, 2000);
        flac_cover = dir / "cover.flac";
        // Copied after the tags are in, so both files carry the same tags and audio. The picture
        // added next is all that separates BM_FlacWith600Cover from BM_FlacTagsOnly.
        formats::testing::run("cp " + quote(flac_tags.string()) + " " + quote(flac_cover.string()));
        // In metaflac's picture specification, 3 is the front cover, and the fields left empty
        // between the bars (MIME type, description, dimensions) are taken from the picture file
        // itself.
        formats::testing::run(
            "metaflac --import-picture-from=" + quote("3||||" + (dir / "cover600.jpg").string()) +
            " " + quote(flac_cover.string()));
        wav24 = dir / "track.wav";
        formats::testing::make_wav(dir / "plain.wav", {96000, 24, 2, 60.0});
        // With -c copy ffmpeg adds the tags without encoding the audio again, so the samples stay
        // 24 bits wide.
        formats::testing::run("ffmpeg -v error -y -i " + quote((dir / "plain.wav").string()) +
                              " -metadata title=Title -metadata artist=Artist -c copy " +
                              quote(wav24.string()));
        // Held in memory, so the artwork benchmarks do not time reading their source pictures.
        cover_600 = formats::testing::read_file(dir / "cover600.jpg");
        cover_2000 = formats::testing::read_file(dir / "cover2000.jpg");
        std::filesystem::create_directories(dir / "artwork");
    }
};

// The static is built by the first call rather than at program start, so merely listing the
// benchmarks runs none of the tools.
Fixtures& shared() {
    static Fixtures fixtures;
    return fixtures;
}

// Times one file per iteration: the layout is read from disk, then tags and pictures are parsed
// out of the head it returned. The identity is the MD5 already in STREAMINFO, put into hex, so no
// audio is hashed for it here.
void read_flac(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        auto layout = formats::read_layout_from_file(path);
        if (!layout) state.SkipWithError(layout.error().message().c_str());
        const formats::TrackTags tags =
            formats::from_vorbis(formats::read_vorbis_comments(layout->head, *layout));
        const auto pictures = formats::read_pictures(layout->head, *layout);
        const std::string identity = layout->stream_info.md5_hex();
        // The results are otherwise unused, and the compiler could drop the work that made them.
        benchmark::DoNotOptimize(tags);
        benchmark::DoNotOptimize(pictures);
        benchmark::DoNotOptimize(identity);
    }
    // One file per iteration, so the items per second reported are files per second.
    state.SetItemsProcessed(state.iterations());
}

void BM_FlacTagsOnly(benchmark::State& state) {
    read_flac(state, shared().flac_tags);
}
void BM_FlacWith600Cover(benchmark::State& state) {
    read_flac(state, shared().flac_cover);
}

void BM_Wav24(benchmark::State& state) {
    for (auto _ : state) {
        auto layout = formats::read_other(shared().wav24, formats::ContainerKind::Wav);
        if (!layout) state.SkipWithError(layout.error().c_str());
        const formats::TrackTags tags = formats::from_vorbis(layout->tags);
        benchmark::DoNotOptimize(tags);
    }
    state.SetItemsProcessed(state.iterations());
}

// Stores the same picture over and over. The hash is computed once, outside the timed loop, and
// serves here only to name the file to delete.
void rendition_set(benchmark::State& state, const formats::testing::Bytes& picture) {
    const artwork::ArtworkStore store(shared().dir / "artwork");
    const std::string hash = artwork::ArtworkStore::hash(picture);
    for (auto _ : state) {
        // Deleted each time so that store() does not find the file left by the iteration before.
        // On a first run there is nothing to delete, which remove() reports as false, not as an
        // error.
        std::filesystem::remove(store.folder() / (hash + "_1200.jpg"));
        const auto stored = store.store(picture);
        if (!stored) state.SkipWithError("store failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ArtworkSet600(benchmark::State& state) {
    rendition_set(state, shared().cover_600);
}
void BM_ArtworkSet2000(benchmark::State& state) {
    rendition_set(state, shared().cover_2000);
}

BENCHMARK(BM_FlacTagsOnly);
BENCHMARK(BM_FlacWith600Cover);
BENCHMARK(BM_Wav24);
BENCHMARK(BM_ArtworkSet600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtworkSet2000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet::scanner

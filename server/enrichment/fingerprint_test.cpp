/*
 * Checks fingerprints on audio generated on the spot, so sox and fpcalc must be on the path. Each
 * test gets its own temporary folder, fills it through shell commands and compares results:
 * against fpcalc, between a long file and its first two minutes, and between the WAV and FLAC
 * routes. The last test covers the error texts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <fmt/format.h>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/enrichment/fingerprint.hpp"

namespace quillet::enrichment {
namespace {

namespace fs = std::filesystem;

// fpcalc decodes with FFmpeg and reports the end of a file shorter than its length as an
// error after printing the fingerprint, so its status is not looked at.
std::string run(const std::string& command, bool check_status = true) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (check_status) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a string.
        EXPECT_EQ(status, 0) << command;
    }
    // Tools end their output with a newline, which would make an equal fingerprint compare as
    // different.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// `seconds` of a tone sweep with noise: enough change for a fingerprint with many items.
fs::path make_audio(const fs::path& folder, const std::string& name, int rate, int channels,
                    int bits, int seconds) {
    const fs::path path = folder / name;
    // Both generators get the same length, so the noise covers the whole sweep. The messages of
    // sox go into the discarded output.
    run(
        fmt::format("sox -n -r {} -c {} -b {} '{}' synth {} sine 200-2000 synth {} pinknoise "
                    "mix remix - vol 0.5 2>&1",
                    rate, channels, bits, path.string(), seconds, seconds));
    return path;
}

struct Fingerprints : ::testing::Test {
    catalogue::testing::TempFolder folder;
};

// Chromaprint works on mono sound at 11025 Hz, so this input needs no resampling or mixing that
// could make the two programs differ.
TEST_F(Fingerprints, MonoFlacAt11025HzEqualsFpcalc) {
    const auto flac = make_audio(folder.path(), "mono.flac", 11025, 1, 16, 30);
    auto print = fingerprint(flac);
    ASSERT_TRUE(print) << print.error();
    EXPECT_EQ(print->duration, 30u);
    EXPECT_EQ(print->text,
              run(fmt::format("fpcalc -plain -length 120 '{}' 2>/dev/null", flac.string()), false));
    // These characters belong to ordinary Base64 and its padding; their absence shows the URL-safe
    // form.
    EXPECT_EQ(print->text.find_first_of("+/="), std::string::npos);
}

TEST_F(Fingerprints, LongFilesUseTheirFirstTwoMinutesButReportTheirLength) {
    const auto flac = make_audio(folder.path(), "long.flac", 11025, 1, 16, 150);
    // Just the path matters: the next command overwrites this second of sound with the first 120
    // seconds of long.flac.
    const auto cut = make_audio(folder.path(), "cut.flac", 11025, 1, 16, 1);
    run(fmt::format("sox '{}' '{}' trim 0 120", flac.string(), cut.string()));
    auto whole = fingerprint(flac);
    auto first = fingerprint(cut);
    ASSERT_TRUE(whole && first);
    EXPECT_EQ(whole->duration, 150u);
    EXPECT_EQ(whole->text, first->text);
}

TEST_F(Fingerprints, WavTakesThePcmPath) {
    const auto wav = make_audio(folder.path(), "a.wav", 11025, 1, 16, 20);
    const auto flac = folder.path() / "a.flac";
    // Made from the WAV, so both hold the same samples and a difference could come only from the
    // way they are read.
    run(fmt::format("sox '{}' '{}'", wav.string(), flac.string()));
    auto from_wav = fingerprint(wav);
    auto from_flac = fingerprint(flac);
    ASSERT_TRUE(from_wav) << from_wav.error();
    ASSERT_TRUE(from_flac) << from_flac.error();
    EXPECT_EQ(from_wav->text, from_flac->text);
    EXPECT_EQ(from_wav->duration, 20u);
}

TEST_F(Fingerprints, RefusalsAndDecodeFailures) {
    // The file does not exist and its extension is in capitals: the refusal has to come from the
    // name alone, whatever its case.
    auto alac = fingerprint(folder.path() / "missing.M4A");
    ASSERT_FALSE(alac);
    EXPECT_EQ(alac.error(), "fingerprints are not available for ALAC files yet");

    const auto flac = make_audio(folder.path(), "x.flac", 11025, 1, 16, 2);
    // An ID3 tag in front of the stream: libFLAC would skip it, the marker check refuses it.
    const auto tagged = folder.path() / "tagged.flac";
    {
        // The block closes the stream, so its bytes are written out before fingerprint() opens the
        // file.
        std::ofstream out(tagged, std::ios::binary);
        const char id3[10] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
        out.write(id3, sizeof id3);
        std::ifstream in(flac, std::ios::binary);
        out << in.rdbuf();
    }
    // Three ways to fail in the FLAC decoder: wrong leading bytes, text instead of audio, and a
    // file that is never created.
    for (const auto& path : {tagged, folder.path() / "song.mp3", folder.path() / "none.flac"}) {
        if (path.extension() == ".mp3") std::ofstream(path) << "not audio";
        auto failed = fingerprint(path);
        ASSERT_FALSE(failed) << path;
        EXPECT_TRUE(failed.error().starts_with("cannot decode: ")) << failed.error();
    }
}

}  // namespace
}  // namespace quillet::enrichment

/*
 * Checks extension matching, exact reads, error texts and the audio identity of the non-FLAC
 * containers. The identity tests make real WAV files with external tools, read them through
 * read_other and compare the hash with an independent b3sum calculation, or with the hash of a
 * changed copy. They show which bytes count towards the identity and which do not.
 */
#include "formats/formats.hpp"

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"

namespace quillet::formats {
namespace {

using formats::testing::quote;

TEST(Formats, ContainerOfReadsTheLastExtension) {
    // Covers mixed case, several dots, a dot in a directory name, hidden files and an empty
    // extension. The literal with \xFF is split in two because the following c would otherwise be
    // read as another hex digit of the escape.
    const std::vector<std::pair<std::string, std::optional<ContainerKind>>> cases = {
        {"a/b/Song.M4A", ContainerKind::Mp4},
        {"x.WAVE", ContainerKind::Wav},
        {"y.AifC", ContainerKind::Aiff},
        {"t.aif", ContainerKind::Aiff},
        {"t.aiff", ContainerKind::Aiff},
        {"a.b.flac", ContainerKind::Flac},
        {"t.wav", ContainerKind::Wav},
        {"z.mp4", std::nullopt},
        {"a.aac", std::nullopt},
        {"m.m4b", std::nullopt},
        {"noextension", std::nullopt},
        {".flac", std::nullopt},
        {"dir.flac/name", std::nullopt},
        {"trailing.", std::nullopt},
        {"bad.fl\xFF"
         "c",
         std::nullopt},
        {"..flac", ContainerKind::Flac},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(container_of(path), kind) << path;
}

TEST(Formats, ReadAtIsExactAndCapped) {
    formats::testing::TempDir dir;
    formats::testing::write_file(dir / "ten",
                                 formats::testing::Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    auto file = io::open_read(dir / "ten");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(read_at(*file, 2, 3), (Bytes{2, 3, 4}));
    // Two of the three bytes exist, and a partial read is still an error.
    EXPECT_EQ(read_at(*file, 8, 3).error(), "file is truncated");
    EXPECT_EQ(read_at(*file, 100, 1).error(), "file is truncated");
    // The file has only ten bytes, so this text shows that the cap is checked before any reading.
    EXPECT_EQ(read_at(*file, 0, kMaxRead + 1).error(), "metadata chunk too large");
    EXPECT_EQ(u32be(Bytes{0x12, 0x34, 0x56, 0x78}, 0), 0x12345678u);
}

TEST(Formats, ReadOtherRefusesFlacAndReportsOpenFailures) {
    formats::testing::TempDir dir;
    formats::testing::write_file(dir / "x.flac", formats::testing::Bytes{'f', 'L', 'a', 'C'});
    EXPECT_EQ(read_other(dir / "x.flac", ContainerKind::Flac).error(),
              "FLAC is read by the FLAC reader");
    EXPECT_EQ(read_other(dir / "missing.wav", ContainerKind::Wav).error(),
              "No such file or directory");
}

TEST(AudioIdentity, MatchesB3sumOverTheDocumentedPreimage) {
    formats::testing::TempDir dir;
    // 25 000 stereo 16-bit frames: 100 000 bytes, shorter than one piece; then a long file.
    const std::vector<std::pair<std::string, double>> cases = {{"short", 25000.0 / 44100},
                                                               {"long", 10.0}};
    for (const auto& [name, seconds] : cases) {
        const auto wav = dir / (name + ".wav");
        formats::testing::make_wav(wav, {44100, 16, 2, seconds});
        // Strips the container, so the expected hash is computed from bare samples and does not
        // depend on the reader's audio range.
        formats::testing::run("sox " + quote(wav.string()) + " -t raw " +
                              quote((dir / "raw").string()));
        const auto layout = read_other(wav, ContainerKind::Wav);
        ASSERT_TRUE(layout.has_value()) << layout.error();
        // Guards the premise of the short case: the audio must fit into one piece.
        if (name == "short") {
            EXPECT_EQ(layout->audio_end - layout->audio_start, 100000u);
        }
        EXPECT_EQ(layout->hash_hex(),
                  formats::testing::b3sum_identity(dir / "raw", layout->total_samples))
            << name;
    }
}

TEST(AudioIdentity, DependsOnlyOnTheAudioEndsLengthAndCount) {
    formats::testing::TempDir dir;
    const auto a = dir / "a.wav";
    formats::testing::make_wav(a, {44100, 16, 2, 10.0});
    const auto layout_a = read_other(a, ContainerKind::Wav);
    ASSERT_TRUE(layout_a.has_value());

    // Same audio, other tags.
    const auto b = dir / "b.wav";
    // Copying the stream keeps the samples as they are while the new tag changes the chunks around
    // them.
    formats::testing::run("ffmpeg -v error -y -i " + quote(a.string()) +
                          " -metadata title=Other -c copy " + quote(b.string()));
    const auto layout_b = read_other(b, ContainerKind::Wav);
    ASSERT_TRUE(layout_b.has_value());
    // Makes sure the audio really moved; otherwise equal hashes would say nothing about
    // independence from its position.
    EXPECT_NE(layout_a->audio_start, layout_b->audio_start);
    EXPECT_EQ(layout_a->hash, layout_b->hash);

    // A different middle: the same identity; a different last byte: another identity.
    auto bytes = formats::testing::read_file(a);
    // Byte 1 000 000 of 1 764 000 lies behind the first 262 144 bytes and before the last piece,
    // which begins at 1 501 856, so it is not hashed.
    bytes[layout_a->audio_start + 1'000'000] ^= 0xFF;
    formats::testing::write_file(dir / "c.wav", bytes);
    EXPECT_EQ(read_other(dir / "c.wav", ContainerKind::Wav)->hash, layout_a->hash);
    // audio_end is exclusive, so this is the last audio byte. The changed middle is still in the
    // buffer, but the check above has shown that it has no effect.
    bytes[layout_a->audio_end - 1] ^= 0xFF;
    formats::testing::write_file(dir / "d.wav", bytes);
    EXPECT_NE(read_other(dir / "d.wav", ContainerKind::Wav)->hash, layout_a->hash);
}

}  // namespace
}  // namespace quillet::formats

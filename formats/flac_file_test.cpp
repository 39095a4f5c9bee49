// The FLAC layout of real files made by flac and metaflac, checked against metaflac and
// mutagen, and of real files damaged byte by byte.
#include <algorithm>
#include <regex>
#include <sstream>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"
#include "formats/flac_layout.hpp"
#include "formats/flac_stream_fixture.hpp"

namespace quillet::formats {
namespace {

using formats::testing::bytes_read_so_far;
using formats::testing::quote;
using formats::testing::run;

std::string metaflac(const std::string& option, const std::filesystem::path& path) {
    std::string out = run("metaflac " + option + " " + quote(path.string()));
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The audio offset as metaflac's block list gives it: marker, then every block's header and body.
std::uint64_t listed_audio_offset(const std::filesystem::path& path) {
    const std::string list = metaflac("--list", path);
    const std::regex length_line(R"(^\s*length: (\d+)$)");
    std::uint64_t offset = 4;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, length_line)) offset += 4 + std::stoull(m[1]);
    }
    return offset;
}

void expect_matches_metaflac(const FlacLayout& layout, const std::filesystem::path& path) {
    const StreamInfo& info = layout.stream_info;
    EXPECT_EQ(std::to_string(info.min_block_size), metaflac("--show-min-blocksize", path));
    EXPECT_EQ(std::to_string(info.max_block_size), metaflac("--show-max-blocksize", path));
    EXPECT_EQ(std::to_string(info.max_frame_size), metaflac("--show-max-framesize", path));
    EXPECT_EQ(std::to_string(info.sample_rate), metaflac("--show-sample-rate", path));
    EXPECT_EQ(std::to_string(info.channels), metaflac("--show-channels", path));
    EXPECT_EQ(std::to_string(info.bits), metaflac("--show-bps", path));
    EXPECT_EQ(std::to_string(info.total_samples), metaflac("--show-total-samples", path));
    EXPECT_EQ(info.md5_hex(), metaflac("--show-md5sum", path));
}

class FlacFile : public ::testing::Test {
  protected:
    formats::testing::TempDir dir;
};

TEST_F(FlacFile, EncodedFilesMatchMetaflac) {
    struct Case {
        std::string name;
        formats::testing::Audio audio;
        std::string options;
    };
    const std::vector<Case> cases = {
        {"cd", {44100, 16, 2, 2.0}, ""},
        {"hires", {96000, 24, 2, 1.0}, "--padding=100"},
        {"mono 8 bit", {22050, 8, 1, 1.0}, "--no-padding"},
        {"surround", {48000, 24, 6, 0.5}, "-b 1152"},
    };
    for (const auto& c : cases) {
        const auto path = dir / (c.name + ".flac");
        formats::testing::make_flac(path, c.audio, c.options);
        const auto layout = read_layout_from_file(path);
        ASSERT_TRUE(layout.has_value()) << c.name << ": " << layout.error().message();
        EXPECT_TRUE(layout->is_clean()) << c.name;
        EXPECT_EQ(layout->id3_len, 0u);
        EXPECT_EQ(layout->audio_offset, listed_audio_offset(path)) << c.name;
        EXPECT_EQ(layout->head.size(), layout->audio_offset);
        const auto file = formats::testing::read_file(path);
        EXPECT_TRUE(std::equal(layout->head.begin(), layout->head.end(), file.begin()));
        expect_matches_metaflac(*layout, path);
    }
}

TEST_F(FlacFile, PicturesTagsAndPaddingStayInTheHead) {
    // A small cover, and one of noise too large for the reader's first look at the file: the
    // headers after it lie beyond that look and are read where they are.
    formats::testing::make_image(dir / "small.jpg", 600, 600);
    run("ffmpeg -v error -y -f lavfi -i nullsrc=size=400x400,geq=lum='random(1)*255':cb=128:cr=128 "
        "-frames:v 1 " +
        quote((dir / "noise.png").string()));
    ASSERT_GT(std::filesystem::file_size(dir / "noise.png"), 131072u);
    for (const std::string cover : {"small.jpg", "noise.png"}) {
        const auto path = dir / (cover + ".flac");
        formats::testing::make_flac(path, {44100, 16, 2, 1.0});
        run("metaflac --set-tag=TITLE=Song --set-tag=ARTIST=Someone --add-padding=5000 "
            "--import-picture-from=" +
            quote("3||||" + (dir / cover).string()) + " " + quote(path.string()));
        const auto layout = read_layout_from_file(path);
        ASSERT_TRUE(layout.has_value()) << cover << ": " << layout.error().message();
        EXPECT_TRUE(layout->is_clean()) << cover;
        EXPECT_EQ(layout->audio_offset, listed_audio_offset(path)) << cover;
        EXPECT_GT(layout->audio_offset, std::filesystem::file_size(dir / cover)) << cover;
        const auto file = formats::testing::read_file(path);
        ASSERT_EQ(layout->head.size(), layout->audio_offset);
        EXPECT_TRUE(std::equal(layout->head.begin(), layout->head.end(), file.begin())) << cover;
        expect_matches_metaflac(*layout, path);
    }
}

TEST_F(FlacFile, Id3PrefixWrittenByMutagenIsMeasured) {
    // The last tag is padded beyond the reader's first look at the file, so that its marker
    // lies past that look.
    for (const auto& [version, padding] :
         {std::pair(3, 1024), std::pair(4, 1024), std::pair(4, 200000)}) {
        const auto path =
            dir / ("id3v" + std::to_string(version) + "-" + std::to_string(padding) + ".flac");
        formats::testing::make_flac(path, {44100, 16, 2, 1.0});
        const std::uint64_t plain_offset = listed_audio_offset(path);
        const std::string size = formats::testing::python(
            "from mutagen.id3 import ID3, TIT2\n"
            "t = ID3()\n"
            "t.add(TIT2(encoding=3, text='Prefixed'))\n"
            "t.save(" +
            quote(path.string()) + ", v2_version=" + std::to_string(version) +
            ", padding=lambda info: " + std::to_string(padding) +
            ")\n"
            "print(ID3(" +
            quote(path.string()) + ").size)\n");
        const auto layout = read_layout_from_file(path);
        ASSERT_TRUE(layout.has_value()) << layout.error().message();
        EXPECT_EQ(layout->id3_len, std::stoull(size));
        EXPECT_GT(layout->id3_len, static_cast<std::uint64_t>(padding));
        EXPECT_EQ(layout->audio_offset, layout->id3_len + plain_offset);
        EXPECT_TRUE(layout->is_clean());
        ASSERT_GE(layout->head.size(), 3u);
        EXPECT_EQ(std::string(layout->head.begin(), layout->head.begin() + 3), "ID3");
    }
}

TEST_F(FlacFile, CleanFilesAreReadOnlyAsFarAsTheirMetadataAndFirstFrames) {
    const auto path = dir / "long.flac";
    formats::testing::make_flac(path, {44100, 16, 2, 30.0});
    ASSERT_GT(std::filesystem::file_size(path), 1'000'000u);
    const std::uint64_t before = bytes_read_so_far();
    const auto layout = read_layout_from_file(path);
    const std::uint64_t read = bytes_read_so_far() - before;
    ASSERT_TRUE(layout.has_value());
    ASSERT_GT(layout->stream_info.max_frame_size, 0u);
    // The first 16 KiB (the whole metadata here), then the first frame and the next header as
    // STREAMINFO bounds them; reading /proc/self/io itself counts too, with a few hundred bytes.
    EXPECT_LE(read, std::max<std::uint64_t>(
                        16384, layout->audio_offset + layout->stream_info.max_frame_size + 64) +
                        512);
}

// A STREAMINFO whose longest frame is too short for the first one sends the reader on to its
// usual look at the audio, with the same answer.
TEST_F(FlacFile, AFrameLongerThanStreamInfoSaysIsStillFound) {
    const auto path = dir / "source.flac";
    formats::testing::make_flac(path, {44100, 16, 2, 2.0});
    auto bytes = formats::testing::read_file(path);
    // The maximum frame size: bytes 7 to 9 of the STREAMINFO body, which starts at 8.
    bytes[15] = 0;
    bytes[16] = 0;
    bytes[17] = 16;
    formats::testing::write_file(dir / "short-frames.flac", bytes);
    const auto layout = read_layout_from_file(dir / "short-frames.flac");
    ASSERT_TRUE(layout.has_value()) << layout.error().message();
    EXPECT_EQ(layout->stream_info.max_frame_size, 16u);
    EXPECT_EQ(layout->audio_offset, listed_audio_offset(path));
    EXPECT_TRUE(layout->is_clean());
}

TEST_F(FlacFile, DamagedFilesAreSearchedOrRefused) {
    const auto path = dir / "source.flac";
    formats::testing::make_flac(path, {44100, 16, 2, 2.0});
    const auto original = formats::testing::read_file(path);
    const std::uint64_t audio = listed_audio_offset(path);

    {  // Junk between the last block and the first frame.
        auto bytes = original;
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(audio), 8, 0);
        formats::testing::write_file(dir / "junk.flac", bytes);
        const auto layout = read_layout_from_file(dir / "junk.flac");
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->metadata_end, audio);
        EXPECT_EQ(layout->audio_offset, audio + 8);
        EXPECT_FALSE(layout->is_clean());
        EXPECT_EQ(layout->head.size(), audio + 8);
    }
    {  // Cut inside the audio: the layout is still found.
        auto bytes = original;
        bytes.resize(audio + 20000);
        formats::testing::write_file(dir / "cut.flac", bytes);
        const auto layout = read_layout_from_file(dir / "cut.flac");
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->audio_offset, audio);
        EXPECT_TRUE(layout->is_clean());
    }
    {  // The last block claims more bytes than the file holds (a lying length).
        auto bytes = original;
        // The file's last block is its padding: find its header by walking the chain.
        std::size_t p = 4;
        while (!(bytes[p] & 0x80))
            p += 4 + ((bytes[p + 1] << 16) | (bytes[p + 2] << 8) | bytes[p + 3]);
        bytes[p + 1] = 0xFF;
        formats::testing::write_file(dir / "lying.flac", bytes);
        const auto layout = read_layout_from_file(dir / "lying.flac");
        ASSERT_TRUE(layout.has_value());
        EXPECT_FALSE(layout->metadata_end.has_value());
        EXPECT_EQ(layout->audio_offset, audio);
    }
    {  // Cut inside the metadata: no frame anywhere.
        auto bytes = original;
        bytes.resize(audio - 100);
        formats::testing::write_file(dir / "metadata-only.flac", bytes);
        const auto layout = read_layout_from_file(dir / "metadata-only.flac");
        ASSERT_FALSE(layout.has_value());
        EXPECT_EQ(layout.error().message(), "no audio frame found");
    }
    const std::vector<std::pair<std::size_t, std::string>> cuts = {
        {0, "no fLaC marker"},
        {3, "no fLaC marker"},
        {9, "missing or invalid STREAMINFO"},
        {41, "missing or invalid STREAMINFO"}};
    for (const auto& [size, text] : cuts) {
        formats::testing::write_file(
            dir / "short.flac", formats::testing::Bytes(original.begin(), original.begin() + size));
        const auto layout = read_layout_from_file(dir / "short.flac");
        ASSERT_FALSE(layout.has_value()) << size;
        EXPECT_EQ(layout.error().message(), text) << size;
    }
    const auto missing = read_layout_from_file(dir / "missing.flac");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "No such file or directory");
}

// The whole-file reading searches in windows; any window size gives the answer of the
// in-memory reader over all the bytes.
TEST_F(FlacFile, WindowedSearchAgreesWithTheInMemoryReader) {
    const auto path = dir / "source.flac";
    formats::testing::make_flac(path, {44100, 16, 2, 3.0});
    const auto original = formats::testing::read_file(path);
    const std::uint64_t audio = listed_audio_offset(path);
    std::vector<std::pair<std::string, formats::testing::Bytes>> damaged;
    {
        auto bytes = original;  // 1.5 MiB of junk before the first frame
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(audio), 1'572'867, 0x5A);
        damaged.emplace_back("long junk", bytes);
    }
    {
        auto bytes = original;  // a broken chain
        bytes[42 + 1] = 0xFF;
        damaged.emplace_back("broken chain", bytes);
    }
    {
        auto bytes = original;  // no frame at all
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(audio), bytes.end(), 0xFF);
        damaged.emplace_back("no frame", bytes);
    }
    damaged.emplace_back("clean", original);
    for (const auto& [name, bytes] : damaged) {
        formats::testing::write_file(dir / "damaged.flac", bytes);
        const auto expected = read_layout(bytes);
        auto file = io::open_read(dir / "damaged.flac");
        ASSERT_TRUE(file.has_value());
        for (const std::uint64_t window : {1ull, 4096ull, 65539ull, 1ull << 20}) {
            const auto got = read_layout_searching(*file, bytes.size(), window);
            ASSERT_EQ(got.has_value(), expected.has_value()) << name << " " << window;
            if (!got) {
                EXPECT_EQ(got.error().message(), to_string(expected.error())) << name;
                continue;
            }
            EXPECT_EQ(got->audio_offset, expected->audio_offset) << name << " " << window;
            EXPECT_EQ(got->metadata_end, expected->metadata_end) << name << " " << window;
            EXPECT_EQ(got->head,
                      formats::testing::Bytes(
                          bytes.begin(), bytes.begin() + static_cast<long>(got->audio_offset)));
        }
    }
}

// A huge file with a valid head and no audio frame (a sparse file of 512 MiB): the search never
// holds more than a window of it.
TEST_F(FlacFile, HugeFilesWithoutFramesAreSearchedInBoundedMemory) {
    const auto path = dir / "huge.flac";
    formats::testing::make_flac(path, {8000, 16, 1, 0.1});
    auto bytes = formats::testing::read_file(path);
    bytes.resize(listed_audio_offset(path));
    formats::testing::write_file(path, bytes);
    std::filesystem::resize_file(path, 512ull << 20);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto layout = read_layout_from_file(path);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error().message(), "no audio frame found");
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // kilobytes
}

// A valid head followed by zeros, as a sparse or zero-filled file: the first frame is looked for
// no further than 16 MiB past the metadata, so a file of any size costs the same bounded read and
// fails with the usual error. A frame within the bound is still found.
TEST_F(FlacFile, TheFrameSearchEndsSixteenMebibytesPastTheMetadata) {
    const auto source = dir / "short.flac";
    formats::testing::make_flac(source, {8000, 16, 1, 0.1});
    const auto original = formats::testing::read_file(source);
    const std::uint64_t audio = listed_audio_offset(source);
    const formats::testing::Bytes head(original.begin(),
                                       original.begin() + static_cast<std::ptrdiff_t>(audio));
    const formats::testing::Bytes frames(original.begin() + static_cast<std::ptrdiff_t>(audio),
                                         original.end());

    const auto sparse = dir / "sparse.flac";
    formats::testing::write_file(sparse, head);
    std::filesystem::resize_file(sparse, 1ull << 30);
    const std::uint64_t before = bytes_read_so_far();
    const auto layout = read_layout_from_file(sparse);
    const std::uint64_t read = bytes_read_so_far() - before;
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(layout.error().message(), "no audio frame found");
    EXPECT_LT(read, kMaxFrameSearch + (4ull << 20)) << read;  // windows overlap a little
    EXPECT_GE(read, kMaxFrameSearch) << read;

    const struct {
        std::uint64_t zeros;
        bool found;
    } cases[] = {{kMaxFrameSearch - 4096, true}, {kMaxFrameSearch + 4096, false}};
    for (const auto& c : cases) {
        auto bytes = head;
        bytes.resize(head.size() + c.zeros, 0);
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        const auto path = dir / "zeros.flac";
        formats::testing::write_file(path, bytes);
        const auto from_file = read_layout_from_file(path);
        const auto from_bytes = read_layout(bytes);
        ASSERT_EQ(from_file.has_value(), c.found) << c.zeros;
        ASSERT_EQ(from_bytes.has_value(), c.found) << c.zeros;
        if (c.found) {
            EXPECT_EQ(from_file->audio_offset, audio + c.zeros);
            EXPECT_EQ(from_bytes->audio_offset, audio + c.zeros);
            EXPECT_FALSE(from_file->is_clean());
        } else {
            EXPECT_EQ(from_file.error().message(), "no audio frame found");
        }
    }
}

// Frames above 64 KiB: eight channels of 24-bit noise in blocks of 16384 samples.
TEST_F(FlacFile, StreamsWithLargeFramesAreAccepted) {
    const auto wav = dir / "noise.wav";
    run("sox -R -n -r 192000 -b 24 -c 8 -e signed-integer " + quote(wav.string()) +
        " synth 0.5 whitenoise");
    const auto path = dir / "large-frames.flac";
    run("flac -s -f --lax -b 16384 -o " + quote(path.string()) + " " + quote(wav.string()));
    ASSERT_GT(std::stoul(metaflac("--show-max-framesize", path)), 131072u);
    for (const bool whole_file : {false, true}) {
        auto target = path;
        if (whole_file) {  // junk after the metadata sends the reader down the whole-file path
            auto bytes = formats::testing::read_file(path);
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(listed_audio_offset(path)), 3,
                         0);
            target = dir / "large-frames-junk.flac";
            formats::testing::write_file(target, bytes);
        }
        const auto layout = read_layout_from_file(target);
        ASSERT_TRUE(layout.has_value()) << layout.error().message();
        EXPECT_EQ(layout->audio_offset, listed_audio_offset(path) + (whole_file ? 3 : 0));
        EXPECT_EQ(layout->is_clean(), !whole_file);
    }
    run("flac -s -t " + quote(path.string()));
}

// A FLAC file with a PICTURE block of `picture_bytes` of data, then `padding_blocks` empty
// padding blocks, between STREAMINFO and the rest of its metadata.
formats::testing::Bytes with_picture(const formats::testing::Bytes& flac, std::size_t picture_bytes,
                                     int padding_blocks = 0) {
    formats::testing::Bytes body = {0, 0, 0, 3, 0, 0, 0, 10};
    formats::testing::append(body, std::string("image/jpeg"));
    for (int i = 0; i < 5; ++i)
        formats::testing::append(body, formats::testing::Bytes{0, 0, 0, 0});
    const auto n = static_cast<std::uint32_t>(picture_bytes);
    formats::testing::append(body, formats::testing::Bytes{static_cast<std::uint8_t>(n >> 24),
                                                           static_cast<std::uint8_t>(n >> 16),
                                                           static_cast<std::uint8_t>(n >> 8),
                                                           static_cast<std::uint8_t>(n)});
    for (std::size_t i = 0; i < picture_bytes; ++i)
        body.push_back(static_cast<std::uint8_t>(i * 131 + (i >> 9)));
    formats::testing::Bytes blocks = formats::testing::block(6, false, body);
    for (int i = 0; i < padding_blocks; ++i)
        formats::testing::append(blocks, formats::testing::block(1, false, {}));
    auto out = flac;
    out.insert(out.begin() + 42, blocks.begin(), blocks.end());
    return out;
}

// What streaming needs of a file (STREAMINFO and where its audio starts) is read without the
// bodies of the metadata blocks: a file with a picture of megabytes costs its block headers and
// a look at its first frames. Every file gets the answer of the whole reader.
TEST_F(FlacFile, TheStreamLayoutPassesOverPicturesAndAgreesWithTheWholeReader) {
    const auto path = dir / "source.flac";
    formats::testing::make_flac(path, {44100, 16, 2, 2.0});
    const auto original = formats::testing::read_file(path);
    const auto pictured = with_picture(original, 8 << 20);
    const std::uint64_t audio = listed_audio_offset(path) + (pictured.size() - original.size());
    auto id3 = formats::testing::id3_tag(300, false);
    formats::testing::append(id3, pictured);
    auto junk = pictured;
    junk.insert(junk.begin() + static_cast<std::ptrdiff_t>(audio), 5, 0);
    auto lying = pictured;
    lying[42 + 1] = 0xFF;  // the picture block runs past the end of the file
    auto short_frames = pictured;
    short_frames[17] = 16;  // STREAMINFO's longest frame: 16 bytes
    short_frames[15] = short_frames[16] = 0;
    const std::vector<std::pair<std::string, formats::testing::Bytes>> files = {
        {"picture", pictured},
        {"picture behind an ID3 tag", id3},
        {"many padding blocks", with_picture(original, 1000, 5000)},
        {"junk before the first frame", junk},
        {"a lying block length", lying},
        {"short frames in STREAMINFO", short_frames},
        {"cut inside the audio", {pictured.begin(), pictured.begin() + audio + 5000}},
        {"metadata only", {pictured.begin(), pictured.begin() + audio}},
        {"cut inside the picture", {pictured.begin(), pictured.begin() + 1000}},
        {"no marker", {original.begin() + 1, original.end()}},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto file_path = dir / "f.flac";
        formats::testing::write_file(file_path, bytes);
        auto file = io::open_read(file_path);
        ASSERT_TRUE(file.has_value());
        const auto whole = read_layout_from_handle(*file);
        const std::uint64_t before = bytes_read_so_far();
        const auto stream = read_stream_layout(*file);
        const std::uint64_t read = bytes_read_so_far() - before;
        ASSERT_EQ(stream.has_value(), whole.has_value());
        if (!whole) {
            EXPECT_EQ(stream.error().message(), whole.error().message());
            continue;
        }
        EXPECT_EQ(stream->audio_offset, whole->audio_offset);
        EXPECT_EQ(stream->stream_info.body, whole->stream_info.body);
        if (whole->is_clean()) {
            EXPECT_LT(read, 256u * 1024) << read;
        }
    }
}

}  // namespace
}  // namespace quillet::formats

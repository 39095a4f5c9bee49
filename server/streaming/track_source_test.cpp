#include "server/streaming/track_source.hpp"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "formats/audio_fixture.hpp"
#include "formats/flac_stream_fixture.hpp"
#include "server/catalogue/catalogue_fixture.hpp"
#include "server/streaming/serve.hpp"

namespace quillet::streaming {
namespace {

using catalogue::testing::OpenCatalogue;
using formats::testing::quote;
using formats::testing::run;

// The whole stream a client would receive without a Range header.
formats::testing::Bytes whole_stream(const StreamSource& source) {
    auto reply = serve(source, Headers{});
    EXPECT_EQ(reply.status, 200u);
    formats::testing::Bytes out(reply.body.begin(), reply.body.end());
    if (reply.stream) {
        std::vector<char> chunk(1 << 16);
        for (;;) {
            auto n = reply.stream->read(chunk);
            EXPECT_TRUE(n) << n.error();
            if (!n || *n == 0) break;
            out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
        }
    }
    EXPECT_EQ(out.size(), reply.content_length.value_or(0));
    return out;
}

std::int64_t mtime_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mtim.tv_sec;
}

class TrackSourceTest : public ::testing::Test {
  protected:
    TrackSourceTest() {
        root = c.folder.path() / "music";
        std::filesystem::create_directories(root);
        source_id = c.write.source(root.string());
    }
    std::int64_t track(const std::string& file_name, const std::string& format,
                       bool available = true) {
        return c.write.track({.source = source_id,
                              .file_name = file_name,
                              .available = available,
                              .format = format});
    }
    catalogue::TrackFile row(std::int64_t id) {
        auto file = c.library->track_file(id);
        EXPECT_TRUE(file && *file);
        return **file;
    }
    std::expected<StreamSource, StreamError> resolve(std::int64_t id, bool normalise = true) {
        return source_for_file(*c.library, id, row(id), normalise);
    }
    // A FLAC file with comments, a picture and padding, as taggers leave them.
    std::filesystem::path tagged_flac(const std::string& name, double seconds = 2.0) {
        const auto path = root / name;
        formats::testing::make_flac(path, {.seconds = seconds});
        formats::testing::make_image(c.folder.path() / "cover.png", 64, 64);
        run("metaflac --set-tag=TITLE=Song --set-tag=ARTIST=Someone --add-seekpoint=1s "
            "--import-picture-from=" +
            quote((c.folder.path() / "cover.png").string()) + " --add-padding=4096 " +
            quote(path.string()));
        return path;
    }
    OpenCatalogue c;
    std::filesystem::path root;
    std::int64_t source_id = 0;
};

TEST_F(TrackSourceTest, NormalisedFlacIsAHeaderOfStreamInfoAloneAndTheOriginalFrames) {
    for (const bool id3 : {false, true}) {
        SCOPED_TRACE(id3 ? "behind an ID3 tag" : "plain");
        const std::string name = id3 ? "id3.flac" : "plain.flac";
        auto path = tagged_flac(name);
        if (id3) {
            auto bytes = formats::testing::id3_tag(990, false);
            formats::testing::append(bytes, formats::testing::read_file(path));
            formats::testing::write_file(path, bytes);
        }
        const auto file = formats::testing::read_file(path);
        const auto id = track(name, "flac");
        auto source = resolve(id);
        ASSERT_TRUE(source) << source.error().text;
        EXPECT_EQ(source->content_type, "audio/flac");

        const auto stream = whole_stream(*source);
        const auto out = c.folder.path() / ("normalised-" + name);
        formats::testing::write_file(out, stream);
        // flac -t decodes every frame and compares the MD5 of the audio with STREAMINFO's.
        run("flac -t -s -w " + quote(out.string()));
        const auto blocks = run("metaflac --list " + quote(out.string()));
        EXPECT_EQ(blocks.find("METADATA block #1"), std::string::npos) << blocks;
        EXPECT_NE(blocks.find("type: 0 (STREAMINFO)"), std::string::npos);
        EXPECT_NE(blocks.find("is last: true"), std::string::npos);

        const auto stored = row(id);
        const std::size_t marker = id3 ? 1000 : 0;
        const formats::testing::Bytes info(file.begin() + marker + 8, file.begin() + marker + 42);
        EXPECT_EQ(stored.stream_info, info);
        EXPECT_EQ(stream.size(), 42 + file.size() - stored.audio_offset);
        EXPECT_EQ(formats::testing::Bytes(stream.begin() + 42, stream.end()),
                  formats::testing::Bytes(file.begin() + stored.audio_offset, file.end()));
        EXPECT_EQ(stored.size, static_cast<std::int64_t>(file.size()));
        EXPECT_EQ(stored.mtime, mtime_of(path));
    }
}

TEST_F(TrackSourceTest, TheStoredLayoutServesUntilTheFileChangesThenItIsReadAgain) {
    const auto path = tagged_flac("song.flac");
    const auto id = track("song.flac", "flac");
    ASSERT_TRUE(resolve(id));  // stores the real layout
    const auto fresh = row(id);

    // A stored layout that matches size and time is trusted: the file is not read again.
    std::vector<std::uint8_t> marked = fresh.stream_info;
    marked[33] ^= 0xFF;
    ASSERT_TRUE(
        c.library->update_track_layout(id, fresh.size, fresh.mtime, fresh.audio_offset, marked));
    auto trusted = resolve(id);
    ASSERT_TRUE(trusted);
    EXPECT_EQ(trusted->prefix.back(), marked.back());

    // A new modification time alone is enough to read the layout again.
    run("touch -d 2001-01-01T00:00:00Z " + quote(path.string()));
    ASSERT_TRUE(resolve(id));
    EXPECT_EQ(row(id).mtime, 978307200);
    EXPECT_EQ(row(id).stream_info, fresh.stream_info);

    // Rewriting the tags moves the audio; the next request reads and stores the new layout.
    run("metaflac --remove-all --dont-use-padding " + quote(path.string()));
    auto reread = resolve(id);
    ASSERT_TRUE(reread);
    const auto after = row(id);
    EXPECT_EQ(after.stream_info, fresh.stream_info);
    EXPECT_LT(after.audio_offset, fresh.audio_offset);
    EXPECT_EQ(after.size, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(reread->start, static_cast<std::uint64_t>(after.audio_offset));
    formats::testing::write_file(c.folder.path() / "out.flac", whole_stream(*reread));
    run("flac -t -s -w " + quote((c.folder.path() / "out.flac").string()));

    // The original view never touches the row.
    ASSERT_TRUE(c.library->update_track_layout(id, 1, 1, 1, marked));
    auto original = resolve(id, false);
    ASSERT_TRUE(original);
    EXPECT_TRUE(original->prefix.empty());
    EXPECT_EQ(original->start, 0u);
    EXPECT_EQ(original->end, std::filesystem::file_size(path));
    EXPECT_EQ(row(id).size, 1);
}

TEST_F(TrackSourceTest, AStoredStreamInfoOfTheWrongLengthIsReadAgainFromTheFile) {
    const auto path = tagged_flac("short.flac", 0.5);
    const auto id = track("short.flac", "flac");
    ASSERT_TRUE(resolve(id));
    const auto good = row(id);
    for (const std::size_t length : {0u, 33u, 35u}) {
        std::vector<std::uint8_t> wrong(good.stream_info.begin(), good.stream_info.end());
        wrong.resize(length, 0);
        ASSERT_TRUE(
            c.library->update_track_layout(id, good.size, good.mtime, good.audio_offset, wrong));
        auto source = resolve(id);
        ASSERT_TRUE(source) << length;
        EXPECT_EQ(source->prefix.size(), 42u);
        EXPECT_EQ(row(id).stream_info, good.stream_info);
        formats::testing::write_file(c.folder.path() / "out.flac", whole_stream(*source));
        run("flac -t -s -w " + quote((c.folder.path() / "out.flac").string()));
    }
}

TEST_F(TrackSourceTest, RefusalsNameTheirStatusAndSentence) {
    formats::testing::make_wav(root / "here.wav", {.seconds = 0.1});
    formats::testing::write_file(root / "junk.flac", formats::testing::Bytes(5000, 0x42));
    const auto unavailable = track("here.wav", "wav", false);
    const auto missing = track("gone.flac", "flac");
    const auto junk = track("junk.flac", "flac");
    // A `moov` too large to read into memory: the fast start refuses it.
    const std::uint32_t moov_size = 65u << 20;
    formats::testing::write_file(root / "huge-moov.m4a",
                                 {0,
                                  0,
                                  0,
                                  16,
                                  'f',
                                  't',
                                  'y',
                                  'p',
                                  'M',
                                  '4',
                                  'A',
                                  ' ',
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  12,
                                  'm',
                                  'd',
                                  'a',
                                  't',
                                  1,
                                  2,
                                  3,
                                  4,
                                  static_cast<std::uint8_t>(moov_size >> 24),
                                  static_cast<std::uint8_t>(moov_size >> 16),
                                  0,
                                  0,
                                  'm',
                                  'o',
                                  'o',
                                  'v'});
    std::filesystem::resize_file(root / "huge-moov.m4a", 28 + moov_size);
    const auto huge_moov = track("huge-moov.m4a", "alac");
    const auto offline_source = c.write.source((c.folder.path() / "music").string() + "/", false);
    const auto offline = c.write.track({.source = offline_source, .file_name = "here.wav"});

    struct Case {
        std::int64_t id;
        StreamError expected;
    };
    const std::vector<Case> cases = {
        {unavailable, {410, "track file is unavailable"}},
        {offline, {410, "track file is unavailable"}},
        {missing, {410, "file missing"}},
        {junk, {422, "cannot read FLAC: no fLaC marker"}},
        {huge_moov, {422, "cannot read ALAC: metadata chunk too large"}},
    };
    for (const auto& [id, expected] : cases) {
        auto source = resolve(id);
        ASSERT_FALSE(source) << expected.text;
        EXPECT_EQ(source.error(), expected);
    }
    // The unreadable file keeps its old row, and its original view still works.
    EXPECT_EQ(row(junk).audio_offset, 8192);
    auto original = resolve(junk, false);
    ASSERT_TRUE(original);
    EXPECT_EQ(original->end, 5000u);
}

TEST_F(TrackSourceTest, ContentTypesFollowTheCatalogueFormat) {
    formats::testing::make_wav(root / "a.wav", {.seconds = 0.1});
    const auto size = std::filesystem::file_size(root / "a.wav");
    struct Case {
        std::string format;
        std::string content_type;
    };
    for (const auto& [format, content_type] : std::vector<Case>{{"wav", "audio/wav"},
                                                                {"aiff", "audio/aiff"},
                                                                {"ogg", "audio/mp4"},
                                                                {"", "audio/mp4"}}) {
        const auto name = "as-" + format + ".wav";
        std::filesystem::copy_file(root / "a.wav", root / name);
        const auto id = track(name, format);
        auto source = resolve(id);
        ASSERT_TRUE(source) << format;
        EXPECT_EQ(source->content_type, content_type);
        EXPECT_TRUE(source->prefix.empty());
        EXPECT_EQ(source->start, 0u);
        EXPECT_EQ(source->end, size);
    }
}

// The top-level atom kinds of an MP4 file, in order.
std::string atom_kinds(const formats::testing::Bytes& bytes) {
    std::string kinds;
    std::size_t p = 0;
    while (p + 8 <= bytes.size()) {
        const std::uint64_t size = (std::uint64_t{bytes[p]} << 24) | (bytes[p + 1] << 16) |
                                   (bytes[p + 2] << 8) | bytes[p + 3];
        kinds += std::string(bytes.begin() + static_cast<std::ptrdiff_t>(p + 4),
                             bytes.begin() + static_cast<std::ptrdiff_t>(p + 8)) +
                 " ";
        if (size < 8) break;
        p += size;
    }
    return kinds;
}

TEST_F(TrackSourceTest, AlacGetsItsMoovInFrontAndDecodesToTheSameAudio) {
    formats::testing::make_wav(c.folder.path() / "src.wav", {.bits = 24, .seconds = 3.0});
    const auto path = root / "song.m4a";
    run("ffmpeg -v error -y -i " + quote((c.folder.path() / "src.wav").string()) + " -c:a alac " +
        quote(path.string()));
    const auto file = formats::testing::read_file(path);
    ASSERT_EQ(atom_kinds(file).find("moov"), atom_kinds(file).size() - 5) << atom_kinds(file);
    const auto id = track("song.m4a", "alac");

    auto source = resolve(id);
    ASSERT_TRUE(source) << source.error().text;
    EXPECT_EQ(source->content_type, "audio/mp4");
    const auto stream = whole_stream(*source);
    EXPECT_EQ(stream.size(),
              file.size() - (file.size() - source->end) + source->prefix.size() - source->start);
    EXPECT_EQ(atom_kinds(stream).substr(0, 15), "ftyp moov mdat ");
    const auto out = c.folder.path() / "stream.m4a";
    formats::testing::write_file(out, stream);
    const auto pcm = [&](const std::filesystem::path& p) {
        return run("ffmpeg -v error -i " + quote(p.string()) + " -f s32le - | b3sum --no-names");
    };
    EXPECT_EQ(pcm(out), pcm(path));
    EXPECT_EQ(pcm(out), pcm(c.folder.path() / "src.wav"));

    auto original = resolve(id, false);
    ASSERT_TRUE(original);
    EXPECT_EQ(whole_stream(*original), file);
}

TEST_F(TrackSourceTest, AnMp4ThatCannotBeRearrangedIsServedAsItIs) {
    // ftyp and mdat only: no moov to move.
    formats::testing::Bytes bytes = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 0, 0,
                                     0, 0, 0, 0,  0,   12,  'm', 'd', 'a', 't', 1,   2,   3, 4};
    formats::testing::write_file(root / "no-moov.m4a", bytes);
    auto source = resolve(track("no-moov.m4a", "alac"));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->prefix.empty());
    EXPECT_EQ(whole_stream(*source), bytes);
}

}  // namespace
}  // namespace quillet::streaming

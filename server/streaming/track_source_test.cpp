#include "server/streaming/track_source.hpp"

#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "formats/audio_fixture.hpp"
#include "formats/flac_layout.hpp"
#include "formats/flac_stream_fixture.hpp"
#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/tag_backups.hpp"
#include "server/catalogue/track_file_check.hpp"
#include "server/streaming/serve.hpp"

namespace quillet::streaming {
namespace {

using catalogue::testing::OpenCatalogue;
using formats::testing::bytes_read_so_far;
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
    // A row for the file under the root, with its size as a scan stores it.
    std::int64_t track(const std::string& file_name, const std::string& format,
                       bool available = true) {
        std::error_code error;
        const auto size = std::filesystem::file_size(root / file_name, error);
        return c.write.track({.source = source_id,
                              .file_name = file_name,
                              .available = available,
                              .size = error ? 1234 : static_cast<std::int64_t>(size),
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
    // Stores the file's size, time and layout in the row, as the scan that reads it does.
    void settle(std::int64_t id, const std::filesystem::path& path) {
        const auto layout = formats::read_layout_from_file(path);
        ASSERT_TRUE(layout) << layout.error().message();
        ASSERT_TRUE(c.library->update_track_layout(
            id, static_cast<std::int64_t>(std::filesystem::file_size(path)), mtime_of(path),
            static_cast<std::int64_t>(layout->audio_offset), layout->stream_info.body));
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
        // The row's time (5) was not the file's: the file changed after its tags were read.
        EXPECT_EQ(stored.mtime, catalogue::kMarkedForReread);
    }
}

// The layout stored with the file's size and time serves while they match. A file that changed
// (another program retagged it, or put an older or newer copy in its place) is read for its layout
// at once, and its row keeps that layout with the mark for a re-read instead of the file's time,
// so that the next scan reads its tags; until then every request reads the layout from the file.
TEST_F(TrackSourceTest, TheStoredLayoutServesUntilTheFileChangesThenTheRowIsMarkedForTheScan) {
    const auto path = tagged_flac("song.flac");
    const auto id = track("song.flac", "flac");
    settle(id, path);
    const auto fresh = row(id);

    // A stored layout that matches size and time is trusted: the file is not read again.
    std::vector<std::uint8_t> marked = fresh.stream_info;
    marked[33] ^= 0xFF;
    ASSERT_TRUE(
        c.library->update_track_layout(id, fresh.size, fresh.mtime, fresh.audio_offset, marked));
    auto trusted = resolve(id);
    ASSERT_TRUE(trusted);
    EXPECT_EQ(trusted->prefix.back(), marked.back());
    EXPECT_EQ(row(id).mtime, fresh.mtime);

    // A new modification time alone (older here) is enough to read the layout again.
    run("touch -d 2001-01-01T00:00:00Z " + quote(path.string()));
    ASSERT_TRUE(resolve(id));
    EXPECT_EQ(row(id).mtime, catalogue::kMarkedForReread);
    EXPECT_EQ(row(id).stream_info, fresh.stream_info);

    // Another tagger rewriting the tags moves the audio and changes the size: the layout is read
    // from the file as it now is and stored, size included, without waiting for a scan.
    settle(id, path);
    run("metaflac --remove --block-type=PADDING --dont-use-padding " + quote(path.string()));
    const auto unpadded_size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    ASSERT_LT(unpadded_size, fresh.size);
    auto unpadded = resolve(id);
    ASSERT_TRUE(unpadded) << unpadded.error().text;
    const auto refreshed = row(id);
    EXPECT_EQ(refreshed.size, unpadded_size);
    EXPECT_EQ(refreshed.mtime, catalogue::kMarkedForReread);
    EXPECT_EQ(fresh.audio_offset - refreshed.audio_offset, fresh.size - unpadded_size);
    EXPECT_EQ(refreshed.stream_info, fresh.stream_info);
    const auto file_bytes = formats::testing::read_file(path);
    const auto stream = whole_stream(*unpadded);
    formats::testing::Bytes expected = normalised_flac_prefix(fresh.stream_info);
    expected.insert(expected.end(), file_bytes.begin() + refreshed.audio_offset, file_bytes.end());
    EXPECT_EQ(stream, expected);
    formats::testing::write_file(c.folder.path() / "unpadded.flac", stream);
    run("flac -t -s -w " + quote((c.folder.path() / "unpadded.flac").string()));

    // A marked row (by streaming or by the tag writer) keeps its mark while the file changes
    // again: each request reads the layout from the file, and the row is not written.
    for (const bool by_tag_writer : {false, true}) {
        SCOPED_TRACE(by_tag_writer ? "marked by the tag writer" : "marked by streaming");
        if (by_tag_writer) {
            settle(id, path);
            ASSERT_TRUE(catalogue::mark_for_reread(*c.library, id));
        }
        run("metaflac --remove-all --dont-use-padding " + quote(path.string()));
        const auto before = row(id);
        auto reread = resolve(id);
        ASSERT_TRUE(reread) << reread.error().text;
        const auto after = row(id);
        EXPECT_EQ(after.mtime, catalogue::kMarkedForReread);
        EXPECT_EQ(std::pair(after.size, after.audio_offset),
                  std::pair(before.size, before.audio_offset));
        EXPECT_LT(reread->start, static_cast<std::uint64_t>(refreshed.audio_offset));
        formats::testing::write_file(c.folder.path() / "out.flac", whole_stream(*reread));
        run("flac -t -s -w " + quote((c.folder.path() / "out.flac").string()));
        // Tags again, for the next round.
        run("metaflac --set-tag=TITLE=Again --add-padding=512 " + quote(path.string()));
    }

    // The original view never touches the row.
    ASSERT_TRUE(c.library->update_track_layout(id, 1, 1, 1, marked));
    auto original = resolve(id, false);
    ASSERT_TRUE(original);
    EXPECT_TRUE(original->prefix.empty());
    EXPECT_EQ(original->start, 0u);
    EXPECT_EQ(original->end, std::filesystem::file_size(path));
    EXPECT_EQ(row(id).mtime, 1);
}

// Until the next scan reads a marked row's file, each request reads its layout again: its block
// headers and first frames, not the pictures and tags in its head.
TEST_F(TrackSourceTest, AMarkedRowCostsALayoutReadNotItsPictures) {
    const auto path = tagged_flac("song.flac");
    const auto picture = c.folder.path() / "large.jpg";
    formats::testing::Bytes large(8 << 20);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    formats::testing::write_file(picture, large);
    run("metaflac --import-picture-from=" + quote("4|image/jpeg||1x1x24|" + picture.string()) +
        " " + quote(path.string()));
    const auto id = track("song.flac", "flac");
    settle(id, path);
    ASSERT_TRUE(catalogue::mark_for_reread(*c.library, id));
    const auto layout = formats::read_layout_from_file(path);
    ASSERT_TRUE(layout);
    ASSERT_GT(layout->audio_offset, 8u << 20);
    const std::uint64_t before = bytes_read_so_far();
    for (int i = 0; i < 10; ++i) {
        const auto source = resolve(id);
        ASSERT_TRUE(source) << source.error().text;
        EXPECT_EQ(source->start, layout->audio_offset);
        EXPECT_EQ(source->prefix, normalised_flac_prefix({layout->stream_info.body.begin(),
                                                          layout->stream_info.body.end()}));
    }
    const std::uint64_t read = bytes_read_so_far() - before;
    EXPECT_LT(read, 10u * 256 * 1024) << read / 10 << " bytes per request";
    EXPECT_EQ(row(id).mtime, catalogue::kMarkedForReread);
}

// A stored STREAMINFO of the wrong length in a row that matches the file's size and time is read
// again from the file and stored with the file's time: the file itself did not change.
TEST_F(TrackSourceTest, AStoredStreamInfoOfTheWrongLengthIsReadAgainFromTheFile) {
    const auto path = tagged_flac("short.flac", 0.5);
    const auto id = track("short.flac", "flac");
    settle(id, path);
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
        EXPECT_EQ(row(id).mtime, good.mtime);
        formats::testing::write_file(c.folder.path() / "out.flac", whole_stream(*source));
        run("flac -t -s -w " + quote((c.folder.path() / "out.flac").string()));
    }
}

TEST_F(TrackSourceTest, RefusalsNameTheirStatusAndSentence) {
    formats::testing::make_wav(root / "here.wav", {.seconds = 0.1});
    formats::testing::Bytes junk_bytes(5000, 0x42);
    std::ranges::copy(std::string_view("fLaC"), junk_bytes.begin());
    formats::testing::write_file(root / "junk.flac", junk_bytes);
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
        {junk, {422, "cannot read FLAC: missing or invalid STREAMINFO"}},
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

// A catalogued file swapped for something else is refused in both views, however the swap was
// made, and nothing of the other file is sent.
TEST_F(TrackSourceTest, AFileThatIsNoLongerTheCataloguedOneIsRefused) {
    const auto secret = c.folder.path() / "secret.txt";
    formats::testing::write_file(secret, formats::testing::Bytes(3000, 's'));
    formats::testing::make_wav(root / "song.wav", {.seconds = 0.2});
    const auto wav_size = std::filesystem::file_size(root / "song.wav");

    struct Case {
        std::string name;
        std::string format;
        std::function<void(const std::filesystem::path&)> swap;
    };
    const auto link_to = [](const std::filesystem::path& target) {
        return [target](const std::filesystem::path& at) {
            std::filesystem::remove(at);
            std::filesystem::create_symlink(target, at);
        };
    };
    const std::vector<Case> cases = {
        {"link to a text file", "flac", link_to(secret)},
        {"link to a folder", "flac", link_to(c.folder.path())},
        {"named pipe", "flac",
         [](const std::filesystem::path& at) {
             std::filesystem::remove(at);
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
         }},
        {"zeros of the same size", "flac",
         [](const std::filesystem::path& at) {
             formats::testing::write_file(
                 at, formats::testing::Bytes(std::filesystem::file_size(at), 0));
         }},
        {"link to a text file of the same size", "wav",
         [&](const std::filesystem::path& at) {
             formats::testing::write_file(secret, formats::testing::Bytes(wav_size, 's'));
             link_to(secret)(at);
         }},
    };
    int n = 0;
    for (const auto& [name, format, swap] : cases) {
        const std::string file_name = "swapped-" + std::to_string(++n) + "." + format;
        const auto path = root / file_name;
        if (format == "flac") {
            tagged_flac(file_name);
        } else {
            std::filesystem::copy_file(root / "song.wav", path,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        const auto id = track(file_name, format);
        ASSERT_TRUE(resolve(id, false)) << name;
        swap(path);
        for (const bool normalise : {true, false}) {
            auto source = resolve(id, normalise);
            ASSERT_FALSE(source) << name;
            EXPECT_EQ(source.error(), (StreamError{410, std::string(catalogue::kFileChangedText)}))
                << name;
        }
    }
}

TEST_F(TrackSourceTest, ContentTypesFollowTheCatalogueFormat) {
    formats::testing::make_wav(root / "a.wav", {.seconds = 0.1});
    struct Case {
        std::string format;
        std::string content_type;
    };
    for (const auto& [format, content_type] : std::vector<Case>{{"wav", "audio/wav"},
                                                                {"aiff", "audio/aiff"},
                                                                {"ogg", "audio/mp4"},
                                                                {"", "audio/mp4"}}) {
        const auto name = "as-" + format + ".wav";
        if (format == "aiff") {
            run("sox " + quote((root / "a.wav").string()) + " " +
                quote((root / "a.aiff").string()));
            std::filesystem::rename(root / "a.aiff", root / name);
        } else {
            std::filesystem::copy_file(root / "a.wav", root / name);
        }
        const auto id = track(name, format);
        auto source = resolve(id);
        ASSERT_TRUE(source) << format;
        EXPECT_EQ(source->content_type, content_type);
        EXPECT_TRUE(source->prefix.empty());
        EXPECT_EQ(source->start, 0u);
        EXPECT_EQ(source->end, std::filesystem::file_size(root / name));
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

/*
 * Checks how one audio file on disk becomes a scanned record, and how a file name yields a number
 * and a title. The fixture's tests write small files into a temporary folder, and read() builds
 * the entry a folder walk would hand over and passes it to parse_file. Pictures are stored under a
 * second temporary folder, so a test can count what was kept there. The artwork cache and the
 * failure counter belong to one test, and the reads within that test share them.
 */
#include "server/scanner/file_read.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/log.hpp"
#include "core/text/hex.hpp"
#include "formats/audio_fixture.hpp"
#include "server/scanner/file_names.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::scanner {
namespace {

namespace fs = std::filesystem;
using testing::Tags;
using testing::write_flac;

// The separators may come in any order and number, so "12.-_ ) Mixed" loses five of them. The wide
// space U+3000 is not among them: it is the trim afterwards that removes it, at both ends of
// "Wide". "(01) X" starts with a bracket, so no digit is counted and the stem stays whole.
TEST(SplitNumbered, TakesOneToThreeLeadingDigitsWhenANameFollows) {
    const struct {
        std::string stem;
        NumberedName expected;
    } cases[] = {
        {"01 - Intro", {1, "Intro"}},
        {"007_Bond_Theme", {7, "Bond_Theme"}},
        {"1) Foo", {1, "Foo"}},
        {"000 Zero", {0, "Zero"}},
        {"12.-_ ) Mixed", {12, "Mixed"}},
        {"3\u3000Wide\u3000", {3, "Wide"}},
        {"1999", {std::nullopt, "1999"}},
        {"1234 Four", {std::nullopt, "1234 Four"}},
        {"07", {std::nullopt, "07"}},
        {"07 - ", {std::nullopt, "07 - "}},
        {"(01) X", {std::nullopt, "(01) X"}},
        {"Song", {std::nullopt, "Song"}},
        {"", {std::nullopt, ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_numbered(c.stem), c.expected) << c.stem;
}

// The order of the members matters, since they are initialised as declared: the store needs the
// path of `data`, and the artwork cache needs the store.
class FileRead : public ::testing::Test {
  protected:
    std::optional<catalogue::ScannedFile> read(const std::string& rel_path) {
        const auto path = root.path() / rel_path;
        // A path that does not exist keeps size and time at zero and is still passed on, so that
        // parse_file itself meets the failure; fs::file_size would throw here first.
        FileEntry entry{.rel_path = rel_path, .size = 0, .mtime = 0};
        if (fs::exists(path)) {
            entry.size = fs::file_size(path);
            entry.mtime = testing::mtime_of(path);
        }
        return parse_file(root.path(), artwork, failed, entry);
    }

    formats::testing::TempDir root;
    formats::testing::TempDir data;
    artwork::ArtworkStore store{data.path()};
    ScanArtwork artwork{store};
    std::atomic<std::int64_t> failed{0};
};

// Title and number fall back separately. "02 Foo" with TRACKNUMBER 5 takes its title from the name
// and its number from the tag. "03 Something" with a TITLE gets no number at all, because the
// name's number counts only when the title is missing too. In the last case ALBUMARTIST does not
// stand in for ARTIST, so the tags remain incomplete.
TEST_F(FileRead, FallsBackToTheFileNameForTitleAndTrackNumber) {
    const struct {
        std::string rel_path;
        Tags tags;
        std::string title;
        std::optional<std::int64_t> track_no;
        bool incomplete;
    } cases[] = {
        {"A/01 - Intro.flac", {}, "Intro", 1, true},
        {"A/1999.flac", {}, "1999", std::nullopt, true},
        {"A/07.flac", {}, "07", std::nullopt, true},
        {"A/03 Something.flac", {{"TITLE", "Tagged"}}, "Tagged", std::nullopt, true},
        {"A/02 Foo.flac", {{"TRACKNUMBER", "5"}}, "Foo", 5, true},
        {"A/x.flac",
         {{"TITLE", "T"}, {"ALBUM", "Al"}, {"ARTIST", "Ar"}, {"TRACKNUMBER", "4"}},
         "T",
         4,
         false},
        {"A/y.flac", {{"TITLE", "T"}, {"ARTIST", "Ar"}}, "T", std::nullopt, true},
        {"A/z.flac",
         {{"TITLE", "T"}, {"ALBUM", "Al"}, {"ALBUMARTIST", "Ar"}},
         "T",
         std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        write_flac(root / c.rel_path, c.tags);
        const auto parsed = read(c.rel_path);
        ASSERT_TRUE(parsed) << c.rel_path;
        EXPECT_EQ(parsed->title, c.title) << c.rel_path;
        EXPECT_EQ(parsed->track_no, c.track_no) << c.rel_path;
        EXPECT_EQ(parsed->tags_incomplete, c.incomplete) << c.rel_path;
        EXPECT_EQ(parsed->folder, "A");
    }
    EXPECT_EQ(failed, 0);
}

TEST_F(FileRead, TakesStreamPropertiesAndIdentityFromTheFlacStreamInfo) {
    write_flac(root / "t.flac", {{"TITLE", "T"}});
    const auto parsed = read("t.flac");
    ASSERT_TRUE(parsed);
    // A path without a slash gives an empty folder, not ".".
    EXPECT_EQ(parsed->folder, "");
    EXPECT_EQ(parsed->file_name, "t.flac");
    EXPECT_EQ(parsed->format, "flac");
    EXPECT_EQ(parsed->sample_rate, 44100u);
    EXPECT_EQ(parsed->bits, 16);
    EXPECT_EQ(parsed->channels, 2);
    EXPECT_EQ(parsed->total_samples, 2205u);  // 0.05 s
    // The expected digest comes from metaflac, so the reader is not compared with itself. The tool
    // ends its output with a newline, which is why one is added to the hex text below.
    const std::string md5 = formats::testing::run(
        "metaflac --show-md5sum " + formats::testing::quote((root / "t.flac").string()));
    EXPECT_EQ(text::to_hex(parsed->audio_identity) + "\n", md5);
    EXPECT_FALSE(parsed->metadata_damaged());
    EXPECT_EQ(parsed->size, fs::file_size(root / "t.flac"));
}

TEST_F(FileRead, ReadsOtherContainersWithZeroStreamInfo) {
    formats::testing::make_wav(root / "w.wav",
                               {.rate = 48000, .bits = 24, .channels = 1, .seconds = 0.1});
    const auto parsed = read("w.wav");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->format, "wav");
    EXPECT_EQ(parsed->sample_rate, 48000u);
    EXPECT_EQ(parsed->bits, 24);
    // 48000 samples a second for 0.1 s give 4800.
    EXPECT_EQ(parsed->total_samples, 4800u);
    // read_container never fills stream_info, and it sets metadata_end and audio_offset from the
    // same value, so no gap can show between them.
    EXPECT_EQ(parsed->stream_info, (std::array<std::uint8_t, 34>{}));
    EXPECT_EQ(parsed->metadata_end, parsed->audio_offset);
    EXPECT_FALSE(parsed->metadata_damaged());
    EXPECT_EQ(parsed->title, "w");
}

// The end of the metadata block chain of a FLAC file without an ID3 prefix.
std::size_t metadata_end(const formats::testing::Bytes& bytes) {
    // Starts behind the four bytes of the "fLaC" marker. Each block has a four-byte header: the
    // top bit of the first byte marks the last block, the other three bytes hold the length
    // without the header. A first block of 34 bytes thus moves p from 4 to 42.
    std::size_t p = 4;
    for (;;) {
        const bool last = (bytes[p] & 0x80) != 0;
        p += 4 + ((bytes[p + 1] << 16) | (bytes[p + 2] << 8) | bytes[p + 3]);
        if (last) return p;
    }
}

TEST_F(FileRead, FlagsMetadataAsDamagedOnlyWhenTheFirstFrameIsNotRightAfterIt) {
    write_flac(root / "src.flac", {{"TITLE", "T"}});
    const auto flac = formats::testing::read_file(root / "src.flac");
    // An empty ID3v2.3 tag with ten bytes of padding before the FLAC stream.
    formats::testing::Bytes clean = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10};
    // The tag's header takes ten bytes and its padding ten more, so the FLAC stream begins at
    // offset 20. The insertion below adds the same 20, because metadata_end counts from the
    // marker.
    clean.resize(20, 0);
    clean.insert(clean.end(), flac.begin(), flac.end());
    formats::testing::write_file(root / "id3.flac", clean);
    formats::testing::Bytes stray = clean;
    // One zero byte now lies between the last metadata block and the first audio frame.
    stray.insert(stray.begin() + 20 + static_cast<std::ptrdiff_t>(metadata_end(flac)), 0);
    formats::testing::write_file(root / "stray.flac", stray);

    const auto id3 = read("id3.flac");
    ASSERT_TRUE(id3);
    // The ID3 tag alone shifts metadata and audio together, so it is no damage.
    EXPECT_FALSE(id3->metadata_damaged());
    EXPECT_EQ(id3->title, "T");
    const auto damaged = read("stray.flac");
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(damaged->metadata_damaged());
    // The reader still finds the first frame, one byte further on, and the file is read instead of
    // refused.
    EXPECT_EQ(damaged->audio_offset, id3->audio_offset + 1);
}

// Tracks a and b have no picture and share covered/cover.jpg, c carries its own, d has only a GIF,
// and e has nothing to fall back on. That leaves three pictures to store: cover.jpg, pic.jpg and
// folder.png. Had b stored the cover as a further picture, the count at the end would exceed nine.
TEST_F(FileRead, PrefersAnEmbeddedPictureAndStoresAFolderCoverOncePerFolder) {
    fs::create_directories(root / "covered");
    fs::create_directories(root / "gif");
    formats::testing::make_image(root / "pic.jpg", 40, 30);
    formats::testing::make_image(root / "pic.gif", 40, 30);
    formats::testing::make_image(root / "covered/cover.jpg", 64, 64);
    formats::testing::make_image(root / "gif/folder.png", 20, 10);
    write_flac(root / "covered/a.flac");
    write_flac(root / "covered/b.flac");
    write_flac(root / "covered/c.flac");
    testing::embed_picture(root / "covered/c.flac", root / "pic.jpg");
    write_flac(root / "gif/d.flac");
    testing::embed_picture(root / "gif/d.flac", root / "pic.gif");
    write_flac(root / "bare/e.flac");

    const auto a = read("covered/a.flac");
    const auto b = read("covered/b.flac");
    const auto c = read("covered/c.flac");
    const auto d = read("gif/d.flac");
    const auto e = read("bare/e.flac");
    ASSERT_TRUE(a && b && c && d && e);

    // The hash is taken over the bytes of the source image, not over a rendition made from it.
    const auto cover_hash =
        artwork::ArtworkStore::hash(formats::testing::read_file(root / "covered/cover.jpg"));
    ASSERT_TRUE(a->artwork);
    EXPECT_EQ(a->artwork->hash, cover_hash);
    EXPECT_EQ(a->artwork_origin, "folder");
    EXPECT_EQ(b->artwork, a->artwork);
    ASSERT_TRUE(c->artwork);
    EXPECT_EQ(c->artwork->hash,
              artwork::ArtworkStore::hash(formats::testing::read_file(root / "pic.jpg")));
    EXPECT_EQ(c->artwork->width, 40u);
    EXPECT_EQ(c->artwork_origin, "embedded");
    // A GIF is no usable cover: the folder's PNG serves instead.
    ASSERT_TRUE(d->artwork);
    EXPECT_EQ(d->artwork_origin, "folder");
    EXPECT_EQ(d->artwork->width, 20u);
    // A track without any cover is still read; only its artwork is empty.
    EXPECT_FALSE(e->artwork);
    // Three renditions of each of the three stored pictures, nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 9);
}

TEST_F(FileRead, CountsAndLogsFilesThatCannotBeRead) {
    // AAC in an .m4a file has an accepted extension, so it is refused only once its content is
    // looked at.
    formats::testing::run("ffmpeg -v error -f lavfi -i sine=duration=0.2 -c:a aac " +
                          formats::testing::quote((root / "lossy.m4a").string()));
    formats::testing::write_file(root / "junk.flac", formats::testing::Bytes(100, 'j'));
    log::init();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(read("gone.flac"));
    EXPECT_FALSE(read("lossy.m4a"));
    EXPECT_FALSE(read("junk.flac"));
    // Flushed while stdout is still captured, so that the lines are in `out` when it is searched.
    log::get("scanner")->flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The three reads share the fixture's counter, and each adds one.
    EXPECT_EQ(failed, 3);
    // The newline at the end pins the whole error text. The checks below match only the start of
    // theirs. The wording says FLAC for the .m4a too, since failed_file has one message for every
    // format.
    EXPECT_NE(out.find("warning scanner: cannot read FLAC path=gone.flac "
                       "error=No such file or directory\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("cannot read FLAC path=lossy.m4a error=not an Apple Lossless"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("cannot read FLAC path=junk.flac error=no fLaC marker"), std::string::npos)
        << out;
}

}  // namespace
}  // namespace quillet::scanner

/*
 * Runs tag writes and restores on real FLAC files in a temporary folder, and the block edits on
 * lists in memory. Results are read back with metaflac, b3sum and a decoder, so the writer is not
 * judged by its own parser alone. The failure tests use the step observer to interfere at a chosen
 * moment, or run the write in a child process under limits. They then check that the music file
 * has its old bytes and that no temporary file is left behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "core/hash/blake3.hpp"
#include "core/text/base64.hpp"
#include "formats/flac_layout.hpp"
#include "formats/flac_metadata.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/cover.hpp"
#include "server/tagwriter/metadata_write.hpp"
#include "server/tagwriter/write_fixture.hpp"

namespace quillet::tagwriter {
namespace {

using namespace testing;
using formats::testing::quote;
using formats::testing::read_file;
using formats::testing::run;
using scanner::testing::embed_picture;
using scanner::testing::write_flac;

// Default for tests that change tags alone, so existing pictures stay in place.
const CoverEdit kKeep{CoverEdit::Keep{}};

Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes head_of(const fs::path& file) {
    return formats::read_layout_from_file(file).value().head;
}

// Passes no expected head hash and no commit hook. Tests that need either call
// write_metadata_guarded themselves.
std::expected<Written, WriteError> write(const fs::path& file, std::vector<FieldChange> changes,
                                         const CoverEdit& cover = kKeep,
                                         const StepObserver& observer = {}) {
    return write_metadata_guarded(file, changes, cover, std::nullopt, {}, observer);
}

class MetadataWrite : public ::testing::Test {
  protected:
    // The fixture is built anew for each test, so files of the same name in different tests do not
    // meet.
    fs::path at(const std::string& name) { return dir_.path() / name; }
    formats::testing::TempDir dir_;
};

TEST_F(MetadataWrite, WritesTagsThatMetaflacReadsBackAndKeepsTheAudio) {
    const auto file = at("a.flac");
    // The mix covers a replaced field, a deleted one, a lower-case alias with a space, and two
    // fields that must stay as they are.
    write_flac(file, {{"TITLE", "Old"},
                      {"ARTIST", "X"},
                      {"GENRE", "g"},
                      {"album artist", "y"},
                      {"COMMENT", "keep"}});
    // Taken before the write, to show afterwards that the vendor, the audio checksum, the block
    // order and the padding did not change.
    const auto vendor = metaflac("--show-vendor-tag", file);
    const auto md5 = metaflac("--show-md5sum", file);
    const auto types = block_types(file);
    const auto padding = metaflac("--list --block-type=PADDING", file);
    const Bytes old_head = head_of(file);

    std::string hook_hash;
    Written hook_written;
    const std::vector<FieldChange> changes = {
        {"TITLE", {"New"}, {}}, {"ALBUMARTIST", {"Z"}, {"ALBUM ARTIST"}}, {"GENRE", {}, {}}};
    // The expected hash is that of the head as it is now, so the guard must let this write
    // through.
    auto written = write_metadata_guarded(
        file, changes, kKeep, hash::hex(hash::hash(old_head)),
        [&](const Written& w, const std::string& hash) -> std::expected<void, WriteError> {
            hook_written = w;
            hook_hash = hash;
            return {};
        });
    ASSERT_TRUE(written) << written.error().message();

    // Kept entries hold their order and come first; new values are appended in the order of the
    // changes. GENRE has no values and is gone.
    EXPECT_EQ(metaflac("--export-tags-to=-", file),
              "ARTIST=X\nCOMMENT=keep\nTITLE=New\nALBUMARTIST=Z\n");
    EXPECT_EQ(metaflac("--show-vendor-tag", file), vendor);
    EXPECT_EQ(metaflac("--show-md5sum", file), md5);
    EXPECT_EQ(block_types(file), types);
    EXPECT_EQ(metaflac("--list --block-type=PADDING", file), padding);
    EXPECT_TRUE(decodes(file));

    // The hook saw what went out of the file, and the digest of the head now in it.
    ASSERT_TRUE(written->comment_body);
    EXPECT_EQ(hook_written.comment_body, written->comment_body);
    auto old_comments = Comments::parse(*written->comment_body);
    ASSERT_TRUE(old_comments);
    // Entry 0 is the old title, so the displaced body is the one from before the edit.
    EXPECT_EQ(old_comments->entries[0], bytes("TITLE=Old"));
    formats::testing::write_file(at("head.bin"), head_of(file));
    // Hashes the new head with an outside tool. b3sum ends its line with a newline, hence the one
    // added to the expected text.
    EXPECT_EQ(run("b3sum --no-names " + quote(at("head.bin").string())), hook_hash + "\n");
    // A finished write must leave no temporary file either.
    EXPECT_EQ(temp_files(dir_.path()), std::vector<std::string>{});
}

TEST_F(MetadataWrite, SetsAndRemovesFrontCovers) {
    const auto file = at("a.flac");
    // The second entry is a picture kept as a comment. It must go along with the embedded front
    // cover when the cover changes.
    write_flac(file, {{"TITLE", "t"}, {"METADATA_BLOCK_PICTURE", "AAAA"}});
    formats::testing::make_image(at("front.jpg"), 64, 48);
    formats::testing::make_image(at("back.png"), 20, 20);
    formats::testing::make_image(at("new.png"), 32, 16);
    embed_picture(file, at("front.jpg"));

    auto cover = tagwriter::prepare_cover(
        tagwriter::CoverRequest::from(text::base64_encode(read_file(at("new.png"))), false),
        artwork::ArtworkStore(dir_.path()));
    ASSERT_TRUE(cover);
    // An empty list of changes: the cover change alone rewrites the head.
    auto set = write(file, {}, *cover);
    ASSERT_TRUE(set) << set.error().message();
    ASSERT_EQ(set->pictures.size(), 1u);
    // A picture body opens with its type as a big-endian number, and 3 is the front cover.
    EXPECT_EQ(Bytes(set->pictures[0].begin(), set->pictures[0].begin() + 4), (Bytes{0, 0, 0, 3}));
    // The title stays, while the picture comment is gone although no tag change named it.
    EXPECT_EQ(metaflac("--export-tags-to=-", file), "TITLE=t\n");
    const auto listed = metaflac("--list --block-type=PICTURE", file);
    const auto png_size = std::to_string(fs::file_size(at("new.png")));
    for (const char* line : {"  type: 3 (Cover (front))", "  MIME type: image/png", "  width: 32",
                             "  height: 16", "  depth: 24", "  colors: 0 (unindexed)"}) {
        EXPECT_NE(listed.find(std::string(line) + "\n"), std::string::npos) << line << "\n"
                                                                            << listed;
    }
    EXPECT_NE(listed.find("  data length: " + png_size + "\n"), std::string::npos) << listed;
    EXPECT_TRUE(decodes(file));

    // Two front covers and a back cover: both front covers go, in file order; the back stays.
    run("metaflac " + quote("--import-picture-from=4||||" + at("back.png").string()) + " " +
        quote(file.string()));
    // Adds a second front cover after the PNG set above, so the order of removal can be seen.
    embed_picture(file, at("front.jpg"));
    auto removed = write(file, {}, CoverEdit{CoverEdit::Remove{}});
    ASSERT_TRUE(removed) << removed.error().message();
    ASSERT_EQ(removed->pictures.size(), 2u);
    // The end is moved back by one to leave out the literal's closing zero byte, which the body
    // does not have after its MIME type.
    EXPECT_NE(std::search(removed->pictures[0].begin(), removed->pictures[0].end(),
                          std::begin("image/png"), std::end("image/png") - 1),
              removed->pictures[0].end());
    EXPECT_NE(std::search(removed->pictures[1].begin(), removed->pictures[1].end(),
                          std::begin("image/jpeg"), std::end("image/jpeg") - 1),
              removed->pictures[1].end());
    const auto left = metaflac("--list --block-type=PICTURE", file);
    EXPECT_NE(left.find("  type: 4 (Cover (back))"), std::string::npos) << left;
    // The back cover is listed and no type 3 is left, so removal goes by picture type and not by
    // block kind.
    EXPECT_EQ(left.find("  type: 3"), std::string::npos) << left;
}

// Reduces a list to its block kinds, so that a layout can be compared as numbers: 0 STREAMINFO, 1
// padding, 4 comments, 6 picture.
std::vector<int> kinds(const std::vector<Block>& blocks) {
    std::vector<int> out;
    for (const auto& b : blocks)
        out.push_back(b.kind);
    return out;
}

const Bytes kComments = Comments{bytes("vendor"), {bytes("TITLE=t")}}.encode();
// The picture data is plain text, which will do because the block edits do not decode images.
const Block kFront{kPicture, picture_body("image/jpeg", 1, 1, 24, bytes("old"))};

TEST(BlockEdits, PlacesTheCommentBlockAndTheNewCover) {
    const CoverEdit set{CoverEdit::Set{"image/png", bytes("new"), 2, 2, 24}};
    const Block streaminfo{kStreamInfo, Bytes(34)};
    const Block padding{kPadding, Bytes(16)};
    const Block comments{kVorbisComment, kComments};

    // The comment block is at 2, so the insert point is 3. Removing the old cover leaves three
    // blocks, and index 3 is then the end, after the padding.
    std::vector<Block> cover_first{streaminfo, kFront, comments, padding};
    ASSERT_TRUE(edit_for_write(cover_first, {}, set));
    EXPECT_EQ(kinds(cover_first), (std::vector<int>{0, 4, 1, 6}));
    EXPECT_EQ(cover_first[3].body, picture_body("image/png", 2, 2, 24, bytes("new")));

    // Here the comments come first: the insert point is 2, the old cover at 2 goes, and the new
    // one takes its place before the padding.
    std::vector<Block> cover_after{streaminfo, comments, kFront, padding};
    ASSERT_TRUE(edit_for_write(cover_after, {}, set));
    EXPECT_EQ(kinds(cover_after), (std::vector<int>{0, 4, 6, 1}));

    std::vector<Block> no_comments{streaminfo, padding};
    const FieldChange title[] = {{"TITLE", {"x"}, {}}};
    auto written = edit_for_write(no_comments, title, kKeep);
    ASSERT_TRUE(written);
    // No comment block existed, so none is reported as displaced. A restore with this absent body
    // removes the added block again.
    EXPECT_FALSE(written->comment_body);
    EXPECT_EQ(kinds(no_comments), (std::vector<int>{0, 4, 1}));
    EXPECT_EQ(no_comments[1].body, (Comments{bytes("Quillet"), {bytes("TITLE=x")}}.encode()));

    // Malformed in two ways: no vendor length, and a vendor of 3 bytes with one present. The edit
    // must refuse, not replace the block with a fresh one.
    for (const Bytes& body : {Bytes{}, Bytes{3, 0, 0, 0, 'a'}}) {
        std::vector<Block> malformed{streaminfo, {kVorbisComment, body}};
        auto refused = edit_for_write(malformed, title, kKeep);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "the existing tag block is malformed");
    }

    std::vector<Block> huge{streaminfo, comments};
    // The value alone fills the limit of 16777215 bytes, so the key, the vendor and the length
    // fields push the body over it. The edit itself succeeds and the encoding refuses.
    const FieldChange big[] = {{"COMMENT", {std::string(kMaxBlockBody, 'x')}, {}}};
    ASSERT_TRUE(edit_for_write(huge, big, kKeep));
    auto too_large = encode_blocks(huge);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().message(), "the tags are too large for a FLAC metadata block");
}

TEST(BlockEdits, RestorePutsBackCommentsAndCovers) {
    const Block streaminfo{kStreamInfo, Bytes(34)};
    const Block comments{kVorbisComment, kComments};
    const Block back{kPicture, {0, 0, 0, 4}};

    std::vector<Block> added{streaminfo, comments, back};
    // An empty body removes the comment block, and absent pictures leave the back cover alone.
    auto written = edit_for_restore(added, Bytes{}, std::nullopt);
    EXPECT_EQ(kinds(added), (std::vector<int>{0, 6}));
    EXPECT_EQ(written.comment_body, kComments);

    const Bytes a = picture_body("image/png", 1, 1, 24, bytes("A"));
    const Bytes b = picture_body("image/png", 1, 1, 24, bytes("B"));
    std::vector<Block> blocks{streaminfo, back, comments, kFront};
    // The comments at index 2 are the anchor. The front cover at 3 is taken out, and the stored
    // pictures go in at 3 and 4 in their given order. The back cover at 1 does not move.
    written = edit_for_restore(blocks, bytes("restored"), std::vector<Bytes>{a, b});
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(kinds(blocks), (std::vector<int>{0, 6, 4, 6, 6}));
    EXPECT_EQ(blocks[2].body, bytes("restored"));
    EXPECT_EQ(blocks[3].body, a);
    EXPECT_EQ(blocks[4].body, b);
    EXPECT_EQ(written.pictures, std::vector<Bytes>{kFront.body});

    std::vector<Block> none{streaminfo};
    // The body goes in as a new block at index 1. The empty picture list adds nothing.
    edit_for_restore(none, bytes("c"), std::vector<Bytes>{});
    EXPECT_EQ(kinds(none), (std::vector<int>{0, 4}));
}

TEST_F(MetadataWrite, RefusesChangesByOthersDuringTheWrite) {
    const auto file = at("a.flac");
    write_flac(file, {{"TITLE", "t"}});
    const Bytes before = read_file(file);
    const auto other = at("other.flac");
    // The copy has the same bytes and the same size, so replacing the file with it cannot be
    // noticed from the content.
    fs::copy_file(file, other);

    struct Case {
        const char* name;
        std::function<void()> meddle;
    };
    const Case cases[] = {
        {"time touched, same content",
         [&] {
             // Leaves the access time alone and sets the modification time to 1234567 seconds,
             // without touching the content.
             struct timespec times[2] = {{0, UTIME_OMIT}, {1234567, 0}};
             ::utimensat(AT_FDCWD, file.c_str(), times, 0);
         }},
        {"replaced by a file of the same size",
         [&] {
             // The rename puts a different file with equal bytes under the same path.
             fs::copy_file(other, at("swap.flac"));
             fs::rename(at("swap.flac"), file);
         }},
    };
    for (const auto& c : cases) {
        // Puts the content back, since the previous case changed the file's time or swapped the
        // file.
        formats::testing::write_file(file, before);
        auto written = write(file, {{"TITLE", {"new"}, {}}}, kKeep, [&](Step step) {
            // Meddles at this one step, after the write has begun and before it replaces the file.
            if (step == Step::Owned) c.meddle();
        });
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().message(),
                  "the file changed while it was being written; try again")
            << c.name;
        // Holds for the swapped file too, as it carries the same bytes: the write must not have
        // put its own copy over it.
        EXPECT_EQ(read_file(file), before) << c.name;
        EXPECT_EQ(temp_files(dir_.path()), std::vector<std::string>{}) << c.name;
    }

    // A head that is not the one the edit was planned on: refused before any file is made.
    bool created = false;
    // The expected hash has the length of a hex BLAKE3 digest but is not that of this head. The
    // observer notes whether a temporary file was made before the refusal.
    auto stale = write_metadata_guarded(
        file, std::vector<FieldChange>{{"TITLE", {"x"}, {}}}, kKeep, std::string(64, '0'), {},
        [&](Step step) { created = created || step == Step::TempCreated; });
    ASSERT_FALSE(stale);
    EXPECT_TRUE(stale.error().is<WriteError::Changed>());
    EXPECT_FALSE(created);
}

TEST_F(MetadataWrite, RefusesFilesThatNeedRepair) {
    const auto clean = at("clean.flac");
    write_flac(clean, {{"TITLE", "t"}});
    const Bytes bytes_of_clean = read_file(clean);
    const auto layout = formats::read_layout_from_file(clean).value();

    Bytes damaged = bytes_of_clean;
    // Puts 100 zero bytes between the last metadata block and the first audio frame, so the head
    // no longer runs straight into the audio.
    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(layout.audio_offset), 100, 0);
    const struct {
        const char* name;
        Bytes content;
        const char* message;
    } cases[] = {
        {"id3", cat(id3_tag(64), bytes_of_clean),
         "this file needs repair before its tags can be edited (it starts with an ID3 tag)"},
        {"damaged", damaged,
         "this file needs repair before its tags can be edited (its metadata blocks are "
         "damaged)"},
        {"not flac", bytes("RIFF....WAVEfmt "),
         "this file needs repair before its tags can be edited (no fLaC marker)"},
    };
    // Each content gets a file of its own, and the message must name the reason that applies to
    // it.
    for (const auto& c : cases) {
        const auto file = at(std::string(c.name) + ".flac");
        formats::testing::write_file(file, c.content);
        auto written = write(file, {{"TITLE", {"x"}, {}}});
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().message(), c.message) << c.name;
        // Refused files are compared in full, since a repair must not happen as a side effect of
        // an edit.
        EXPECT_EQ(read_file(file), c.content) << c.name;
    }
    EXPECT_EQ(temp_files(dir_.path()), std::vector<std::string>{});
}

TEST_F(MetadataWrite, ACopyThatDoesNotVerifyChangesNothing) {
    const auto file = at("a.flac");
    write_flac(file, {{"TITLE", "t"}});
    const Bytes before = read_file(file);
    // A failing disk, as seen by the read-back: the copy lost its last bytes.
    auto written = write(file, {{"TITLE", {"new"}, {}}}, kKeep, [&](Step step) {
        // The observer runs at every step, and the damage is done just once, after the copy is
        // synced and before it is read back.
        if (step != Step::Synced) return;
        for (const auto& name : temp_files(dir_.path())) {
            // Cuts one byte off the end, which is audio, so checking the new head alone would not
            // notice it.
            fs::resize_file(dir_.path() / name, fs::file_size(dir_.path() / name) - 1);
        }
    });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(),
              "the written copy did not verify; the original file was not changed");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(temp_files(dir_.path()), std::vector<std::string>{});
}

// The offset of the comment count in the VORBIS_COMMENT block of FLAC bytes.
std::size_t comment_count_at(const Bytes& flac) {
    // Walks the block headers from the end of the marker; a header of 4 bytes and a body of 34
    // move it from 4 to 42.
    for (std::size_t p = 4; p + 4 <= flac.size();) {
        const std::size_t length =
            (std::size_t{flac[p + 1]} << 16) | (std::size_t{flac[p + 2]} << 8) | flac[p + 3];
        if ((flac[p] & 0x7F) == kVorbisComment) {
            // The vendor length is little-endian, while the block length above is big-endian.
            const std::size_t vendor = flac[p + 4] | (std::size_t{flac[p + 5]} << 8) |
                                       (std::size_t{flac[p + 6]} << 16) |
                                       (std::size_t{flac[p + 7]} << 24);
            // Skips the block header, the four bytes of vendor length and the vendor text. With a
            // block at 42 and a vendor of 10 bytes, the count is at 60.
            return p + 8 + vendor;
        }
        if (flac[p] & 0x80) break;
        p += 4 + length;
    }
    // Marks the test as failed but lets it go on with offset 0.
    ADD_FAILURE() << "no comment block";
    return 0;
}

// The written copy is read by libFLAC, every metadata block parsed as a player that shows tags
// does, before it replaces the file: one it refuses changes nothing. A file it refused already
// (here for a malformed back cover, which the write keeps as it was) is not made worse by an edit,
// which goes on.
TEST_F(MetadataWrite, ACopyThatLibFlacRefusesChangesNothing) {
    const auto file = at("a.flac");
    write_flac(file, {{"TITLE", "t"}});
    const Bytes before = read_file(file);
    // As a failing disk might leave it: a comment count past what libFLAC reads.
    auto written = write(file, {{"TITLE", {"new"}, {}}}, kKeep, [&](Step step) {
        // Acts after the copy has passed the writer's own verification, which leaves the libFLAC
        // check to find the damage.
        if (step != Step::Verified) return;
        for (const auto& name : temp_files(dir_.path())) {
            const auto copy = dir_.path() / name;
            const int fd = ::open(copy.c_str(), O_WRONLY | O_CLOEXEC);
            const std::uint8_t count[] = {0xA1, 0x86, 0x01, 0x00};  // 100001, little-endian
            // Overwrites four bytes in place, so the copy keeps its size and its block structure
            // and only the count is wrong.
            EXPECT_EQ(::pwrite(fd, count, sizeof count,
                               static_cast<off_t>(comment_count_at(read_file(copy)))),
                      4);
            ::close(fd);
        }
    });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(),
              "FLAC players would refuse the written copy "
              "(FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA); the original file was not "
              "changed");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(temp_files(dir_.path()), std::vector<std::string>{});

    // A back cover whose MIME type claims more bytes than its block holds.
    auto blocks = parse_blocks(head_of(file), head_of(file).size()).value();
    // Type 4, then a MIME length of 0x1000, which is 4096, with five bytes following. The block
    // length itself is right, so the head still splits into blocks.
    const Bytes back = {0, 0, 0, 4, 0, 0, 0x10, 0, 'i', 'm', 'a', 'g', 'e'};
    blocks.push_back(Block{kPicture, back});
    const auto layout = formats::read_layout_from_file(file).value();
    // Encoding moves the last-block flag to the added picture. The old audio is then appended
    // unchanged behind the new head.
    Bytes damaged = encode_blocks(blocks).value();
    damaged.insert(damaged.end(), before.begin() + static_cast<std::ptrdiff_t>(layout.audio_offset),
                   before.end());
    formats::testing::write_file(file, damaged);
    // The audio still decodes, so what libFLAC objects to here is the metadata.
    ASSERT_TRUE(decodes(file));
    // The copy is refused just as the old file is, and so the write goes through.
    ASSERT_TRUE(write(file, {{"TITLE", {"new"}, {}}}));
    const auto now = formats::read_layout_from_file(file).value();
    EXPECT_EQ(formats::read_vorbis_comments(now.head, now), (formats::TagList{{"TITLE", "new"}}));
    const auto written_blocks = parse_blocks(head_of(file), head_of(file).size()).value();
    // The odd block comes out byte for byte as it went in, still in last place.
    EXPECT_EQ(written_blocks.back().body, back);
    EXPECT_TRUE(decodes(file));
}

TEST_F(MetadataWrite, AFailingWriteOfTheCopyChangesNothing) {
    const auto file = at("a.flac");
    // The file must be larger than the 65536-byte limit set below, or the copy would fit and the
    // write would succeed.
    noise_flac(file, 3);
    const Bytes before = read_file(file);
    // The file-size limit makes the copy's writes fail the way a full disk does.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The limit holds for a whole process, so it is set in a child and the test runner keeps its
    // own.
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write call fail with an
        // error that the code under test can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit status carries the result: 0 for success, 3 for an Io error, 4 for another one.
        // _exit skips destructors, so the child does not remove the temporary folder that the
        // parent still uses.
        auto written = write(file, {{"TITLE", {"new"}, {}}});
        ::_exit(written ? 0 : written.error().is<WriteError::Io>() ? 3 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal would not count as a clean refusal, so a normal exit is required
    // before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(temp_files(dir_.path()), std::vector<std::string>{});
}

TEST_F(MetadataWrite, AFullDiskChangesNothing) {
    const auto original = at("a.flac");
    noise_flac(original, 2);
    const auto mount = at("small");
    // The mount is sized at one and a half times the file, in KiB: a file of 409600 bytes gets
    // 600k, which holds the original but not a full copy beside it.
    fs::create_directories(mount);
    // A file system with room for the music file but not for a second copy of it, mounted in a
    // mount namespace of its own so that nothing outside sees it.
    const std::string script =
        "mount -t tmpfs -o size=" + std::to_string(fs::file_size(original) * 3 / 2 / 1024) +
        "k tmpfs " + quote(mount.string()) + " || exit 77\n" + "cp " + quote(original.string()) +
        " " + quote((mount / "a.flac").string()) + "\n" + quote(QUILLET_TAGWRITE_HELPER) +
        " edit " + quote((mount / "a.flac").string()) + " new; echo status $?\n" + "cmp -s " +
        quote((mount / "a.flac").string()) + " " + quote(original.string()) + " && echo same\n" +
        "ls -A " + quote(mount.string()) + "\n";
    // The script prints the helper's exit status instead of ending with it, so a refused edit does
    // not look like a failed setup. A failed mount ends the script with 77.
    formats::testing::write_file(at("full.sh"), bytes(script));
    const int status = std::system(("unshare -m sh " + quote(at("full.sh").string()) + " > " +
                                    quote(at("full.out").string()) + " 2>&1")
                                       .c_str());
    // A non-zero status, from unshare or from the script, skips the test, since mounting needs
    // rights that a test run may lack.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const auto out = read_file(at("full.out"));
    // The edit fails with the disk-full text, cmp finds the file unchanged, and ls -A, which lists
    // hidden names too, shows no leftover copy.
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "No space left on device\nstatus 1\nsame\na.flac\n");
}

TEST_F(MetadataWrite, ReadOnlyFolderForAnUnprivilegedUser) {
    // Root is not held back by permission bits, so the write has to run as another user to be
    // refused.
    if (!can_drop_privileges()) GTEST_SKIP() << "needs root to run the write as the user nobody";
    const auto folder = at("ro");
    const auto file = folder / "a.flac";
    write_flac(file, {{"TITLE", "t"}});
    // The outer folder needs its search bit open to others, or the other user could not reach the
    // file at all.
    fs::permissions(dir_.path(), fs::perms(0755));
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(file, fs::perms(0666));  // the file itself is writable; its folder is not
    if (!nobody_can_read(file)) GTEST_SKIP() << "the test folder is out of reach of nobody";
    const Bytes before = read_file(file);
    const auto outcome = run_helper({"edit", file.string(), "new"}, true);
    EXPECT_EQ(outcome.status, 1);
    // The text names the folder, although the file's own bits allow writing: the new copy has to
    // be created beside it.
    EXPECT_EQ(outcome.output, "the music folder is read-only; mount it writable to edit tags");
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(temp_files(folder), std::vector<std::string>{});
}

TEST_F(MetadataWrite, KeepsOwnerGroupAndPermissionBitsOfAReadOnlyFile) {
    const auto file = at("a.flac");
    write_flac(file, {{"TITLE", "t"}});
    // No one has write permission on the file, yet the edit must work, because the file is
    // replaced and not written in place.
    fs::permissions(file, fs::perms(0444));
    struct stat before {};
    ::stat(file.c_str(), &before);
    // Giving a file to another owner takes root. Without it the test still compares the owner and
    // group the file already has.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        ::stat(file.c_str(), &before);
    }
    auto written = write(file, {{"TITLE", {"new"}, {}}});
    ASSERT_TRUE(written) << written.error().message();
    struct stat after {};
    ::stat(file.c_str(), &after);
    // A new inode shows that the path now names another file, so the bits and the owner compared
    // below must have been carried over to it.
    EXPECT_NE(after.st_ino, before.st_ino);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(metaflac("--export-tags-to=-", file), "TITLE=new\n");
}

TEST_F(MetadataWrite, WritesBesideTheRealFileOfASymbolicLink) {
    const auto real = at("real/a.flac");
    write_flac(real, {{"TITLE", "t"}});
    fs::create_directories(at("links"));
    const auto link = at("links/a.flac");
    // The link and its target are in different folders, so the test can tell where the copy was
    // made.
    fs::create_symlink(real, link);
    // Leftovers of an interrupted write are cleared; other hidden files are not.
    formats::testing::write_file(at("real/.quillet-tmp-Ab3xY9"), read_file(real));
    // This name has five characters after the prefix where the leftover above has six, and it must
    // survive the clean-up.
    formats::testing::write_file(at("real/.quillet-tmp-short"), read_file(real));
    // Runs on both files, so age cannot be what spares the shorter name.
    age_temp_files(at("real"));

    auto written = write(link, {{"TITLE", {"through the link"}, {}}});
    ASSERT_TRUE(written) << written.error().message();
    // Renaming the copy onto the link's own path would have turned the link into a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), real);
    EXPECT_EQ(metaflac("--export-tags-to=-", real), "TITLE=through the link\n");
    // The true leftover is gone, and so is this write's own temporary file.
    EXPECT_EQ(temp_files(at("real")), std::vector<std::string>{".quillet-tmp-short"});
    EXPECT_EQ(temp_files(at("links")), std::vector<std::string>{});
}

TEST_F(MetadataWrite, RestorePutsTheOldHeadBack) {
    const auto file = at("a.flac");
    write_flac(file, {{"TITLE", "t"}, {"ARTIST", "a"}});
    formats::testing::make_image(at("front.jpg"), 16, 16);
    embed_picture(file, at("front.jpg"));
    // The whole file is kept, audio included, for a byte comparison after the round trip.
    const Bytes before = read_file(file);
    formats::testing::make_image(at("new.png"), 8, 8);
    auto cover = tagwriter::prepare_cover(
        tagwriter::CoverRequest::from(text::base64_encode(read_file(at("new.png"))), false),
        artwork::ArtworkStore(dir_.path()));
    std::string head_hash;
    // Changes the title and the cover together, so that the restore has both a comment body and a
    // picture to put back.
    auto written = write_metadata_guarded(
        file, std::vector<FieldChange>{{"TITLE", {"x"}, {}}}, *cover, std::nullopt,
        [&](const Written&, const std::string& hash) -> std::expected<void, WriteError> {
            head_hash = hash;
            return {};
        });
    ASSERT_TRUE(written);
    // Feeds the displaced data straight back, with the digest from the hook as proof that the head
    // is still the one the edit left.
    auto restored = restore_checked(file, written->comment_body, written->pictures, head_hash);
    ASSERT_TRUE(restored) << restored.error().message();
    // Equality in full also means that the blocks are back in their old order.
    EXPECT_EQ(read_file(file), before);
    // Once restored, the head no longer matches the edit's.
    auto again = restore_checked(file, written->comment_body, written->pictures, head_hash);
    // The digest belongs to the edited head, which the first restore replaced, so the same backup
    // cannot be applied twice.
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().is<WriteError::Changed>());
}

}  // namespace
}  // namespace quillet::tagwriter
